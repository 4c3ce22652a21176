// The lookup of link targets for the page's sections, which several threads
// make at once. A name without kQuote is looked up by the topic table's
// read-only path, on every thread at once and without a lock. The lookup of
// a name with kQuote keeps what it learns, so it is made under `quoted`, one
// thread at a time; its answer is then published, and every later lookup of
// that name, on any thread, reads it without the lock: the links of a large
// file name the same few thousand quoted topics again and again. (Not a
// reader-writer lock: under mingw-w64 std::shared_mutex let a thread read
// while another held it alone.)

#ifndef QUILLET_HTML_TOPIC_LOOKUP_H_
#define QUILLET_HTML_TOPIC_LOOKUP_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/topic_table.h"

namespace quillet::html {

class TopicLookup {
 public:
  // `topics` and `quoted` must outlive the lookup; every lookup of `topics`
  // that may learn is made under `quoted`.
  TopicLookup(TopicTable& topics, std::mutex& quoted)
      : topics_(topics), quoted_(quoted) {}
  TopicLookup(const TopicLookup&) = delete;
  TopicLookup& operator=(const TopicLookup&) = delete;

  // The topic that a link to `name` (held as in the image) reaches, counted
  // in file order as TopicTable::topic() counts them, or nothing. From any
  // thread.
  std::optional<std::size_t> reached(std::string_view name);

 private:
  // A quoted name's answer, not changed once published.
  struct Answer {
    std::uint64_t hash;
    std::string name;
    std::optional<std::size_t> topic;
  };
  // Published answers by hash (first_slot, then the next slots), null for a
  // free slot; at least half of them free. A slot once set is never
  // changed, so a thread that reads one reads an answer whole.
  struct Slots {
    explicit Slots(std::size_t count) : slots(count) {}
    std::vector<std::atomic<const Answer*>> slots;
  };

  // The answer published for `name`, or nullptr; without the lock.
  const Answer* published(std::string_view name, std::uint64_t hash) const;
  // Publishes an answer; under the lock.
  void publish(std::uint64_t hash, std::string_view name,
               std::optional<std::size_t> topic);

  TopicTable& topics_;
  std::mutex& quoted_;
  // What follows changes under quoted_ alone. The slots are replaced by
  // twice as many as they fill; the ones replaced are kept, for a thread
  // may still be reading them (and finds in them what was published then).
  std::deque<Answer> answers_;       // every answer published, where it stays
  std::size_t published_bytes_ = 0;  // the names' bytes in answers_
  std::vector<std::unique_ptr<Slots>> tables_;
  std::atomic<const Slots*> current_{nullptr};
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_LOOKUP_H_
