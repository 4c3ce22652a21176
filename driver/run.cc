// The conversion run: every check, file and message of the command.
//
// Nothing the user had before the run is lost, however the run ends: the
// input is checked against the listing names, and the listings against each
// other, before anything is created; the image is read and indexed before
// any listing is opened; and each listing is written to a temporary beside
// it that takes its name only once all three are complete (output_files.h),
// so a failure, memory running out or a signal leaves the listings of an
// earlier run as they were. A console that fails never stops the conversion;
// it only makes the exit status 255, since no message can reach it.

#include "driver/run.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/conversion.h"
#include "driver/files.h"
#include "driver/listing_names.h"
#include "driver/output_files.h"

namespace quillet {

namespace {

constexpr std::string_view kBanner =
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

constexpr std::string_view kUsage = "Usage: quillet file.ihp \n\n";
constexpr std::string_view kInvalidInput = "Invalid input file!\n";
constexpr std::string_view kTooBig = "Input file too big. Program aborted!\n";

constexpr int kFailure = 255;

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

  void say(std::string_view text) { write(text); }
  // `format` holds one "%s" for each of `names`, in order; what a name
  // holds is never taken for one.
  void say(std::string_view format,
           std::initializer_list<std::string_view> names) {
    std::string line;
    for (const std::string_view name : names) {
      const std::size_t at = format.find("%s");
      line += format.substr(0, at);
      line += name;
      format.remove_prefix(at + 2);
    }
    line += format;
    write(line);
  }
  // A message after a page's progress line, which no line end closes, goes
  // on a line of its own. After a sorting line's lone CR it starts at the
  // start of that line, as every message after the sort does.
  void say_on_own_line(std::string_view text) {
    if (line_open_) write("\n");
    write(text);
  }

  bool failed() const { return failed_; }

 private:
  ByteSink& out_;
  bool line_open_ = false;
  bool failed_ = false;
};

// Everything after the argument count is known to be right.
int convert_file(const std::string& argument, Console& console, Files& files) {
  // Only a regular file is a help file. Its kind is checked before the open:
  // opening a named pipe waits for a writer that may never come.
  std::unique_ptr<InputFile> input;
  if (files.kind(argument) == FileKind::kRegular) {
    input = files.open_input(argument);
  }
  if (input == nullptr) {
    console.say(kInvalidInput);
    return kFailure;
  }

  std::array<std::string, kListingCount> names;
  for (std::size_t k = 0; k < kListingCount; ++k) {
    names[k] = derive_listing_name(argument, kListingExtensions[k]);
  }
  // Creating a listing that is the input (by name, hard or symbolic link)
  // would empty the input before it is read.
  for (const std::string& name : names) {
    if (files.same_file(argument, name)) {
      console.say("Input file and output file %s are the same file!\n", {name});
      return kFailure;
    }
  }
  // Two listings written to one file would come out mixed.
  OutputFiles listings(names, files);
  if (const auto shared = listings.shared_file()) {
    console.say("Output files %s and %s are the same file!\n",
                {names[shared->first], names[shared->second]});
    return kFailure;
  }

  const std::optional<std::uintmax_t> size = files.file_size(argument);
  if (!size) {
    console.say("Cannot read input file %s!\n", {argument});
    return kFailure;
  }
  console.say("Size of input file %s is %s bytes!\n",
              {argument, std::to_string(*size)});

  // A size past what memory can address cannot fit: reported as a block
  // that cannot be had, by std::bad_alloc, answered in run().
  if (*size > SIZE_MAX) throw std::bad_alloc();
  // The data end follows the bytes actually loaded, so a file that shrank
  // since its size was taken never exposes bytes that were not read.
  const std::optional<std::span<const std::uint8_t>> file =
      input->load(static_cast<std::size_t>(*size));
  if (!file) {
    console.say("Cannot read input file %s!\n", {argument});
    return kFailure;
  }

  // The topic table is built before any listing is opened: on a hostile
  // file it is what may not fit in memory.
  Conversion conversion(*file);

  if (const std::optional<std::size_t> failed = listings.open()) {
    console.say("Cannot create output file %s!\n", {names[*failed]});
    return kFailure;
  }
  std::array<ByteSink*, kListingCount> sinks{};
  for (std::size_t k = 0; k < kListingCount; ++k) sinks[k] = &listings.sink(k);
  const std::array<bool, kListingCount> written =
      conversion.write(sinks, console);
  const std::vector<bool> closed = listings.close();
  // Bytes that changed under the conversion make listings of no file.
  if (!input->intact()) {
    console.say("Cannot read input file %s!\n", {argument});
    return kFailure;
  }
  int status = 0;
  for (std::size_t k = 0; k < kListingCount; ++k) {
    if (!written[k] || !closed[k]) {
      console.say("Cannot write output file %s!\n", {names[k]});
      status = kFailure;
    }
  }
  // A listing that is not complete replaces nothing, and then neither do the
  // others: the listings of one run belong together.
  if (status != 0) return status;
  const std::vector<bool> placed = listings.commit();
  for (std::size_t k = 0; k < kListingCount; ++k) {
    if (!placed[k]) {
      console.say("Cannot write output file %s!\n", {names[k]});
      status = kFailure;
    }
  }
  return status;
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
