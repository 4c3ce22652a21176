// The HTML edition.

#include "driver/html_edition.h"

#include <optional>
#include <vector>

#include "html/html_page.h"

namespace quillet {

namespace {

constexpr std::string_view kHelp =
    "Usage: quillet-html [options] FILE\n"
    "Writes the WATCOM .IHP help file FILE as one HTML page in which every\n"
    "link leads to its topic: FILE with its extension replaced by .html.\n"
    "\n"
    "Options:\n"
    "  -o PATH           write the page to PATH; - for standard output\n"
    "  --encoding NAME   the code page of the help file's text: cp437 (the\n"
    "                    default), cp850, cp1252, latin1 or utf-8\n"
    "  --title TEXT      the page's title (by default the help file's own,\n"
    "                    or else FILE's name)\n"
    "  --lang CODE       the language of the help file's text, a language\n"
    "                    tag such as en (the default), de or pt-BR\n"
    "  -q, --quiet       say nothing of a help file that shows no text or\n"
    "                    has no contents\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 when the page is written, 1 when it cannot be, 2 for a\n"
    "wrong command line.\n";

// The page as the run's writer: its topic table built over the help file's
// bytes, then the page written to the one output.
class PageWriter final : public Writer {
 public:
  explicit PageWriter(const EditionOptions& options)
      : options_{.code_page = options.code_page,
                 .title = options.title,
                 .file_title = options.file_title,
                 .lang = options.lang,
                 .cpus = options.cpus} {}

  void prepare(std::span<const std::uint8_t> file) override {
    page_.emplace(file);
  }
  std::vector<bool> write(std::span<ByteSink* const> outputs) override {
    return {page_->write(options_, *outputs[0])};
  }
  std::string note() const override { return page_ ? page_->note() : ""; }

 private:
  html::PageOptions options_;
  std::optional<html::HelpPage> page_;
};

}  // namespace

const Edition kHtmlEdition = {
    .program = "quillet-html",
    .output = "page",
    .extension = ".html",
    .help = kHelp,
    .make_writer =
        [](const EditionOptions& options) -> std::unique_ptr<Writer> {
      return std::make_unique<PageWriter>(options);
    },
};

}  // namespace quillet
