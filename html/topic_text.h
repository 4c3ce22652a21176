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
#include <optional>
#include <string>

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

// What the texts written on one thread remember between them: the target
// of the last link whose split byte lay past its body. The links of many
// bodies can share one such split byte, and with it a target that stands
// behind a long stretch of escape bytes: it is read once, not once per link.
struct FarTarget {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t split = kNone;
  bool has_target = false;
  std::string target;
  std::optional<std::size_t> topic;
};

// Writes topic k's text to `markup`, its links' far searches kept in
// `far_splits` and their far target in `far_target`. Answers how many bytes
// the walk looked at from the body's start: more than the body's where a
// link ran on past its end.
std::size_t write_topic_text(Markup& markup, const PageTopics& topics,
                             FarSplits& far_splits, FarTarget& far_target,
                             std::size_t k);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_TEXT_H_
