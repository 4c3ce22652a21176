// The index, as every writer shows it: one entry per page, recorded while
// the contents' pages are made, ordered by name without regard to the case
// of A to Z, and grouped by initial.
//
// An entry is kept as its page and its name: where the name stands in the
// help file when it is the file's bytes there (most names, which the
// contents' links hold as they are), else a copy, the copies back to back
// in one block; the finished line (name, fill spaces, digits), which the order
// compares whole, and its sort key are made from those a byte at a time,
// while comparing and while writing.

#ifndef QUILLET_OUTLINE_INDEX_TABLE_H_
#define QUILLET_OUTLINE_INDEX_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outline/page.h"
#include "source/number_list.h"

namespace quillet {

// The entries [first, end) of an IndexTable, in table order, that share one
// initial.
struct IndexGroup {
  std::size_t first = 0;
  std::size_t end = 0;
};

class IndexTable {
 public:
  // Names are copied.
  IndexTable() = default;
  // A name that is a view of `file`'s bytes is kept as where it stands
  // there; `file` must outlive the table.
  explicit IndexTable(std::span<const std::uint8_t> file) : file_(file) {}

  // Entries in table order: page order until order_index reorders them.
  std::size_t size() const { return order_.size(); }

  // Entry k as the index line shows it, quote-encoded: the name, kFill
  // while shorter than fill_threshold(page), the page's digits.
  std::string entry(std::size_t k) const;
  // The parts of that line: the name (held as in the image), how many kFill
  // follow it, and the page.
  std::string_view name(std::size_t k) const { return name_of(order_[k]); }
  std::size_t fill(std::size_t k) const;
  std::size_t page(std::size_t k) const { return page_of(order_[k]); }
  // The initial that groups entry k: its first byte with A to Z lowered, or
  // its second so lowered after a leading '~' or '_'.
  std::uint8_t initial(std::size_t k) const;

  // The entries in table order cut into runs of one initial, each run a
  // group: once ordered, every initial has one group, in the order of the
  // keys.
  std::vector<IndexGroup> groups() const;

 private:
  friend void add_index_entry(IndexTable&, std::string_view, const Page&);
  friend void order_index(IndexTable&);

  // Entry k, counted in page order from 0, is page first_page_ + k; its
  // name is file_[at, at + size) for at = name_at_[k] below the file's
  // size, else copies_ from at less that size.
  std::string_view name_of(std::size_t k) const {
    const std::size_t at = name_at_[k];
    const std::size_t size = name_sizes_[k];
    if (at < file_.size()) {
      return {reinterpret_cast<const char*>(file_.data()) + at, size};
    }
    return {copies_.data() + (at - file_.size()), size};
  }
  std::size_t page_of(std::size_t k) const { return first_page_ + k; }

  std::span<const std::uint8_t> file_;
  std::string copies_;
  NumberList name_at_;
  NumberList name_sizes_;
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
// order: the order of a stable neighbour-exchange sort on the keys.
void order_index(IndexTable& table);

}  // namespace quillet

#endif  // QUILLET_OUTLINE_INDEX_TABLE_H_
