// Program entry: forwards to the run.

#include <cstdio>

#include "driver/file_sink.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  quillet::FileSink console(stdout);
  const int status =
      quillet::run({argv, static_cast<std::size_t>(argc)}, console);
  // The console is the only place a failure could be reported, so a failed
  // flush of it goes unreported; the status speaks for the listings.
  static_cast<void>(std::fflush(stdout));
  return status;
}
