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

#include "source/number_list.h"

namespace quillet::html {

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

  std::size_t size() const { return ordinals_.size(); }
  // Id k.
  std::string id(std::size_t k) const;
  // Id k in place of what `out` held, in its room: a caller that makes
  // many ids allocates none for most.
  void id_into(std::size_t k, std::string& out) const;

  // Frees the table of the ids taken and what it keeps: once it is called,
  // make(), add() and reserve() must not be.
  void forget_taken();

 private:
  // An id's text: of id number k, or of reserved one r.
  void text_of(std::size_t owner, std::string& out) const;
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
  // The text being made and the one compared with it, kept for their room.
  mutable std::string scratch_;
};

// The id of the index's group of `initial` (outline/index_by_value.h):
// "index:" and the letter for a to z, "index:0-9" for the numbers,
// "index:x" and two lower-case hex digits for any other byte. IdMaker
// never keeps a ':', so no topic's id is one of these.
std::string index_group_id(std::uint8_t initial);

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_IDS_H_
