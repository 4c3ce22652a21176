// The HTML edition.

#include "driver/html_edition.h"

#include <optional>
#include <vector>

#include "html/html_page.h"

namespace quillet {

namespace {

constexpr std::string_view kHelp =
    "Usage: quillet-html [options] FILE\n"
    "       quillet-html --split DIR [options] FILE\n"
    "Writes the WATCOM .IHP help file FILE as one HTML page in which every\n"
    "link leads to its topic: FILE with its extension replaced by .html.\n"
    "With --split, writes it as the folder DIR instead: DIR/index.html with\n"
    "the contents, a page per topic, the index and one stylesheet.\n"
    "\n"
    "Options:\n"
    "  -o PATH           write the page to PATH; - for standard output\n"
    "  --split DIR       write a page per topic into the folder DIR, which\n"
    "                    must be absent, empty or an earlier --split of\n"
    "                    quillet-html, and is replaced whole\n"
    "  --encoding NAME   the code page of the help file's text: cp437 (the\n"
    "                    default), cp850, cp1252, latin1 or utf-8\n"
    "  --title TEXT      the page's title (by default the help file's own,\n"
    "                    or else FILE's name)\n"
    "  --lang CODE       the language of the help file's text, a language\n"
    "                    tag such as en (the default), de or pt-BR\n"
    "  -q, --quiet       say nothing of a help file that shows no text or\n"
    "                    has no contents, nor of a page too large to read\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 when the page or the folder is written, 1 when it cannot\n"
    "be, 2 for a wrong command line.\n";

// A page of this many bytes takes browsers half a minute to open, and they
// cap a page's height (Chromium at 33,554,432 px): a book of short lines
// shows about 0.25 px a byte, so a page of 64 MB may come within a factor
// of two of losing its end. Past this, the run advises --split.
constexpr std::uint64_t kLargePage = 64'000'000;

// Counts the bytes on their way to a sink.
class CountedSink final : public ByteSink {
 public:
  explicit CountedSink(ByteSink& to) : to_(to) {}
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    count += size;
    return to_.write(data, size);
  }
  std::uint64_t count = 0;

 private:
  ByteSink& to_;
};

// The page as the run's writer: its topic table built over the help file's
// bytes, then the page written to the one output.
class PageWriter final : public Writer {
 public:
  explicit PageWriter(const EditionOptions& options)
      : options_{.code_page = options.code_page,
                 .title = options.title,
                 .file_title = options.file_title,
                 .lang = options.lang,
                 .cpus = options.cpus},
        split_(options.split),
        large_output_(options.large_output) {}

  void prepare(std::span<const std::uint8_t> file) override {
    page_.emplace(file);
  }
  std::vector<bool> write(std::span<ByteSink* const> outputs) override {
    if (split_) {
      // The run gives a folder output a sink that is also its FileSet.
      auto* files = dynamic_cast<FileSet*>(outputs[0]);
      return {files != nullptr &&
              page_->write_split(options_, *files, *outputs[0])};
    }
    CountedSink counted(*outputs[0]);
    const bool written = page_->write(options_, counted);
    if (large_output_ != 0 && counted.count > large_output_) {
      page_size_ = counted.count;
    }
    return {written};
  }
  std::string note() const override { return page_ ? page_->note() : ""; }
  std::string advice() const override {
    if (page_size_ == 0) return "";
    return "its page is " + std::to_string(page_size_) +
           " bytes, so large that browsers may not show its end; --split "
           "DIR writes one page per topic";
  }

 private:
  html::PageOptions options_;
  bool split_;
  std::uint64_t large_output_;
  std::uint64_t page_size_ = 0;  // a page past large_output_
  std::optional<html::HelpPage> page_;
};

}  // namespace

const Edition kHtmlEdition = {
    .program = "quillet-html",
    .output = "page",
    .extension = ".html",
    .help = kHelp,
    .large_output = kLargePage,
    .make_writer =
        [](const EditionOptions& options) -> std::unique_ptr<Writer> {
      return std::make_unique<PageWriter>(options);
    },
};

}  // namespace quillet
