// The contents' pages and their lines.

#include "outline/contents_pages.h"

#include <algorithm>

#include "source/byte_scan.h"
#include "source/help_format.h"

namespace quillet {

// Targets differ only in how the name is obtained; numbering is shared, and a link without a
// target returns before next_number_ advances, so page numbers have no gaps.
std::optional<ContentsPage> ContentsPages::next(BodyLink& link) {
  ImageName where;
  std::optional<std::string_view> target;
  if (targets_ == Targets::kCopied) {
    target = link.target_view(copy_, &where);
  } else if (const std::optional<ImageName> held = link.target_in_place()) {
    where = *held;
    const FileBytes bytes = held->image->file_bytes(held->start, held->end);
    // A single byte not held as itself makes the view empty; `where` still locates the name.
    target = find_mark<kNotAsHeld>(bytes) == bytes.size()
                 ? std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                    bytes.size())
                 : std::string_view();
  }
  if (!target) return std::nullopt;
  return ContentsPage{
      .target = *target, .where = where, .page = Page(next_number_++)};
}

std::int64_t column_after(std::int64_t column, std::string_view shown) {
  // Only the bytes after the last line end matter: look back from the end.
  std::size_t line_start = shown.size();
  while (line_start > 0 && shown[line_start - 1] != kCarriageReturn &&
         shown[line_start - 1] != kLineFeed) {
    --line_start;
  }
  const auto tail = static_cast<std::int64_t>(shown.size() - line_start);
  // Zero means no line end was found: from column 5, "abcd" gives 9, but "ab\ncd" gives 2.
  return line_start == 0 ? column + tail : tail;
}

std::size_t contents_fill(std::int64_t column, const Page& page) {
  // Clamped before the cast, since a negative count would wrap. With threshold 70, column 20 gives
  // 50 and column 80 gives 1.
  return 1 + static_cast<std::size_t>(std::max<std::int64_t>(
                 0, fill_threshold(page.number) - (column + 1)));
}

}  // namespace quillet
