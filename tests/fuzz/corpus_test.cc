// Replays the fuzz corpus (hand-made seeds and former crashes) through the
// fuzz target's invariants, so every build checks them, not only the fuzzer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/fuzz/conversion_invariants.h"
#include "tests/fuzz/page_invariants.h"

namespace quillet::fuzz {
namespace {

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/fuzz/corpus")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzCorpus, EveryFileKeepsTheInvariants) {
  const std::vector<std::filesystem::path> files = corpus_files();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string file = testing::read_bytes(path);
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    EXPECT_EQ(check_conversion(bytes), "");
    EXPECT_EQ(check_page(bytes), "");
  }
}

}  // namespace
}  // namespace quillet::fuzz
