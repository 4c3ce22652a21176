// Tests of the platform's scratch file (os/scratch_file.h) with real files:
// bytes come back as appended, from several threads at once; no file is
// made before the first append; and where the platform promises it, no
// name is left in the temporary folder, while the file is open or after.

#include "os/scratch_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "tests/temp_dir.h"

namespace quillet {
namespace {

// `size` bytes that differ with where they stand, so that a read from the
// wrong offset shows.
std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) {
    bytes[k] = static_cast<char>((k * 7 + seed * 13 + k / 251) & 0xFF);
  }
  return bytes;
}

std::string read_back(ScratchFile& file, std::uint64_t at, std::size_t size) {
  std::string bytes(size, '\0');
  EXPECT_TRUE(file.read(at, size, bytes.data()));
  return bytes;
}

TEST(ScratchFile, BytesComeBackAsAppendedFromSeveralThreads) {
  const std::unique_ptr<ScratchFile> file = make_scratch_file();
  char none = 0;
  EXPECT_TRUE(file->read(0, 0, &none));  // nothing asked, nothing made
  // One byte, more than a 64 KiB piece, nothing, and a few more: each
  // starts where the one before ended.
  const std::vector<std::string> parts = {pattern(1, 1), pattern(200000, 2), "",
                                          pattern(70000, 3)};
  std::vector<std::uint64_t> starts;
  std::uint64_t end = 0;
  for (const std::string& part : parts) {
    const std::optional<std::uint64_t> at = file->append(part);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, end);
    starts.push_back(*at);
    end += part.size();
  }
  std::vector<std::jthread> threads;
  for (unsigned t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        const std::size_t k = (t + round) % parts.size();
        EXPECT_EQ(read_back(*file, starts[k], parts[k].size()), parts[k]);
      }
      // A part from its middle, across what follows it.
      EXPECT_EQ(read_back(*file, starts[1] + 100000, 100001),
                parts[1].substr(100000) + parts[3].substr(0, 1));
    });
  }
  threads.clear();
  // Past the end: fewer bytes than asked, so false.
  std::string past(10, '\0');
  EXPECT_FALSE(file->read(end - 5, 10, past.data()));
}

TEST(ScratchFile, LeavesNoNameInTheTemporaryFolder) {
  if (platform_name() == "std") {
    GTEST_SKIP() << "std::tmpfile() picks its folder itself";
  }
  const testing::TempDir folder;
  ASSERT_FALSE(folder.path().empty());
  // The folder POSIX reads, and the one Windows' GetTempPathW reads first,
  // put back as they were when the test ends, for the tests after it.
#ifdef _WIN32
  const char* const variable = "TMP";
#else
  const char* const variable = "TMPDIR";
#endif
  const char* const before = std::getenv(variable);
  struct PutBack {
    const char* variable;
    std::optional<std::string> value;
    ~PutBack() { set(variable, value); }
    static void set(const char* name, const std::optional<std::string>& to) {
#ifdef _WIN32
      static_cast<void>(_putenv_s(name, to ? to->c_str() : ""));
#else
      static_cast<void>(to ? setenv(name, to->c_str(), 1) : unsetenv(name));
#endif
    }
  } put_back{variable, before != nullptr ? std::optional<std::string>(before)
                                         : std::nullopt};
  PutBack::set(variable, folder.path().string());
  const auto names = [&folder] {
    std::vector<std::string> found;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.path())) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  };
  {
    const std::unique_ptr<ScratchFile> file = make_scratch_file();
    EXPECT_TRUE(names().empty());  // made on the first append, not before
    const std::optional<std::uint64_t> at = file->append("bytes");
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(read_back(*file, *at, 5), "bytes");
    // On Windows the file has its name while it is open, deleted on close.
    if (platform_name() == "posix") {
      EXPECT_TRUE(names().empty());
    } else {
      EXPECT_EQ(names().size(), 1U);
    }
  }
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace quillet
