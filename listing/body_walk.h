// The walk over a topic body shared by the contents pass and the page writer:
// its text goes to the listing as ListingStream::put_topic_text writes it
// (escape codes dropped, a 0xFF of the file as a space), and each link is
// handed to the caller.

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
    // Text, escape codes and all, up to the next link or the body end.
    i += out.put_topic_text(image.bytes(i, body.end));
    if (i >= body.end) break;
    if (image[i] != kLinkOpen) break;  // an escape byte as the last body byte
    i = on_link(i);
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
