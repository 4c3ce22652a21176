// The text of a topic's section, inside its <pre>: the body read as written
// (written_walk.h), bold and underline as <b> and <u>, each closed before the
// body ends and nested as they were started, every link's shown text linked
// to the topic its target reaches. A link to a topic of another help file,
// a target "topic", link-split byte, "file", is marked text that names the
// file; a link to a topic of this file that is not there is marked missing.

#ifndef QUILLET_HTML_TOPIC_TEXT_H_
#define QUILLET_HTML_TOPIC_TEXT_H_

#include <cstddef>

#include "html/markup.h"
#include "html/page_topics.h"
#include "source/body_walk.h"

namespace quillet::html {

// Writes topic k's text to `markup`, its links' far searches kept in
// `far_splits`.
void write_topic_text(Markup& markup, const PageTopics& topics,
                      FarSplits& far_splits, std::size_t k);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_TEXT_H_
