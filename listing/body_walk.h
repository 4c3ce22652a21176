// The walk over a topic body shared by the contents pass and the page writer:
// escape codes are dropped, text is copied (a double quote of the file as a
// double quote, a 0xFF of it as a space), and each link is handed to the
// caller.

#ifndef QUILLET_LISTING_BODY_WALK_H_
#define QUILLET_LISTING_BODY_WALK_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "listing/listing_stream.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet {

// Renders `body` to `out`. At a link-open byte at position p, calls
// on_link(p), which handles the link and answers the position after it, where
// the walk goes on. The walk ends when that position is not before body.end:
// a handler ends it by answering the data end (image.end()), which no body
// end lies past. No byte at or past body.end is written by the walk itself.
template <typename OnLink>
void walk_body(const HelpImage& image, TopicSpan body, ListingStream& out,
               OnLink on_link) {
  std::size_t i = body.start;
  while (i < body.end) {
    // Text runs are short in real help files (an escape code or a link every
    // few dozen bytes), so they are copied in one pass that also looks for
    // the markup, rather than searched for first.
    const std::size_t run =
        out.put_file_text_until(image.bytes(i, body.end), kEscape, kLinkOpen);
    if (run > 0) {
      i += run;
    } else if (image[i] == kLinkOpen) {
      i = on_link(i);
    } else if (i + 1 >= body.end) {
      break;  // an escape byte as the last body byte
    } else {
      // The byte after a lone escape byte is handled as if it stood alone,
      // by the next round.
      i += is_escape_letter(image[i + 1]) ? 2 : 1;
    }
  }
}

// Collects into `out` the bytes from `from` up to the first `stop` byte at or
// after it, leaving escape bytes out: an escape byte hides no stop byte.
// Answers the stop byte's position, or image.end() when there is none, in
// which case the bytes up to the data end are collected.
std::size_t collect_link_part(const HelpImage& image, std::size_t from,
                              std::uint8_t stop, std::string& out);

}  // namespace quillet

#endif  // QUILLET_LISTING_BODY_WALK_H_
