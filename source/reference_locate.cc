// The reference topic location: the literal chain of searches.

#include "source/reference_locate.h"

#include "source/byte_search.h"
#include "source/help_format.h"

namespace quillet {

TopicSpan reference_locate_topic(const HelpImage& image,
                                 std::string_view pattern) {
  const std::size_t header = find_marker(image, 0, pattern);
  const std::size_t header_end = find_marker(image, header, kHeaderEnd);
  const std::size_t line_end = find_marker(image, header_end, kLineEnd);
  // Two bytes past the CR even when escape bytes stand between CR and LF.
  // When nothing matched, line_end is the data end: TopicSpan::missing.
  const std::size_t start = line_end + 2;
  return {start, find_marker(image, start, kTopicMarker)};
}

}  // namespace quillet
