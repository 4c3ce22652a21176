// Whether a topic's text is laid out in columns, as a box or a table is, so
// that its lines must stay as they are: such a text scrolls sideways within
// its block on a screen narrower than its lines, and any other text wraps
// its long lines instead.

#ifndef QUILLET_HTML_TEXT_LAYOUT_H_
#define QUILLET_HTML_TEXT_LAYOUT_H_

#include "source/byte_views.h"
#include "source/code_page.h"
#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet::html {

// True when `text`, a body as the file holds it, has a character of the
// box drawing or block ranges of `page` (none in cp1252 and latin1), a
// tab, or three spaces or more between two other characters of one line.
// Stops at the first; reads the whole text when there is none.
bool is_laid_out(FileBytes text, CodePage page);
// The same for the body `body` of `image`; false for an empty one.
bool is_laid_out(const HelpImage& image, TopicSpan body, CodePage page);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TEXT_LAYOUT_H_
