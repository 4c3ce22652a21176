// Tests of the command run in-process: console bytes, exit status and which
// files exist afterwards, for a complete run and for each check that stops
// one. Every test runs in a fresh directory of its own and names its files
// relative to it.

#include "driver/listings_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os/signal_cleanup.h"
#include "output/block_buffer.h"
#include "output/byte_sink.h"
#include "tests/faulty_files.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"
#include "tests/test_bytes.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

using testing::cannot_create_message;
using testing::cannot_read_message;
using testing::cannot_write_message;
using testing::FaultyFiles;
using testing::kBanner;
using testing::kContentsHead;
using testing::kHeldQuote;
using testing::kIndexHead;
using testing::kInvalidInput;
using testing::kOpen;
using testing::kSplit;
using testing::kTooBig;
using testing::kUsage;
using testing::listings_same_file_message;
using testing::read_bytes;
using testing::same_file_message;
using testing::size_line;
using testing::spaces;
using testing::text_page;
using testing::write_bytes;

constexpr int kFailure = 255;

// A contents topic linking to three topics, one named with double quotes.
// clang-format off
const std::string kHelp =
    "::::\"Table of Contents\" :eh\r\n" +
    kOpen + "First" + kSplit + "Alpha" + kOpen + "\r\n" +
    kOpen + "Second" + kSplit + "Beta" + kOpen + "\r\n" +
    kOpen + "Third" + kSplit + "Say \"hi\"" + kOpen + "\r\n" +
    "::::\"Alpha\" :eh\r\n"
    "Alpha body.\r\n"
    "::::\"Beta\" :eh\r\n"
    "Beta body.\r\n"
    "::::\"Say \"hi\"\" :eh\r\n"
    "Hi body.\r\n";
// clang-format on

// What a run of kHelp prints after the size line: a progress line per page,
// the name as held (the quote byte for each double quote), then one line per
// pass of the sort.
const std::string kHelpProgress = "\n1: Alpha\n2: Beta\n3: Say " + kHeldQuote +
                                  "hi" + kHeldQuote +
                                  "\n\n"
                                  "Sorting index: 1   \r"
                                  "Sorting index: 0   \r";

// The listings of kHelp, from the listing rules: each name filled with
// spaces to column 78 before the one-digit page (contents line and index
// entry); "Page " at column 74 in a page header; every initial a group.
const std::string kHelpContents = kContentsHead +                   //
                                  "Alpha" + spaces(73) + "1\r\n" +  //
                                  "Beta" + spaces(74) + "2\r\n" +   //
                                  "Say \"hi\"" + spaces(70) + "3\r\n";
const std::string kHelpText = text_page("Alpha", 68, "1", "Alpha body.\r\n") +
                              text_page("Beta", 69, "2", "Beta body.\r\n") +
                              text_page("Say \"hi\"", 65, "3", "Hi body.\r\n");
const std::string kHelpIndex = kIndexHead +                          //
                               "\r\nAlpha" + spaces(73) + "1\r\n" +  //
                               "\r\nBeta" + spaces(74) + "2\r\n" +   //
                               "\r\nSay \"hi\"" + spaces(70) + "3\r\n";

// Makes a symbolic link, or answers false where the platform's library makes
// none (mingw-w64's): a row that needs one is then left out, and the test
// says which.
bool make_symlink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  if (ec == std::errc::function_not_supported) return false;
  if (ec) throw fs::filesystem_error("cannot create symlink", target, link, ec);
  return true;
}

void skip_if_left_out(const std::vector<std::string>& rows) {
  if (rows.empty()) return;
  std::string names;
  for (const std::string& row : rows) names += "\n  " + row;
  GTEST_SKIP() << "rows left out, no symbolic links here:" << names;
}

// Refuses every byte, like a console pipe whose reader has gone.
class RefusingSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char*, std::size_t) override { return false; }
};

class QuilletCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    ASSERT_FALSE(dir_.path().empty());
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // Runs the command with `args` after the program's name.
  int run_with(const std::vector<std::string>& args) {
    return run_with(args, system_files(), console_);
  }
  // The same with the file operations of `files`, its console to `console`.
  int run_with(const std::vector<std::string>& args, Files& files,
               ByteSink& console) {
    std::vector<std::string> storage = {"quillet"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    console_.bytes.clear();
    return quillet_command(argv, console, files);
  }

  // Every entry of the directory, with a file's bytes, or "<link>", "<dir>"
  // or "<other>" for what is not a plain file.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      const std::string name =
          e.path().lexically_relative(dir_.path()).string();
      if (e.is_symlink()) {
        entries[name] = "<link>";
      } else if (e.is_directory()) {
        entries[name] = "<dir>";
      } else if (!e.is_regular_file()) {
        entries[name] = "<other>";
      } else {
        entries[name] = read_bytes(e.path());
      }
    }
    return entries;
  }

  const std::string& console() const { return console_.bytes; }
  // Removes everything in the test's directory, for the next row of a table.
  static void empty_directory() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  }
  ByteSink& console_sink() { return console_; }

 private:
  testing::TempDir dir_;
  fs::path previous_;
  StringSink console_;
};

