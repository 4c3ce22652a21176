// The commit of both programs, step by step: quillet's three listings (two
// replacing earlier ones, one new) and quillet-html's page (replacing an
// earlier one, and new), on a file system that swaps two files and on one
// that cannot, where each replaced output first goes aside. Each call of the
// file layer that the commit makes fails in turn, and in turn is where a
// termination signal arrives: every time, the outputs of the earlier run
// stand, or those of this run, all of them, and nothing else is left.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/edition_command.h"
#include "driver/html_edition.h"
#include "driver/listings_command.h"
#include "os/process.h"
#include "output/byte_sink.h"
#include "output/writer.h"
#include "run/safe_run.h"
#include "tests/faulty_files.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"
#include "tests/test_bytes.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

using testing::FaultyFiles;
using testing::kOpen;
using testing::kSplit;
using testing::read_bytes;
using testing::write_bytes;

const std::string kHelp = "::::\"Table of Contents\" :eh\r\n" + kOpen +
                          "First" + kSplit + "Alpha" + kOpen + "\r\n" + kOpen +
                          "Second" + kSplit + "Beta" + kOpen + "\r\n" +
                          "::::\"Alpha\" :eh\r\nAlpha body.\r\n"
                          "::::\"Beta\" :eh\r\nBeta body.\r\n";

// A program, run in the current folder on h.ihp, and the outputs of an
// earlier run that its outputs replace.
struct Program {
  const char* name;
  std::map<std::string, std::string> earlier;
  int (*run)(FaultyFiles& files);
  // Second names of earlier outputs (name, output), rewritten in place.
  std::vector<std::pair<std::string, std::string>> hard_links = {};
  // Makes a run fail as it converts, at an output that putting a broken-off
  // commit right never writes.
  void (*fail_as_it_converts)(FaultyFiles& files) = [](FaultyFiles& f) {
    f.write_fails = "h.idx";
    f.close_fails = "h.html";
  };
};

int run_quillet(FaultyFiles& files) {
  std::string program = "quillet";
  std::string input = "h.ihp";
  char* argv[] = {program.data(), input.data()};
  StringSink console;
  return quillet_command(argv, console, files);
}

int run_quillet_html(FaultyFiles& files) {
  std::string program = "quillet-html";
  std::string input = "h.ihp";
  char* argv[] = {program.data(), input.data()};
  StringSink out;
  StringSink errors;
  return edition_command(kHtmlEdition, argv, out, errors, files);
}

// A writer of one output that is a folder of three pages, for the commit of
// a folder.
class FolderOfPages final : public Writer {
 public:
  void prepare(std::span<const std::uint8_t> /*file*/) override {}
  std::vector<bool> write(std::span<ByteSink* const> outputs) override {
    auto* pages = dynamic_cast<FileSet*>(outputs[0]);
    bool written = pages != nullptr;
    for (const char* page : {"index.html", "a.html", "b.html"}) {
      written = written && pages->start(page) &&
                outputs[0]->write(std::string("new ") + page);
    }
    return {written};
  }
};

int run_folder_of_pages(FaultyFiles& files) {
  FolderOfPages writer;
  const RunOutput output{.name = "ed", .folder = true};
  const RunOutcome outcome =
      run_safely("h.ihp", std::span(&output, 1), writer, files);
  return outcome.stop == RunStop::kDone ? 0 : 1;
}

const Program kPrograms[] = {
    {"quillet",
     {{"h.toc", "earlier contents"}, {"h.txt", "earlier text"}},
     run_quillet},
    {"quillet-html", {{"h.html", "earlier page"}}, run_quillet_html},
    {"quillet-html, no earlier page", {}, run_quillet_html},
    {"quillet, the text listing rewritten in place",
     {{"h.toc", "earlier contents"}, {"h.txt", "earlier text"}},
     run_quillet,
     {{"kept.txt", "h.txt"}}},
    // The commit's record beside the first listing, rewritten in place.
    {"quillet, the contents listing rewritten in place",
     {{"h.toc", "earlier contents"}, {"h.txt", "earlier text"}},
     run_quillet,
     {{"kept.toc", "h.toc"}}},
    {"a folder of pages, replacing an earlier one",
     {{"ed/.quillet-edition", "an earlier run's"},
      {"ed/a.html", "earlier a.html"},
      {"ed/old.html", "a page no longer made"}},
     run_folder_of_pages,
     {},
     [](FaultyFiles& f) { f.write_fails = "b.html"; }},
    {"a folder of pages, none before",
     {},
     run_folder_of_pages,
     {},
     [](FaultyFiles& f) { f.write_fails = "b.html"; }},
};

