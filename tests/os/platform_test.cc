// Tests of the platform's own calls with real files, as this build chose
// them: the members of Files that each platform defines (os/files.h), the
// process calls (os/process.h), the stamp and signal calls (os/platform.h),
// the image loaded or mapped (os/image.h), and the table of files a signal
// removes (os/signal_cleanup.h). What one platform promises and another
// does not is tested where it is promised, by platform_name().

#include "os/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "os/files.h"
#include "os/image.h"
#include "os/process.h"
#include "os/signal_cleanup.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

using testing::read_bytes;
using testing::write_bytes;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    folder_ = files().open_folder(nullptr, dir_.path().string());
    ASSERT_NE(folder_, nullptr);
  }
  std::string at(const char* name) const {
    return (dir_.path() / name).string();
  }
  // The test's folder, held, and its path.
  const Handle& folder() const { return *folder_; }
  const fs::path& dir_path() const { return dir_.path(); }
  static Files& files() { return system_files(); }

 private:
  testing::TempDir dir_;
  std::unique_ptr<Handle> folder_;
};

// Writes `bytes` to an output and closes it; false when either fails.
bool write_and_close(std::unique_ptr<OutputFile> file,
                     const std::string& bytes) {
  const bool written = file->write(bytes);
  return file->close() && written;
}

