// Tests of the platform's scratch file (os/scratch_file.h) with real files:
// bytes come back as appended, from several threads at once; no file is
// made before the first append; where the platform promises it, no name is
// left in the temporary folder, while the file is open or after; and a
// conversion whose kept bodies go to it writes the listings it writes
// without one, also where it cannot be made.

#include "os/scratch_file.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "listing/conversion.h"
#include "listing/listing_kinds.h"
#include "os/process.h"
#include "output/byte_sink.h"
#include "tests/same_bytes.h"
#include "tests/temp_dir.h"
#include "tests/test_bytes.h"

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

// Makes `folder` the one the scratch file goes to, as long as it lives: the
// variable POSIX reads, or the one Windows' GetTempPathW reads first; put
// back as it was after, for the tests that follow.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& folder) {
    const char* const before = std::getenv(kVariable);
    if (before != nullptr) before_ = before;
    set(folder);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() { set(before_); }

 private:
#ifdef _WIN32
  static constexpr const char* kVariable = "TMP";
#else
  static constexpr const char* kVariable = "TMPDIR";
#endif
  static void set(const std::optional<std::string>& to) {
#ifdef _WIN32
    static_cast<void>(_putenv_s(kVariable, to ? to->c_str() : ""));
#else
    static_cast<void>(to ? setenv(kVariable, to->c_str(), 1)
                         : unsetenv(kVariable));
#endif
  }

  std::optional<std::string> before_;
};

// The platform's scratch file, counting the appends that succeeded.
class CountedScratch final : public ScratchFile {
 public:
  std::optional<std::uint64_t> append(std::string_view bytes) override {
    const std::optional<std::uint64_t> at = file_->append(bytes);
    if (at) ++appended_;
    return at;
  }
  bool read(std::uint64_t offset, std::size_t size, char* into) override {
    return file_->read(offset, size, into);
  }
  int appended() const { return appended_; }

 private:
  std::unique_ptr<ScratchFile> file_ = make_scratch_file();
  std::atomic<int> appended_{0};
};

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
  const TemporaryFolder in_folder(folder.path().string());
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

TEST(ScratchFile, AConversionThatSpillsWritesTheListingsAsWithout) {
  // Six topics whose bodies write 100,000 letters each, an escape code of
  // no effect before each letter (3 bytes walked for each written), each
  // shown on three pages in a row, then all once more: the budget, a
  // quarter of the 1.8 MB file, holds four bodies in memory, so the fifth
  // and sixth are written to the scratch file and read back. Their letters
  // run from a letter of their own, so that bytes read from a wrong place
  // show. With the file, with none, and where it cannot be made (its folder
  // is not there), the listings are the same, the text listing as the
  // rule has it: each page's name, 72 spaces before a one-digit number and
  // 71 before two, the letters.
  const std::string names = "ABCDEF";
  const auto letters = [](char name) {
    std::string text;
    for (std::size_t k = 0; k < 100000; ++k) {
      text += static_cast<char>('a' + (k + 5 * (name - 'A')) % 26);
    }
    return text;
  };
  const std::string order = "AAABBBCCCDDDEEEFFFABCDEF";
  std::string file = "::::\"Table of Contents\" 0 0\r\n:eh\r\n";
  for (const char name : order)
    file += "\xe0\xe8" + std::string(1, name) + "\xe0";
  file += "\r\n";
  for (const char name : names) {
    file += std::string("::::\"") + name + "\" 0 0\r\n:eh\r\n";
    for (const char letter : letters(name))
      file += "\x1bw" + std::string(1, letter);
  }
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  std::string text;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::string digits = std::to_string(k + 1);
    text += testing::text_page(std::string(1, order[k]), 73 - digits.size(),
                               digits, letters(order[k]));
  }
  const auto convert_with = [&bytes](ScratchFile* spill) {
    std::array<StringSink, kListingCount> sinks;
    StringSink console;
    Conversion conversion(bytes);
    const auto written = conversion.write(
        {&sinks[kContents], &sinks[kText], &sinks[kIndex]}, console, 4, spill);
    EXPECT_TRUE(written[kContents] && written[kText] && written[kIndex]);
    return std::array<std::string, kListingCount>{
        sinks[kContents].bytes, sinks[kText].bytes, sinks[kIndex].bytes};
  };
  const auto without = convert_with(nullptr);
  EXPECT_TRUE(testing::same_bytes(without[kText], text));
  {
    CountedScratch spill;
    EXPECT_EQ(convert_with(&spill), without);
    EXPECT_EQ(spill.appended(), 2);
  }
  // std::tmpfile() picks its folder itself, so only the others can be
  // sent to a folder that is not there.
  if (platform_name() == "std") return;
  const testing::TempDir folder;
  ASSERT_FALSE(folder.path().empty());
  const TemporaryFolder in_folder((folder.path() / "gone").string());
  CountedScratch spill;
  EXPECT_EQ(convert_with(&spill), without);
  EXPECT_EQ(spill.appended(), 0);
}

}  // namespace
}  // namespace quillet
