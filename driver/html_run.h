// The command quillet-html: reads its options, loads the help file, writes
// its page beside it (or where -o says) and reports on standard error. It
// touches files only through Files.

#ifndef QUILLET_DRIVER_HTML_RUN_H_
#define QUILLET_DRIVER_HTML_RUN_H_

#include <span>
#include <string>
#include <string_view>

#include "os/files.h"
#include "output/byte_sink.h"

namespace quillet {

// The exit statuses of quillet-html.
inline constexpr int kHtmlDone = 0;
inline constexpr int kHtmlFailed = 1;  // the page could not be made
inline constexpr int kHtmlUsage = 2;   // the command line is wrong

// The page's name for the help file `input`: its last extension replaced by
// ".html", or ".html" appended to a name without one, in its folder.
// "help.ihp" gives "help.html", "a.b.ihp" "a.b.html", "help" and ".help"
// give "help.html" and ".help.html".
std::string html_page_name(std::string_view input);

// `args` is the argument list as the platform delivers it, the program's
// name first. The help text, the version and a page written to standard
// output go to `out`; messages, one line each, to `errors`. Answers the exit
// status. Quiet when the page is written.
int run_html(std::span<char* const> args, ByteSink& out, ByteSink& errors,
             Files& files);
int run_html(std::span<char* const> args, ByteSink& out, ByteSink& errors);

}  // namespace quillet

#endif  // QUILLET_DRIVER_HTML_RUN_H_