TEST_F(QuilletCommandTest, WrongArgumentCountPrintsUsage) {
  write_bytes("h.ihp", kHelp);
  const auto before = snapshot();
  const std::vector<std::vector<std::string>> cases = {
      {}, {"h.ihp", "h.ihp"}, {"h.ihp", "x.ihp", "y.ihp"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    EXPECT_EQ(run_with(args), kFailure);
    EXPECT_EQ(console(), kBanner + kUsage);
    EXPECT_EQ(snapshot(), before);
  }
}

// An input that is missing or no file: nothing is created, and the listings
// of an earlier run keep their bytes.
TEST_F(QuilletCommandTest, InvalidInputCreatesNothing) {
  fs::create_directory("dir.ihp");
  write_bytes("dir.toc", "earlier contents");
  write_bytes("gone.toc", "earlier contents");
  write_bytes("gone.txt", "earlier text");
  write_bytes("gone.idx", "earlier index");
  const auto before = snapshot();
  const char* cases[] = {"gone.ihp", "", "dir.ihp", "dir.ihp/"};
  for (const char* argument : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(run_with({argument}), kFailure);
    EXPECT_EQ(console(), kBanner + kInvalidInput);
    EXPECT_EQ(snapshot(), before);
  }
}

struct SameFileCase {
  const char* name;
  const char* argument;
  bool (*prepare)();  // false when the row cannot be set up here
  const char* listing;
};

TEST_F(QuilletCommandTest, InputThatIsAListingIsRefused) {
  const SameFileCase cases[] = {
      {"argument named like the contents listing", "x.toc",
       [] {
         write_bytes("x.toc", kHelp);
         return true;
       },
       "x.toc"},
      {"argument named like the text listing", "x.txt",
       [] {
         write_bytes("x.txt", kHelp);
         return true;
       },
       "x.txt"},
      {"argument named like the index listing", "x.idx",
       [] {
         write_bytes("x.idx", kHelp);
         return true;
       },
       "x.idx"},
      {"hard link", "h.ihp",
       [] {
         write_bytes("h.ihp", kHelp);
         write_bytes("h.toc", "earlier contents");
         fs::create_hard_link("h.ihp", "h.idx");
         return true;
       },
       "h.idx"},
      {"listing is a symbolic link to the input", "h.ihp",
       [] {
         write_bytes("h.ihp", kHelp);
         return make_symlink("h.ihp", "h.txt");
       },
       "h.txt"},
      {"input is a symbolic link to a listing", "l.ihp",
       [] {
         write_bytes("l.toc", kHelp);
         return make_symlink("l.toc", "l.ihp");
       },
       "l.toc"},
      {"the first listing that matches is named", "h.ihp",
       [] {
         write_bytes("h.ihp", kHelp);
         fs::create_hard_link("h.ihp", "h.idx");
         fs::create_hard_link("h.ihp", "h.txt");
         return true;
       },
       "h.txt"},
  };
  std::vector<std::string> left_out;
  for (const SameFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    if (!c.prepare()) {
      left_out.emplace_back(c.name);
      continue;
    }
    const auto before = snapshot();
    EXPECT_EQ(run_with({c.argument}), kFailure);
    EXPECT_EQ(console(), kBanner + same_file_message(c.listing));
    EXPECT_EQ(snapshot(), before);
  }
  skip_if_left_out(left_out);
}

struct CreateCase {
  const char* name;
  const char* blocked;  // a directory of a listing's name
  std::map<std::string, std::string> earlier;  // listings of an earlier run
  const char* dangling = nullptr;  // a listing's name linked to no file yet
};

TEST_F(QuilletCommandTest, ListingThatCannotBeCreatedLeavesEarlierListings) {
  const CreateCase cases[] = {
      {"contents listing",
       "h.toc",
       {{"h.txt", "earlier text"}, {"h.idx", "earlier index"}}},
      {"text listing",
       "h.txt",
       {{"h.toc", "earlier contents"}, {"h.idx", "earlier index"}}},
      {"text listing, nothing there before", "h.txt", {}},
      {"index listing",
       "h.idx",
       {{"h.toc", "earlier contents"}, {"h.txt", ""}}},
      {"index listing, nothing there before", "h.idx", {}},
      // Former bugs.
      {"a file made through a dangling link is removed again",
       "h.idx",
       {},
       "h.txt"},
  };
  std::vector<std::string> left_out;
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    fs::create_directory(c.blocked);
    for (const auto& [name, bytes] : c.earlier) write_bytes(name, bytes);
    if (c.dangling != nullptr && !make_symlink("made.out", c.dangling)) {
      left_out.emplace_back(c.name);
      continue;
    }
    const auto before = snapshot();
    EXPECT_EQ(run_with({"h.ihp"}), kFailure);
    EXPECT_EQ(console(), kBanner + size_line("h.ihp", kHelp.size()) +
                             cannot_create_message(c.blocked));
    EXPECT_EQ(snapshot(), before);
  }
  skip_if_left_out(left_out);
}

