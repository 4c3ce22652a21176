// The fixed layout of the listings, every column, label and line end of
// them in one place: the head of each listing, the page header and trailer,
// the index lines, and where page numbers end. Pages 1 to 999 put their last
// digit in column 79, under the rule's last hyphen and the "Page" of the
// header; wider numbers and long names push it on. The contents and index
// heads end in a lone LF; the rest of the listings' own lines end in CR LF.
// Text copied from a topic keeps the help file's own line ends.

#ifndef QUILLET_LISTING_LISTING_LAYOUT_H_
#define QUILLET_LISTING_LISTING_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outline/page.h"

namespace quillet {

inline constexpr std::string_view kRule =
    "-------------------------------------------------------------------------"
    "------";
static_assert(kRule.size() == 79, "as wide as a header line");

// "Page" ends in column 79, over the rule's last hyphen.
inline constexpr std::string_view kContentsHeader =
    "Table of Contents                                                     "
    "     Page\n";
inline constexpr std::string_view kIndexHeader =
    "Index                                                                 "
    "     Page\n";
static_assert(kContentsHeader.size() == kRule.size() + 1 &&
                  kIndexHeader.size() == kRule.size() + 1,
              "Page ends in column 79, then LF");

// Under the rule of the contents and index heads: its LF, then an empty
// line.
inline constexpr std::string_view kHeadEnd = "\n\n";

// A page header: the name, at least one kFill, fill up to header_column,
// kPageLabel, the digits, kListingLineEnd; then kRule and kRuleEnd. The body
// follows, then kPageTrailer.
inline constexpr std::string_view kPageLabel = "Page ";
inline constexpr std::string_view kListingLineEnd = "\r\n";
// The rule's line end, then an empty line before the body.
inline constexpr std::string_view kRuleEnd = "\r\n\r\n";
// Three line ends after the body: whatever column the body left, the next
// page header starts at column 0.
inline constexpr std::string_view kPageTrailer = "\r\n\r\n\r\n";

// The index listing: the head, then each group of entries of one initial
// after an empty line (kGroupBreak), each entry ended by kListingLineEnd.
inline constexpr std::string_view kGroupBreak = "\r\n";

// The column where "Page " starts in a page header, counting from 0: 73 for
// pages 1 to 9, 72 for 10 to 99, 71 from 100 on, so that "Page " and the
// digits end in column 79.
constexpr std::int64_t header_column(std::int64_t page) {
  return 71 + (page < 100 ? 1 : 0) + (page < 10 ? 1 : 0);
}

}  // namespace quillet

#endif  // QUILLET_LISTING_LISTING_LAYOUT_H_
