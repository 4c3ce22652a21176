// The body of one topic, as positions in the help image. Every lookup answers
// one; a topic that is not in the image answers TopicSpan::missing.

#ifndef QUILLET_SOURCE_TOPIC_SPAN_H_
#define QUILLET_SOURCE_TOPIC_SPAN_H_

#include <cstddef>

namespace quillet {

// The bytes at positions [start, end). Empty when start is not below end.
struct TopicSpan {
  std::size_t start = 0;
  std::size_t end = 0;

  // The span of a topic that is not there: when no header matches, the three
  // searches of a lookup all answer the data end, and the body would start
  // two bytes past it. So start = data end + 2 and end = data end; start may
  // lie past the data end, and the span is empty, so no byte is read.
  static constexpr TopicSpan missing(std::size_t data_end) {
    return {data_end + 2, data_end};
  }

  constexpr bool empty() const { return start >= end; }
  friend constexpr bool operator==(const TopicSpan&,
                                   const TopicSpan&) = default;
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_TOPIC_SPAN_H_
