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
      {{"--lang", "de-CH", "h.ihp"}, 0, "", {"dir/", "h.html", "h.ihp"}},
      {{"--lang=x-klingon", "h.ihp"}, 0, "", {"dir/", "h.html", "h.ihp"}},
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
      {{"--lang", "en_GB", "h.ihp"},
       2,
       "quillet-html: --lang en_GB is not a language tag (en, de-CH, "
       "pt-BR...)" +
           see,
       untouched},
      {{"--lang=", "h.ihp"},
       2,
       "quillet-html: --lang  is not a language tag (en, de-CH, pt-BR...)" +
           see,
       untouched},
      {{"h.ihp", "--lang"},
       2,
       "quillet-html: option --lang needs a value" + see,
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

TEST_F(HtmlEditionTest, HelpVersionTitleAndLanguage) {
  const Result help = run_args({"h.ihp", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quillet-html [options] FILE\n"));
  EXPECT_EQ(run_args({"--help"}).out, help.out);
  const Result version = run_args({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quillet-html " QUILLET_VERSION "\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"dir/", "h.ihp"}));

  // The title is the help file's name unless --title gives one (or the
  // file's DESCRIPTION, which h.ihp has not).
  ASSERT_EQ(run_args({"./h.ihp"}).status, 0);
  EXPECT_NE(testing::read_bytes("h.html").find("<title>h.ihp</title>"),
            std::string::npos);
  ASSERT_EQ(run_args({"--title", "<A & B>", "h.ihp"}).status, 0);
  EXPECT_NE(
      testing::read_bytes("h.html").find("<title>&lt;A &amp; B&gt;</title>"),
      std::string::npos);
  // The language is English unless --lang gives another.
  EXPECT_NE(testing::read_bytes("h.html").find("<html lang=\"en\">"),
            std::string::npos);
  ASSERT_EQ(run_args({"--lang", "pt-BR", "h.ihp"}).status, 0);
  EXPECT_NE(testing::read_bytes("h.html").find("<html lang=\"pt-BR\">"),
            std::string::npos);
}

// A help file whose page shows nothing is still written, exit status 0, with
// one line that says so naming the file; -q leaves the line out.
TEST_F(HtmlEditionTest, NoteOfABookThatShowsNothing) {
  testing::write_bytes("e.ihp", "::::\"A\"\n \r\n");
  testing::write_bytes("n.ihp", "::::\"A\"\nx\n");
  const struct {
    std::vector<std::string> args;
    std::string errors;
  } rows[] = {
      {{"e.ihp"},
       "quillet-html: e.ihp: no topic holds any text; the page shows none\n"},
      {{"n.ihp"},
       "quillet-html: n.ihp: has no contents: no topic is named \"Table of "
       "Contents\" and DEFTOPIC names none\n"},
      {{"-q", "e.ihp"}, ""},
      {{"--quiet", "n.ihp"}, ""},
      {{"-o", "-", "e.ihp"},
       "quillet-html: e.ihp: no topic holds any text; the page shows none\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back() + " " + row.args.front());
    fs::remove("e.html");
    fs::remove("n.html");
    const Result result = run_args(row.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, row.errors);
    if (row.args.front() != "-o") {
      const std::string page = row.args.back().substr(0, 1) + ".html";
      EXPECT_TRUE(testing::read_bytes(page).ends_with("</html>\n")) << page;
    }
  }
  EXPECT_EQ(
      run_args({"-qx", "e.ihp"}).errors,
      "quillet-html: option -q takes no value; see quillet-html --help\n");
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

// The names in `folder`, sorted.
std::vector<std::string> folder_listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --split writes the folder whole where its name leads to nothing, to an
// empty folder or to an earlier edition, whose files are gone after; a
// folder of other files is refused and kept as it was.
TEST_F(HtmlEditionTest, SplitIntoAFolder) {
  const std::string see = "; see quillet-html --help\n";
  const std::vector<std::string> edition = {
      ".quillet-edition", "@index.html", "a.html", "index.html", "quillet.css"};
  const struct {
    const char* name;
    std::vector<std::string> before;  // files in book/, none: no book
    std::vector<std::string> args;
    int status;
    std::string errors;
    std::vector<std::string> after;  // in book/
  } rows[] = {
      {"absent", {}, {"--split", "book", "h.ihp"}, 0, "", edition},
      {"empty", {""}, {"--split=book", "h.ihp"}, 0, "", edition},
      {"a separator after the name",
       {},
       {"--split", "book/", "h.ihp"},
       0,
       "",
       edition},
      {"separators after an earlier edition's name",
       {".quillet-edition", "old.html"},
       {"--split=book//", "h.ihp"},
       0,
       "",
       edition},
      {"earlier edition",
       {".quillet-edition", "old.html", "index.html"},
       {"h.ihp", "--split", "book"},
       0,
       "",
       edition},
      {"foreign",
       {"mine.txt", "index.html"},
       {"--split", "book", "h.ihp"},
       1,
       "quillet-html: book: is a folder that holds other files; give "
       "another\n",
       {"index.html", "mine.txt"}},
      {"the help file's name",
       {},
       {"--split", "h.ihp", "h.ihp"},
       1,
       "quillet-html: h.ihp: is the name given for the folder; give another "
       "with --split\n",
       {}},
      {"with -o",
       {},
       {"--split", "book", "-o", "p", "h.ihp"},
       2,
       "quillet-html: --split and -o cannot both be given" + see,
       {}},
      {"empty name",
       {},
       {"--split=", "h.ihp"},
       2,
       "quillet-html: --split needs a folder's name" + see,
       {}},
      {"no name",
       {},
       {"h.ihp", "--split"},
       2,
       "quillet-html: option --split needs a value" + see,
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all("book");
    if (!row.before.empty()) fs::create_directory("book");
    for (const std::string& name : row.before) {
      if (!name.empty()) testing::write_bytes("book/" + name, "earlier");
    }
    const Result result = run_args(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.errors, row.errors);
    EXPECT_EQ(testing::read_bytes("h.ihp"), kHelpFile);
    if (row.after.empty()) {
      EXPECT_EQ(fs::exists("book"), !row.before.empty());
      continue;
    }
    EXPECT_EQ(folder_listing("book"), row.after);
    if (row.status == 0) {
      EXPECT_NE(testing::read_bytes("book/index.html")
                    .find("<a href=\"a.html#A\">A</a>"),
                std::string::npos);
    } else {
      EXPECT_EQ(testing::read_bytes("book/mine.txt"), "earlier");
    }
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"dir/", "h.ihp"}));
}

// A page past the edition's size for a large page is written all the same,
// exit status 0, with one line that advises --split; -q leaves it out, and
// a split edition has no such page.
TEST_F(HtmlEditionTest, PageTooLargeForBrowsersAdvisesSplit) {
  ASSERT_EQ(run_args({"h.ihp"}).status, 0);
  const std::size_t size = testing::read_bytes("h.html").size();
  const std::string advice =
      "quillet-html: h.ihp: its page is " + std::to_string(size) +
      " bytes, so large that browsers may not show its end; --split DIR "
      "writes one page per topic\n";
  const struct {
    std::size_t large;
    std::vector<std::string> args;
    std::string errors;
  } rows[] = {
      {size, {"h.ihp"}, ""},
      {size - 1, {"h.ihp"}, advice},
      {size - 1, {"-o", "-", "h.ihp"}, advice},
      {size - 1, {"-q", "h.ihp"}, ""},
      {1, {"--split", "book", "h.ihp"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.large) + " " + row.args.front());
    fs::remove("h.html");
    Edition edition = kHtmlEdition;
    edition.large_output = row.large;
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), "quillet-html");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    StringSink out;
    StringSink errors;
    EXPECT_EQ(edition_command(edition, argv, out, errors), 0);
    EXPECT_EQ(errors.bytes, row.errors);
    if (row.args.front() == "h.ihp" || row.args.front() == "-q") {
      EXPECT_EQ(testing::read_bytes("h.html").size(), size);
    }
  }
  // The edition's own size for a large page.
  EXPECT_EQ(kHtmlEdition.large_output, 64'000'000u);
}

}  // namespace
}  // namespace quillet
