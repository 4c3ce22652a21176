// The text of a topic's section, inside its <pre>: the body read as written
// (written_walk.h), bold and underline as <b> and <u>, each closed before the
// body ends and nested as they were started, every link's shown text linked
// to the topic its target reaches. A link to a topic of another help file,
// a target "topic", link-split byte, "file", is marked text that names the
// file; a link to a topic of this file that is not there is marked missing.

#ifndef QUILLET_HTML_TOPIC_TEXT_H_
#define QUILLET_HTML_TOPIC_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "html/markup.h"
#include "html/page_topics.h"
#include "source/body_walk.h"

namespace quillet::html {

// The elements of emphasis open in a text: those that the escape codes ask
// for, opened in the order they were asked for once text follows, and all
// closed by the code back to plain text and at the text's end.
class Emphasis {
 public:
  explicit Emphasis(Markup& markup) : markup_(markup) {}

  // The letter of an escape code for bold, underline or plain text.
  void ask(std::uint8_t letter);
  // Before text or a link: opens and closes elements so that those open
  // are those asked for.
  void show();
  // At the text's end.
  void close_all();

 private:
  Markup& markup_;
  std::array<Tag, 2> wanted_{};
  std::size_t wanted_size_ = 0;
  std::array<Tag, 2> open_{};
  std::size_t open_size_ = 0;
};

// Writes topic k's text to `markup`, its links' far searches kept in
// `far_splits`.
void write_topic_text(Markup& markup, const PageTopics& topics,
                      FarSplits& far_splits, std::size_t k);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_TEXT_H_
