// The index, as every writer shows it: one entry per page, recorded while
// the contents' pages are made, ordered by name without regard to the case
// of A to Z, and grouped by initial.
//
// An entry is kept as its page and where its name stands in the help file:
// as the file's bytes there when they are the name's (most names, which the
// contents' links hold as they are), else as the file's bytes that the name
// is read from, through the quote encoding and with its escape bytes left
// out (a name holding a double quote, a 0xFF or an escape byte), so that no
// name is held twice; only a name that is not in the file at all is copied,
// the copies back to back in one block. The finished line (name, fill
// spaces, digits), which the order compares whole, and its sort key are
// made from those a byte at a time, while comparing and while writing.

#ifndef QUILLET_OUTLINE_INDEX_TABLE_H_
#define QUILLET_OUTLINE_INDEX_TABLE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outline/contents_pages.h"
#include "outline/page.h"
#include "source/byte_scan.h"
#include "source/byte_views.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/image_name.h"
#include "source/number_list.h"

namespace quillet {

// The entries [first, end) of an IndexTable, in table order, that share one
// initial.
struct IndexGroup {
  std::size_t first = 0;
  std::size_t end = 0;
};

// The name of an entry, held as in the image: a view of its bytes, or where
// the image holds it when the bytes there are not the name's.
class IndexName {
 public:
  explicit IndexName(std::string_view held) : view_(held), size_(held.size()) {}
  explicit IndexName(const ImageName& name)
      : image_(name), size_(name.size), in_image_(true) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether the name is to be read through the image (image()) rather than
  // as the bytes of view().
  bool in_image() const { return in_image_; }
  std::string_view view() const { return view_; }
  const ImageName& image() const { return image_; }

  // Hands `piece`, in order, the name's bytes, as views, none empty: of the
  // file where it holds them as they are, else of a byte of its own.
  template <typename Piece>
  void pieces(Piece&& piece) const;

 private:
  std::string_view view_;
  ImageName image_;
  std::size_t size_ = 0;
  bool in_image_ = false;
};

// Reads an IndexName's bytes in order, each byte of the file passed once.
class NameCursor {
 public:
  explicit NameCursor(const IndexName& name)
      : at_(name.in_image()
                ? name.image()
                      .image->file_bytes(name.image().start, name.image().end)
                      .begin()
                : reinterpret_cast<const std::uint8_t*>(name.view().data())),
        left_(name.size()),
        in_image_(name.in_image()),
        escapes_(in_image_ &&
                 name.image().end - name.image().start != name.size()) {}

  // How many of the name's bytes are left.
  std::size_t left() const { return left_; }
  // The next byte, left where it is or passed. Requires left() > 0.
  std::uint8_t peek() {
    skip_escapes();
    return in_image_ ? encode_quotes(*at_) : *at_;
  }
  std::uint8_t next() {
    const std::uint8_t b = peek();
    ++at_;
    --left_;
    return b;
  }

  // For a reader that passes the bytes two names share at once (same_run
  // below): the bytes from the next one on as they stand, which are the
  // name's while they hold none of kNotAsHeld.
  const std::uint8_t* bytes() const { return at_; }
  bool in_image() const { return in_image_; }
  // Passes `n` bytes of bytes() that hold none of those. Requires
  // n <= left().
  void pass(std::size_t n) {
    at_ += n;
    left_ -= n;
  }

 private:
  // An escape byte is no byte of the name; `left_` counts the others, so
  // while any is left one stands before the end of its bytes.
  void skip_escapes() {
    if (escapes_) {
      while (*at_ == kEscape) ++at_;
    }
  }

  const std::uint8_t* at_;
  std::size_t left_;
  bool in_image_;
  bool escapes_;  // whether the name's bytes in the file hold any
};

// NameCursor's reading of a name held as a view of its bytes, with nothing
// to decode: what the comparisons of two such names, most of them, read
// through.
class ViewCursor {
 public:
  explicit ViewCursor(const IndexName& name)
      : at_(reinterpret_cast<const std::uint8_t*>(name.view().data())),
        left_(name.size()) {}

  std::size_t left() const { return left_; }
  std::uint8_t peek() const { return *at_; }
  std::uint8_t next() {
    --left_;
    return *at_++;
  }
  const std::uint8_t* bytes() const { return at_; }
  static constexpr bool in_image() { return false; }
  void pass(std::size_t n) {
    at_ += n;
    left_ -= n;
  }

