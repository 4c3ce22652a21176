// An index made the way the contents' pages make it, for the tests of the
// index and of its listing.

#ifndef QUILLET_TESTS_OUTLINE_INDEX_OF_NAMES_H_
#define QUILLET_TESTS_OUTLINE_INDEX_OF_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outline/index_table.h"
#include "outline/page.h"

namespace quillet::testing {

// A table with names[k] on page k + 1.
inline IndexTable index_of(const std::vector<std::string>& names) {
  IndexTable table;
  for (std::size_t k = 0; k < names.size(); ++k) {
    add_index_entry(table, names[k], Page(static_cast<std::int64_t>(k + 1)));
  }
  return table;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_OUTLINE_INDEX_OF_NAMES_H_
