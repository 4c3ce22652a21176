// Program entry: prepares the process and forwards to the run.

#include <cstdio>

#include "driver/run.h"
#include "os/files.h"
#include "os/process.h"

int main(int argc, char** argv) {
  quillet::prepare_process();
  quillet::FileSink console(stdout);
  const int status =
      quillet::run({argv, static_cast<std::size_t>(argc)}, console);
  // Bytes held back reach the console only now. A console that does not take
  // them fails the run as well, though no message can say so.
  return console.close() ? status : 255;
}
