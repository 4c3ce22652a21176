// Index entries, their sort and the index listing.
//
// The order is that of a stable neighbour-exchange sort on the keys; any
// stable sort on the same keys gives it, so the pages are sorted in
// O(n log n) comparisons, each reading the two keys only up to where they
// differ. Only the console shows the passes.

#include "listing/index_table.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <numeric>

#include "listing/listing_layout.h"

namespace quillet {

namespace {

std::uint8_t lower(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + ('a' - 'A'))
                                : c;
}

bool drops_first(std::uint8_t c) { return c == '~' || c == '_'; }

// The index line of one page, read a byte at a time: the name, then fill
// spaces up to the threshold, then the digits.
class Line {
 public:
  Line(std::string_view name, std::size_t page)
      : name_(name),
        digits_at_(
            std::max(name.size(), static_cast<std::size_t>(fill_threshold(
                                      static_cast<std::int64_t>(page))))) {
    digit_count_ = static_cast<std::size_t>(
        std::to_chars(digits_, digits_ + sizeof digits_, page).ptr - digits_);
  }

  std::size_t size() const { return digits_at_ + digit_count_; }
  std::uint8_t operator[](std::size_t j) const {
    if (j < name_.size()) return static_cast<std::uint8_t>(name_[j]);
    if (j < digits_at_) return kFill;
    return static_cast<std::uint8_t>(digits_[j - digits_at_]);
  }

  std::string_view name() const { return name_; }
  std::size_t fill() const { return digits_at_ - name_.size(); }
  std::string_view digits() const { return {digits_, digit_count_}; }

  // Every line holds at least the fill before its digits, so line[1] exists.
  std::uint8_t initial() const {
    const std::uint8_t first = lower((*this)[0]);
    return drops_first(first) ? lower((*this)[1]) : first;
  }

 private:
  std::string_view name_;
  std::size_t digits_at_;
  char digits_[24];
  std::size_t digit_count_ = 0;
};

// Whether the key of `a` (one leading '~' or '_' dropped, A to Z lowered)
// sorts before that of `b`, bytes compared unsigned; a key that ends first
// is the lesser.
bool key_less(const Line& a, const Line& b) {
  std::size_t i = drops_first(a[0]) ? 1 : 0;
  std::size_t j = drops_first(b[0]) ? 1 : 0;
  for (; i < a.size() && j < b.size(); ++i, ++j) {
    const std::uint8_t x = lower(a[i]);
    const std::uint8_t y = lower(b[j]);
    if (x != y) return x < y;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::string IndexTable::entry(std::size_t k) const {
  const Line line(name_of(order_[k]), page_of(order_[k]));
  std::string out(line.name());
  out.append(line.fill(), kFill);
  out += line.digits();
  return out;
}

std::uint8_t IndexTable::initial(std::size_t k) const {
  return Line(name_of(order_[k]), page_of(order_[k])).initial();
}

void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page) {
  const std::size_t k = table.order_.size();
  if (k == 0) table.first_page_ = static_cast<std::size_t>(page.number);
  assert(table.page_of(k) == static_cast<std::size_t>(page.number));
  table.names_ += name;
  table.starts_.push_back(table.names_.size());
  table.order_.push_back(k);
}

void sort_index(IndexTable& table, ByteSink& console) {
  const std::size_t n = table.size();
  if (n < 2) return;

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

void order_index(IndexTable& table) {
  std::stable_sort(table.order_.begin(), table.order_.end(),
                   [&](std::size_t a, std::size_t b) {
                     return key_less(Line(table.name_of(a), table.page_of(a)),
                                     Line(table.name_of(b), table.page_of(b)));
                   });
}

void write_index(const IndexTable& table, ListingStream& out) {
  out.write_text(kIndexHeader);
  out.write_text(kRule);
  out.write_text(kHeadEnd);
  const std::string fill(static_cast<std::size_t>(fill_threshold(1)), kFill);
  // No entry starts a group with NUL, so the first entry always opens one.
  std::uint8_t previous = 0;
  for (const std::size_t k : table.order_) {
    const Line line(table.name_of(k), table.page_of(k));
    const std::uint8_t current = line.initial();
    if (current != previous) {
      out.write_text(kGroupBreak);
      previous = current;
    }
    out.write_text(line.name());
    // Fill: at most the largest threshold, that of page 1.
    out.write_text(std::string_view(fill).substr(0, line.fill()));
    out.write_text(line.digits());
    out.write_text(kListingLineEnd);
  }
}

}  // namespace quillet
