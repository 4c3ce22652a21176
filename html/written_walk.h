// The walk over a topic body as the page reads it: the body walk of
// source/body_walk.h, whose links it reads alike, but with the escape codes
// as a help viewer shows them:
//
// - an escape byte before b starts bold, before u underline, before p goes
//   back to plain text; before w it has no visible effect. Both bytes are
//   dropped;
// - an escape byte before any other byte stands for that byte itself,
//   which is text even where it would be markup (an escape byte, a
//   link-open byte);
// - an escape byte as the last byte before the body end is dropped, and
//   the walk ends.
//
// Where a body holds none of the codes that the listings read otherwise
// (an escape byte before u, an escape byte or a link-open byte), the text
// shown is the listings'.
//
// A reader has:
//   void emphasis(std::uint8_t letter);   // kEscapeBold, ...Underline,
//   ...Plain void link(BodyLink& link);            // as for walk_body
// and for its text either
//   void text(FileBytes run);             // never empty; may hold 0xFF, CR, LF
// or, copying in one loop,
//   template <typename Rule> std::size_t copy_text(FileBytes bytes);
// with Rule = WrittenText, as for walk_body.

#ifndef QUILLET_HTML_WRITTEN_WALK_H_
#define QUILLET_HTML_WRITTEN_WALK_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "source/body_walk.h"
#include "source/byte_views.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet::html {

// The text of a topic body up to its next markup that is not dropped: an
// escape code with a visible effect or a byte behind it, or a link-open
// byte.
struct WrittenText {
  static constexpr std::array<std::uint8_t, 2> kMarks = {kEscape, kLinkOpen};
  static constexpr std::size_t dropped(const std::uint8_t* at,
                                       const std::uint8_t* end) {
    return *at == kEscape && end - at >= 2 && at[1] == kEscapeNoEffect ? 2 : 0;
  }
  // No escape byte is dropped alone here: the constant read_text() asks of
  // a rule that does.
  static constexpr bool kEveryEscapeOfARunDropped = false;
};

// Answers how many bytes it looked at from the body start, as walk_body.
template <typename Reader>
std::size_t walk_written_body(const HelpImage& image, TopicSpan body,
                              Reader& reader, FarSplits* far_splits = nullptr) {
  if (body.empty()) return 0;
  std::size_t reach = body.end;
  std::size_t i = body.start;
  while (i < body.end) {
    const FileBytes rest = image.file_bytes(i, body.end);
    if constexpr (requires { reader.template copy_text<WrittenText>(rest); }) {
      i += reader.template copy_text<WrittenText>(rest);
    } else {
      i += read_text<WrittenText>(rest,
                                  [&](FileBytes run) { reader.text(run); });
    }
    if (i == body.end) break;
    if (image[i] == kEscape) {
      if (i + 1 == body.end) break;
      const std::uint8_t letter = *image.file_bytes(i + 1, i + 2).data();
      if (letter == kEscapeBold || letter == kEscapeUnderline ||
          letter == kEscapePlain) {
        reader.emphasis(letter);
      } else if (letter != kEscapeNoEffect) {
        reader.text(image.file_bytes(i + 1, i + 2));
      }
      i += 2;
      continue;
    }
    BodyLink link(image, i, body.end, far_splits);
    reader.link(link);
    i = link.resume();
    reach = std::max(reach, link.reach());
  }
  return reach - body.start;
}

}  // namespace quillet::html

#endif  // QUILLET_HTML_WRITTEN_WALK_H_
