// Program entry of quillet-html: prepares the process and forwards to the
// command line of its edition.

#include <cstdio>

#include "driver/html_edition.h"
#include "os/files.h"
#include "os/process.h"

int main(int argc, char** argv) {
  quillet::prepare_process();
  // The page goes out as it is made, LF and all, when it goes here.
  quillet::binary_output(stdout);
  quillet::FileSink out(stdout);
  quillet::FileSink errors(stderr);
  const int status = quillet::edition_command(
      quillet::kHtmlEdition, {argv, static_cast<std::size_t>(argc)}, out,
      errors);
  // Bytes held back reach standard output only now.
  const bool shown = out.close();
  static_cast<void>(errors.close());
  return shown || status != quillet::kEditionDone ? status
                                                  : quillet::kEditionFailed;
}
