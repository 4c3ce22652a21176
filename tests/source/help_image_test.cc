// Tests of quote encoding: afterwards kQuote stands for a double quote of the
// file and nothing else, and the bytes behind the data are left alone.

#include "source/help_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kFileFF;
using testing::kHeldQuote;
using testing::kOpen;
using testing::kSplit;

struct EncodeCase {
  const char* name;
  std::string data;
  std::string expected;
};

TEST(HelpImage, EncodeQuotesTable) {
  const EncodeCase cases[] = {
      {"empty", "", ""},
      {"plain text is unchanged", "Plain text\r\n", "Plain text\r\n"},
      {"a double quote becomes the quote byte", "say \"hi\"",
       "say " + kHeldQuote + "hi" + kHeldQuote},
      {"a 0xFF of the file becomes a space", "a" + kFileFF + "b", "a b"},
      {"0xFF and double quote side by side", kFileFF + "\"\"" + kFileFF,
       " " + kHeldQuote + kHeldQuote + " "},
      {"other markup and high bytes are kept",
       kEsc + kOpen + kSplit + std::string("\xfe\x80\x00\x1a", 4),
       kEsc + kOpen + kSplit + std::string("\xfe\x80\x00\x1a", 4)},
      {"first and last byte", "\"x" + kFileFF, kHeldQuote + "x "},
  };
  // Behind the data, as in the loaded block: bytes that would change if the
  // rewrite ran past the data end.
  const std::string slack = kFileFF + "\"" + kFileFF + "\"";
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> block(c.data.begin(), c.data.end());
    block.insert(block.end(), slack.begin(), slack.end());
    encode_quotes(std::span<std::uint8_t>(block.data(), c.data.size()));
    const std::string data(block.begin(), block.begin() + c.data.size());
    const std::string behind(block.begin() + c.data.size(), block.end());
    EXPECT_EQ(data, c.expected);
    EXPECT_EQ(behind, slack);
  }
}

}  // namespace
}  // namespace quillet