TEST_F(PlatformTest, CreateNewMakesOnlyFilesThatDoNotExist) {
  NewFile made = files().create_new(folder(), "f", false);
  ASSERT_NE(made.file, nullptr);
  EXPECT_TRUE(write_and_close(std::move(made.file), "new"));
  EXPECT_EQ(read_bytes(at("f")), "new");

  // A name taken is told apart from a file that cannot be made at all.
  const NewFile again = files().create_new(folder(), "f", true);
  EXPECT_EQ(again.file, nullptr);
  EXPECT_TRUE(again.taken);
  EXPECT_EQ(read_bytes(at("f")), "new");
  const NewFile nowhere =
      files().create_new(folder(), "missing-folder/f", false);
  EXPECT_EQ(nowhere.file, nullptr);
  EXPECT_FALSE(nowhere.taken);

  // A dangling symbolic link takes its name too: nothing is made through it.
  std::error_code ec;
  fs::create_symlink(at("made-through-link"), at("link"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  const NewFile through = files().create_new(folder(), "link", false);
  EXPECT_EQ(through.file, nullptr);
  EXPECT_TRUE(through.taken);
  EXPECT_FALSE(fs::exists(at("made-through-link")));
}

// What a signal's handler does on every platform: remove a file that
// create_new made and that is still open. Former bug: on Windows it could
// not, the file not being shared for deleting, and an interrupt left every
// temporary behind.
TEST_F(PlatformTest, CreatedFileCanBeRemovedWhileOpen) {
  NewFile made = files().create_new(folder(), "open", false);
  ASSERT_NE(made.file, nullptr);
  platform::remove_in_handler(at("open").c_str());
  EXPECT_TRUE(write_and_close(std::move(made.file), "gone"));
  EXPECT_FALSE(fs::exists(at("open")));
}

#ifndef _WIN32
// Under umask 0 nothing masks the bits create_new asks for: a temporary made
// for its owner alone must ask for no more than that itself.
TEST_F(PlatformTest, CreateNewOwnerOnlyHoldsUnderUmaskZero) {
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone sets no permission bits";
  }
  const mode_t before = umask(0);
  NewFile owner = files().create_new(folder(), "owner", true);
  NewFile shared = files().create_new(folder(), "shared", false);
  umask(before);
  ASSERT_NE(owner.file, nullptr);
  ASSERT_NE(shared.file, nullptr);
  EXPECT_TRUE(write_and_close(std::move(owner.file), ""));
  EXPECT_TRUE(write_and_close(std::move(shared.file), ""));
  struct stat status = {};
  ASSERT_EQ(stat(at("owner").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(at("shared").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u);
}
#endif

// A file written in place is opened first and emptied only once every output
// is open: the open must not empty it, and bytes written after the emptying
// start at its start.
TEST_F(PlatformTest, OpenExistingLeavesTheFileUntilItIsEmptied) {
  write_bytes(at("f"), "abcdef");
  ExistingFile existing = files().open_existing(folder(), "f");
  ASSERT_NE(existing.file, nullptr);
  EXPECT_EQ(read_bytes(at("f")), "abcdef");
  EXPECT_TRUE(existing.file->empty());
  EXPECT_TRUE(write_and_close(std::move(existing.file), "XY"));
  EXPECT_EQ(read_bytes(at("f")), "XY");
  // Where the platform only appends, appending makes a missing file.
  if (platform_name() == "posix") {
    EXPECT_EQ(files().open_existing(folder(), "missing").file, nullptr);
  }
}

// The calls of the commit, in the held folder: an exchange swaps two files
// where the platform can and tells a missing target apart from a platform
// that cannot; a rename replaces; a remove removes.
TEST_F(PlatformTest, FolderCallsOfTheCommit) {
  write_bytes(at("new"), "new bytes");
  write_bytes(at("old"), "old bytes");
  const Exchange swapped = files().exchange(folder(), "new", "old");
  if (platform_name() == "posix" && swapped != Exchange::kDone) {
    // A file system with no exchange (macOS, some network ones).
    EXPECT_EQ(swapped, Exchange::kUnsupported);
  }
  if (swapped == Exchange::kDone) {
    EXPECT_EQ(read_bytes(at("old")), "new bytes");
    EXPECT_EQ(read_bytes(at("new")), "old bytes");
  } else {
    EXPECT_EQ(swapped, Exchange::kUnsupported);
    EXPECT_EQ(read_bytes(at("old")), "old bytes");
  }
  EXPECT_EQ(files().exchange(folder(), "new", "missing"), Exchange::kNoTarget);
  EXPECT_TRUE(fs::exists(at("new")));

  EXPECT_TRUE(files().rename(folder(), "new", "old"));
  EXPECT_FALSE(fs::exists(at("new")));
  EXPECT_TRUE(files().rename(folder(), "old", "to a new name"));
  EXPECT_FALSE(files().rename(folder(), "missing", "other"));
  EXPECT_FALSE(fs::exists(at("other")));

  EXPECT_TRUE(files().sync_folder(folder()));
  EXPECT_TRUE(files().remove(folder(), "to a new name"));
  EXPECT_FALSE(fs::exists(at("to a new name")));
  EXPECT_TRUE(files().remove(folder(), "to a new name"));
}

// A folder that cannot be held: nothing, and nothing made. One folder held
// twice is one identity; a file in it is another.
// The names of a folder visited as they are read, each one removed as it
// comes: every name is met once, none is left out for the removals before
// it, and a stop asked for is no failure. A few hundred names take more
// than one read of the folder's entries on Linux (32 KiB a read).
TEST_F(PlatformTest, EachNameVisitsEveryNameWhileTheyAreRemoved) {
  constexpr int kNames = 600;
  for (int i = 0; i < kNames; ++i) {
    write_bytes(at(("page-with-a-longish-name-" + std::to_string(i)).c_str()),
                "x");
  }
  std::vector<std::string> met;
  EXPECT_TRUE(files().each_name(folder(), [&](const std::string& name) {
    met.push_back(name);
    return files().remove(folder(), name);
  }));
  std::sort(met.begin(), met.end());
  EXPECT_EQ(met.size(), std::size_t{kNames});
  EXPECT_EQ(std::adjacent_find(met.begin(), met.end()), met.end());
  EXPECT_TRUE(fs::is_empty(dir_path()));

  write_bytes(at("a"), "x");
  write_bytes(at("b"), "x");
  int visits = 0;
  EXPECT_TRUE(files().each_name(folder(), [&visits](const std::string&) {
    ++visits;
    return false;
  }));
  EXPECT_EQ(visits, 1);
}

// Where the whole file system is flushed at once, a flush through a folder
// held before its files were written answers for them; where it is not,
// the call says so and does nothing.
TEST_F(PlatformTest, FileSystemFlushedWholeWhereThePlatformCan) {
  ASSERT_TRUE(
      write_and_close(files().create_new(folder(), "f", false).file, "bytes"));
  EXPECT_EQ(files().sync_file_system(folder()), files().syncs_file_system());
  if (platform_name() != "posix") {
    EXPECT_FALSE(files().syncs_file_system());
  }
}

TEST_F(PlatformTest, HoldNeedsWhatItHolds) {
  EXPECT_EQ(files().open_folder(nullptr, at("missing")), nullptr);
  write_bytes(at("f"), "bytes");
  EXPECT_NE(files().open_file(folder(), "f"), nullptr);
  EXPECT_EQ(files().open_folder(&folder(), "f"), nullptr);
  const std::unique_ptr<Handle> again =
      files().open_folder(nullptr, folder().path);
  const std::unique_ptr<Handle> file = files().open_file(folder(), "f");
  ASSERT_NE(again, nullptr);
  ASSERT_NE(file, nullptr);
  const std::string identity = files().look(folder())->identity;
  EXPECT_FALSE(identity.empty());
  EXPECT_EQ(files().look(*again)->identity, identity);
  EXPECT_NE(files().look(*file)->identity, identity);
  EXPECT_EQ(files().look(*file)->identity,
            files().look(folder(), "f")->identity);
}

// A folder's lock is another run's while it holds it, whether that run is
// another thread of this process or another process, and is free again once
// its holder is gone, with nothing left in the folder; a file's lock the
// same. Only a file opened for writing can be locked.
TEST_F(PlatformTest, LockIsTheHoldersUntilItIsGone) {
  if (platform_name() == "std") {
    GTEST_SKIP() << "the standard library alone has no lock";
  }
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder().path)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  };
  write_bytes(at("f"), "bytes");
  const std::vector<std::string> before = entries();
  std::unique_ptr<Handle> first = files().open_folder(nullptr, folder().path);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(files().try_lock(*first), LockState::kTaken);
  std::unique_ptr<Handle> file = files().open_file(folder(), "f", true);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(files().try_lock(*file), LockState::kTaken);
  std::thread other([&] {
    const std::unique_ptr<Handle> held =
        files().open_folder(nullptr, folder().path);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(files().try_lock(*held), LockState::kBusy);
    const std::unique_ptr<Handle> same = files().open_file(folder(), "f", true);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(files().try_lock(*same), LockState::kBusy);
  });
  other.join();
  first.reset();
  file.reset();
  EXPECT_EQ(entries(), before);
  const std::unique_ptr<Handle> again =
      files().open_folder(nullptr, folder().path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(files().try_lock(*again), LockState::kTaken);
  const std::unique_ptr<Handle> file_again =
      files().open_file(folder(), "f", true);
  ASSERT_NE(file_again, nullptr);
  EXPECT_EQ(files().try_lock(*file_again), LockState::kTaken);
  if (platform_name() == "posix") {
    const std::unique_ptr<Handle> reading = files().open_file(folder(), "f");
    ASSERT_NE(reading, nullptr);
    EXPECT_NE(files().try_lock(*reading), LockState::kTaken);
  }
}

// The stamp of an open file changes with its size and with its bytes.
TEST_F(PlatformTest, StampTellsAChangedFile) {
  write_bytes(at("f"), "bytes");
  std::FILE* file = std::fopen(at("f").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const std::optional<platform::Stamp> first = platform::stamp(file);
  if (platform_name() == "std") {
    EXPECT_FALSE(first.has_value());
  } else {
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size, 5u);
    EXPECT_EQ(platform::stamp(file), first);
    // Past the clock's resolution, a rewrite of the same size shows too.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_bytes(at("f"), "BYTES");
    const std::optional<platform::Stamp> rewritten = platform::stamp(file);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_EQ(rewritten->size, 5u);
    EXPECT_NE(rewritten, first);
  }
  EXPECT_EQ(std::fclose(file), 0);
}

// A file the run removes goes, read-only or not, and one already gone
// counts as removed.
// Former bug: on Windows an earlier listing that was read-only stayed, as a
// hidden file beside the new one, after every run.
TEST_F(PlatformTest, RemoveTakesAReadOnlyFile) {
  write_bytes(at("f"), "bytes");
  fs::permissions(
      at("f"),
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove);
  EXPECT_TRUE(files().remove(folder(), "f"));
  EXPECT_EQ(files().look(folder(), "f")->kind, FileKind::kNone);
  EXPECT_TRUE(files().remove(folder(), "f"));
}

// Every call that works in a held folder works there however long the
// folder's path: two folders of 200 bytes each put the path of a name in
// the innermost one past Windows' MAX_PATH (260), which the Windows calls
// go beyond in the extended form.
// Former bug: on Windows a listing whose path fit within 260 characters
// could not have its temporary, 14 bytes longer.
TEST_F(PlatformTest, FolderCallsWorkPastMaxPath) {
  const std::string part(200, 'd');
  const fs::path middle = dir_path() / part;
  const fs::path deep = middle / part;
  // Made, and removed at the end, in the extended form on Windows: the
  // standard library's own calls are held to MAX_PATH there.
  const auto reach = [](const fs::path& path) {
#ifdef _WIN32
    return fs::path(L"\\\\?\\" + path.wstring());
#else
    return path;
#endif
  };
  std::error_code ec;
  ASSERT_TRUE(fs::create_directory(reach(middle), ec)) << ec.message();
  ASSERT_TRUE(fs::create_directory(reach(deep), ec)) << ec.message();
  {
    // Walked one part at a time, as a run walks a listing's path.
    std::unique_ptr<Handle> outer = files().open_folder(&folder(), part);
    ASSERT_NE(outer, nullptr);
    std::unique_ptr<Handle> held = files().open_folder(outer.get(), part);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(write_and_close(
        files().create_new(*held, "earlier", false).file, "earlier"));
    NewFile made = files().create_new(*held, "new", false);
    ASSERT_NE(made.file, nullptr);
    const std::unique_ptr<Handle> earlier = files().open_file(*held, "earlier");
    ASSERT_NE(earlier, nullptr);
    EXPECT_TRUE(files().copy_permissions(*earlier, *made.file));
    EXPECT_TRUE(write_and_close(std::move(made.file), "new"));
    EXPECT_EQ(files().look(*held, "new")->kind, FileKind::kRegular);
    const Exchange exchanged = files().exchange(*held, "new", "earlier");
    EXPECT_TRUE(exchanged == Exchange::kDone ||
                exchanged == Exchange::kUnsupported);
    if (exchanged == Exchange::kDone) {
      EXPECT_TRUE(files().rename(*held, "new", "aside"));
    } else {
      EXPECT_TRUE(files().rename(*held, "earlier", "aside"));
      EXPECT_TRUE(files().rename(*held, "new", "earlier"));
    }
    EXPECT_EQ(files().read_small_file(*held, "earlier", 100), "new");
    const std::optional<std::vector<std::string>> names =
        files().names_in(*held);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), 2u);
    EXPECT_NE(files().open_existing(*held, "earlier").file, nullptr);
    EXPECT_TRUE(files().remove(*held, "aside"));
    EXPECT_TRUE(files().remove(*held, "earlier"));
    EXPECT_EQ(files().look(*held, "earlier")->kind, FileKind::kNone);
  }
  EXPECT_TRUE(fs::remove(reach(deep), ec)) << ec.message();
  EXPECT_TRUE(fs::remove(reach(middle), ec)) << ec.message();
}

