// Tests of a page's digits and of the fill threshold that the contents and
// the index share.

#include "outline/page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quillet {
namespace {

struct PageCase {
  std::int64_t page;
  const char* expected;
};

// The lowest 64-bit value has no positive counterpart, so negating it before taking its digits
// would overflow; the rows at the 32-bit limits catch a narrower type.
TEST(Page, DigitsOfEveryNumber) {
  const PageCase cases[] = {
      {7, "7"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {1000, "1000"},
      {0, "0"},
      {-5, "-5"},
      {-10, "-10"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_page_number(c.page), c.expected);
  }
}

// The threshold falls by one for each digit after the first, 78, 77, 76, and stops at three
// digits: 123456 still gives 76. The pairs 9 and 10, 99 and 100 pin each step.
TEST(Page, FillThresholdByDigits) {
  EXPECT_EQ(fill_threshold(1), 78);
  EXPECT_EQ(fill_threshold(9), 78);
  EXPECT_EQ(fill_threshold(10), 77);
  EXPECT_EQ(fill_threshold(99), 77);
  EXPECT_EQ(fill_threshold(100), 76);
  EXPECT_EQ(fill_threshold(1000), 76);
  EXPECT_EQ(fill_threshold(123456), 76);
}

}  // namespace
}  // namespace quillet
