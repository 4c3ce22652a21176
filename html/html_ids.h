// Every id of the page is made here, from a topic's name or as one of the
// writer's own, so that no two elements share one and every link can name
// its target.

#ifndef QUILLET_HTML_HTML_IDS_H_
#define QUILLET_HTML_HTML_IDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quillet::html {

class IdMaker {
 public:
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

 private:
  std::unordered_set<std::string> taken_;
  // The number to try first for an id that was taken.
  std::unordered_map<std::string, std::size_t> next_ordinal_;
};

// The id of the index's group of `initial` (outline/index_by_value.h):
// "index:" and the letter for a to z, "index:0-9" for the numbers,
// "index:x" and two lower-case hex digits for any other byte. IdMaker
// never keeps a ':', so no topic's id is one of these.
std::string index_group_id(std::uint8_t initial);

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_IDS_H_
