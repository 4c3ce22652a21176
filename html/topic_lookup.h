// The lookup of link targets for the page's sections, which several threads
// make at once. A name without kQuote is looked up by the topic table's
// read-only path, on every thread at once and without a lock; the lookup of
// a name with kQuote keeps what it learns, so it takes `quoted`: shared to
// read an answer the table has kept, alone to find a new one.

#ifndef QUILLET_HTML_TOPIC_LOOKUP_H_
#define QUILLET_HTML_TOPIC_LOOKUP_H_

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "source/topic_table.h"

namespace quillet::html {

class TopicLookup {
 public:
  // `topics` and `quoted` must outlive the lookup; every lookup of `topics`
  // that may learn is made under `quoted`.
  TopicLookup(TopicTable& topics, std::shared_mutex& quoted)
      : topics_(topics), quoted_(quoted) {}

  // The topic that a link to `name` (held as in the image) reaches, counted
  // in file order as TopicTable::topic() counts them, or nothing.
  std::optional<std::size_t> reached(std::string_view name) const;

 private:
  TopicTable& topics_;
  std::shared_mutex& quoted_;
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_LOOKUP_H_
