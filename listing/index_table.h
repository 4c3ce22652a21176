// The index: one entry per page, recorded while the contents pass runs, then
// sorted by name without regard to the case of A to Z and written grouped by
// initial.
//
// An entry is kept as its page and its name, the names back to back in one
// block; the finished line (name, fill spaces, digits) and its sort key are
// made from those a byte at a time, while comparing and while writing.

#ifndef QUILLET_LISTING_INDEX_TABLE_H_
#define QUILLET_LISTING_INDEX_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_layout.h"
#include "listing/listing_stream.h"
#include "output/byte_sink.h"

namespace quillet {

class IndexTable {
 public:
  // Entries in table order: page order until sort_index reorders them.
  std::size_t size() const { return order_.size(); }
  // Entry k as the line shows it, quote-encoded: the name, spaces while
  // shorter than fill_threshold(page), the page's digits.
  std::string entry(std::size_t k) const;
  // The page of entry k, and the initial that groups it in the listing:
  // its first byte with A to Z lowered, or its second so lowered after a
  // leading '~' or '_'.
  std::size_t page(std::size_t k) const { return page_of(order_[k]); }
  std::uint8_t initial(std::size_t k) const;

 private:
  friend void add_index_entry(IndexTable&, std::string_view, const Page&);
  friend void order_index(IndexTable&);
  friend void write_index(const IndexTable&, ListingStream&);

  // Entry k, counted in page order from 0, is page first_page_ + k; its
  // name is names_[starts_[k], starts_[k + 1]).
  std::string_view name_of(std::size_t k) const {
    return {names_.data() + starts_[k], starts_[k + 1] - starts_[k]};
  }
  std::size_t page_of(std::size_t k) const { return first_page_ + k; }

  std::string names_;
  std::vector<std::size_t> starts_{0};
  std::vector<std::size_t> order_;  // entries, counted in page order
  std::size_t first_page_ = 0;
};

// Appends the entry of `page`, which must be the next page (one more than
// the last entry's, any page for the first entry): `name` (no NUL),
// spaces while the entry is shorter than fill_threshold(page.number), then
// the page's digits.
void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page);

// Orders the entries by key (one leading '~' or '_' dropped, A to Z lowered,
// the whole entry compared as unsigned bytes), keeping equal keys in page
// order. Prints one "Sorting index: N   \r" line per pass of the
// neighbour-exchange sort that defines the order, N from n - 2 down to 0.
void sort_index(IndexTable& table, ByteSink& console);

// The order of sort_index, without the console.
void order_index(IndexTable& table);

// Writes the header, the rule, and the entries in table order, each group of
// one initial after an empty CR LF line.
void write_index(const IndexTable& table, ListingStream& out);

}  // namespace quillet

#endif  // QUILLET_LISTING_INDEX_TABLE_H_