using Folder = std::map<std::string, std::string>;

// The files of the current folder by name, with their bytes.
// The files of the current folder and of the folders in it, by their paths
// from it, with their bytes; a folder as "<folder>".
Folder snapshot() {
  Folder files;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(".")) {
    const std::string name =
        entry.path().lexically_relative(".").generic_string();
    files[name] = entry.is_directory() ? "<folder>" : read_bytes(entry.path());
  }
  return files;
}

// Those whose names are not hidden: the outputs, and the help file.
Folder visible(const Folder& folder) {
  Folder shown;
  for (const auto& [name, bytes] : folder) {
    if (!name.starts_with(".")) shown[name] = bytes;
  }
  return shown;
}

class CommitStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // Empties the folder and puts the help file and the earlier outputs of
  // `program` in it.
  static Folder prepare(const Program& program) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    write_bytes("h.ihp", kHelp);
    for (const auto& [name, bytes] : program.earlier) {
      if (fs::path(name).has_parent_path()) {
        fs::create_directories(fs::path(name).parent_path());
      }
      write_bytes(name, bytes);
    }
    for (const auto& [link, output] : program.hard_links) {
      fs::create_hard_link(output, link);
    }
    return snapshot();
  }

  // The folder after an undisturbed run of `program`, how many calls its
  // commit made, and how many of them, a folder's flushes, came before its
  // record.
  static Folder after_run(const Program& program, bool no_exchange, int& calls,
                          int* before_record = nullptr) {
    prepare(program);
    FaultyFiles files;
    files.no_exchange = no_exchange;
    EXPECT_EQ(program.run(files), 0);
    calls = files.commit_calls;
    if (before_record != nullptr) *before_record = files.calls_before_record;
    return snapshot();
  }

 private:
  testing::TempDir dir_;
  fs::path previous_;
};

