// The index's console lines and its listing.

#include "listing/index_listing.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "listing/listing_layout.h"
#include "output/block_buffer.h"

namespace quillet {

void sort_index(IndexTable& table, ByteSink& console) {
  const std::size_t n = table.size();
  if (n < 2) return;

  // Only the console shows the passes: the order is made in one sort.
  std::string lines;
  for (std::size_t pass = n - 1; pass > 0; --pass) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, pass - 1);
    lines += "Sorting index: ";
    lines.append(digits, end.ptr);
    lines += "   \r";
    if (lines.size() >= kBlockSize) {
      console.write(lines);
      lines.clear();
    }
  }
  console.write(lines);
  order_index(table);
}

void write_index(const IndexTable& table, ListingStream& out) {
  out.write_text(kIndexHeader);
  out.write_text(kRule);
  out.write_text(kHeadEnd);
  // Fill: at most the largest threshold, that of page 1.
  const std::string fill(static_cast<std::size_t>(fill_threshold(1)), kFill);
  for (const IndexGroup& group : table.groups()) {
    out.write_text(kGroupBreak);
    for (std::size_t k = group.first; k < group.end; ++k) {
      table.name(k).pieces(
          [&](std::string_view piece) { out.write_text(piece); });
      out.write_text(std::string_view(fill).substr(0, table.fill(k)));
      out.write_text(
          format_page_number(static_cast<std::int64_t>(table.page(k))));
      out.write_text(kListingLineEnd);
    }
  }
}

}  // namespace quillet
