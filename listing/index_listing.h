// The index listing: the index (outline/index_table.h) sorted with the
// sort's console lines, then written in the listing's layout, each group of
// one initial after an empty CR LF line.

#ifndef QUILLET_LISTING_INDEX_LISTING_H_
#define QUILLET_LISTING_INDEX_LISTING_H_

#include "listing/listing_stream.h"
#include "outline/index_table.h"
#include "output/byte_sink.h"

namespace quillet {

// order_index(table), after one "Sorting index: N   \r" line per pass of
// the neighbour-exchange sort that defines the order, N from n - 2 down to
// 0.
void sort_index(IndexTable& table, ByteSink& console);

// Writes the header, the rule, and the entries in table order, each group of
// one initial after an empty CR LF line.
void write_index(const IndexTable& table, ListingStream& out);

}  // namespace quillet

#endif  // QUILLET_LISTING_INDEX_LISTING_H_