// What a folder output may replace: nothing, an empty folder, or an earlier
// run's folder (told by its mark), whose files go with it; never a folder
// of other files or a file, which stay as they were.
TEST_F(CommitStepsTest, AFolderOutputReplacesOnlyWhatARunMade) {
  const Folder made = {{"ed", "<folder>"},
                       {"ed/.quillet-edition",
                        "This folder is written whole by one run, and the "
                        "next replaces it whole: keep no files of your own "
                        "in it.\n"},
                       {"ed/index.html", "new index.html"},
                       {"ed/a.html", "new a.html"},
                       {"ed/b.html", "new b.html"}};
  const struct {
    const char* name;
    std::map<std::string, std::string> earlier;
    bool empty_folder;
    bool replaced;
  } rows[] = {
      {"nothing there", {}, false, true},
      {"an empty folder", {}, true, true},
      {"an earlier run's folder",
       {{"ed/.quillet-edition", ""}, {"ed/old.html", "a page no longer made"}},
       false,
       true},
      {"a folder of other files", {{"ed/notes.txt", "mine"}}, false, false},
      {"a file", {{"ed", "a file of mine"}}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Program program{"folder", row.earlier, run_folder_of_pages};
    prepare(program);
    if (row.empty_folder) fs::create_directory("ed");
    const Folder before = snapshot();
    FaultyFiles files;
    FolderOfPages writer;
    const RunOutput output{.name = "ed", .folder = true};
    const RunOutcome outcome =
        run_safely("h.ihp", std::span(&output, 1), writer, files);
    Folder expected = made;
    expected["h.ihp"] = kHelp;
    if (row.replaced) {
      EXPECT_EQ(outcome.stop, RunStop::kDone);
      EXPECT_EQ(snapshot(), expected);
    } else {
      EXPECT_NE(outcome.stop, RunStop::kDone);
      EXPECT_EQ(snapshot(), before);
    }
  }
  // A folder of other files is told apart, for a message of its own.
  const Program mine{"folder", {{"ed/notes.txt", "mine"}}, run_folder_of_pages};
  prepare(mine);
  FaultyFiles files;
  FolderOfPages writer;
  const RunOutput output{.name = "ed", .folder = true};
  EXPECT_EQ(run_safely("h.ihp", std::span(&output, 1), writer, files).stop,
            RunStop::kOutputForeign);
}

// A writer of one folder output of the pages named, in order, each holding
// its own name.
class NamedPages final : public Writer {
 public:
  explicit NamedPages(std::vector<std::string> names)
      : names_(std::move(names)) {}
  void prepare(std::span<const std::uint8_t> /*file*/) override {}
  std::vector<bool> write(std::span<ByteSink* const> outputs) override {
    auto* pages = dynamic_cast<FileSet*>(outputs[0]);
    bool written = pages != nullptr;
    for (const std::string& page : names_) {
      written = written && pages->start(page) && outputs[0]->write(page);
    }
    return {written};
  }

 private:
  std::vector<std::string> names_;
};

// Each of many pages flushed to the disk before the folder takes its name:
// one page whose flush fails, by itself or with the whole file system's,
// fails the run, and so does a page of a name given before; the earlier
// edition stays whole, and nothing of the run's is left.
TEST_F(CommitStepsTest, AFolderOfManyPagesFailsWithAnyOneOfThem) {
  // Pages before and after the one whose flush fails, and a last one.
  std::vector<std::string> fifty;
  for (int i = 1; i <= 50; ++i)
    fifty.push_back("p" + std::to_string(i) + ".html");
  std::vector<std::string> twice = fifty;
  twice.push_back("p7.html");
  const struct {
    const char* name;
    std::vector<std::string> pages;
    void (*fault)(FaultyFiles&);
  } rows[] = {
      {"the tenth page's flush fails, each page flushed by itself", fifty,
       [](FaultyFiles& f) {
         f.no_exchange = true;
         f.sync_fails = "p10.html";
       }},
      {"the last page's flush fails, each page flushed by itself", fifty,
       [](FaultyFiles& f) {
         f.no_exchange = true;
         f.sync_fails = "p50.html";
       }},
      {"the whole file system's flush fails", fifty,
       [](FaultyFiles& f) { f.file_system_sync_fails = true; }},
      {"a page made twice", twice, [](FaultyFiles&) {}},
      {"a page made twice, each page flushed by itself", twice,
       [](FaultyFiles& f) { f.no_exchange = true; }},
  };
  const Program program{"folder",
                        {{"ed/.quillet-edition", "an earlier run's"},
                         {"ed/p10.html", "earlier p10.html"}},
                        run_folder_of_pages};
  const RunOutput output{.name = "ed", .folder = true};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Folder before = prepare(program);
    FaultyFiles files;
    row.fault(files);
    if (files.file_system_sync_fails && !files.syncs_file_system()) continue;
    NamedPages writer(row.pages);
    EXPECT_NE(run_safely("h.ihp", std::span(&output, 1), writer, files).stop,
              RunStop::kDone);
    EXPECT_EQ(snapshot(), before);
  }
  // Undisturbed, every page is there, each page flushed by itself or not.
  for (const bool by_itself : {false, true}) {
    SCOPED_TRACE(by_itself ? "each page flushed by itself" : "undisturbed");
    prepare(program);
    FaultyFiles files;
    files.no_exchange = by_itself;
    NamedPages writer(fifty);
    ASSERT_EQ(run_safely("h.ihp", std::span(&output, 1), writer, files).stop,
              RunStop::kDone);
    for (const std::string& page : fifty) {
      EXPECT_EQ(read_bytes("ed/" + page), page);
    }
    EXPECT_EQ(
        std::distance(fs::directory_iterator("ed"), fs::directory_iterator()),
        51);
  }
}

// An earlier edition of more files than are removed in one batch goes
// whole, a batch at a time, by threads together, however the batches fall:
// one name short of two batches, and one over.
TEST_F(CommitStepsTest, ALargeEarlierEditionGoesWhole) {
  for (const int earlier : {2047, 2049}) {
    SCOPED_TRACE(std::to_string(earlier) + " earlier pages and the mark");
    Program program{"folder",
                    {{"ed/.quillet-edition", "an earlier run's"}},
                    run_folder_of_pages};
    for (int i = 0; i < earlier; ++i) {
      program.earlier["ed/old" + std::to_string(i) + ".html"] = "old";
    }
    prepare(program);
    FolderOfPages writer;
    const RunOutput output{.name = "ed", .folder = true};
    ASSERT_EQ(
        run_safely("h.ihp", std::span(&output, 1), writer, system_files()).stop,
        RunStop::kDone);
    EXPECT_EQ(
        std::distance(fs::directory_iterator("ed"), fs::directory_iterator()),
        4);
    EXPECT_EQ(read_bytes("ed/a.html"), "new a.html");
  }
}

