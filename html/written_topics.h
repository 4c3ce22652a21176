// The topics of a help file as its help tool writes them, read over the
// listings' topic table: the page shows more of the file than the listings
// do, but the listings' reading of a file in their own form stays the
// page's.
//
// What the page reads beyond the listings:
// - The preamble: the table's first headers, as long as each one's topic
//   marker follows a word of ASCII letters that starts a line
//   (DEFTOPIC::::"Table of Contents", DESCRIPTION::::"Small Test Book").
//   They are no topics: no section shows them and no link reaches them.
// - Where a body starts: after the line end (LF, or the CR LF it ends)
//   that follows the header's ":eh", which stands on the header line, at
//   the start of the next line, or, after a next line ":h", anywhere
//   before the next topic marker (the button block: ":h", a line of
//   buttons, ":eh"). A header without such an ":eh" has its body on the
//   line after the header line. A block whose ":eh" line ends the data,
//   without its line end, leaves an empty body at the data end. The body
//   ends at the next topic marker.
//   Where that reading gives the start that the listings read (the
//   header's own ":eh" and CR LF, before the next topic marker), the body
//   is the listings' own, so a file in the listings' form reads alike.

#ifndef QUILLET_HTML_WRITTEN_TOPICS_H_
#define QUILLET_HTML_WRITTEN_TOPICS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "source/help_image.h"
#include "source/topic_span.h"
#include "source/topic_table.h"

namespace quillet::html {

// The preamble's lines that the page uses; values held as in the image
// (kQuote for a double quote, escape bytes left out), from the first line
// of each word.
struct Preamble {
  std::size_t headers = 0;  // the table's first headers that are its lines
  std::optional<std::string> default_topic;  // DEFTOPIC
  std::optional<std::string> description;    // DESCRIPTION
};

// Reads the preamble off the first headers of `table`, over `image`.
Preamble read_preamble(const HelpImage& image, const TopicTable& table);

// A topic as written: its body, and its line of buttons, the bytes between
// the ":h" line and the ":eh" (an empty span when it has no block).
struct WrittenTopic {
  TopicSpan body;
  TopicSpan buttons;
};

// The topic of `header`, one of the table's headers past the preamble.
// Reads the header's lines, and its body only when the listings' reading
// is not the page's; so over every header, each byte at most a few times.
WrittenTopic read_written_topic(const HelpImage& image,
                                const TopicTable::Topic& header);

}  // namespace quillet::html

#endif  // QUILLET_HTML_WRITTEN_TOPICS_H_
