// Index entries, their order and their groups.
//
// The order is that of a stable neighbour-exchange sort on the keys; any
// stable sort on the same keys gives it, so the pages are sorted in
// O(n log n) comparisons, each reading the two keys only up to where they
// differ.

#include "outline/index_table.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <numeric>

#include "source/ascii_case.h"

namespace quillet {

namespace {

bool drops_first(std::uint8_t c) { return c == '~' || c == '_'; }

// The index line of one page: the name, fill spaces up to the threshold,
// then the page's digits, which are made only when they are read.
class Line {
 public:
  Line(std::string_view name, std::size_t page)
      : name_(name),
        page_(page),
        digits_at_(
            std::max(name.size(), static_cast<std::size_t>(fill_threshold(
                                      static_cast<std::int64_t>(page))))) {}

  std::string_view name() const { return name_; }
  std::size_t fill() const { return digits_at_ - name_.size(); }
  std::size_t page() const { return page_; }
  std::string_view digits(std::array<char, 24>& buffer) const {
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), page_);
    return {buffer.data(), static_cast<std::size_t>(end.ptr - buffer.data())};
  }

  // Byte j of the line, `digits` being digits().
  std::uint8_t at(std::size_t j, std::string_view digits) const {
    if (j < name_.size()) return static_cast<std::uint8_t>(name_[j]);
    if (j < digits_at_) return kFill;
    return static_cast<std::uint8_t>(digits[j - digits_at_]);
  }
  std::size_t size(std::string_view digits) const {
    return digits_at_ + digits.size();
  }

  // Every line holds at least the fill before its digits, so byte 1 stands
  // before them.
  std::uint8_t initial() const {
    const std::uint8_t first = ascii_lower(at(0, {}));
    return drops_first(first) ? ascii_lower(at(1, {})) : first;
  }

 private:
  std::string_view name_;
  std::size_t page_;
  std::size_t digits_at_;
};

std::size_t digit_count(std::size_t n) {
  std::size_t count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// Whether the decimal digits of `a` sort before those of `b`, as strings: a
// string that is the start of the other is the lesser.
bool digits_less(std::size_t a, std::size_t b) {
  std::size_t da = digit_count(a);
  std::size_t db = digit_count(b);
  for (; da > db; --da) a /= 10;
  bool shorter = false;
  for (; db > da; --db) {
    b /= 10;
    shorter = true;
  }
  return a < b || (a == b && shorter);
}

// Whether the key of `a` (one leading '~' or '_' dropped, A to Z lowered)
// sorts before that of `b`, bytes compared unsigned; a key that ends first
// is the lesser.
bool key_less(const Line& a, const Line& b) {
  std::size_t i = drops_first(a.at(0, {})) ? 1 : 0;
  std::size_t j = drops_first(b.at(0, {})) ? 1 : 0;
  // The names first, where keys mostly differ.
  const std::string_view x = a.name();
  const std::string_view y = b.name();
  // Eight bytes at a time while they are the same as they stand: equal
  // bytes are equal lowered too.
  while (i + 8 <= x.size() && j + 8 <= y.size() &&
         std::memcmp(x.data() + i, y.data() + j, 8) == 0) {
    i += 8;
    j += 8;
  }
  for (; i < x.size() && j < y.size(); ++i, ++j) {
    const std::uint8_t p = ascii_lower(static_cast<std::uint8_t>(x[i]));
    const std::uint8_t q = ascii_lower(static_cast<std::uint8_t>(y[j]));
    if (p != q) return p < q;
  }
  if (i == x.size() && j == y.size()) {
    // Fill spaces and digits are left on both sides, and a space sorts
    // before every digit: the longer fill is the lesser, and with equal
    // fills the digits decide.
    if (a.fill() != b.fill()) return a.fill() > b.fill();
    return digits_less(a.page(), b.page());
  }
  // One name goes on where the other's fill or digits stand.
  std::array<char, 24> a_buffer;
  std::array<char, 24> b_buffer;
  const std::string_view a_digits = a.digits(a_buffer);
  const std::string_view b_digits = b.digits(b_buffer);
  for (; i < a.size(a_digits) && j < b.size(b_digits); ++i, ++j) {
    const std::uint8_t p = ascii_lower(a.at(i, a_digits));
    const std::uint8_t q = ascii_lower(b.at(j, b_digits));
    if (p != q) return p < q;
  }
  return a.size(a_digits) - i < b.size(b_digits) - j;
}

}  // namespace

std::string IndexTable::entry(std::size_t k) const {
  const Line line(name_of(order_[k]), page_of(order_[k]));
  std::array<char, 24> digits;
  std::string out(line.name());
  out.append(line.fill(), kFill);
  out += line.digits(digits);
  return out;
}

std::size_t IndexTable::fill(std::size_t k) const {
  return Line(name_of(order_[k]), page_of(order_[k])).fill();
}

std::uint8_t IndexTable::initial(std::size_t k) const {
  return Line(name_of(order_[k]), page_of(order_[k])).initial();
}

std::vector<IndexGroup> IndexTable::groups() const {
  std::vector<IndexGroup> groups;
  std::uint8_t previous = 0;
  for (std::size_t k = 0; k < size(); ++k) {
    const std::uint8_t current = initial(k);
    if (groups.empty() || current != previous) {
      groups.push_back({k, k});
      previous = current;
    }
    groups.back().end = k + 1;
  }
  return groups;
}

void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page) {
  const std::size_t k = table.order_.size();
  if (k == 0) table.first_page_ = static_cast<std::size_t>(page.number);
  assert(table.page_of(k) == static_cast<std::size_t>(page.number));
  const std::span<const std::uint8_t> file = table.file_;
  const auto* const bytes = reinterpret_cast<const char*>(file.data());
  // Pointers compared by std::less, which orders any two: a name within
  // the file is kept as where it stands there.
  const std::less<const char*> before;
  if (!name.empty() && !file.empty() && !before(name.data(), bytes) &&
      !before(bytes + file.size(), name.data() + name.size())) {
    table.name_at_.push_back(static_cast<std::size_t>(name.data() - bytes));
  } else {
    table.name_at_.push_back(file.size() + table.copies_.size());
    table.copies_ += name;
  }
  table.name_sizes_.push_back(name.size());
  table.order_.push_back(k);
}

void order_index(IndexTable& table) {
  std::stable_sort(table.order_.begin(), table.order_.end(),
                   [&](std::size_t a, std::size_t b) {
                     return key_less(Line(table.name_of(a), table.page_of(a)),
                                     Line(table.name_of(b), table.page_of(b)));
                   });
}

}  // namespace quillet
