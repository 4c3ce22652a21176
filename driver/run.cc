// The conversion run: every check, file and message of the command.
//
// Nothing the user had before the run is lost, however the run ends: the
// input is checked against the listing names, and the listings against each
// other, before anything is created; the image is read and indexed before
// any listing is opened; and each listing is written to a temporary beside
// it, and all three take their names in one commit once all are complete
// and on the disk (output_files.h), so a failure, memory running out or a
// signal leaves the listings of an earlier run as they were. Another run on
// the same listings waits for this one's commit. A console that fails never
// stops the conversion; it only makes the exit status 255, since no message can
// reach it.

#include "driver/run.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit/output_files.h"
#include "driver/listing_names.h"
#include "listing/conversion.h"
#include "listing/listing_kinds.h"
#include "os/files.h"

namespace quillet {

namespace {

constexpr int kFailure = 255;

// How many times "%s" stands in `text`.
constexpr std::size_t count_names(std::string_view text) {
  std::size_t names = 0;
  for (std::size_t at = text.find("%s"); at != std::string_view::npos;
       at = text.find("%s", at + 2)) {
    ++names;
  }
  return names;
}

// Not constexpr: a Format that calls it does not compile.
inline void format_and_names_do_not_match() {}

// A console message in which each "%s" stands for one of `Names` names,
// checked when the program is built: a message with more or fewer does not
// compile.
template <std::size_t Names>
class Format {
 public:
  // Not explicit: a literal is a Format.
  consteval Format(const char* text) : text_(text) {
    if (count_names(text_) != Names) format_and_names_do_not_match();
  }

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// Every message of the run, each spelled once.
constexpr Format<0> kBanner =
    "\n"
    "Quillet v0.1\n"
    "\n"
    "Converts WATCOM .IHP files into the following ASCII files:\n"
    "\n"
    "             FILE.TOC: Table of Contents (With 'page' numbers)\n"
    "             FILE.TXT: The actual text\n"
    "             FILE.IDX: Index (With 'page' numbers)\n"
    "\n"
    "Please note: Topics in Table of Contents are sometimes too long\n"
    "             to fit on one line. You may want to edit this file\n"
    "             in a text editor before printing it out.\n"
    "\n"
    "             This program is SLOW. It was written for functionality -\n"
    "             not for speed.\n"
    "\n";
constexpr Format<0> kUsage = "Usage: quillet file.ihp \n\n";
constexpr Format<0> kInvalidInput = "Invalid input file!\n";
constexpr Format<1> kInputIsListing =
    "Input file and output file %s are the same file!\n";
constexpr Format<2> kListingsAreOneFile =
    "Output files %s and %s are the same file!\n";
constexpr Format<2> kSizeLine = "Size of input file %s is %s bytes!\n";
constexpr Format<0> kTooBig = "Input file too big. Program aborted!\n";
constexpr Format<1> kCannotRead = "Cannot read input file %s!\n";
constexpr Format<1> kCannotCreate = "Cannot create output file %s!\n";
constexpr Format<1> kCannotWrite = "Cannot write output file %s!\n";

// The console as the run sees it. A write that fails is remembered, not
// answered: the conversion writes on, and the exit status tells.
class Console final : public ByteSink {
 public:
  explicit Console(ByteSink& out) : out_(out) {}

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (size == 0) return true;
    line_open_ = data[size - 1] != '\n' && data[size - 1] != '\r';
    if (!out_.write(data, size)) failed_ = true;
    return true;
  }

  // Each name in the place of its "%s", in order; what a name holds is
  // never taken for one.
  template <typename... Names>
  void say(Format<sizeof...(Names)> format, const Names&... names) {
    const std::array<std::string_view, sizeof...(Names)> parts = {names...};
    std::string_view rest = format.text();
    std::string line;
    for (const std::string_view name : parts) {
      const std::size_t at = rest.find("%s");
      line += rest.substr(0, at);
      line += name;
      rest.remove_prefix(at + 2);
    }
    line += rest;
    write(line);
  }

  // say() for a message that stops the run; answers the run's status.
  template <typename... Names>
  int stop(Format<sizeof...(Names)> format, const Names&... names) {
    say(format, names...);
    return kFailure;
  }