TEST_F(PlatformTest, HardLinkCountCountsNames) {
  write_bytes(at("f"), "bytes");
  EXPECT_EQ(files().look(folder(), "f")->links, 1u);
  fs::create_hard_link(at("f"), at("g"));
  EXPECT_EQ(files().look(folder(), "f")->links, 2u);
  EXPECT_EQ(files().look(folder(), "missing")->kind, FileKind::kNone);
}

// The image holds what the file holds, however it was loaded: mapped where
// the platform maps files, read into a block otherwise.
TEST_F(PlatformTest, ImageHoldsTheFilesBytes) {
  const std::string bytes = std::string("a\r\n\x1A\0\xFF", 6) + "end";
  const struct {
    const char* name;
    std::size_t asked;
    std::string expected;
  } cases[] = {
      {"the whole file", bytes.size(), bytes},
      {"its first bytes", 4, bytes.substr(0, 4)},
      // Reported larger than it is, as a file that shrank since its size was
      // queried: the bytes it has, and no read error.
      {"a file that gives fewer bytes than asked", 100000, bytes},
      {"nothing asked", 0, ""},
  };
  write_bytes(at("f"), bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* file = std::fopen(at("f").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
      std::optional<Image> image = load_image(file, c.asked);
      ASSERT_TRUE(image.has_value());
      EXPECT_EQ(std::string(image->bytes().begin(), image->bytes().end()),
                c.expected);
      EXPECT_TRUE(image->intact());
    }
    EXPECT_EQ(std::fclose(file), 0);
  }
}

