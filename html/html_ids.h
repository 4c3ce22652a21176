// Every id of the page is made here, from a topic's name or as one of the
// writer's own, so that no two elements share one and every link can name
// its target.

#ifndef QUILLET_HTML_HTML_IDS_H_
#define QUILLET_HTML_HTML_IDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/help_image.h"
#include "source/number_list.h"

namespace quillet::html {

// An id as its two parts: the text before any ordinal, and the ordinal, 0
// for none (the id is then the text alone, else the text, '-' and the
// ordinal in decimal).
struct IdText {
  std::string_view plain;
  std::size_t ordinal = 0;
};

// The ids are not kept whole: an id is its name's bytes, each mapped, and
// an ordinal, so the maker keeps the mapped names end to end, with four
// bytes an id for where its name ends and four for its ordinal, and joins
// an id's text when it is asked for. Its table of the ids taken
// holds id numbers alone, placed by the keyed hash of their texts
// (byte_hash.h), so that a file cannot crowd it; the number to try next
// for an id that was taken is kept per id, in four bytes.
class IdMaker {
 public:
  // `expected` is how many ids make() or add() will be asked for, so that
  // the table of the ids taken is made at its size once; more may come.
  explicit IdMaker(std::size_t expected = 0);

  // Takes `id`, one of the writer's own, so that no name is given it.
  void reserve(std::string_view id);

  // A new id for a topic called `name` (its bytes as held, in any code
  // page): each ASCII letter, digit, '-', '.', '_' and '~' of the name kept
  // and every other byte made '_', so that the id stands in a URL fragment
  // and an attribute value as it is; "topic" for an empty name. An id that
  // is already taken gets "-2", "-3" and so on, the first number that makes
  // it new: ids are made in file order, so the first of two topics of one
  // name, the one a lookup finds, keeps the plain id.
  std::string make(std::string_view name);

  // The same without the text: the new id's number, counted from 0 in the
  // order they are made.
  std::size_t add(std::string_view name);
  // The same for the name of bytes [start, end) of `image` that are not
  // escape bytes, read from the image: a long name is then held once, as
  // its id's text.
  std::size_t add_held(const HelpImage& image, std::size_t start,
                       std::size_t end);

  std::size_t size() const { return ordinals_.size(); }
  // Id k.
  std::string id(std::size_t k) const;
  // Id k in place of what `out` held, in its room: a caller that makes
  // many ids allocates none for most.
  void id_into(std::size_t k, std::string& out) const;
  // Id k as its parts, its text a view of what the maker keeps: a writer
  // writes it with no string of its own.
  IdText text(std::size_t k) const;

  // Frees the table of the ids taken and what it keeps: once it is called,
  // make(), add() and reserve() must not be.
  void forget_taken();

 private:
  // An id's text: of id number k, or of reserved one r.
  void text_of(std::size_t owner, std::string& out) const;
  // Whether that owner's id is `text`, compared in place.
  bool has_text(std::size_t owner, std::string_view text) const;
  // Gives the name whose mapped bytes plains_ holds from `plain_at` on its
  // id, the next number.
  std::size_t settle(std::size_t plain_at);
  // The slot holding the owner of id `text`, or the free one where it goes.
  std::size_t slot_of(std::string_view text, std::uint64_t hash) const;
  // Places `owner`, whose id is `text` and new, in the free slot for it.
  void take(std::size_t owner, std::string_view text);
  void grow();

  // Id k before its ordinal, empty for an empty name (whose id is
  // "topic"): plains_[plain_ends_[k - 1], plain_ends_[k]).
  std::string_view plain(std::size_t k) const;

  std::string plains_;
  NumberList plain_ends_;
  // Per id: 0 for the plain one, else its number.
  NumberList ordinals_;

  // An owner is an id or a reserved one: 2k + 2 for id k, 2r + 1 for the
  // reserved one r; a slot holds an owner, 0 when free.
  std::vector<std::string> reserved_;
  NumberList slots_;  // a power of two of them once one is taken
  std::size_t taken_ = 0;
  // Per owner: the ordinal to try first for a new id whose plain text is
  // that owner's id, 0 for 2. Each number tried and found taken is passed
  // for good, so that many topics of one name take linear time in all.
  NumberList next_of_id_;
  std::vector<std::size_t> next_of_reserved_;
};

// The id of the index's group of `initial` (outline/index_by_value.h):
// "index:" and the letter for a to z, "index:0-9" for the numbers,
// "index:x" and two lower-case hex digits for any other byte. IdMaker
// never keeps a ':', so no topic's id is one of these.
std::string index_group_id(std::uint8_t initial);

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_IDS_H_
