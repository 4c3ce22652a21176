// The command line of a reading edition (quillet-html, html_edition.h): one
// output made from one help file, beside it or where -o says, by the one
// safe run, with the conventions of Unix tools: options, messages on
// standard error, exit status 0, 1 or 2. What differs from one edition to
// another is its Edition: its name, its file's extension, its help text and
// its writer. It touches files only through Files.

#ifndef QUILLET_DRIVER_EDITION_COMMAND_H_
#define QUILLET_DRIVER_EDITION_COMMAND_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/files.h"
#include "output/byte_sink.h"
#include "output/writer.h"
#include "source/code_page.h"

namespace quillet {

// The exit statuses of an edition's command.
inline constexpr int kEditionDone = 0;
inline constexpr int kEditionFailed = 1;  // the output could not be made
inline constexpr int kEditionUsage = 2;   // the command line is wrong

// What the command line asks of an edition's writer.
struct EditionOptions {
  CodePage code_page = CodePage::kCp437;
  std::optional<std::string> title = {};  // in UTF-8: --title, if given
  std::string file_title =
      {};                   // the help file's name, for a file without title
  std::string lang = "en";  // --lang: a well-formed language tag
  unsigned cpus = 1;        // the processors the process may run on
  bool split = false;       // --split: a folder of pages
  // An output larger than this many bytes is given advice(); 0 for none.
  std::uint64_t large_output = 0;
};

struct Edition {
  std::string_view program;    // its name, first in every message
  std::string_view output;     // what its output is called: "page"
  std::string_view extension;  // of its file beside the help file: ".html"
  std::string_view help;       // what -h and --help show
  // Where a single output passes this many bytes, the writer's advice()
  // says what to do instead (Edition::make_writer); 0 for never.
  std::uint64_t large_output = 0;
  // The writer of its one output.
  std::unique_ptr<Writer> (*make_writer)(const EditionOptions& options);
};

// The output's name for the help file `input`: its last extension replaced
// by `extension`, or `extension` appended to a name without one, in its
// folder. For ".html", "help.ihp" gives "help.html", "a.b.ihp" "a.b.html",
// "help" and ".help" give "help.html" and ".help.html".
std::string edition_file_name(std::string_view input,
                              std::string_view extension);

// Whether standard output was open when the process started
// (prepare_process()). One that was closed writes to the null device put in
// its place: the help text may be let go there, but an output sent to
// standard output would be lost, and fails as one that standard output
// refuses.
enum class StandardOutput { kOpen, kClosed };

// `args` is the argument list as the platform delivers it, the program's
// name first. The help text, the version and an output written to standard
// output go to `out`; messages, one line each, to `errors`. Answers the exit
// status. Quiet when the output is written, but for the writer's note of a
// help file that shows nothing (Writer::note), which -q leaves out too.
int edition_command(const Edition& edition, std::span<char* const> args,
                    ByteSink& out, ByteSink& errors, Files& files,
                    StandardOutput standard_output = StandardOutput::kOpen);
int edition_command(const Edition& edition, std::span<char* const> args,
                    ByteSink& out, ByteSink& errors,
                    StandardOutput standard_output = StandardOutput::kOpen);

}  // namespace quillet

#endif  // QUILLET_DRIVER_EDITION_COMMAND_H_