// What the bytes read are compared with after the conversion, where the
// stamp cannot tell: the file from its start, every byte, to its end.
TEST_F(PlatformTest, HoldsBytesComparesEveryByteToTheEnd) {
  // Past one piece of the comparison's buffer, so that the last byte is in
  // a second piece.
  const std::string bytes = std::string(70000, 'a') + "end";
  const auto changed = [&](std::size_t at) {
    std::string file = bytes;
    file[at] = 'B';
    return file;
  };
  const struct {
    const char* name;
    std::string file;
    bool holds;
  } cases[] = {
      {"the same bytes", bytes, true},
      {"the first byte changed", changed(0), false},
      {"the last byte changed", changed(bytes.size() - 1), false},
      {"a byte more", bytes + "\n", false},
      {"a byte fewer", bytes.substr(0, bytes.size() - 1), false},
  };
  const std::span<const std::uint8_t> image(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(at("f"), c.file);
    std::FILE* file = std::fopen(at("f").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(holds_bytes(file, image), c.holds);
    EXPECT_EQ(std::fclose(file), 0);
  }
}

#if defined(__linux__)
// On tmpfs a write through a shared mapping to a page read through it first
// leaves the file's times as they were: the input is read, not mapped,
// there, and a byte so changed after the load is found by comparing.
// Former bug: such an input counted as intact, and the run converted bytes
// of two versions.
TEST(PlatformInput, ChangeThroughAMappingOnTmpfsIsFound) {
  if (platform_name() != "posix") GTEST_SKIP() << "no stamp on this platform";
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no /dev/shm";
  char name[] = "/dev/shm/quillet-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd == -1) GTEST_SKIP() << "/dev/shm cannot be written";
  const std::string path = name;
  const std::string bytes = std::string(10000, 'a') + "end";
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  {
    std::unique_ptr<InputFile> input = system_files().open_input(path);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->load(bytes.size()).has_value());
    EXPECT_TRUE(input->intact());
    void* shared =
        mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(shared, MAP_FAILED);
    // Read before it is written, as a program that changes a byte does: the
    // read maps the page writable, and the write then changes no time.
    volatile char* page = static_cast<char*>(shared);
    page[bytes.size() - 1] = static_cast<char>(page[bytes.size() - 1] + 1);
    EXPECT_EQ(munmap(shared, bytes.size()), 0);
    EXPECT_FALSE(input->intact());
  }
  EXPECT_EQ(close(fd), 0);
  fs::remove(path, ec);
}
#endif

