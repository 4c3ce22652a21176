// Tests of the contents' pages as every writer shows them: which links make
// a page and with what target, the numbers they get, and the fill between a
// contents line's name and its digits, with the column rule it counts by.

#include "outline/contents_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "source/body_walk.h"
#include "source/help_image.h"
#include "source/topic_span.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kHeldQuote;
using testing::kOpen;
using testing::kSplit;

// Walks all of `file` as one body and logs each page as "number:target".
class PageLog {
 public:
  void text(FileBytes /*run*/) {}
  void link(BodyLink& link) {
    const std::optional<ContentsPage> made = pages_.next(link);
    if (!made) {
      log += "none;";
      return;
    }
    log += made->page.digits + ":" + std::string(made->target) + ";";
    EXPECT_EQ(made->page.digits, format_page_number(made->page.number));
  }
  std::string log;

 private:
  ContentsPages pages_;
};

std::string pages_of(const std::string& file) {
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const HelpImage image(bytes);
  PageLog log;
  walk_body(image, TopicSpan{0, bytes.size()}, log);
  return log.log;
}

TEST(ContentsPages, LinksWithASplitByteAreTheNextPages) {
  const std::string nul(1, '\0');
  struct Row {
    const char* label;
    std::string file;
    std::string pages;
  } rows[] = {
      {"no link", "text\r\n", ""},
      {"numbered in link order",
       kOpen + "a" + kSplit + "A" + kOpen + "\r\n" + kOpen + "b" + kSplit +
           "B" + kOpen,
       "1:A;2:B;"},
      {"the same target twice is two pages",
       kOpen + kSplit + "A" + kOpen + kOpen + kSplit + "A" + kOpen, "1:A;2:A;"},
      // An escape byte is left out of the target, its letter stays; a NUL
      // ends the name; a double quote is held as the quote byte.
      {"target as held",
       kOpen + kSplit + "B" + kEsc + "b" + kOpen + kOpen + kSplit + "C" + nul +
           "D" + kOpen + kOpen + kSplit + "Q\"x" + kOpen,
       "1:Bb;2:C;3:Q" + kHeldQuote + "x;"},
      // A link without a split byte makes no page and takes no number; it
      // runs to the data end, so nothing follows it.
      {"no split byte", kOpen + kSplit + "A" + kOpen + kOpen + "text only",
       "1:A;none;"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(pages_of(row.file), row.pages);
  }
}

TEST(ContentsPages, ColumnAfterShownBytes) {
  struct Row {
    std::int64_t column;
    std::string shown;
    std::int64_t after;
  } rows[] = {
      {0, "", 0},           {7, "", 7},          {3, "abc", 6},
      {3, "ab\ncd", 2},     {3, "ab\r", 0},      {5, "\r\nx", 1},
      {0, "\t\x01\xFF", 3}, {2, "a\rb\nccc", 3}, {9, "\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.shown) + " at " +
                 std::to_string(row.column));
    EXPECT_EQ(column_after(row.column, row.shown), row.after);
  }
}

TEST(ContentsPages, FillBringsTheDigitsToTheirColumn) {
  struct Row {
    std::int64_t column;  // where the name ends
    std::int64_t page;
    std::size_t fill;
  } rows[] = {
      // Page 5, a 10-byte name at the start of the line: 68 spaces, the
      // digit is the line's 79th byte.
      {10, 5, 68},
      {0, 5, 78},
      {76, 5, 2},
      // 77 bytes and more: one space.
      {77, 5, 1},
      {78, 5, 1},
      {200, 5, 1},
      // Two digits from byte 78, three from byte 77.
      {5, 12, 72},
      {5, 99, 72},
      {5, 123, 71},
      {5, 1000, 71},
      {76, 123, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("column " + std::to_string(row.column) + ", page " +
                 std::to_string(row.page));
    EXPECT_EQ(contents_fill(row.column, Page(row.page)), row.fill);
  }
}

}  // namespace
}  // namespace quillet
