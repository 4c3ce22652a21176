// The lock of the lookup, and the answers published past it.

#include "html/topic_lookup.h"

#include "source/byte_hash.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

// Each answer costs its node in answers_, its name and two slots: bounded in
// number and in the names' bytes, so that a file of a million distinct
// quoted names keeps none per link, nor one of long names a copy of them.
constexpr std::size_t kMostPublished = std::size_t{1} << 16;
constexpr std::size_t kMostPublishedBytes = std::size_t{4} << 20;

}  // namespace

std::optional<std::size_t> TopicLookup::reached(std::string_view name) {
  if (name.find(static_cast<char>(kQuote)) == std::string_view::npos) {
    return topics_.locate_plain_header(name);
  }
  const std::uint64_t hash = hash_of(name);
  if (const Answer* answer = published(name, hash)) return answer->topic;
  const std::scoped_lock lock(quoted_);
  // Another thread may have published it while this one waited.
  if (const Answer* answer = published(name, hash)) return answer->topic;
  // Published here alone, not kept by the table as well.
  const std::optional<std::size_t> topic = topics_.locate_header_unkept(name);
  // At most so many are published; a name past them is looked up under the
  // lock each time.
  if (answers_.size() < kMostPublished &&
      name.size() <= kMostPublishedBytes - published_bytes_) {
    publish(hash, name, topic);
    published_bytes_ += name.size();
  }
  return topic;
}

const TopicLookup::Answer* TopicLookup::published(std::string_view name,
                                                  std::uint64_t hash) const {
  const Slots* table = current_.load(std::memory_order_acquire);
  if (table == nullptr) return nullptr;
  const std::size_t mask = table->slots.size() - 1;
  for (std::size_t s = first_slot(hash, mask);; s = (s + 1) & mask) {
    const Answer* answer = table->slots[s].load(std::memory_order_acquire);
    if (answer == nullptr) return nullptr;
    if (answer->hash == hash && answer->name == name) return answer;
  }
}

void TopicLookup::publish(std::uint64_t hash, std::string_view name,
                          std::optional<std::size_t> topic) {
  const auto place = [](Slots& table, const Answer& answer) {
    const std::size_t mask = table.slots.size() - 1;
    std::size_t s = first_slot(answer.hash, mask);
    while (table.slots[s].load(std::memory_order_relaxed) != nullptr) {
      s = (s + 1) & mask;
    }
    table.slots[s].store(&answer, std::memory_order_release);
  };
  const Slots* table = current_.load(std::memory_order_relaxed);
  if (table == nullptr || 2 * (answers_.size() + 1) > table->slots.size()) {
    // Filled before it is published, so a reader sees it whole.
    auto grown = std::make_unique<Slots>(
        table == nullptr ? std::size_t{16} : 2 * table->slots.size());
    for (const Answer& answer : answers_) place(*grown, answer);
    tables_.push_back(std::move(grown));
    current_.store(tables_.back().get(), std::memory_order_release);
  }
  answers_.push_back({.hash = hash, .name = std::string(name), .topic = topic});
  place(*tables_.back(), answers_.back());
}

}  // namespace quillet::html