TEST_F(CommitStepsTest, EveryFailingStepLeavesOneWholeSet) {
  for (const Program& program : kPrograms) {
    for (const bool no_exchange : {false, true}) {
      SCOPED_TRACE(std::string(program.name) +
                   (no_exchange ? ", no exchange" : ", exchange"));
      int calls = 0;
      const Folder fresh = after_run(program, no_exchange, calls);
      ASSERT_GT(calls, 0);
      for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call) + " of " +
                     std::to_string(calls) + " fails");
        const Folder before = prepare(program);
        FaultyFiles files;
        files.no_exchange = no_exchange;
        files.fail_at_call = call;
        const int status = program.run(files);
        const Folder after = snapshot();
        if (status == 0) {
          // A step past the point of no return: a removal of what the
          // commit no longer needs, which may stay behind under a hidden
          // name: a replaced file, the commit's record, or the temporary
          // whose bytes were copied into a file rewritten in place.
          EXPECT_EQ(visible(after), fresh);
          for (const auto& [name, bytes] : after) {
            if (!name.starts_with(".") || name.ends_with(".commit")) continue;
            bool known = bytes == "<folder>";
            for (const auto& [output, earlier] : program.earlier) {
              known = known || bytes == earlier;
            }
            for (const auto& [output, made] : fresh) {
              known = known || bytes == made;
            }
            EXPECT_TRUE(known)
                << name << " holds " << bytes.size() << " bytes of no output";
          }
        } else {
          EXPECT_EQ(after, before);
        }
        // The next run finds nothing in its way, and leaves nothing else.
        FaultyFiles next;
        next.no_exchange = no_exchange;
        EXPECT_EQ(program.run(next), 0);
        EXPECT_EQ(snapshot(), fresh);
      }
    }
  }
}

// A step that fails, and then every step of its undo: the run says which
// output it could not put back, and the commit's record stays, from which
// the next run on these outputs makes the set whole before anything else:
// the earlier one, or, where every new file had its name already, this
// one. Here that next run fails itself, as it converts: what it leaves is
// one of the two, whole, and nothing else.
TEST_F(CommitStepsTest, UndoThatFailsIsPutRightByTheNextRun) {
  for (const Program& program : kPrograms) {
    for (const bool no_exchange : {false, true}) {
      SCOPED_TRACE(std::string(program.name) +
                   (no_exchange ? ", no exchange" : ", exchange"));
      int calls = 0;
      const Folder fresh = after_run(program, no_exchange, calls);
      for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("calls fail from " + std::to_string(call));
        const Folder before = prepare(program);
        FaultyFiles files;
        files.no_exchange = no_exchange;
        files.fail_from_call = call;
        if (program.run(files) == 0) continue;  // past the point of no return
        FaultyFiles next;
        next.no_exchange = no_exchange;
        // A listing and a page that the putting right never writes.
        program.fail_as_it_converts(next);
        EXPECT_NE(program.run(next), 0);
        const Folder after = snapshot();
        EXPECT_TRUE(after == before || after == fresh) << after.size();
      }
    }
  }
}

TEST_F(CommitStepsTest, UndoThatFailsIsReported) {
  prepare(kPrograms[0]);
  FaultyFiles files;
  files.no_exchange = true;
  // The commit's record, its folder's flush, the first listing's exchange
  // that cannot be, its name aside and its rename aside, then its rename
  // into place, which fails; so does every step back from there.
  files.fail_from_call = 6;
  std::string program = "quillet";
  std::string input = "h.ihp";
  char* argv[] = {program.data(), input.data()};
  StringSink console;
  EXPECT_EQ(quillet_command(argv, console, files), 255);
  EXPECT_TRUE(console.bytes.ends_with(
      "Cannot write output file h.toc!\n"
      "Cannot restore output file h.toc! The next run restores it.\n"))
      << console.bytes;
  EXPECT_EQ(snapshot().count(".h.toc.commit"), 1u);
}

