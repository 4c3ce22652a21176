// The conversion run: every check, file and message of the command.
//
// Nothing the user had before the run is lost on a failure: the input is
// checked against the listing names before any listing is touched, the image
// is allocated, read and indexed before any listing is created, and no
// listing is emptied until all three can be opened for writing.

#include "driver/run.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/conversion.h"
#include "driver/file_sink.h"
#include "driver/listing_names.h"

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

// The slack behind the data end; nothing there is ever read.
constexpr std::size_t kSlack = 1024;

constexpr int kFailure = 255;

namespace fs = std::filesystem;

class Console {
 public:
  explicit Console(ByteSink& sink) : sink_(sink) {}
  void say(std::string_view text) { sink_.write(text); }
  // `format` holds one "%s" for `name`.
  void say(std::string_view format, std::string_view name) {
    const std::size_t at = format.find("%s");
    std::string line(format.substr(0, at));
    line += name;
    line += format.substr(at + 2);
    sink_.write(line);
  }

 private:
  ByteSink& sink_;
};

// Opens all three listings for writing, emptying them only once each of them
// could be opened, so that one that cannot be created costs the user nothing.
// A listing that this attempt created is removed again on failure. Answers
// the three sinks in listing order, or none.
std::vector<FileSink> create_listings(
    const std::array<std::string, kListingCount>& names, Console& console) {
  // The files this attempt made. A name may be a link that leads to no file
  // yet; the probe then makes the file at the link's target, and that file,
  // not the link, is what must go again.
  std::array<fs::path, kListingCount> made;
  for (std::size_t k = 0; k < kListingCount; ++k) {
    std::error_code ec;
    const bool existed = fs::exists(names[k], ec);
    std::FILE* probe = std::fopen(names[k].c_str(), "ab");
    if (probe == nullptr) {
      // Best effort: the message below is the report either way.
      for (std::size_t j = 0; j < k; ++j) {
        if (!made[j].empty()) fs::remove(made[j], ec);
      }
      console.say("Cannot create output file %s!\n", names[k]);
      return {};
    }
    // Nothing was written through the probe, so its close cannot lose data.
    static_cast<void>(std::fclose(probe));
    if (!existed) made[k] = fs::canonical(names[k], ec);
  }
  std::vector<FileSink> sinks;
  sinks.reserve(kListingCount);
  for (std::size_t k = 0; k < kListingCount; ++k) {
    std::FILE* file = std::fopen(names[k].c_str(), "wb");
    if (file == nullptr) {
      console.say("Cannot create output file %s!\n", names[k]);
      return {};
    }
    sinks.emplace_back(file);
  }
  return sinks;
}

}  // namespace

int run(std::span<char* const> args, ByteSink& console_sink) {
  Console console(console_sink);
  console.say(kBanner);
  if (args.size() != 2) {
    console.say(kUsage);
    return kFailure;
  }
  const std::string argument = args[1];
  const fs::path input_path(argument);

  // Only a regular file is a help file. Its kind is checked before the open:
  // opening a named pipe waits for a writer that may never come.
  std::error_code ec;
  if (!fs::is_regular_file(input_path, ec)) {
    console.say(kInvalidInput);
    return kFailure;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(
      std::fopen(argument.c_str(), "rb"), &std::fclose);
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
    if (fs::equivalent(input_path, name, ec)) {
      console.say("Input file and output file %s are the same file!\n", name);
      return kFailure;
    }
  }

  // A size that cannot be queried counts as 0: the run goes on, empty.
  std::uintmax_t size = fs::file_size(input_path, ec);
  if (ec) size = 0;
  console.say("Size of input file %s is " + std::to_string(size) + " bytes!\n",
              argument);

  // Not value-initialised: the block is filled by the read, and the slack
  // is never read.
  std::unique_ptr<std::uint8_t[]> block;
  if (size <= SIZE_MAX - kSlack) {
    block.reset(new (std::nothrow)
                    std::uint8_t[static_cast<std::size_t>(size) + kSlack]);
  }
  if (block == nullptr) {
    console.say(kTooBig);
    return kFailure;
  }

  // The data end follows the bytes actually read, so a file that shrank since
  // its size was taken never exposes bytes that were not read.
  std::rewind(input.get());
  const std::size_t loaded =
      std::fread(block.get(), 1, static_cast<std::size_t>(size), input.get());

  // The topic table is built before any listing is created: on a hostile
  // file it is what may not fit, and then the listings of an earlier run
  // must still be there.
  std::optional<Conversion> conversion;
  try {
    conversion.emplace(std::span<std::uint8_t>(block.get(), loaded));
  } catch (const std::bad_alloc&) {
    console.say(kTooBig);
    return kFailure;
  }

  std::vector<FileSink> sinks = create_listings(names, console);
  if (sinks.empty()) return kFailure;

  std::array<bool, kListingCount> written{};
  bool out_of_memory = false;
  try {
    written = conversion->write(
        {&sinks[kContents], &sinks[kText], &sinks[kIndex]}, console_sink);
  } catch (const std::bad_alloc&) {
    // The index of a file with very many pages did not fit: reported as for
    // an image that does not fit, not as a crash.
    out_of_memory = true;
  }

  input.reset();
  int status = 0;
  for (std::size_t k = 0; k < kListingCount; ++k) {
    // Close every listing, even after one has failed.
    const bool closed = sinks[k].close();
    if (!out_of_memory && (!written[k] || !closed)) {
      console.say("Cannot write output file %s!\n", names[k]);
      status = kFailure;
    }
  }
  if (out_of_memory) {
    console.say(kTooBig);
    return kFailure;
  }
  return status;
}

}  // namespace quillet
