// Tests of the quote encoding through which the image is read: kQuote
// stands for a double quote of the file and nothing else, a 0xFF of the file
// reads as a space, and the file's own bytes stay as they are.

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
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file(c.data.begin(), c.data.end());
    const HelpImage image(file);
    ASSERT_EQ(image.end(), file.size());
    std::string read;
    for (std::size_t pos = 0; pos < image.end(); ++pos) {
      read += static_cast<char>(image[pos]);
    }
    EXPECT_EQ(read, c.expected);
    const auto bytes = image.file_bytes(0, image.end());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.data);
  }
}

}  // namespace
}  // namespace quillet
