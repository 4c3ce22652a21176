// Program entry of quillet: prepares the process and forwards to its command.

#include <cstdio>

#include "driver/listings_command.h"
#include "os/files.h"
#include "os/process.h"

int main(int argc, char** argv) {
  // A console closed at the start fails nothing: the listings are what the
  // run is for, and its lines go to the null device.
  static_cast<void>(quillet::prepare_process());
  quillet::FileSink console(stdout);
  const int status =
      quillet::quillet_command({argv, static_cast<std::size_t>(argc)}, console);
  // Bytes held back reach the console only now. A console that does not take
  // them fails the run as well, though no message can say so.
  return console.close() ? status : 255;
}
