// A topic's button block as the help file writes it: the line between ":h"
// and ":eh" after the header (written_topics.h), which a help viewer shows
// as the topic's navigation. Each button is a link, link-open byte, label,
// link-split byte, target, link-open byte, or a label alone, a run of text
// without spaces (often between escape codes for bold and plain): a button
// that leads nowhere from this topic.

#ifndef QUILLET_HTML_TOPIC_BUTTONS_H_
#define QUILLET_HTML_TOPIC_BUTTONS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "html/markup.h"
#include "html/page_topics.h"
#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet::html {

struct TopicButton {
  // Held as in the image (kQuote for a double quote), escape codes left
  // out: "Contents", "<<<<", ">>>>", "Up".
  std::string label;
  // The name of the topic its link leads to, held as a link target is
  // (quote-encoded, escape bytes left out); none for a label alone or a
  // link without its split byte on the line.
  std::optional<std::string> target;
};

// The buttons of the line `line`, in order; nothing past line.end is read.
// Spaces, tabs and line ends separate labels; an escape byte before b, u,
// p or w is dropped with its letter, before any other byte stands for that
// byte.
std::vector<TopicButton> read_buttons(const HelpImage& image, TopicSpan line);

// Topic k's buttons, none for a topic without a block.
std::vector<TopicButton> topic_buttons(const PageTopics& topics, std::size_t k);

// Writes topic k's buttons as its navigation bar (topic_nav.h) before its
// text: a button whose target reaches a topic as a link to it, <<<<, >>>>
// and Up with rel="prev", "next" and "up"; any other unavailable. Nothing
// for a topic without buttons, and then answers false, so that the caller
// can give it a bar of its own.
bool write_button_bar(Markup& markup, const PageTopics& topics, std::size_t k);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_BUTTONS_H_
