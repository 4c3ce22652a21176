// The model's searches against the converter's literal ones: find_marker for
// each pattern and start, reference_locate_topic for each name, on random
// images where colons, quotes, escape bytes and line ends are common. The
// model is the fuzz target's oracle, so it must not share a fault with
// what it checks unseen.

#include "tests/fuzz/reference_model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "source/byte_search.h"
#include "source/help_format.h"
#include "tests/source/reference_locate.h"
#include "tests/test_bytes.h"

namespace quillet::fuzz {
namespace {

TEST(ReferenceModel, SearchesAsTheLiteralSearchDoes) {
  static constexpr char kBytes[] = {':',
                                    ':',
                                    ':',
                                    '"',
                                    '"',
                                    'e',
                                    'h',
                                    '\r',
                                    '\n',
                                    'A',
                                    static_cast<char>(kEscape)};
  std::mt19937 engine(1224);
  auto pick = [&](std::size_t n) { return engine() % n; };
  for (int round = 0; round < 3000; ++round) {
    std::string file;
    const std::size_t size = pick(48);
    while (file.size() < size) {
      file += pick(4) == 0 ? std::string("::::\"")
                           : std::string(1, kBytes[pick(sizeof kBytes)]);
    }
    const std::vector<std::uint8_t> data(file.begin(), file.end());
    const HelpImage image(data);
    const model::VisibleText visible(image);
    for (int k = 0; k < 4; ++k) {
      std::string pattern;
      const std::size_t length = 1 + pick(4);
      while (pattern.size() < length) {
        const char c = kBytes[pick(sizeof kBytes - 1)];  // no escape byte
        pattern += c == '"' ? static_cast<char>(kQuote) : c;
      }
      const std::size_t start = pick(size + 3);
      ASSERT_EQ(visible.find(start, pattern),
                find_marker(image, start, pattern))
          << "round " << round;
      const std::string name = pattern.substr(0, pick(pattern.size() + 1));
      ASSERT_EQ(visible.locate(make_topic_pattern(name)),
                reference_locate_topic(image, make_topic_pattern(name)))
          << "round " << round;
    }
  }
}

TEST(ReferenceModel, GivesUpPastItsBound) {
  const std::string file = "::::\"Table of Contents\":eh\r\n" + testing::kOpen +
                           testing::kSplit + "A" + testing::kOpen;
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  EXPECT_TRUE(run_model(HelpImage(data)).has_value());
  EXPECT_FALSE(run_model(HelpImage(data), file.size()).has_value());
}

}  // namespace
}  // namespace quillet::fuzz