#ifndef _WIN32
// What another user who may write the outputs' folder could do while a run
// goes on, done at the step where it would do the most harm, by the test in
// that user's place: nothing the run then writes reaches a file other than
// its outputs, and other.txt, which stands for a file of the user's that
// the other user should not be able to change, keeps its bytes and its
// bits. The output raced for is the program's first earlier one.
// Former bugs: an output's kind was looked at once, before the locks, and an
// earlier output's bits were given to its temporary by name, through
// whatever link stood there by then.
TEST_F(CommitStepsTest, RacesOfAnotherUserChangeNothingElse) {
  if (platform_name() == "std") {
    GTEST_SKIP() << "the standard library alone works on names, which "
                    "another user may change between two calls";
  }
  const struct {
    const char* name;
    void (*fault)(FaultyFiles&, const std::string& output);
    bool completes;
  } races[] = {
      {"the output made a symbolic link once its kind was looked at",
       [](FaultyFiles& f, const std::string& output) {
         f.at_first_lock = [output] {
           fs::remove(output);
           fs::create_symlink("other.txt", output);
         };
       },
       false},
      {"the output made a second name of another file once its kind was "
       "looked at",
       [](FaultyFiles& f, const std::string& output) {
         f.at_first_lock = [output] {
           fs::remove(output);
           fs::create_hard_link("other.txt", output);
         };
       },
       false},
      {"the temporary swapped for a link before it gets its bits",
       [](FaultyFiles& f, const std::string&) {
         f.at_copy_permissions = [](const fs::path& temporary) {
           fs::rename(temporary, "stolen");
           fs::create_symlink("other.txt", temporary);
         };
       },
       true},
  };
  constexpr auto kBits = fs::perms::owner_read | fs::perms::owner_write;
  for (const Program& program : {kPrograms[0], kPrograms[1]}) {
    const std::string output = program.earlier.begin()->first;
    for (const auto& race : races) {
      SCOPED_TRACE(std::string(program.name) + ", " + race.name);
      prepare(program);
      fs::permissions(output, fs::perms::all);
      write_bytes("other.txt", "the user's own");
      fs::permissions("other.txt", kBits);
      FaultyFiles files;
      race.fault(files, output);
      EXPECT_EQ(program.run(files) == 0, race.completes);
      EXPECT_EQ(read_bytes("other.txt"), "the user's own");
      EXPECT_EQ(fs::status("other.txt").permissions(), kBits);
    }
  }
}

// A run killed outright at any call of its commit, or a crash of the system
// there, leaves a set that the next run on these outputs makes whole before
// anything else: its own when it completes, the earlier one when it fails;
// and no file of the killed run's is left.
TEST_F(CommitStepsTest, KilledAtEveryStepTheNextRunFindsOneWholeSet) {
  for (const Program& program : kPrograms) {
    for (const bool no_exchange : {false, true}) {
      SCOPED_TRACE(std::string(program.name) +
                   (no_exchange ? ", no exchange" : ", exchange"));
      int calls = 0;
      const Folder fresh = after_run(program, no_exchange, calls);
      for (int call = 1; call <= calls; ++call) {
        for (const bool next_fails : {true, false}) {
          SCOPED_TRACE("killed at call " + std::to_string(call) +
                       (next_fails ? ", the next run fails"
                                   : ", the next run completes"));
          const Folder before = prepare(program);
          EXPECT_EXIT(
              {
                FaultyFiles files;
                files.no_exchange = no_exchange;
                files.die_at_call = call;
                static_cast<void>(program.run(files));
                std::_Exit(4);
              },
              ::testing::ExitedWithCode(9), "");
          FaultyFiles next;
          next.no_exchange = no_exchange;
          if (next_fails) {
            program.fail_as_it_converts(next);
          }
          EXPECT_EQ(program.run(next) == 0, !next_fails);
          const Folder after = snapshot();
          if (next_fails) {
            // The killed run's set where its commit had ended, else the
            // earlier one.
            EXPECT_TRUE(after == before || after == fresh) << after.size();
          } else {
            EXPECT_EQ(after, fresh);
          }
        }
      }
    }
  }
}

// The signal waits for the commit's end, at whichever of its calls it comes,
// and the run then dies of it with every output of this run in place; at a
// flush of a folder's pages, before the commit, it ends the run at once,
// the earlier outputs as they were.
// Former bug: quillet-html committed its page without holding the signals;
// on a file system that cannot swap two files, a signal that came once the
// earlier page had gone aside removed both the earlier page and the new one.
TEST_F(CommitStepsTest, SignalAtEveryStepLeavesTheNewSet) {
  for (const Program& program : kPrograms) {
    for (const bool no_exchange : {false, true}) {
      SCOPED_TRACE(std::string(program.name) +
                   (no_exchange ? ", no exchange" : ", exchange"));
      int calls = 0;
      int before_record = 0;
      const Folder fresh =
          after_run(program, no_exchange, calls, &before_record);
      for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("signal at call " + std::to_string(call));
        const Folder before = prepare(program);
        EXPECT_EXIT(
            {
              const rlimit no_core{};  // no core file left in the folder
              static_cast<void>(setrlimit(RLIMIT_CORE, &no_core));
              FaultyFiles files;
              files.no_exchange = no_exchange;
              files.signal_at_call = call;
              static_cast<void>(program.run(files));
              std::_Exit(4);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        if (call > before_record) {
          EXPECT_EQ(snapshot(), fresh);
        } else if (platform_name() == "std") {
          // A handler that cannot list a folder leaves the one being
          // written, under its hidden name, for the next run to remove.
          EXPECT_EQ(visible(snapshot()), visible(before));
        } else {
          EXPECT_EQ(snapshot(), before);
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace quillet