#ifndef _WIN32
// The block a file is read into where it cannot be mapped: a stream with no
// file behind it (fmemopen) cannot be, on any platform.
TEST_F(PlatformTest, ImageReadIntoABlock) {
  char bytes[] = "sixteen bytes..";
  std::FILE* file = fmemopen(bytes, 15, "rb");
  ASSERT_NE(file, nullptr);
  {
    // A short read, not a read error.
    std::optional<Image> image = load_image(file, 4096);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::string(image->bytes().begin(), image->bytes().end()),
              "sixteen bytes..");
  }
  EXPECT_EQ(std::fclose(file), 0);

  // A stream that cannot be read at all is a read error.
  std::FILE* unreadable = std::fopen(at("w").c_str(), "wb");
  ASSERT_NE(unreadable, nullptr);
  EXPECT_FALSE(load_image(unreadable, 10).has_value());
  EXPECT_EQ(std::fclose(unreadable), 0);
}
#endif

// The table holds kSignalCleanupSlots paths; a full table says so and
// takes nothing, and a path forgotten frees its slot.
TEST_F(PlatformTest, SignalCleanupTableSaysWhenFull) {
  std::string paths[kSignalCleanupSlots + 1];
  for (std::size_t k = 0; k <= kSignalCleanupSlots; ++k) {
    paths[k] = at("watched-") + std::to_string(k);
  }
  for (std::size_t k = 0; k < kSignalCleanupSlots; ++k) {
    EXPECT_TRUE(remove_on_signal(paths[k])) << k;
  }
  EXPECT_FALSE(remove_on_signal(paths[kSignalCleanupSlots]));
  forget_on_signal(at("never-watched"));
  EXPECT_FALSE(remove_on_signal(paths[kSignalCleanupSlots]));
  forget_on_signal(paths[3]);
  EXPECT_TRUE(remove_on_signal(paths[kSignalCleanupSlots]));
  for (std::size_t k = 0; k <= kSignalCleanupSlots; ++k) {
    forget_on_signal(paths[k]);
  }
}

