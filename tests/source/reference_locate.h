// The reference definition of topic location: three chained forward searches
// from the data start for every lookup, exactly as the help format is read.
// The converter looks topics up through TopicTable instead, which must answer
// as this does; the tests and the fuzz target check the table against it.

#ifndef QUILLET_TESTS_SOURCE_REFERENCE_LOCATE_H_
#define QUILLET_TESTS_SOURCE_REFERENCE_LOCATE_H_

#include <string_view>

#include "source/byte_search.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet {

// Searches from the data start for `pattern` (make_topic_pattern), then from
// that match for ":eh", then from that for CR LF; the body starts two bytes
// past the CR and ends at the next topic marker or the data end. Each search
// starts at the previous match, not behind it. A pattern that matches nowhere
// gives TopicSpan::missing(image.end()).
inline TopicSpan reference_locate_topic(const HelpImage& image,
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

#endif  // QUILLET_TESTS_SOURCE_REFERENCE_LOCATE_H_