// A listing that takes no byte (a link to a full device) is reported by name,
// once, when the run has written everything else: a small listing is refused
// only when it is closed, a text listing of more than a block (a long last
// page) already while it is written. The link stays a link and, since the
// listings of one run belong together, neither other listing replaces one of
// an earlier run: the one that was there stays, the one that was not is not
// made, and no temporary is left.
TEST_F(QuilletCommandTest, ListingThatCannotBeWrittenIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX: a link to /dev/full";
#endif
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::string long_help = kHelp;
  long_help += std::string(kBlockSize + 100000, 't');
  long_help += "\r\n";
  const struct {
    const char* name;
    const std::string& help;
    const char* full;     // the listing linked to /dev/full
    const char* earlier;  // a listing of an earlier run; the third is new
  } cases[] = {
      {"contents listing", kHelp, "h.toc", "h.txt"},
      {"text listing, refused at the close", kHelp, "h.txt", "h.toc"},
      {"text listing, refused while written", long_help, "h.txt", "h.toc"},
      {"index listing", kHelp, "h.idx", "h.toc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", c.help);
    write_bytes(c.earlier, "earlier listing");
    fs::create_symlink("/dev/full", c.full);
    EXPECT_EQ(run_with({"h.ihp"}), kFailure);
    EXPECT_EQ(console(), kBanner + size_line("h.ihp", c.help.size()) +
                             kHelpProgress + cannot_write_message(c.full));
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{
                              {"h.ihp", c.help},
                              {c.full, "<link>"},
                              {c.earlier, "earlier listing"}}));
    EXPECT_EQ(fs::read_symlink(c.full), "/dev/full");
  }
}

TEST_F(QuilletCommandTest, CompleteRun) {
  struct Case {
    const char* argument;
    const char* input;  // where the argument leads, from here
    const char* listings[3];
  };
  fs::create_directory("sub");
  const Case cases[] = {
      {"h.ihp", "h.ihp", {"h.toc", "h.txt", "h.idx"}},
      {"sub/h.ihp", "sub/h.ihp", {"sub/h.toc", "sub/h.txt", "sub/h.idx"}},
      // The listings take the path's first full stop.
      {"./k.ihp", "k.ihp", {".tocihp", ".txtihp", ".idxihp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    write_bytes(c.input, kHelp);
    // Listings of an earlier run are replaced.
    for (const char* listing : c.listings) write_bytes(listing, "earlier");
    EXPECT_EQ(run_with({c.argument}), 0);
    EXPECT_EQ(console(),
              kBanner + size_line(c.argument, kHelp.size()) + kHelpProgress);
    EXPECT_EQ(read_bytes(c.input), kHelp);
    for (const char* listing : c.listings) {
      SCOPED_TRACE(listing);
      const std::string bytes = read_bytes(listing);
      EXPECT_NE(bytes, "earlier");
      EXPECT_FALSE(bytes.empty());
    }
  }
}

TEST_F(QuilletCommandTest, EmptyInputCompletes) {
  write_bytes("e.ihp", "");
  write_bytes("e.txt", "earlier text");
  EXPECT_EQ(run_with({"e.ihp"}), 0);
  EXPECT_EQ(console(), kBanner + size_line("e.ihp", 0) + "\n\n");
  // Header line and rule of 80 and 81 bytes; no page, so no text at all.
  EXPECT_EQ(fs::file_size("e.toc"), 161u);
  EXPECT_EQ(read_bytes("e.txt"), "");
  EXPECT_EQ(fs::file_size("e.idx"), 161u);
}

// Nothing the user had is lost, whatever step fails: the listings of an
// earlier run keep their bytes, no listing that was not there is left
// behind, and neither is any temporary file.
TEST_F(QuilletCommandTest, FailedStepLeavesEarlierListings) {
  const std::string size = size_line("h.ihp", kHelp.size());
  const struct {
    const char* name;
    void (*fault)(FaultyFiles&);
    std::string console;  // after the banner
  } cases[] = {
      {"size cannot be queried", [](FaultyFiles& f) { f.size_fails = true; },
       cannot_read_message("h.ihp")},
      {"read error", [](FaultyFiles& f) { f.read_fails = true; },
       size + cannot_read_message("h.ihp")},
      // The image is had before any listing is touched, so a help file too
      // big for memory costs the listings of an earlier run nothing.
      {"image block cannot be had",
       [](FaultyFiles& f) { f.image_runs_out = true; }, size + kTooBig},
      {"text listing refuses its 100th byte",
       [](FaultyFiles& f) {
         f.write_fails = "h.txt";
         f.bytes_taken = 99;
       },
       size + kHelpProgress + cannot_write_message("h.txt")},
      {"contents listing refuses its first byte",
       [](FaultyFiles& f) { f.write_fails = "h.toc"; },
       size + kHelpProgress + cannot_write_message("h.toc")},
      {"index listing fails to close",
       [](FaultyFiles& f) { f.close_fails = "h.idx"; },
       size + kHelpProgress + cannot_write_message("h.idx")},
      {"two listings fail",
       [](FaultyFiles& f) {
         f.write_fails = "h.toc";
         f.close_fails = "h.idx";
       },
       size + kHelpProgress + cannot_write_message("h.toc") +
           cannot_write_message("h.idx")},
      {"text listing's bits cannot be given to its temporary",
       [](FaultyFiles& f) { f.copy_permissions_fails = "h.txt"; },
       size + cannot_create_message("h.txt")},
      // The index listing is handed its bytes once the sort is done: the
      // message starts at the start of the last sorting line, which its
      // lone CR left open.
      {"memory runs out after the sorting lines",
       [](FaultyFiles& f) {
         f.write_fails = "h.idx";
         f.runs_out_of_memory = true;
       },
       size + kHelpProgress + kTooBig},
      {"text listing cannot be flushed to the disk",
       [](FaultyFiles& f) { f.sync_fails = "h.txt"; },
       size + kHelpProgress + cannot_write_message("h.txt")},
      {"the listings' folder cannot be locked",
       [](FaultyFiles& f) { f.lock_fails = true; },
       size + cannot_create_message("h.toc")},
      // The commit: the contents and text listings replace earlier ones, the
      // index listing is new. Whatever step fails, those before are undone.
      {"contents listing cannot be swapped in",
       [](FaultyFiles& f) { f.exchange_fails = "h.toc"; },
       size + kHelpProgress + cannot_write_message("h.toc")},
      {"text listing cannot be swapped in, after the contents listing",
       [](FaultyFiles& f) { f.exchange_fails = "h.txt"; },
       size + kHelpProgress + cannot_write_message("h.txt")},
      {"new index listing cannot be renamed into place, after both others",
       [](FaultyFiles& f) { f.rename_fails = "h.idx"; },
       size + kHelpProgress + cannot_write_message("h.idx")},
      {"the folder cannot be flushed once all three are in place",
       [](FaultyFiles& f) { f.folder_sync_fails = true; },
       size + kHelpProgress + cannot_write_message("h.toc")},
      // A file system that cannot swap two files: each earlier listing goes
      // aside first, and comes back when a later step fails.
      {"no exchange: earlier text listing cannot be moved aside",
       [](FaultyFiles& f) {
         f.no_exchange = true;
         f.aside_fails = "h.txt";
       },
       size + kHelpProgress + cannot_write_message("h.txt")},
      {"no exchange: text listing cannot take its name once the earlier is "
       "aside",
       [](FaultyFiles& f) {
         f.no_exchange = true;
         f.rename_fails = "h.txt";
       },
       size + kHelpProgress + cannot_write_message("h.txt")},
      {"no exchange: new index listing cannot be renamed into place",
       [](FaultyFiles& f) {
         f.no_exchange = true;
         f.rename_fails = "h.idx";
       },
       size + kHelpProgress + cannot_write_message("h.idx")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.toc", "earlier contents");
    write_bytes("h.txt", "earlier text");
    const auto before = snapshot();
    FaultyFiles files;
    c.fault(files);
    EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), kFailure);
    EXPECT_EQ(console(), kBanner + c.console);
    EXPECT_EQ(snapshot(), before);
  }
}

// The commit, step by step as it succeeds: on a file system that swaps two
// files and on one that cannot, where each earlier listing goes aside to a
// name of its own first. Either way every listing is new, every earlier one
// and every name aside is gone, and a replaced listing keeps its bits.
TEST_F(QuilletCommandTest, CommitReplacesEveryListing) {
  for (const bool no_exchange : {false, true}) {
    SCOPED_TRACE(no_exchange ? "no exchange" : "exchange");
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.toc", "earlier contents");
    write_bytes("h.idx", "earlier index");
    const fs::perms bits =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions("h.idx", bits);
    FaultyFiles files;
    files.no_exchange = no_exchange;
    EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), 0);
    EXPECT_EQ(console(),
              kBanner + size_line("h.ihp", kHelp.size()) + kHelpProgress);
    EXPECT_EQ(snapshot(),
              (std::map<std::string, std::string>{{"h.ihp", kHelp},
                                                  {"h.toc", kHelpContents},
                                                  {"h.txt", kHelpText},
                                                  {"h.idx", kHelpIndex}}));
    // Windows keeps no bits but the one that makes a file read-only.
    if (platform_name() != "windows") {
      EXPECT_EQ(fs::status("h.idx").permissions(), bits);
    }
    // Three temporaries, and one name aside for each earlier listing where
    // nothing can swap two files (Windows and the standard library alone).
    const bool aside = no_exchange || platform_name() != "posix";
    EXPECT_EQ(files.temporaries.size(), aside ? 5u : 3u);
  }
}

