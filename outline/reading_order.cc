// The reading edition's order of topics.

#include "outline/reading_order.h"

namespace quillet {

// Two passes share one flag per topic; `contents` and page topics other than kNoTopic index the
// flags unchecked, so must be below topic_count.
ReadingOrder reading_order(std::span<const std::size_t> page_topics,
                           std::size_t topic_count,
                           std::optional<std::size_t> contents) {
  ReadingOrder order;
  order.contents = contents;
  order.topics.reserve(topic_count);
  std::vector<bool> shown(topic_count, false);
  // Flagged first, so neither loop adds it, even when a page reaches it.
  if (contents) shown[*contents] = true;
  for (const std::size_t topic : page_topics) {
    if (topic == kNoTopic || shown[topic]) continue;
    shown[topic] = true;
    order.topics.push_back(topic);
  }
  // Taken before the rest join: contents 0 and pages reaching 2, 2, 1 of 4 topics give 2, then {2,
  // 1, 3}.
  order.listed = order.topics.size();
  for (std::size_t k = 0; k < topic_count; ++k) {
    if (!shown[k]) order.topics.push_back(k);
  }
  return order;
}

}  // namespace quillet
