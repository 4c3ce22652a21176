// The index as the reading edition orders it: as the index listing does (one
// leading '~' or '_' dropped, A to Z lowered, unsigned bytes), but on the
// name alone, with every run of ASCII digits compared by its value, so that
// "Chapter 2" comes before "Chapter 10". Names equal so are ordered as
// their bytes are ("07" before "7"), and equal names by page. The listing's
// order, which compares whole lines, fill and page digits included, stays
// the listing's.
//
// Groups are runs of one initial: the key's first byte, every digit one
// initial, '0', and kNoInitial for an empty key (a name "", "~" or "_"),
// which sorts first. Numbers sort among the bytes where their digits do,
// so each initial has one group, in the order of the keys.

#ifndef QUILLET_OUTLINE_INDEX_BY_VALUE_H_
#define QUILLET_OUTLINE_INDEX_BY_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "outline/index_table.h"

namespace quillet {

inline constexpr std::uint8_t kNoInitial = 0;
inline constexpr std::uint8_t kDigitsInitial = '0';

// Whether `a` comes before `b` by the order above, names compared alone.
bool value_less(std::string_view a, std::string_view b);

// The initial of `name`, as above.
std::uint8_t value_initial(std::string_view name);

struct ValueGroup {
  std::size_t first = 0;  // positions in ValueOrder::entries
  std::size_t end = 0;
  std::uint8_t initial = kNoInitial;
};

struct ValueOrder {
  std::vector<std::size_t> entries;  // the table's entries, in order
  std::vector<ValueGroup> groups;
};

// The order and groups of `table`'s entries, whatever order it is in.
ValueOrder order_by_value(const IndexTable& table);

}  // namespace quillet

#endif  // QUILLET_OUTLINE_INDEX_BY_VALUE_H_
