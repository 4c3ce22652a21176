// Literal topic location: three chained forward searches from the data start.

#include "source/topic_locator.h"

#include "source/byte_search.h"
#include "source/help_format.h"

namespace quillet {

std::string make_topic_pattern(std::string_view name) {
  std::string pattern(kTopicMarker);
  pattern += static_cast<char>(kQuote);
  pattern += name;
  pattern += static_cast<char>(kQuote);
  return pattern;
}

TopicSpan locate_topic(const HelpImage& image, std::string_view pattern) {
  const std::size_t header = find_marker(image, 0, pattern);
  const std::size_t header_end = find_marker(image, header, kHeaderEnd);
  const std::size_t line_end = find_marker(image, header_end, kLineEnd);
  // Two bytes past the CR even when escape bytes stand between CR and LF.
  const std::size_t start = line_end + 2;
  return {start, find_marker(image, start, kTopicMarker)};
}

}  // namespace quillet
