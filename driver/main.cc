// Program entry: forwards to the run.

#include <cstdio>

#include "driver/file_sink.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  quillet::FileSink console(stdout);
  const int status =
      quillet::run({argv, static_cast<std::size_t>(argc)}, console);
  std::fflush(stdout);
  return status;
}
