// The index: one finished index line per page, recorded while the contents
// pass runs, then sorted by name without regard to the case of A to Z and
// written grouped by initial.

#ifndef QUILLET_LISTING_INDEX_TABLE_H_
#define QUILLET_LISTING_INDEX_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/byte_sink.h"
#include "listing/listing_layout.h"
#include "listing/listing_stream.h"

namespace quillet {

struct IndexTable {
  // Entry k is page k + 1's until sort_index reorders them.
  std::vector<std::string> entries;
};

// Appends the entry of `page`, which must be the next page: `name` (no NUL),
// spaces while the entry is shorter than fill_threshold(page.number), then
// the page's digits.
void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page);

// Orders the entries by key (one leading '~' or '_' dropped, A to Z lowered,
// the whole entry compared as unsigned bytes), keeping equal keys in page
// order. Prints one "Sorting index: N   \r" line per pass of the
// neighbour-exchange sort that defines the order, N from n - 2 down to 0.
void sort_index(IndexTable& table, ByteSink& console);

// Writes the header, the rule, and the entries in table order, each group of
// one initial after an empty CR LF line.
void write_index(const IndexTable& table, ListingStream& out);

}  // namespace quillet

#endif  // QUILLET_LISTING_INDEX_TABLE_H_
