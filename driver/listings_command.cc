// The command quillet: its argument, its console and its exit status. The
// run itself, with every check that keeps what the user had, is the one safe
// run (run/safe_run.h); this says in the command's words how it ended. A
// console that fails never stops the conversion; it only makes the exit
// status 255, since no message can reach it.

#include "driver/listings_command.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/listing_names.h"
#include "listing/conversion.h"
#include "listing/listing_kinds.h"
#include "os/files.h"
#include "os/process.h"
#include "os/scratch_file.h"
#include "output/writer.h"
#include "run/safe_run.h"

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
constexpr Format<1> kCannotRestore =
    "Cannot restore output file %s! The next run restores it.\n";
constexpr Format<1> kWaiting =
    "Waiting for another run to finish writing in %s...\n";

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
    if constexpr (sizeof...(Names) == 0) {
      write(format.text());  // made of nothing: also when memory has run out
      return;
    }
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

// The listings as the run's writer: made ready over the help file's bytes,
// then written with their progress lines on the console.
class ListingsWriter final : public Writer {
 public:
  explicit ListingsWriter(ByteSink& console) : console_(console) {}

  void prepare(std::span<const std::uint8_t> file) override {
    conversion_.emplace(file);
  }
  std::vector<bool> write(std::span<ByteSink* const> outputs) override {
    // Made here, its file on the first body that needs it, and gone with
    // the conversion's end.
    const std::unique_ptr<ScratchFile> spill = make_scratch_file();
    const PerListing<bool> written = conversion_->write(
        {outputs[kContents], outputs[kText], outputs[kIndex]}, console_,
        usable_cpus(), spill.get());
    return std::vector<bool>(written.begin(), written.end());
  }

 private:
  ByteSink& console_;
  std::optional<Conversion> conversion_;
};

// Everything after the argument count is known to be right.
int convert_file(const std::string& argument, Console& console, Files& files) {
  const PerListing<std::string> names = listing_names(argument);
  std::vector<RunOutput> outputs;
  for (const std::string& name : names) outputs.push_back({.name = name});
  ListingsWriter writer(console);
  RunHooks hooks;
  hooks.sized = [&](std::uintmax_t size) {
    console.say(kSizeLine, argument, std::to_string(size));
  };
  hooks.lock_wait.waiting = [&](const std::string& folder) {
    console.say(kWaiting, folder);
  };
  const RunOutcome outcome =
      run_safely(argument, outputs, writer, files, hooks);
  switch (outcome.stop) {
    case RunStop::kDone:
      return 0;
    case RunStop::kInputNotRegular:
    case RunStop::kInputUnopened:
      return console.stop(kInvalidInput);
    case RunStop::kInputIsOutput:
      return console.stop(kInputIsListing, names[outcome.output]);
    case RunStop::kOutputsShared:
      return console.stop(kListingsAreOneFile, names[outcome.output],
                          names[outcome.other]);
    case RunStop::kInputUnsized:
    case RunStop::kInputUnread:
    case RunStop::kInputChanged:
      return console.stop(kCannotRead, argument);
    case RunStop::kOutOfMemory:
      console.say_on_own_line(kTooBig);
      return kFailure;
    case RunStop::kOutputUncreated:
    case RunStop::kOutputForeign:  // no listing is a folder
      return console.stop(kCannotCreate, names[outcome.output]);
    case RunStop::kOutputsIncomplete:
      // Each listing not written whole, in a message of its own.
      for (const std::size_t k : outcome.incomplete) {
        console.say(kCannotWrite, names[k]);
      }
      return kFailure;
    case RunStop::kCommitFailed:
      return console.stop(kCannotWrite, names[outcome.output]);
    case RunStop::kCommitBroken:
      console.say(kCannotWrite, names[outcome.output]);
      return console.stop(kCannotRestore, names[outcome.other]);
  }
  return kFailure;
}

}  // namespace

int quillet_command(std::span<char* const> args, ByteSink& console_sink,
                    Files& files) {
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
    status = kFailure;
    try {
      console.say_on_own_line(kTooBig);
    } catch (const std::bad_alloc&) {
      // A console that its reader does not take at once keeps what is
      // left for later, which needs memory: the status alone tells then.
    }
  }
  return console.failed() ? kFailure : status;
}

int quillet_command(std::span<char* const> args, ByteSink& console) {
  return quillet_command(args, console, system_files());
}

}  // namespace quillet
