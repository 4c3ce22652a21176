// End-to-end runs of the built program. Each folder beside this file holds a
// help file, input.ihp, and the exact bytes that "quillet input.ihp" must
// write there and print (make_cases.sh spells them out); the runner converts
// a copy in a fresh directory and compares all four byte for byte. A second
// test converts the bundled sample by its full path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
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

using testing::cannot_create_message;
using testing::kBanner;
using testing::kContentsHead;
using testing::kIndexHead;
using testing::kInvalidInput;
using testing::kRule79;
using testing::kUsage;
using testing::read_bytes;
using testing::same_file_message;
using testing::size_line;
using testing::spaces;
using testing::write_bytes;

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

// Every check that stops a run, as the program itself: status 255, the
// message on the console after the banner, and no listing made or emptied.
TEST(Golden, FailuresExitWith255) {
  const std::string help = read_bytes(fs::path(QUILLET_SOURCE_DIR) /
                                      "tests/golden/few_pages/input.ihp");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* folder;  // made before the run, in place of a file
    std::string console;
  } cases[] = {
      {"no argument", {}, nullptr, kUsage},
      {"two arguments", {"h.ihp", "h.ihp"}, nullptr, kUsage},
      {"input missing", {"gone.ihp"}, nullptr, kInvalidInput},
      {"input is a folder", {"d.ihp"}, "d.ihp", kInvalidInput},
      {"input named as a listing",
       {"h.toc"},
       nullptr,
       same_file_message("h.toc")},
      {"listing is a folder",
       {"h.ihp"},
       "h.txt",
       size_line("h.ihp", help.size()) + cannot_create_message("h.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    write_bytes(dir.path() / "h.ihp", help);
    // An earlier contents listing, which is the input in one row.
    const std::string toc =
        c.args == std::vector<std::string>{"h.toc"} ? help : "earlier";
    write_bytes(dir.path() / "h.toc", toc);
    if (c.folder != nullptr) fs::create_directory(dir.path() / c.folder);

    EXPECT_EQ(run_quillet(dir.path(), c.args), 255);
    EXPECT_EQ(read_bytes(dir.path() / "console.out"),
              console_text(kBanner + c.console));
    EXPECT_EQ(read_bytes(dir.path() / "h.ihp"), help);
    EXPECT_EQ(read_bytes(dir.path() / "h.toc"), toc);
    EXPECT_EQ(fs::is_directory(dir.path() / "h.txt"),
              c.folder != nullptr && std::string_view(c.folder) == "h.txt");
    EXPECT_EQ(fs::exists(dir.path() / "h.txt"),
              fs::is_directory(dir.path() / "h.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "h.idx"));
  }
}

}  // namespace
}  // namespace quillet
