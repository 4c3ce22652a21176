// The reading edition's order of the index. Each comparison reads the two
// names up to where they differ, once each; a run of digits is compared by
// its length without leading zeros, then digit by digit, so that no number
// is too long to compare.

#include "outline/index_by_value.h"

#include <algorithm>
#include <numeric>

#include "source/ascii_case.h"

namespace quillet {

namespace {

// A name's sort key: one leading '~' or '_' dropped, A to Z lowered.
class Key {
 public:
  explicit Key(std::string_view name)
      : name_(!name.empty() && (name[0] == '~' || name[0] == '_')
                  ? name.substr(1)
                  : name) {}
  std::size_t size() const { return name_.size(); }
  std::uint8_t operator[](std::size_t i) const {
    return ascii_lower(static_cast<std::uint8_t>(name_[i]));
  }

 private:
  std::string_view name_;
};

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Below zero, zero or above as `a` comes before, with or after `b`, each
// run of digits by its value.
int compare_by_value(const Key& a, const Key& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      for (; i < ei; ++i, ++j) {
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      }
      j = ej;
      continue;
    }
    // A digit against any other byte: as bytes, which puts every number on
    // the same side of that byte.
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int compare_bytes(const Key& a, const Key& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compare_names(std::string_view a, std::string_view b) {
  const Key ka(a);
  const Key kb(b);
  const int by_value = compare_by_value(ka, kb);
  return by_value != 0 ? by_value : compare_bytes(ka, kb);
}

}  // namespace

bool value_less(std::string_view a, std::string_view b) {
  return compare_names(a, b) < 0;
}

std::uint8_t value_initial(std::string_view name) {
  const Key key(name);
  if (key.size() == 0) return kNoInitial;
  return is_digit(key[0]) ? kDigitsInitial : key[0];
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
    const std::uint8_t initial = value_initial(table.name(order.entries[k]));
    if (order.groups.empty() || order.groups.back().initial != initial) {
      order.groups.push_back({.first = k, .end = k, .initial = initial});
    }
    order.groups.back().end = k + 1;
  }
  return order;
}

}  // namespace quillet
