// Program entry of quillet-html: prepares the process and forwards to the
// command line of its edition.

#include <cstdio>

#include "driver/html_edition.h"
#include "os/files.h"
#include "os/process.h"

int main(int argc, char** argv) {
  const quillet::PreparedProcess prepared = quillet::prepare_process();
  // The page goes out as it is made, LF and all, when it goes here.
  quillet::binary_output(stdout);
  // Unbuffered: the writer gathers the page into large pieces already, and
  // a standard output that fails then fails the write that the run checks
  // and reports, not a final flush that no message could tell of.
  static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
  quillet::FileSink out(stdout);
  quillet::FileSink errors(stderr);
  const int status = quillet::edition_command(
      quillet::kHtmlEdition, {argv, static_cast<std::size_t>(argc)}, out,
      errors,
      prepared.output_closed ? quillet::StandardOutput::kClosed
                             : quillet::StandardOutput::kOpen);
  const bool shown = out.close();
  static_cast<void>(errors.close());
  return shown || status != quillet::kEditionDone ? status
                                                  : quillet::kEditionFailed;
}