// A temporary's name fits wherever its listing's fits: the part of the
// listing's name in it is cut short, never inside a character of UTF-8, so
// that the whole stays within the folder's limit of 255 bytes.
TEST_F(QuilletCommandTest, ListingNamesUpToTheLimitWork) {
  if (platform_name() == "windows") {
    GTEST_SKIP() << "a path here is limited to 260 characters in all";
  }
  // In the name of 255 bytes, the bytes 240 and 241 (from 0) are one
  // character, which the cut at 241 bytes would split: it cuts at 240.
  const struct {
    const char* name;
    std::string base;  // the listings' names are four bytes longer
  } cases[] = {
      {"250 bytes", std::string(246, 'x')},
      {"255 bytes", std::string(251, 'x')},
      {"255 bytes, a character of UTF-8 across the cut",
       std::string(240, 'x') + "\xC3\xA9" + std::string(9, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    const std::string input = c.base + ".ihp";
    write_bytes(input, kHelp);
    write_bytes(c.base + ".txt", "earlier text");
    FaultyFiles files;
    EXPECT_EQ(run_with({input}, files, console_sink()), 0);
    EXPECT_EQ(console(),
              kBanner + size_line(input, kHelp.size()) + kHelpProgress);
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{
                              {input, kHelp},
                              {c.base + ".toc", kHelpContents},
                              {c.base + ".txt", kHelpText},
                              {c.base + ".idx", kHelpIndex}}));
    for (const std::string& temporary : files.temporaries) {
      SCOPED_TRACE(temporary);
      EXPECT_LE(temporary.size(), 255u);
      // ".", the part kept of the name, ".", twelve random digits.
      const std::string kept = temporary.substr(1, temporary.size() - 14);
      EXPECT_EQ(temporary.substr(temporary.size() - 13, 1), ".");
      EXPECT_EQ(kept.substr(0, 240), c.base.substr(0, 240));
      EXPECT_EQ(kept.find('\xC3'), std::string::npos);
    }
  }
}

