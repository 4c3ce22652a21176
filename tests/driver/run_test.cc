// Tests of the command run in-process: console bytes, exit status and which
// files exist afterwards, for a complete run and for each check that stops
// one. Every test runs in a fresh directory of its own and names its files
// relative to it.

#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "listing/byte_sink.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"
#include "tests/test_bytes.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

using testing::cannot_create_message;
using testing::cannot_write_message;
using testing::kBanner;
using testing::kHeldQuote;
using testing::kInvalidInput;
using testing::kOpen;
using testing::kSplit;
using testing::kTooBig;
using testing::kUsage;
using testing::read_bytes;
using testing::same_file_message;
using testing::size_line;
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

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    ASSERT_FALSE(dir_.path().empty());
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // Runs the command with `args` after the program's name.
  int run_with(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {"quillet"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    console_.bytes.clear();
    return run(argv, console_);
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

 private:
  testing::TempDir dir_;
  fs::path previous_;
  StringSink console_;
};

TEST_F(RunTest, WrongArgumentCountPrintsUsage) {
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

TEST_F(RunTest, InvalidInputCreatesNothing) {
  fs::create_directory("dir.ihp");
  write_bytes("dir.toc", "earlier contents");
  write_bytes("gone.txt", "earlier text");
  const auto before = snapshot();
  const char* cases[] = {"gone.ihp", "", "dir.ihp", "dir.ihp/"};
  for (const char* argument : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(run_with({argument}), kFailure);
    EXPECT_EQ(console(), kBanner + kInvalidInput);
    EXPECT_EQ(snapshot(), before);
  }
}

// Former bugs.

// Opening a named pipe for reading waits for a writer, which never comes:
// the run must see that it is no file before it opens it. Runs in a child
// with an alarm, so that a run that waits fails instead of hanging.
TEST_F(RunTest, NamedPipeIsAnInvalidInput) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX: no named pipe in the file system on Windows";
#else
  ASSERT_EQ(mkfifo("pipe.ihp", 0600), 0);
  const auto before = snapshot();
  EXPECT_EXIT(
      {
        alarm(5);
        const int status = run_with({"pipe.ihp"});
        std::_Exit(
            status == kFailure && console() == kBanner + kInvalidInput ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(snapshot(), before);
#endif
}

struct SameFileCase {
  const char* name;
  const char* argument;
  bool (*prepare)();  // false when the row cannot be set up here
  const char* listing;
};

TEST_F(RunTest, InputThatIsAListingIsRefused) {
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
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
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

TEST_F(RunTest, ListingThatCannotBeCreatedLeavesEarlierListings) {
  const CreateCase cases[] = {
      {"contents listing", "h.toc", {{"h.idx", "earlier index"}}},
      {"text listing, contents listing there before",
       "h.txt",
       {{"h.toc", "earlier contents"}}},
      {"text listing, nothing there before", "h.txt", {}},
      {"index listing",
       "h.idx",
       {{"h.toc", "earlier contents"}, {"h.txt", ""}}},
      // Former bugs.
      {"a file made through a dangling link is removed again",
       "h.idx",
       {},
       "h.txt"},
  };
  std::vector<std::string> left_out;
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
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

// The image is allocated before any listing is touched, so a help file too
// big for memory costs the listings of an earlier run nothing. The file is
// sparse; the test needs an allocator that refuses what it cannot supply.
TEST_F(RunTest, InputTooBigLeavesEarlierListings) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing";
#endif
#endif
  if (read_bytes("/proc/sys/vm/overcommit_memory") == "1\n") {
    GTEST_SKIP() << "memory is overcommitted: the allocation would succeed";
  }
  const std::uintmax_t size = std::uintmax_t{8} << 40;
  write_bytes("big.ihp", "");
  std::error_code ec;
  fs::resize_file("big.ihp", size, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 8 TiB here";
  write_bytes("big.toc", "earlier contents");
  write_bytes("big.idx", "earlier index");
  EXPECT_EQ(run_with({"big.ihp"}), kFailure);
  EXPECT_EQ(console(), kBanner + size_line("big.ihp", 8796093022208) + kTooBig);
  EXPECT_EQ(read_bytes("big.toc"), "earlier contents");
  EXPECT_EQ(read_bytes("big.idx"), "earlier index");
  EXPECT_FALSE(fs::exists("big.txt"));
}

// A listing that takes no byte (a link to a full device) is reported by name,
// once, when the run has written everything else: a small text listing is
// refused only when it is closed, one of more than a block of text (a long
// last page) already while it is written.
TEST_F(RunTest, ListingThatCannotBeWrittenIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX: a link to /dev/full";
#endif
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::string long_help = kHelp;
  long_help += std::string(100000, 't');
  long_help += "\r\n";
  const struct {
    const char* name;
    const std::string& help;
  } cases[] = {{"refused at the close", kHelp},
               {"refused while written", long_help}};
  fs::create_symlink("/dev/full", "h.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("h.ihp", c.help);
    EXPECT_EQ(run_with({"h.ihp"}), kFailure);
    EXPECT_EQ(console(), kBanner + size_line("h.ihp", c.help.size()) +
                             kHelpProgress + cannot_write_message("h.txt"));
  }
}

TEST_F(RunTest, CompleteRun) {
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

TEST_F(RunTest, EmptyInputCompletes) {
  write_bytes("e.ihp", "");
  write_bytes("e.txt", "earlier text");
  EXPECT_EQ(run_with({"e.ihp"}), 0);
  EXPECT_EQ(console(), kBanner + size_line("e.ihp", 0) + "\n\n");
  // Header line and rule of 80 and 81 bytes; no page, so no text at all.
  EXPECT_EQ(fs::file_size("e.toc"), 161u);
  EXPECT_EQ(read_bytes("e.txt"), "");
  EXPECT_EQ(fs::file_size("e.idx"), 161u);
}

}  // namespace
}  // namespace quillet