  // A message after a page's progress line, which no line end closes, goes
  // on a line of its own. After a sorting line's lone CR it starts at the
  // start of that line, as every message after the sort does.
  void say_on_own_line(Format<0> format) {
    if (line_open_) write("\n");
    say(format);
  }

  bool failed() const { return failed_; }

 private:
  ByteSink& out_;
  bool line_open_ = false;
  bool failed_ = false;
};

// Says which listings are not `complete`, each in a message of its own;
// answers whether all are.
bool report_unwritten(Console& console, const PerListing<std::string>& names,
                      const std::vector<bool>& complete) {
  bool all = true;
  for (std::size_t k = 0; k < kListingCount; ++k) {
    if (complete[k]) continue;
    console.say(kCannotWrite, names[k]);
    all = false;
  }
  return all;
}

// Everything after the argument count is known to be right.
int convert_file(const std::string& argument, Console& console, Files& files) {
  // Only a regular file is a help file. Its kind is checked before the open:
  // opening a named pipe waits for a writer that may never come.
  std::unique_ptr<InputFile> input;
  if (files.kind(argument) == FileKind::kRegular) {
    input = files.open_input(argument);
  }
  if (input == nullptr) return console.stop(kInvalidInput);

  const PerListing<std::string> names = listing_names(argument);
  // Creating a listing that is the input (by name, hard or symbolic link)
  // would empty the input before it is read.
  for (const std::string& name : names) {
    if (files.same_file(argument, name)) {
      return console.stop(kInputIsListing, name);
    }
  }
  // Two listings written to one file would come out mixed.
  OutputFiles listings(names.all(), files);
  if (const auto shared = listings.shared_file()) {
    return console.stop(kListingsAreOneFile, names[shared->first],
                        names[shared->second]);
  }

  const std::optional<std::uintmax_t> size = files.file_size(argument);
  if (!size) return console.stop(kCannotRead, argument);
  console.say(kSizeLine, argument, std::to_string(*size));
  // A size past what memory can address cannot fit: reported as a block
  // that cannot be had, by std::bad_alloc, answered in run(). The data end
  // follows the bytes actually loaded, so a file that shrank since its size
  // was taken never exposes bytes that were not read.
  if (*size > SIZE_MAX) throw std::bad_alloc();
  const std::optional<std::span<const std::uint8_t>> file =
      input->load(static_cast<std::size_t>(*size));
  if (!file) return console.stop(kCannotRead, argument);
  // The topic table is built before any listing is opened: on a hostile
  // file it is what may not fit in memory.
  Conversion conversion(*file);

  if (const std::optional<std::size_t> failed = listings.open()) {
    return console.stop(kCannotCreate, names[*failed]);
  }
  PerListing<ByteSink*> sinks;
  for (std::size_t k = 0; k < kListingCount; ++k) sinks[k] = &listings.sink(k);
  const PerListing<bool> written = conversion.write(sinks, console);
  std::vector<bool> complete = listings.close();
  for (std::size_t k = 0; k < kListingCount; ++k) {
    complete[k] = complete[k] && written[k];
  }
  // Bytes that changed under the conversion make listings of no file.
  if (!input->intact()) return console.stop(kCannotRead, argument);
  // A listing that is not complete replaces nothing, and then neither do the
  // others: the listings of one run belong together.
  if (!report_unwritten(console, names, complete)) return kFailure;
  // All three take their names in one commit, or none does.
  if (const std::optional<std::size_t> failed = listings.commit()) {
    return console.stop(kCannotWrite, names[*failed]);
  }
  return 0;
}

}  // namespace

int run(std::span<char* const> args, ByteSink& console_sink, Files& files) {
  Console console(console_sink);
  int status = kFailure;
  try {
    console.say(kBanner);
    if (args.size() == 2) {
      status = convert_file(args[1], console, files);
    } else {
      console.say(kUsage);
    }
  } catch (const std::bad_alloc&) {
    // Wherever memory ran out, what was made for the listings is gone by
    // now, and the listings of an earlier run stand as they were.
    console.say_on_own_line(kTooBig);
    status = kFailure;
  }
  return console.failed() ? kFailure : status;
}

int run(std::span<char* const> args, ByteSink& console) {
  return run(args, console, system_files());
}

}  // namespace quillet
