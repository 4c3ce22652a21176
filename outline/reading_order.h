// The order in which the reading edition shows the help file's topics, each
// once: those that the contents' pages reach, in the order of the first
// page that reaches each, then every other topic in file order. The
// contents topic is not among them, for its section is the contents.

#ifndef QUILLET_OUTLINE_READING_ORDER_H_
#define QUILLET_OUTLINE_READING_ORDER_H_

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quillet {

// What a page reaches when no topic has its target's name.
inline constexpr std::size_t kNoTopic = static_cast<std::size_t>(-1);

struct ReadingOrder {
  // Topics counted in file order from 0, as TopicTable::topic() counts
  // them.
  std::vector<std::size_t> topics;
  // How many of the first topics the contents reaches; the rest follow it.
  std::size_t listed = 0;
  // The contents topic, whose section stands before them all, if the file
  // has one.
  std::optional<std::size_t> contents;
};

// The order of `topic_count` topics, where page_topics[p] is the topic that
// page p + 1 reaches (or kNoTopic) and `contents` the contents topic, if the
// file has one.
ReadingOrder reading_order(std::span<const std::size_t> page_topics,
                           std::size_t topic_count,
                           std::optional<std::size_t> contents);

}  // namespace quillet

#endif  // QUILLET_OUTLINE_READING_ORDER_H_
