// End-to-end runs of the built program. Each folder beside this file holds a
// help file, input.ihp, and the exact bytes that "quillet input.ihp" must
// write there and print (make_cases.sh spells them out); the runner converts
// a copy in a fresh directory and compares all four byte for byte. A second
// test converts the bundled sample by its full path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/temp_dir.h"
#include "tests/test_bytes.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The console is a text stream: a Windows console program ends its lines in
// CR LF. A lone CR stays a lone CR.
std::string console_text(const std::string& lf_text) {
#ifdef _WIN32
  std::string crlf;
  for (char c : lf_text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
#else
  return lf_text;
#endif
}

// Runs the program in `dir` with `args`; its standard output goes to
// dir/console.out. Answers the exit status, or -1 when it did not exit.
int run_quillet(const fs::path& dir, const std::vector<std::string>& args) {
  // Each word is quoted for the platform's shell: cmd.exe takes double
  // quotes (no path or argument here holds one), sh single quotes.
  auto add_word = [](std::string& command, const std::string& word) {
#ifdef _WIN32
    command += '"';
    command += word;
    command += '"';
#else
    command += '\'';
    for (char c : word) {
      if (c == '\'') {
        command += "'\\''";
      } else {
        command += c;
      }
    }
    command += '\'';
#endif
  };
  std::string command;
#ifdef _WIN32
  // "cd /d" changes the drive as well, so the program's path names its own.
  command += "cd /d ";
  add_word(command, dir.string());
  command += " && ";
  add_word(command, fs::absolute(QUILLET_BINARY).make_preferred().string());
#else
  command += "cd ";
  add_word(command, dir.string());
  command += " && ";
  add_word(command, QUILLET_BINARY);
#endif
  for (const std::string& arg : args) {
    command += ' ';
    add_word(command, arg);
  }
  command += " > console.out";
  const int status = std::system(command.c_str());
#ifdef _WIN32
  return status;
#else
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
#endif
}

using testing::kBanner;
using testing::kContentsHead;
using testing::kIndexHead;
using testing::kRule79;
using testing::kUsage;
using testing::read_bytes;
using testing::size_line;
using testing::spaces;

TEST(Golden, CasesConvertByteForByte) {
  const fs::path root = fs::path(QUILLET_SOURCE_DIR) / "tests" / "golden";
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (fs::exists(entry.path() / "input.ihp")) cases.push_back(entry.path());
  }
  ASSERT_GE(cases.size(), 4u) << "case folders missing under " << root;

  for (const fs::path& folder : cases) {
    SCOPED_TRACE(folder.filename().string());
    testing::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::copy_file(folder / "input.ihp", dir.path() / "input.ihp");
    EXPECT_EQ(run_quillet(dir.path(), {"input.ihp"}), 0);
    const struct {
      const char* expected;
      const char* written;
    } files[] = {{"contents.toc", "input.toc"},
                 {"text.txt", "input.txt"},
                 {"index.idx", "input.idx"},
                 {"console.txt", "console.out"}};
    for (const auto& file : files) {
      SCOPED_TRACE(file.expected);
      ASSERT_TRUE(fs::exists(dir.path() / file.written));
      std::string expected = read_bytes(folder / file.expected);
      if (file.written == std::string("console.out")) {
        expected = console_text(expected);
      }
      EXPECT_EQ(read_bytes(dir.path() / file.written), expected);
    }
  }
}

// The README's run: the sample one folder down, named by a relative path
// whose first full stop is the one before its extension, whatever the
// temporary directory is called. Windows takes a backslash as the separator.
TEST(Golden, ConvertsTheBundledSample) {
  testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  fs::create_directory(dir.path() / "build");
  fs::copy_file(fs::path(QUILLET_SOURCE_DIR) / "examples" / "sample.ihp",
                dir.path() / "build" / "sample.ihp");
#ifdef _WIN32
  const std::string argument = "build\\sample.ihp";
#else
  const std::string argument = "build/sample.ihp";
#endif

  ASSERT_EQ(run_quillet(dir.path(), {argument}), 0);

  const fs::path build = dir.path() / "build";
  const std::string toc = read_bytes(build / "sample.toc");
  const std::string txt = read_bytes(build / "sample.txt");
  const std::string idx = read_bytes(build / "sample.idx");
  EXPECT_EQ(toc.substr(0, 161), kContentsHead);
  EXPECT_NE(toc.find("\r\nIntroduction" + spaces(66) + "1\r\n"),
            std::string::npos);
  EXPECT_EQ(txt.substr(0, 164),
            "Introduction" + spaces(61) + "Page 1\r\n" + kRule79 + "\r\n\r\n");
  EXPECT_EQ(idx.substr(0, 163), kIndexHead + "\r\n");

  EXPECT_EQ(
      read_bytes(dir.path() / "console.out"),
      console_text(kBanner +
                   size_line(argument, fs::file_size(build / "sample.ihp")) +
                   "\n1: Introduction\n2: Running the converter"
                   "\n3: The three listings\n4: index basics\n\n"
                   "Sorting index: 2   \rSorting index: 1   \r"
                   "Sorting index: 0   \r"));
}

// A run that stops, as the program itself: the status 255 comes through
// main() to the shell, the message follows the banner on the console, and
// nothing is made. Each check that stops a run, and what it leaves behind,
// is a row of the in-process run tests.
TEST(Golden, FailedRunExitsWith255) {
  testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  EXPECT_EQ(run_quillet(dir.path(), {}), 255);
  EXPECT_EQ(read_bytes(dir.path() / "console.out"),
            console_text(kBanner + kUsage));
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    made.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(made, std::vector<std::string>{"console.out"});
}

}  // namespace
}  // namespace quillet
