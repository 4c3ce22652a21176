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
#include <functional>
#include <numeric>

#include "source/ascii_case.h"
#include "source/byte_scan.h"
#include "source/help_format.h"

namespace quillet {

namespace {

bool drops_first(std::uint8_t c) { return c == '~' || c == '_'; }

// The index line of one page: the name, fill spaces up to the threshold,
// then the page's digits, which are made only when they are read.
class Line {
 public:
  Line(const IndexName& name, std::size_t page)
      : name_(name),
        page_(page),
        digits_at_(
            std::max(name.size(), static_cast<std::size_t>(fill_threshold(
                                      static_cast<std::int64_t>(page))))) {}

  const IndexName& name() const { return name_; }
  std::size_t fill() const { return digits_at_ - name_.size(); }
  std::size_t page() const { return page_; }
  std::string_view digits(std::array<char, 24>& buffer) const {
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), page_);
    return {buffer.data(), static_cast<std::size_t>(end.ptr - buffer.data())};
  }

  // Byte j of the line past its name, `digits` being digits().
  std::uint8_t after_name(std::size_t j, std::string_view digits) const {
    if (j < digits_at_) return kFill;
    return static_cast<std::uint8_t>(digits[j - digits_at_]);
  }
  std::size_t size(std::string_view digits) const {
    return digits_at_ + digits.size();
  }

  // Every line holds at least the fill before its digits, so byte 1 stands
  // before them.
  std::uint8_t initial() const {
    NameCursor cursor(name_);
    const auto next = [&] {
      return cursor.left() > 0 ? cursor.next() : std::uint8_t{kFill};
    };
    const std::uint8_t first = ascii_lower(next());
    return drops_first(first) ? ascii_lower(next()) : first;
  }

 private:
  IndexName name_;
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

// Whether the lines' fill and digits, which follow names of the same key,
// make `a` sort before `b`: a space sorts before every digit, so the longer
// fill is the lesser, and with equal fills the digits decide.
bool tail_less(const Line& a, const Line& b) {
  if (a.fill() != b.fill()) return a.fill() > b.fill();
  return digits_less(a.page(), b.page());
}

constexpr std::array<std::uint8_t, 0> kNoStops = {};

// Whether the key of `a` (one leading '~' or '_' dropped, A to Z lowered)
// sorts before that of `b`, bytes compared unsigned; a key that ends first
// is the lesser. `x` and `y` read their names.
template <typename Cursor>
bool key_less(const Line& a, const Line& b, Cursor x, Cursor y) {
  if (x.left() > 0 && drops_first(x.peek())) x.next();
  if (y.left() > 0 && drops_first(y.peek())) y.next();
  // The names first, where keys mostly differ: the bytes that are the same
  // and each name's own passed at once (equal bytes are equal lowered too),
  // then eight one at a time, so that a double quote, an escape byte or a
  // letter in the other case costs a few bytes alone.
  while (x.left() > 0 && y.left() > 0) {
    const std::size_t same = same_run<kNoStops, kNotAsHeld>(x, y);
    x.pass(same);
    y.pass(same);
    for (int n = 0; n < 8 && x.left() > 0 && y.left() > 0; ++n) {
      const std::uint8_t p = ascii_lower(x.next());
      const std::uint8_t q = ascii_lower(y.next());
      if (p != q) return p < q;
    }
  }
  if (x.left() == 0 && y.left() == 0) return tail_less(a, b);
  // One name goes on where the other's fill or digits stand.
  std::array<char, 24> a_buffer;
  std::array<char, 24> b_buffer;
  const std::string_view a_digits = a.digits(a_buffer);
  const std::string_view b_digits = b.digits(b_buffer);
  std::size_t i = a.name().size() - x.left();
  std::size_t j = b.name().size() - y.left();
  for (; i < a.size(a_digits) && j < b.size(b_digits); ++i, ++j) {
    const std::uint8_t p =
        ascii_lower(x.left() > 0 ? x.next() : a.after_name(i, a_digits));
    const std::uint8_t q =
        ascii_lower(y.left() > 0 ? y.next() : b.after_name(j, b_digits));
    if (p != q) return p < q;
  }
  return a.size(a_digits) - i < b.size(b_digits) - j;
}

bool key_less(const Line& a, const Line& b) {
  return with_cursors(a.name(), b.name(),
                      [&](auto x, auto y) { return key_less(a, b, x, y); });
}

}  // namespace

std::string IndexTable::entry(std::size_t k) const {
  const Line line(name_of(order_[k]), page_of(order_[k]));
  std::array<char, 24> digits;
  std::string out;
  line.name().pieces([&](std::string_view piece) { out += piece; });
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

namespace {

// Whether [at, at + size) lies within `file`.
bool within(std::span<const std::uint8_t> file, const char* at,
            std::size_t size) {
  const auto* const bytes = reinterpret_cast<const char*>(file.data());
  // Pointers compared by std::less, which orders any two.
  const std::less<const char*> before;
  return size > 0 && !file.empty() && !before(at, bytes) &&
         !before(bytes + file.size(), at + size);
}

}  // namespace

void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page) {
  const std::size_t k = table.order_.size();
  if (k == 0) table.first_page_ = static_cast<std::size_t>(page.number);
  assert(table.page_of(k) == static_cast<std::size_t>(page.number));
  const std::span<const std::uint8_t> file = table.file_;
  // A name within the file is kept as where it stands there.
  if (within(file, name.data(), name.size())) {
    table.name_at_.push_back(static_cast<std::size_t>(
        name.data() - reinterpret_cast<const char*>(file.data())));
  } else {
    table.name_at_.push_back(file.size() + table.copies_.size());
    table.copies_ += name;
  }
  table.name_sizes_.push_back(name.size());
  table.spans_.push_back(0);
  table.order_.push_back(k);
}

void add_index_entry(IndexTable& table, const ContentsPage& page) {
  const ImageName& where = page.where;
  const std::span<const std::uint8_t> file = table.file_;
  const char* const at =
      where.image == nullptr
          ? nullptr
          : reinterpret_cast<const char*>(
                where.image->file_bytes(where.start, where.end).begin());
  if (within(file, page.target.data(), page.target.size()) || where.empty() ||
      !within(file, at, where.end - where.start)) {
    add_index_entry(table, page.target, page.page);
    return;
  }
  // Its bytes in the file are not the name's: it is read through the image.
  add_index_entry(table, std::string_view(), page.page);
  const std::size_t k = table.order_.size() - 1;
  table.name_at_.set(k, static_cast<std::size_t>(
                            at - reinterpret_cast<const char*>(file.data())));
  table.name_sizes_.set(k, where.size);
  table.spans_.set(k, where.end - where.start);
}

void order_index(IndexTable& table) {
  std::stable_sort(table.order_.begin(), table.order_.end(),
                   [&](std::size_t a, std::size_t b) {
                     return key_less(Line(table.name_of(a), table.page_of(a)),
                                     Line(table.name_of(b), table.page_of(b)));
                   });
}

}  // namespace quillet