// The temporary's name is random, and another run may take it between any
// look and the create: a create that finds the name taken draws another, up
// to eight names.
// Former bug: only a look before the create drew again; a create that found
// the name taken stopped the run.
TEST_F(QuilletCommandTest, TemporaryWhoseNameIsTakenDrawsAnother) {
  const std::string size = size_line("h.ihp", kHelp.size());
  const struct {
    const char* name;
    int taken_times;
    int status;
    std::string console;  // after the banner
  } cases[] = {
      {"taken once", 1, 0, size + kHelpProgress},
      {"taken at all eight draws", 8, kFailure,
       size + cannot_create_message("h.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.txt", "earlier text");
    FaultyFiles files;
    files.name_taken = "h.txt";
    files.taken_times = c.taken_times;
    EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), c.status);
    EXPECT_EQ(console(), kBanner + c.console);
    EXPECT_EQ(files.creates_taken, c.taken_times);
    if (c.status == 0) {
      EXPECT_EQ(snapshot(),
                (std::map<std::string, std::string>{{"h.ihp", kHelp},
                                                    {"h.toc", kHelpContents},
                                                    {"h.txt", kHelpText},
                                                    {"h.idx", kHelpIndex}}));
    } else {
      EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{
                                {"h.ihp", kHelp}, {"h.txt", "earlier text"}}));
    }
  }
}

// A temporary that no signal could remove is not made: with the table of
// such files full but for three slots, one of which the folder's lock takes
// (where it is a file), the third listing cannot be created, and nothing is
// left behind.
TEST_F(QuilletCommandTest, FullSignalTableIsACreateFailure) {
  write_bytes("h.ihp", kHelp);
  write_bytes("h.toc", "earlier contents");
  const auto before = snapshot();
  std::vector<std::string> others;
  const std::size_t free = platform_name() == "posix" ? 3 : 2;
  for (std::size_t k = 0; k + free < kSignalCleanupSlots; ++k) {
    others.push_back("elsewhere-" + std::to_string(k));
    ASSERT_TRUE(remove_on_signal(others.back()));
  }
  EXPECT_EQ(run_with({"h.ihp"}), kFailure);
  for (const std::string& other : others) forget_on_signal(other);
  EXPECT_EQ(console(), kBanner + size_line("h.ihp", kHelp.size()) +
                           cannot_create_message("h.idx"));
  EXPECT_EQ(snapshot(), before);
}

// Memory running out while the pages are written: the message stands on a
// line of its own after the last progress line, and the earlier listings
// stay. Pages of "A" are 176 bytes each (header and rule lines of 81, an
// empty line of 2, "text" and its line end, the trailer of 6), one more from
// page 1000 on (four digits), so the text listing first hands on a block,
// and fails, during the page whose bytes reach the block's size.
TEST_F(QuilletCommandTest, MemoryRunningOutWhilePagesAreWritten) {
  int failing = 0;
  for (std::size_t bytes = 0; bytes < kBlockSize;) {
    ++failing;
    bytes += failing < 1000 ? 176 : 177;
  }
  std::string help = "::::\"Table of Contents\" :eh\r\n";
  for (int k = 0; k < failing + 100; ++k)
    help += kOpen + "x" + kSplit + "A" + kOpen + "\r\n";
  help += "::::\"A\" :eh\r\ntext\r\n";
  write_bytes("h.ihp", help);
  write_bytes("h.toc", "earlier contents");
  write_bytes("h.idx", "earlier index");
  const auto before = snapshot();
  FaultyFiles files;
  files.write_fails = "h.txt";
  files.runs_out_of_memory = true;
  std::string progress;
  for (int page = 1; page <= failing; ++page) {
    progress += '\n';
    progress += std::to_string(page);
    progress += ": A";
  }
  EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), kFailure);
  EXPECT_EQ(console(), kBanner + size_line("h.ihp", help.size()) + progress +
                           "\n" + kTooBig);
  EXPECT_EQ(snapshot(), before);
}

// Another program shortens the help file while the run reads it. Where the
// file is mapped, the pages past its new end are gone: the run must not
// crash, and it must not take the zeros it then reads for the file. It stops
// with the read error once the pass is done, and the earlier listings stay.
// The contents topic stands in the first 8 KiB, which stay; its two links
// lead to topics near the end, which do not.
TEST_F(QuilletCommandTest, InputShortenedWhileReadStopsTheRun) {
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the image is read, not mapped, on this platform: a file "
                    "shortened after the read changes nothing";
  }
