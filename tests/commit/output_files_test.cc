// Tests of the outputs' locks as the commit takes them (commit/
// output_files.h): a lock that another run holds is waited for, the wait is
// told once it is long, and a wait past its limit is an output that cannot
// be created, with nothing made.

#include "commit/output_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/process.h"
#include "os/signal_cleanup.h"
#include "tests/failing_allocations.h"
#include "tests/faulty_files.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OutputFiles, LocksAreWaitedForWithinTheLimit) {
  const testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<std::string> names = {(dir.path() / "a.out").string(),
                                          (dir.path() / "b.out").string()};
  const struct {
    const char* name;
    int busy;  // how many times the lock is another run's
    std::chrono::milliseconds notice;
    bool opened;
    int told;
  } cases[] = {
      {"free at once", 0, 0ms, true, 0},
      {"free soon, before the wait is told", 3, 10s, true, 0},
      {"free after a wait that is told", 5, 1ms, true, 1},
      {"never free within the limit", 1000000, 1ms, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FaultyFiles files;
    files.locks_busy = c.busy;
    int told = 0;
    std::string folder;
    LockWait wait{.notice = c.notice,
                  .limit = 300ms,
                  .waiting = [&](const std::string& where) {
                    ++told;
                    folder = where;
                  }};
    {
      OutputFiles outputs(names, files);
      const std::optional<std::size_t> failed = outputs.open(wait);
      EXPECT_EQ(!failed.has_value(), c.opened);
      if (failed) {
        EXPECT_EQ(*failed, 0u);
      }
    }
    EXPECT_EQ(told, c.told);
    if (told > 0) {
      EXPECT_TRUE(files.same_file(
          files.look(*files.open_folder(nullptr, folder))->identity,
          files.look(*files.open_folder(nullptr, dir.path().string()))
              ->identity));
    }
    // Nothing made for the outputs stays: no temporary, no lock.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A run that stops for want of memory removes what it made while memory
// stays out: its temporaries and locks go, the earlier output is as it was,
// and the table of what a signal removes is free again.
// Former bug: the removal made each temporary's path anew to take it out of
// that table, and the std::bad_alloc thrown in the destructor ended the
// process with an abort.
TEST(OutputFiles, WhatARunMadeGoesWhenMemoryHasRunOut) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's";
  }
  // Elsewhere a removal makes the file's path first, which needs memory:
  // what stays then is the next run's to remove.
  if (platform_name() != "posix") GTEST_SKIP() << "a removal allocates";
  const testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<std::string> names = {(dir.path() / "a.out").string(),
                                          (dir.path() / "b.out").string()};
  testing::write_bytes(names[1], "earlier b");
  testing::FaultyFiles files;
  auto outputs = std::make_unique<OutputFiles>(names, files);
  ASSERT_FALSE(outputs->open().has_value());
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_TRUE(outputs->sink(k).write(std::string_view("new")));
  }
  {
    const testing::NoMemory no_memory;
    outputs.reset();
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"b.out"});
  EXPECT_EQ(testing::read_bytes(names[1]), "earlier b");
  std::vector<std::string> watched;
  for (std::size_t k = 0; k < kSignalCleanupSlots; ++k) {
    std::string name = "w";
    name += std::to_string(k);
    watched.push_back((dir.path() / name).string());
    EXPECT_TRUE(remove_on_signal(watched.back())) << k;
  }
  for (const std::string& path : watched) forget_on_signal(path);
}

}  // namespace
}  // namespace quillet