#ifndef _WIN32
// A signal that ends the process removes what the table holds, a folder of
// pages with its files, keeps what it no longer holds, and the process dies
// of that signal.
TEST_F(PlatformTest, SignalRemovesWatchedFilesAndEndsTheProcess) {
  write_bytes(at("watched"), "temporary");
  write_bytes(at("forgotten"), "kept");
  fs::create_directory(at("pages"));
  for (const char* page : {"index.html", "a.html", ".hidden"}) {
    write_bytes(fs::path(at("pages")) / page, "page");
  }
  EXPECT_EXIT(
      {
        const rlimit no_core{};  // no core file left in the folder
        static_cast<void>(setrlimit(RLIMIT_CORE, &no_core));
        if (!remove_on_signal(at("watched")) ||
            !remove_on_signal(at("forgotten")) ||
            !remove_on_signal(at("pages"), true)) {
          std::_Exit(1);
        }
        forget_on_signal(at("forgotten"));
        static_cast<void>(std::raise(SIGTERM));
        std::_Exit(2);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fs::exists(at("watched")));
  // The standard library alone cannot list a folder in a handler: a folder
  // with files stays there.
  EXPECT_EQ(fs::exists(at("pages")), platform_name() == "std");
  EXPECT_EQ(read_bytes(at("forgotten")), "kept");
}

// A signal that arrives while a step is deferred ends the process only when
// the last SignalsDeferred ends, and then removes what the table holds by
// then: a file made and put in the table in one deferred step is removed,
// wherever in that step the signal came.
TEST_F(PlatformTest, DeferredSignalWaitsForTheStepsEnd) {
  EXPECT_EXIT(
      {
        const rlimit no_core{};
        static_cast<void>(setrlimit(RLIMIT_CORE, &no_core));
        catch_ending_signals();
        {
          const SignalsDeferred step;
          static_cast<void>(std::raise(SIGTERM));
          { const SignalsDeferred nested; }
          write_bytes(at("reached"), "");
          write_bytes(at("made"), "temporary");
          if (!remove_on_signal(at("made"))) std::_Exit(1);
        }
        std::_Exit(2);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(fs::exists(at("reached")));
  EXPECT_FALSE(fs::exists(at("made")));
}

// A signal that was ignored when the handlers are installed stays ignored,
// as nohup, or a shell that ignores an interrupt, asks; the others end the
// process after the handler's removals.
// Former bug: the handlers replaced an ignored hang-up, and `nohup quillet`
// died of it.
TEST_F(PlatformTest, SignalIgnoredAtStartStaysIgnored) {
  std::vector<int> signals = {SIGINT, SIGTERM};
  if (platform_name() == "posix") {
    signals.insert(signals.end(), {SIGHUP, SIGQUIT});
  }
  for (const int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(
        {
          static_cast<void>(std::signal(signal_number, SIG_IGN));
          platform::catch_ending_signals([] { std::_Exit(3); });
          static_cast<void>(std::raise(signal_number));
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
          static_cast<void>(std::signal(signal_number, SIG_DFL));
          platform::catch_ending_signals([] { std::_Exit(3); });
          static_cast<void>(std::raise(signal_number));
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
  }
}
#endif

// A control group's quota in processors' worth of time, rounded up.
TEST(Cpus, QuotaOfAControlGroup) {
  const struct {
    const char* line;
    unsigned cpus;
  } cases[] = {
      {"max 100000", 0},       // cgroup v2: no limit
      {"-1 100000", 0},        // cgroup v1: no limit
      {"200000 100000", 2},    // two processors' worth
      {"150000 100000\n", 2},  // one and a half: the threads of two
      {"50000 100000", 1},     // half of one
      {"100000 100000", 1},
      {"300000 100000 extra", 0},  // not a quota line
      {"", 0},
      {"100000", 0},
      {"0 100000", 0},
      {"100000 0", 0},
      {"x 100000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(cpus_of_cpu_max(c.line), c.cpus);
  }
}

#if defined(__linux__)
// The processors counted are those the process may run on, not the
// machine's: a thread bound to one processor counts one, and the threads
// it starts inherit that.
TEST(Cpus, CountedFromTheAffinityMask) {
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone knows no affinity mask";
  }
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned bound = usable_cpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(bound, 1u);
  EXPECT_GE(usable_cpus(), 1u);
  EXPECT_LE(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

}  // namespace
}  // namespace quillet
