// The reference definition of topic location: three chained forward searches
// from the data start for every lookup, exactly as the help format is read.
// The converter looks topics up through TopicTable instead, which must answer
// as this does; this function is kept as what the table is tested against.

#ifndef QUILLET_SOURCE_REFERENCE_LOCATE_H_
#define QUILLET_SOURCE_REFERENCE_LOCATE_H_

#include <string_view>

#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet {

// Searches from the data start for `pattern` (make_topic_pattern), then from
// that match for ":eh", then from that for CR LF; the body starts two bytes
// past the CR and ends at the next topic marker or the data end. Each search
// starts at the previous match, not behind it. A pattern that matches nowhere
// gives TopicSpan::missing(image.end()).
TopicSpan reference_locate_topic(const HelpImage& image,
                                 std::string_view pattern);

}  // namespace quillet

#endif  // QUILLET_SOURCE_REFERENCE_LOCATE_H_
