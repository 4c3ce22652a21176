// What every reader of a help file sees, whatever it is written as: the
// contents topic's links make the pages, numbered from 1 in the order they
// stand; each page shows its number as decimal digits, and the contents and
// the index put those digits at a fixed column, fill_threshold(), which the
// index's order depends on. The writers of each format take these decisions
// from this folder and decide only how each looks in their output.

#ifndef QUILLET_OUTLINE_PAGE_H_
#define QUILLET_OUTLINE_PAGE_H_

#include <cstdint>
#include <string>

namespace quillet {

// The decimal text of `page`: a minus sign for a negative value, then the
// digits without leading zeros ("0" for zero).
std::string format_page_number(std::int64_t page);

// A page: its number and the digits that every writer shows for it, made
// once, when the contents' link makes it, and handed down.
struct Page {
  explicit Page(std::int64_t n) : number(n), digits(format_page_number(n)) {}

  std::int64_t number;
  std::string digits;
};

// Written between a name and its page's digits, in a contents line and an
// index entry alike.
inline constexpr char kFill = ' ';

// Fill comes before a page's digits, in a contents line and an index entry,
// while the line holds fewer bytes than this: 78 for pages 1 to 9, 77 for 10
// to 99, 76 from 100 on, so that the last digit of pages 1 to 999 is the
// line's 79th byte. The index compares whole entries, fill included, so its
// order depends on it too.
constexpr std::int64_t fill_threshold(std::int64_t page) {
  return 76 + (page < 100 ? 1 : 0) + (page < 10 ? 1 : 0);
}

}  // namespace quillet

#endif  // QUILLET_OUTLINE_PAGE_H_