#ifndef _WIN32
  std::string help = "::::\"Table of Contents\" :eh\r\n" + kOpen + "a" +
                     kSplit + "A" + kOpen + "\r\n" + kOpen + "b" + kSplit +
                     "B" + kOpen + "\r\n::::\"Z\" :eh\r\n";
  help += std::string(100000, 'z');
  help += "\r\n::::\"A\" :eh\r\nA's text\r\n::::\"B\" :eh\r\nB's text\r\n";
  write_bytes("h.ihp", help);
  write_bytes("h.toc", "earlier contents");
  FaultyFiles files;
  files.shortens_input_to = 8192;
  EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), kFailure);
  EXPECT_EQ(console(), kBanner + size_line("h.ihp", help.size()) +
                           "\n1: A\n2: B\n\nSorting index: 0   \r" +
                           cannot_read_message("h.ihp"));
  EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{
                            {"h.ihp", help.substr(0, 8192)},
                            {"h.toc", "earlier contents"}}));
#endif
}

// Another program changes the help file while the run reads it, by any
// means but the mapping's own: what was converted may not be what the file
// holds, or held when it was sized, so the run stops with the read error
// after the conversion, and nothing is replaced. Each change is one that a
// stamp (size, times of the last changes) shows: one made past the clock's
// resolution.
TEST_F(QuilletCommandTest, InputChangedWhileReadStopsTheRun) {
  if (platform_name() == "std") {
    GTEST_SKIP() << "the standard library alone cannot stamp an open file";
  }
  const std::string size = size_line("h.ihp", kHelp.size());
  const struct {
    const char* name;
    void (*change)(FaultyFiles&);
    std::string console;  // after the banner
    std::string input;    // what the input holds afterwards
  } cases[] = {
      {"rewritten in place with the same bytes",
       [](FaultyFiles& f) {
         f.at_first_write = [] {
           std::this_thread::sleep_for(std::chrono::milliseconds(30));
           write_bytes("h.ihp", kHelp);
         };
       },
       size + kHelpProgress + cannot_read_message("h.ihp"), kHelp},
      {"grown",
       [](FaultyFiles& f) {
         f.at_first_write = [] { write_bytes("h.ihp", kHelp + kHelp); };
       },
       size + kHelpProgress + cannot_read_message("h.ihp"), kHelp + kHelp},
      // Former bug: the listings of what was left, under the old size line,
      // and status 0.
      {"emptied between its size query and its load",
       [](FaultyFiles& f) { f.empties_input_once_sized = true; },
       size + "\n\n" + cannot_read_message("h.ihp"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.toc", "earlier contents");
    FaultyFiles files;
    c.change(files);
    EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), kFailure);
    EXPECT_EQ(console(), kBanner + c.console);
    EXPECT_EQ(snapshot(),
              (std::map<std::string, std::string>{
                  {"h.ihp", c.input}, {"h.toc", "earlier contents"}}));
  }
}

// A console that takes nothing does not stop the conversion: the listings
// are complete and in place, and the status tells of the lost console.
TEST_F(QuilletCommandTest, ConsoleThatFailsDoesNotStopTheRun) {
  write_bytes("h.ihp", kHelp);
  write_bytes("h.toc", "earlier contents");
  RefusingSink console;
  EXPECT_EQ(run_with({"h.ihp"}, system_files(), console), kFailure);
  EXPECT_EQ(read_bytes("h.toc"), kHelpContents);
  EXPECT_EQ(read_bytes("h.txt"), kHelpText);
  EXPECT_EQ(read_bytes("h.idx"), kHelpIndex);
}

// Two listings written to one file would come out mixed: refused right
// after the input's own check, before the size line, touching nothing.
TEST_F(QuilletCommandTest, ListingsThatAreOneFileAreRefused) {
  const struct {
    const char* name;
    bool (*prepare)();  // false when the row cannot be set up here
    const char* listings;
  } cases[] = {
      {"text listing a symbolic link to the contents listing",
       [] {
         write_bytes("h.toc", "earlier contents");
         return make_symlink("h.toc", "h.txt");
       },
       "h.toc and h.txt"},
      {"index listing a hard link of the contents listing",
       [] {
         write_bytes("h.toc", "earlier contents");
         fs::create_hard_link("h.toc", "h.idx");
         return true;
       },
       "h.toc and h.idx"},
      {"a link to a listing that does not exist yet",
       [] { return make_symlink("h.txt", "h.idx"); }, "h.txt and h.idx"},
      {"a link through another folder to a listing not there yet",
       [] {
         fs::create_directory("sub");
         return make_symlink("sub/../h.toc", "h.txt");
       },
       "h.toc and h.txt"},
      {"all three one file: the first two are named",
       [] {
         write_bytes("h.idx", "earlier index");
         fs::create_hard_link("h.idx", "h.txt");
         fs::create_hard_link("h.idx", "h.toc");
         return true;
       },
       "h.toc and h.txt"},
  };
  std::vector<std::string> left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    if (!c.prepare()) {
      left_out.emplace_back(c.name);
      continue;
    }
    const auto before = snapshot();
    EXPECT_EQ(run_with({"h.ihp"}), kFailure);
    EXPECT_EQ(console(), kBanner + listings_same_file_message(c.listings));
    EXPECT_EQ(snapshot(), before);
  }
  skip_if_left_out(left_out);
}

// A listing with more than one name is rewritten in place, so that every
// name of it shows the new listing.
TEST_F(QuilletCommandTest, HardLinkedListingIsWrittenInPlace) {
  write_bytes("h.ihp", kHelp);
  // Longer than the new listing, which must not keep its tail.
  write_bytes("h.idx", std::string(1000, 'x'));
  fs::create_hard_link("h.idx", "kept.idx");
  EXPECT_EQ(run_with({"h.ihp"}), 0);
  EXPECT_EQ(read_bytes("h.idx"), kHelpIndex);
  EXPECT_EQ(read_bytes("kept.idx"), kHelpIndex);
  EXPECT_TRUE(fs::equivalent("h.idx", "kept.idx"));
}

