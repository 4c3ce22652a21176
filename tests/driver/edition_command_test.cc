// Tests of the command quillet-html, in-process: one table of command lines,
// each with the exit status, the standard error and the files of the folder
// afterwards; then the faults that only a replaced file operation can make.

#include "driver/edition_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/html_edition.h"
#include "os/files.h"
#include "os/process.h"
#include "output/byte_sink.h"
#include "tests/failing_allocations.h"
#include "tests/faulty_files.h"
#include "tests/file_bytes.h"
#include "tests/refusing_sinks.h"
#include "tests/temp_dir.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::kOpen;
using testing::kSplit;

const std::string kHelpFile = "::::\"Table of Contents\"\r\n:eh\r\n" + kOpen +
                              "a" + kSplit + "A" + kOpen +
                              "\r\n::::\"A\"\r\n:eh\r\n" + "x\r\n";

struct Result {
  int status;
  std::string out;
  std::string errors;
};

// The command run with `args` after the program's name, its standard output
// `out` as `standard_output` says it was at the start.
int run_on(std::vector<std::string> args, ByteSink& out, ByteSink& errors,
           Files& files = system_files(),
           StandardOutput standard_output = StandardOutput::kOpen) {
  args.insert(args.begin(), "quillet-html");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return edition_command(kHtmlEdition, argv, out, errors, files,
                         standard_output);
}

Result run_args(std::vector<std::string> args, Files& files = system_files()) {
  StringSink out;
  StringSink errors;
  const int status = run_on(std::move(args), out, errors, files);
  return {status, out.bytes, errors.bytes};
}

// The names in the current folder, sorted, a folder's with a '/' after it.
std::vector<std::string> listing() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string() +
                    (entry.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

class HtmlEditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    testing::write_bytes("h.ihp", kHelpFile);
    fs::create_directory("dir");
  }
  void TearDown() override { fs::current_path(previous_); }

 private:
  testing::TempDir dir_;
  fs::path previous_;
};

bool is_page(const std::string& bytes) {
  return bytes.starts_with("<!DOCTYPE html>\n") &&
         bytes.ends_with("</html>\n") &&
         bytes.find("<a href=\"#A\">A</a>") != std::string::npos;
}

struct Row {
  std::vector<std::string> args;
  int status;
  std::string errors;
  std::vector<std::string> files;  // the folder afterwards
};

TEST_F(HtmlEditionTest, CommandLines) {
  const std::string see = "; see quillet-html --help\n";
  const std::vector<std::string> untouched = {"dir/", "h.ihp"};
  const Row rows[] = {
      {{"h.ihp"}, 0, "", {"dir/", "h.html", "h.ihp"}},
      {{"--encoding", "utf-8", "--title", "T", "h.ihp"},
       0,
       "",
       {"dir/", "h.html", "h.ihp"}},
      {{"--encoding=CP850", "--title=T", "h.ihp"},
       0,
       "",
       {"dir/", "h.html", "h.ihp"}},
      {{"-o", "dir/p.htm", "h.ihp"}, 0, "", untouched},
      {{"-odir/p.htm", "h.ihp"}, 0, "", untouched},
      {{"h.ihp", "--output=p"}, 0, "", {"dir/", "h.ihp", "p"}},
      {{"-o", "-", "h.ihp"}, 0, "", untouched},
      // Usage errors: nothing is read or written.
      {{}, 2, "quillet-html: no help file given" + see, untouched},
      {{"h.ihp", "h.ihp"},
       2,
       "quillet-html: one help file at a time" + see,
       untouched},
      {{"-x", "h.ihp"}, 2, "quillet-html: unknown option -x" + see, untouched},
      {{"--out", "p", "h.ihp"},
       2,
       "quillet-html: unknown option --out" + see,
       untouched},
      {{"h.ihp", "-o"},
       2,
       "quillet-html: option -o needs a value" + see,
       untouched},
      {{"--help=all"},
       2,
       "quillet-html: option --help takes no value" + see,
       untouched},
      {{"--encoding", "koi8-r", "h.ihp"},
       2,
       "quillet-html: unknown encoding koi8-r (cp437, cp850, cp1252, latin1 "
       "or utf-8)" +
           see,
       untouched},
      {{""}, 2, "quillet-html: an empty file name" + see, untouched},
      // Inputs refused with nothing touched.
      {{"none.ihp"}, 1, "quillet-html: none.ihp: no such file\n", untouched},
      {{"dir"},
       1,
       "quillet-html: dir: is a folder, not a help file\n",
       untouched},
      {{"-o", "h.ihp", "h.ihp"},
       1,
       "quillet-html: h.ihp: is the page's own name; give another with -o\n",
       untouched},
      {{"-o", "./dir/../h.ihp", "h.ihp"},
       1,
       "quillet-html: h.ihp: is the page's own name; give another with -o\n",
       untouched},
      {{"-o", "none/p.html", "h.ihp"},
       1,
       "quillet-html: none/p.html: cannot be created\n",
       untouched},
      {{"-o", "dir", "h.ihp"},
       1,
       "quillet-html: dir: cannot be created\n",
       untouched},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += "[" + arg + "] ";
    SCOPED_TRACE(shown);
    for (const std::string& name : listing()) {
      if (name != "dir/" && name != "h.ihp") fs::remove(name);
    }
    fs::remove("dir/p.htm");
    const Result result = run_args(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.errors, row.errors);
    EXPECT_EQ(listing(), row.files);
    EXPECT_EQ(testing::read_bytes("h.ihp"), kHelpFile);
    const bool to_out = row.args.size() > 1 && row.args[1] == "-";
    EXPECT_EQ(is_page(result.out), to_out);
    if (row.status == 0 && !to_out) {
      const std::string page = row.files.size() == 3
                                   ? row.files[row.files[1] == "h.ihp" ? 2 : 1]
                                   : "dir/p.htm";
      EXPECT_TRUE(is_page(testing::read_bytes(page))) << page;
    }
  }
}

