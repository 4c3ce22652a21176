// The fixed layout shared by the listings: the rule under each header line,
// and where page numbers end. Pages 1 to 999 put their last digit in column
// 79, under the rule's last hyphen; wider numbers and long names push it on.

#ifndef QUILLET_LISTING_LISTING_LAYOUT_H_
#define QUILLET_LISTING_LISTING_LAYOUT_H_

#include <cstdint>
#include <string_view>

namespace quillet {

inline constexpr std::string_view kRule =
    "-------------------------------------------------------------------------"
    "------";
static_assert(kRule.size() == 79, "as wide as a header line");

// The column that fill spaces reach before a page number in a contents line
// or an index entry: 78 for pages 1 to 9, 77 for 10 to 99, 76 from 100 on.
constexpr std::int64_t fill_threshold(std::int64_t page) {
  return 76 + (page < 100 ? 1 : 0) + (page < 10 ? 1 : 0);
}

}  // namespace quillet

#endif  // QUILLET_LISTING_LISTING_LAYOUT_H_