 private:
  const std::uint8_t* at_;
  std::size_t left_;
};

// Calls `use` with a cursor over each of `a` and `b`, of one type: a
// ViewCursor each where both are views.
template <typename Use>
decltype(auto) with_cursors(const IndexName& a, const IndexName& b, Use&& use) {
  if (!a.in_image() && !b.in_image()) return use(ViewCursor(a), ViewCursor(b));
  return use(NameCursor(a), NameCursor(b));
}

// How many of the next bytes of `x` and `y`, cursors of one type, an order
// may pass on both sides at once: the same as they stand, none of `kStops`
// (bytes that the order reads otherwise), and where either name is read
// through the image none of `kStopsInImage` either, which must hold
// kNotAsHeld, so that the bytes passed are each name's own.
template <const auto& kStops, const auto& kStopsInImage, typename Cursor>
std::size_t same_run(const Cursor& x, const Cursor& y) {
  const std::size_t same =
      common_prefix(x.bytes(), y.bytes(), std::min(x.left(), y.left()));
  const FileBytes run(std::span(x.bytes(), same));
  if (x.in_image() || y.in_image()) return find_mark<kStopsInImage>(run);
  if constexpr (kStops.empty()) {
    return same;
  } else {
    return find_mark<kStops>(run);
  }
}

template <typename Piece>
void IndexName::pieces(Piece&& piece) const {
  if (!in_image_) {
    if (!view_.empty()) piece(view_);
    return;
  }
  // The runs that the name holds as the file does, straight from the file;
  // between them each byte that the encoding changes, alone.
  const FileBytes bytes = image_.image->file_bytes(image_.start, image_.end);
  std::size_t p = 0;
  while (p < bytes.size()) {
    const std::size_t n =
        find_mark<kNotAsHeld>(bytes.subview(p, bytes.size() - p));
    if (n > 0) {
      piece(
          std::string_view(reinterpret_cast<const char*>(bytes.data()) + p, n));
    }
    p += n;
    if (p == bytes.size()) break;
    const std::uint8_t b = bytes.data()[p++];
    if (b != kEscape) {
      const char held = static_cast<char>(encode_quotes(b));
      piece(std::string_view(&held, 1));
    }
  }
}

class IndexTable {
 public:
  // Names are copied.
  IndexTable() = default;
  // A name that is a view of `file`'s bytes, or that a contents' page reads
  // from them, is kept as where it stands there; `file` must outlive the
  // table.
  explicit IndexTable(std::span<const std::uint8_t> file)
      : file_(file), image_(file) {}

  // Entries in table order: page order until order_index reorders them.
  std::size_t size() const { return order_.size(); }

  // Entry k as the index line shows it, quote-encoded: the name, kFill
  // while shorter than fill_threshold(page), the page's digits.
  std::string entry(std::size_t k) const;
  // The parts of that line: the name (held as in the image), how many kFill
  // follow it, and the page.
  IndexName name(std::size_t k) const { return name_of(order_[k]); }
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
  friend void add_index_entry(IndexTable&, const ContentsPage&);
  friend void order_index(IndexTable&);

  // Entry k, counted in page order from 0, is page first_page_ + k. Its
  // name is name_sizes_[k] bytes: for at = name_at_[k] below the file's
  // size, the file's from there, or where spans_[k] is not 0 those that
  // the image reads from [at, at + spans_[k]); else of copies_ from at less
  // that size.
  IndexName name_of(std::size_t k) const {
    const std::size_t at = name_at_[k];
    const std::size_t size = name_sizes_[k];
    if (at >= file_.size()) {
      return IndexName(
          std::string_view(copies_.data() + (at - file_.size()), size));
    }
    if (spans_[k] != 0) {
      return IndexName(ImageName{&image_, at, at + spans_[k], size});
    }
    return IndexName(std::string_view(
        reinterpret_cast<const char*>(file_.data()) + at, size));
  }
  std::size_t page_of(std::size_t k) const { return first_page_ + k; }

  std::span<const std::uint8_t> file_;
  HelpImage image_{{}};  // of file_
  std::string copies_;
  NumberList name_at_;
  NumberList name_sizes_;
  NumberList spans_;
  std::vector<std::size_t> order_;  // entries, counted in page order
  std::size_t first_page_ = 0;
};

// Appends the entry of `page`, which must be the next page (one more than
// the last entry's, any page for the first entry): `name` (no NUL),
// spaces while the entry is shorter than fill_threshold(page.number), then
// the page's digits.
void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page);
// The same for the page of a contents' link, whose name is kept as where it
// stands in the table's file (ContentsPage::where) when the file holds it.
void add_index_entry(IndexTable& table, const ContentsPage& page);

// Orders the entries by key (one leading '~' or '_' dropped, A to Z lowered,
// the whole entry compared as unsigned bytes), keeping equal keys in page
// order: the order of a stable neighbour-exchange sort on the keys.
void order_index(IndexTable& table);

}  // namespace quillet

#endif  // QUILLET_OUTLINE_INDEX_TABLE_H_