TEST_F(HtmlEditionTest, HelpVersionAndTitle) {
  const Result help = run_args({"h.ihp", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quillet-html [options] FILE\n"));
  EXPECT_EQ(run_args({"--help"}).out, help.out);
  const Result version = run_args({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quillet-html " QUILLET_VERSION "\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"dir/", "h.ihp"}));

  // The title is the help file's name unless --title gives one.
  ASSERT_EQ(run_args({"./h.ihp"}).status, 0);
  EXPECT_NE(testing::read_bytes("h.html").find("<title>h.ihp</title>"),
            std::string::npos);
  ASSERT_EQ(run_args({"--title", "<A & B>", "h.ihp"}).status, 0);
  EXPECT_NE(
      testing::read_bytes("h.html").find("<title>&lt;A &amp; B&gt;</title>"),
      std::string::npos);
}

// A page sent to a standard output that takes nothing, or that was closed
// at the start and so writes to the null device, fails: nothing else is
// written. Help still goes to a standard output closed at the start, and a
// page to a file is made as usual.
// Former bug: a page for a closed standard output went to the null device,
// status 0.
TEST_F(HtmlEditionTest, StandardOutputThatTakesNoPage) {
  constexpr std::size_t kRoom = std::size_t{1} << 20;
  const struct {
    const char* name;
    std::vector<std::string> args;
    StandardOutput standard_output;
    std::size_t room;  // of standard output, in bytes
    int status;
  } rows[] = {
      {"closed", {"-o", "-", "h.ihp"}, StandardOutput::kClosed, kRoom, 1},
      {"refuses every byte", {"-o", "-", "h.ihp"}, StandardOutput::kOpen, 0, 1},
      {"closed, the page to a file", {"h.ihp"}, StandardOutput::kClosed, 0, 0},
      {"closed, help", {"--help"}, StandardOutput::kClosed, kRoom, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove("h.html");
    testing::FillingSink out(row.room);
    StringSink errors;
    const int status =
        run_on(row.args, out, errors, system_files(), row.standard_output);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(errors.bytes,
              row.status == 0
                  ? ""
                  : "quillet-html: standard output: cannot be written\n");
    const std::vector<std::string> files =
        row.args[0] == "h.ihp"
            ? std::vector<std::string>{"dir/", "h.html", "h.ihp"}
            : std::vector<std::string>{"dir/", "h.ihp"};
    EXPECT_EQ(listing(), files);
    const bool help = row.args[0] == "--help";
    EXPECT_EQ(out.bytes.starts_with("Usage: quillet-html"), help);
    if (!help) {
      EXPECT_EQ(out.bytes, "");
    }
  }
}

TEST(EditionFileName, LastExtensionReplaced) {
  EXPECT_EQ(edition_file_name("help.ihp", ".html"), "help.html");
  EXPECT_EQ(edition_file_name("a.b.ihp", ".html"), "a.b.html");
  EXPECT_EQ(edition_file_name("help", ".html"), "help.html");
  EXPECT_EQ(edition_file_name("help.", ".html"), "help.html");
  EXPECT_EQ(edition_file_name(".help", ".html"), ".help.html");
  EXPECT_EQ(edition_file_name("d.x/help", ".html"), "d.x/help.html");
  EXPECT_EQ(edition_file_name("d/h.IHP", ".html"), "d/h.html");
}

TEST_F(HtmlEditionTest, FailedStepKeepsTheEarlierPage) {
  const struct {
    const char* name;
    void (*fault)(testing::FaultyFiles&);
    std::string errors;
  } rows[] = {
      {"open", [](testing::FaultyFiles& f) { f.open_fails = true; },
       "quillet-html: h.ihp: cannot be read\n"},
      {"load", [](testing::FaultyFiles& f) { f.read_fails = true; },
       "quillet-html: h.ihp: cannot be read\n"},
      {"write", [](testing::FaultyFiles& f) { f.write_fails = "h.html"; },
       "quillet-html: h.html: cannot be written\n"},
      {"exchange", [](testing::FaultyFiles& f) { f.exchange_fails = "h.html"; },
       "quillet-html: h.html: cannot be written\n"},
      // The page's last bytes go out at its close, as on a disk that fills
      // up: they fail there, and the earlier page stands.
      {"close", [](testing::FaultyFiles& f) { f.close_fails = "h.html"; },
       "quillet-html: h.html: cannot be written\n"},
      {"flush to the disk",
       [](testing::FaultyFiles& f) { f.sync_fails = "h.html"; },
       "quillet-html: h.html: cannot be written\n"},
      {"memory runs out while the page is written",
       [](testing::FaultyFiles& f) {
         f.write_fails = "h.html";
         f.runs_out_of_memory = true;
       },
       "quillet-html: h.ihp: does not fit in memory\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::write_bytes("h.html", "earlier page");
    testing::FaultyFiles files;
    row.fault(files);
    const Result result = run_args({"h.ihp"}, files);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, row.errors);
    EXPECT_EQ(testing::read_bytes("h.html"), "earlier page");
    // No temporary is left beside it.
    EXPECT_EQ(listing(), (std::vector<std::string>{"dir/", "h.html", "h.ihp"}));
  }
}

// Memory that runs out while the page is written and stays out until the
// run ends: the page stays as it was, no temporary is left, and the message
// still reaches standard error, made without memory of its own.
// Former bug: the message was put together in a string, and the
// std::bad_alloc it threw left the command, ending the process with an abort.
TEST_F(HtmlEditionTest, MemoryThatStaysOutStillGivesItsMessage) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's";
  }
  // Elsewhere a removal makes the file's path first, which needs memory:
  // the temporary that stays then is the next run's to remove.
  const bool removal_allocates = platform_name() != "posix";
  testing::write_bytes("h.html", "earlier page");
  testing::FaultyFiles files;
  std::optional<testing::NoMemory> gone;
  files.at_first_write = [&gone] {
    gone.emplace();
    throw std::bad_alloc();
  };
  std::string program = "quillet-html";
  std::string input = "h.ihp";
  const std::vector<char*> argv = {program.data(), input.data()};
  StringSink out;
  StringSink errors;
  errors.bytes.reserve(4096);  // so that the sink needs no memory either
  const int status = edition_command(kHtmlEdition, argv, out, errors, files);
  gone.reset();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors.bytes, "quillet-html: h.ihp: does not fit in memory\n");
  EXPECT_EQ(testing::read_bytes("h.html"), "earlier page");
  if (!removal_allocates) {
    EXPECT_EQ(listing(), (std::vector<std::string>{"dir/", "h.html", "h.ihp"}));
  }
}

}  // namespace
}  // namespace quillet