// A listing rewritten in place is written to a temporary of its own and
// copied in by the commit, its earlier bytes copied aside first: a run that
// fails, before the commit or in it, leaves it exactly as it was, under
// both its names.
// Former bug: it was emptied once every listing was open, and a run that
// failed later left it cut short.
TEST_F(QuilletCommandTest, HardLinkedListingIsLeftWholeWhenTheRunFails) {
  const std::string size = size_line("h.ihp", kHelp.size());
  const struct {
    const char* name;
    void (*fault)(FaultyFiles&);
    std::string console;  // after the banner and the size line
  } cases[] = {
      {"the index listing cannot be created",
       [](FaultyFiles&) { fs::create_directory("h.idx"); },
       cannot_create_message("h.idx")},
      {"the index listing cannot be written",
       [](FaultyFiles& f) { f.write_fails = "h.idx"; },
       kHelpProgress + cannot_write_message("h.idx")},
      {"the contents listing cannot be emptied for its copy",
       [](FaultyFiles& f) { f.empty_fails = "h.toc"; },
       kHelpProgress + cannot_write_message("h.toc")},
      {"the index listing cannot take its name, after the copy",
       [](FaultyFiles& f) { f.rename_fails = "h.idx"; },
       kHelpProgress + cannot_write_message("h.idx")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.toc", "earlier contents, longer than the new ones are not");
    fs::create_hard_link("h.toc", "kept.toc");
    FaultyFiles files;
    c.fault(files);
    const auto before = snapshot();
    EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), kFailure);
    EXPECT_EQ(console(), kBanner + size + c.console);
    EXPECT_EQ(snapshot(), before);
  }
}

// A chain of symbolic links is followed to its end, each relative target
// from the folder of its own link, up to the 40 links that systems follow;
// a longer chain, a loop, or a chain with a link that the rule of sticky
// folders forbids following at any step cannot be created, and nothing is
// touched.
TEST_F(QuilletCommandTest, SymbolicLinkChains) {
  const std::string size = size_line("h.ihp", kHelp.size());
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, target
    const char* end;           // the file the contents listing reaches, or null
    const char* refused = "";  // the link that may not be followed
  } cases[] = {
      {"a relative target counts from its link's folder",
       {{"h.toc", "sub/link"}, {"sub/link", "target.toc"}},
       "sub/target.toc"},
      {"forty links", {}, "end.toc"},
      {"forty-one links", {}, nullptr},
      {"a loop", {{"h.toc", "a"}, {"a", "b"}, {"b", "h.toc"}}, nullptr},
      {"a link not to be followed, second in its chain",
       {{"h.toc", "a"}, {"a", "sub/kept.toc"}},
       nullptr,
       "a"},
  };
  std::vector<std::string> left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    fs::create_directory("sub");
    write_bytes("sub/kept.toc", "another user's file");
    std::vector<std::pair<std::string, std::string>> links = c.links;
    if (links.empty()) {
      // h.toc, then c1, c2, ...: forty or forty-one links in all.
      const int count = c.end != nullptr ? 40 : 41;
      std::string from = "h.toc";
      for (int k = 1; k < count; ++k) {
        links.emplace_back(from, "c" + std::to_string(k));
        from = links.back().second;
      }
      links.emplace_back(from, "end.toc");
    }
    bool made = true;
    for (const auto& [link, target] : links) {
      made = made && make_symlink(target, link);
    }
    if (!made) {
      left_out.emplace_back(c.name);
      continue;
    }
    auto expected = snapshot();
    FaultyFiles files;
    files.link_refused = c.refused;
    if (c.end != nullptr) {
      EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), 0);
      EXPECT_EQ(console(), kBanner + size + kHelpProgress);
      expected[c.end] = kHelpContents;
      expected["h.txt"] = kHelpText;
      expected["h.idx"] = kHelpIndex;
    } else {
      EXPECT_EQ(run_with({"h.ihp"}, files, console_sink()), kFailure);
      EXPECT_EQ(console(), kBanner + size + cannot_create_message("h.toc"));
    }
    EXPECT_EQ(snapshot(), expected);
  }
  skip_if_left_out(left_out);
}

