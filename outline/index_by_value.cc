// The reading edition's order of the index. Each comparison reads the two
// names up to where they differ, once each and in order, as the index
// holds them (a name read through the image a byte at a time from the
// file, index_table.h); a run of digits is compared by its length without
// leading zeros, then digit by digit, both runs read side by side, so that
// no number is too long to compare.

#include "outline/index_by_value.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "source/ascii_case.h"
#include "source/byte_scan.h"
#include "source/image_name.h"

namespace quillet {

namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A name's sort key, read in order through `Cursor` (index_table.h): one
// leading '~' or '_' dropped, A to Z lowered.
template <typename Cursor>
class Key {
 public:
  explicit Key(Cursor cursor) : cursor_(cursor) {
    if (cursor_.left() > 0 &&
        (cursor_.peek() == '~' || cursor_.peek() == '_')) {
      cursor_.next();
    }
  }
  bool done() const { return cursor_.left() == 0; }
  // The next byte, left where it is or passed. Requires !done().
  std::uint8_t peek() { return ascii_lower(cursor_.peek()); }
  std::uint8_t next() { return ascii_lower(cursor_.next()); }
  // Whether a next byte is left and is a digit.
  bool digit_next() { return !done() && is_digit(peek()); }
  Cursor& cursor() { return cursor_; }

 private:
  Cursor cursor_;
};

constexpr std::array<std::uint8_t, 10> kDigits = {'0', '1', '2', '3', '4',
                                                  '5', '6', '7', '8', '9'};

// The bytes that end a run of bytes passed at once: a digit may start a
// number.
constexpr std::array<std::uint8_t, 13> kDigitsAndNotAsHeld = {
    '0', '1', '2', '3',           '4',           '5',          '6',
    '7', '8', '9', kNotAsHeld[0], kNotAsHeld[1], kNotAsHeld[2]};

// Below zero, zero or above as `a` comes before, with or after `b`, each
// run of digits by its value: by its length without leading zeros, then
// digit by digit, both read in one pass.
template <typename Cursor>
int compare_by_value(Key<Cursor> a, Key<Cursor> b) {
  // The bytes that are the same, each name's own and no digits passed at
  // once, then eight steps one byte or number at a time.
  int alone = 0;
  while (!a.done() && !b.done()) {
    if (alone == 0) {
      Cursor& x = a.cursor();
      Cursor& y = b.cursor();
      const std::size_t same = same_run<kDigits, kDigitsAndNotAsHeld>(x, y);
      x.pass(same);
      y.pass(same);
      alone = 8;
      if (a.done() || b.done()) break;
    }
    --alone;
    if (is_digit(a.peek()) && is_digit(b.peek())) {
      while (!a.done() && a.peek() == '0') a.next();
      while (!b.done() && b.peek() == '0') b.next();
      int first_difference = 0;
      for (;;) {
        const bool more_a = a.digit_next();
        const bool more_b = b.digit_next();
        // The run that ends first is the shorter number.
        if (more_a != more_b) return more_a ? 1 : -1;
        if (!more_a) break;
        const std::uint8_t p = a.next();
        const std::uint8_t q = b.next();
        if (first_difference == 0 && p != q) first_difference = p < q ? -1 : 1;
      }
      if (first_difference != 0) return first_difference;
      continue;
    }
    // A digit against any other byte: as bytes, which puts every number on
    // the same side of that byte.
    const std::uint8_t p = a.next();
    const std::uint8_t q = b.next();
    if (p != q) return p < q ? -1 : 1;
  }
  if (!a.done()) return 1;
  if (!b.done()) return -1;
  return 0;
}

template <typename Cursor>
int compare_bytes(Key<Cursor> a, Key<Cursor> b) {
  while (!a.done() && !b.done()) {
    const std::uint8_t p = a.next();
    const std::uint8_t q = b.next();
    if (p != q) return p < q ? -1 : 1;
  }
  if (a.done() == b.done()) return 0;
  return a.done() ? -1 : 1;
}

int compare_names(const IndexName& a, const IndexName& b) {
  return with_cursors(a, b, [](auto x, auto y) {
    const int by_value = compare_by_value(Key(x), Key(y));
    return by_value != 0 ? by_value : compare_bytes(Key(x), Key(y));
  });
}

std::uint8_t initial_of(const IndexName& name) {
  Key key{NameCursor(name)};
  if (key.done()) return kNoInitial;
  const std::uint8_t first = key.peek();
  return is_digit(first) ? kDigitsInitial : first;
}

}  // namespace

bool value_less(std::string_view a, std::string_view b) {
  return compare_names(IndexName(a), IndexName(b)) < 0;
}

std::uint8_t value_initial(std::string_view name) {
  return initial_of(IndexName(name));
}

ValueOrder order_by_value(const IndexTable& table) {
  ValueOrder order;
  order.entries.resize(table.size());
  std::iota(order.entries.begin(), order.entries.end(), std::size_t{0});
  std::stable_sort(
      order.entries.begin(), order.entries.end(),
      [&](std::size_t a, std::size_t b) {
        const int by_name = compare_names(table.name(a), table.name(b));
        return by_name != 0 ? by_name < 0 : table.page(a) < table.page(b);
      });
  for (std::size_t k = 0; k < order.entries.size(); ++k) {
    const std::uint8_t initial = initial_of(table.name(order.entries[k]));
    if (order.groups.empty() || order.groups.back().initial != initial) {
      order.groups.push_back({.first = k, .end = k, .initial = initial});
    }
    order.groups.back().end = k + 1;
  }
  return order;
}

}  // namespace quillet
