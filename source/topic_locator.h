// Location of a topic's body by the search pattern made from its name:
// the literal search, which scans from the start of the data for every
// lookup. TopicIndex answers the same questions in constant time per lookup;
// this function is the definition it is tested against.

#ifndef QUILLET_SOURCE_TOPIC_LOCATOR_H_
#define QUILLET_SOURCE_TOPIC_LOCATOR_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "source/help_image.h"

namespace quillet {

// The body of one topic: the bytes at positions [start, end). Empty when
// start is not below end; a missing topic gives start = data end + 2 and
// end = data end, so start may lie past the data end.
struct TopicSpan {
  std::size_t start = 0;
  std::size_t end = 0;

  bool empty() const { return start >= end; }
  friend bool operator==(const TopicSpan&, const TopicSpan&) = default;
};

// "::::", kQuote, the name, kQuote: what a header of that name looks like
// after encode_quotes. `name` is held as in the image (kQuote for a double
// quote) and holds no NUL.
std::string make_topic_pattern(std::string_view name);

// Searches from the data start for `pattern`, then from that match for
// ":eh", then from that for CR LF; the body starts two bytes past the CR and
// ends at the next topic marker or the data end. Each search starts at the
// previous match, not behind it.
TopicSpan locate_topic(const HelpImage& image, std::string_view pattern);

}  // namespace quillet

#endif  // QUILLET_SOURCE_TOPIC_LOCATOR_H_