#ifndef _WIN32
// A name that is a symbolic link is written through, into another folder if
// it leads there: the link stays a link, and the file it leads to keeps its
// permission bits; a link that leads to no file yet makes that file.
TEST_F(QuilletCommandTest, SymbolicLinkedListingIsWrittenThrough) {
  write_bytes("h.ihp", kHelp);
  fs::create_directory("other");
  write_bytes("other/target.toc", "earlier contents");
  fs::permissions("other/target.toc", fs::perms::owner_read |
                                          fs::perms::owner_write |
                                          fs::perms::group_read);
  fs::create_symlink("other/target.toc", "h.toc");
  fs::create_symlink("other/new.txt", "h.txt");
  EXPECT_EQ(run_with({"h.ihp"}), 0);
  EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{
                            {"h.ihp", kHelp},
                            {"h.toc", "<link>"},
                            {"h.txt", "<link>"},
                            {"h.idx", kHelpIndex},
                            {"other", "<dir>"},
                            {"other/target.toc", kHelpContents},
                            {"other/new.txt", kHelpText}}));
  EXPECT_EQ(fs::read_symlink("h.toc"), "other/target.toc");
  EXPECT_EQ(
      fs::status("other/target.toc").permissions(),
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Under umask 0 nothing masks the bits a temporary is made with: that of a
// replaced listing must be its owner's alone until it has the listing's
// bits; that of a new listing has what the user's defaults give.
TEST_F(QuilletCommandTest, TemporariesUnderUmaskZero) {
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone sets no permission bits";
  }
  write_bytes("h.ihp", kHelp);
  write_bytes("h.txt", "earlier text");
  fs::permissions("h.txt", fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read);
  FaultyFiles files;
  const mode_t before = umask(0);
  const int status = run_with({"h.ihp"}, files, console_sink());
  umask(before);
  EXPECT_EQ(status, 0);
  const fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms all_read_write =
      read_write | fs::perms::group_read | fs::perms::group_write |
      fs::perms::others_read | fs::perms::others_write;
  EXPECT_EQ(files.made_with,
            (std::map<std::string, fs::perms>{{"h.toc", all_read_write},
                                              {"h.txt", read_write},
                                              {"h.idx", all_read_write}}));
  EXPECT_EQ(fs::status("h.txt").permissions(),
            read_write | fs::perms::group_read);
}

// A signal that ends the run while all three temporaries exist removes
// them, and the process dies of that signal; the listings of an earlier
// run stay. Each run is a child process that raises the signal at the
// first write to a listing, when every temporary is made.
TEST_F(QuilletCommandTest, SignalRemovesTheTemporaries) {
  std::vector<int> signals = {SIGINT, SIGTERM};
  if (platform_name() == "posix") {
    signals.insert(signals.end(), {SIGHUP, SIGQUIT});
  }
  for (const int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.toc", "earlier contents");
    const auto before = snapshot();
    EXPECT_EXIT(
        {
          const rlimit no_core{};  // no core file left in the folder
          static_cast<void>(setrlimit(RLIMIT_CORE, &no_core));
          FaultyFiles files;
          files.at_first_write = [signal_number] {
            int temporaries = 0;
            for (const auto& e : fs::directory_iterator(".")) {
              if (e.path().filename().string().starts_with(".h.")) {
                ++temporaries;
              }
            }
            if (temporaries != 3) std::_Exit(3);
            static_cast<void>(std::raise(signal_number));
          };
          static_cast<void>(run_with({"h.ihp"}, files, console_sink()));
          std::_Exit(4);
        },
        ::testing::KilledBySignal(signal_number), "");
    EXPECT_EQ(snapshot(), before);
  }
}

// A signal that arrives during the commit, at any of its steps, waits for
// its end: the run dies of it with every listing of this run in place, not
// some of each run, and no temporary left. Two listings replace files of an
// earlier run (by exchange where the file system can), one is new (a
// rename).
// Former bug: the signal removed the temporaries not yet in place, leaving
// new listings beside earlier ones.
TEST_F(QuilletCommandTest, SignalDuringTheCommitWaitsForItsEnd) {
  for (const char* step : {"exchange", "rename", "sync_folder", "remove"}) {
    SCOPED_TRACE(step);
    empty_directory();
    write_bytes("h.ihp", kHelp);
    write_bytes("h.toc", "earlier contents");
    write_bytes("h.txt", "earlier text");
    EXPECT_EXIT(
        {
          const rlimit no_core{};  // no core file left in the folder
          static_cast<void>(setrlimit(RLIMIT_CORE, &no_core));
          FaultyFiles files;
          files.signal_at = step;
          static_cast<void>(run_with({"h.ihp"}, files, console_sink()));
          std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(snapshot(),
              (std::map<std::string, std::string>{{"h.ihp", kHelp},
                                                  {"h.toc", kHelpContents},
                                                  {"h.txt", kHelpText},
                                                  {"h.idx", kHelpIndex}}));
  }
}

// A replaced listing keeps the permission bits it had, whatever the umask.
TEST_F(QuilletCommandTest, ReplacedListingKeepsItsPermissionBits) {
  write_bytes("h.ihp", kHelp);
  write_bytes("h.txt", "earlier text");
  const fs::perms bits = fs::perms::owner_all | fs::perms::others_read;
  fs::permissions("h.txt", bits);
  EXPECT_EQ(run_with({"h.ihp"}), 0);
  EXPECT_EQ(read_bytes("h.txt"), kHelpText);
  EXPECT_EQ(fs::status("h.txt").permissions(), bits);
}

// Listings that lead to a device are written to it directly, several to the
// same one if so; that is no "same file".
TEST_F(QuilletCommandTest, DeviceListingsAreWrittenDirectly) {
  write_bytes("h.ihp", kHelp);
  fs::create_symlink("/dev/null", "h.toc");
  fs::create_symlink("/dev/null", "h.txt");
  EXPECT_EQ(run_with({"h.ihp"}), 0);
  EXPECT_EQ(console(),
            kBanner + size_line("h.ihp", kHelp.size()) + kHelpProgress);
  EXPECT_EQ(read_bytes("h.idx"), kHelpIndex);
}
#endif

}  // namespace
}  // namespace quillet
