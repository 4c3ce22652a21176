// The open-addressing table of the topic lookup, for entries keyed by byte
// strings, such as the topic table's keys. Entries stand in the order they
// were added, numbered from 1, each holding the hash of its key (hash_of,
// byte_hash.h) in a member `hash`; the slots hold entry numbers, 0 for a
// free one, probed one after the other from first_slot().
// The key's bytes stay where the caller keeps them: `same(entry, key)`
// answers whether an entry's key is `key`, and is asked only of entries of
// the same hash. A caller whose key is not one run of bytes (it holds bytes
// that the key leaves out) gives its hash and `is_key(entry)` instead.
//
// At least half of the slots stay free, so a probe for a key that is not
// there ends at a free slot after a few steps.

#ifndef QUILLET_SOURCE_BYTE_KEY_TABLE_H_
#define QUILLET_SOURCE_BYTE_KEY_TABLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "source/byte_hash.h"

namespace quillet {

// `Number` holds every entry number, so that a table whose count allows it
// can keep four bytes a slot.
template <typename Entry, typename Number = std::size_t>
class ByteKeyTable {
 public:
  std::size_t size() const { return entries_.size(); }

  // Entry number n, 1 <= n <= size().
  const Entry& entry(std::size_t n) const { return entries_[n - 1]; }
  Entry& entry(std::size_t n) { return entries_[n - 1]; }

  // The number of the entry whose key is `key`, or 0.
  template <typename Same>
  Number find(std::string_view key, const Same& same) const {
    return find_hashed(hash_of(key),
                       [&](const Entry& held) { return same(held, key); });
  }
  // The same of a key whose hash is `hash`.
  template <typename IsKey>
  Number find_hashed(std::uint64_t hash, const IsKey& is_key) const {
    if (slots_.empty()) return 0;
    return slots_[slot_of(hash, is_key)];
  }

  // The number of the entry whose key is `key`, adding make(hash) for it
  // first when there is none: an Entry whose `hash` is the one given, which
  // `same` then finds by `key`. `added` tells whether it was added.
  template <typename Same, typename Make>
  Number find_or_add(std::string_view key, const Same& same, const Make& make,
                     bool& added) {
    return find_or_add_hashed(
        hash_of(key), [&](const Entry& held) { return same(held, key); }, make,
        added);
  }
  // The same of a key whose hash is `hash`.
  template <typename IsKey, typename Make>
  Number find_or_add_hashed(std::uint64_t hash, const IsKey& is_key,
                            const Make& make, bool& added) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const std::size_t s = slot_of(hash, is_key);
    added = slots_[s] == 0;
    if (added) {
      entries_.push_back(make(hash));
      slots_[s] = static_cast<Number>(entries_.size());
    }
    return slots_[s];
  }

 private:
  // The slot that holds the entry of hash `hash` that is_key() accepts, or
  // the free slot where it would go.
  template <typename IsKey>
  std::size_t slot_of(std::uint64_t hash, const IsKey& is_key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = first_slot(hash, mask);; s = (s + 1) & mask) {
      const Number number = slots_[s];
      if (number == 0) return s;
      const Entry& held = entries_[number - 1];
      if (held.hash == hash && is_key(held)) return s;
    }
  }

  // Twice the slots (16 at first), every entry placed again by its hash.
  void grow() {
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      std::size_t s = first_slot(entries_[k].hash, mask);
      while (slots_[s] != 0) s = (s + 1) & mask;
      slots_[s] = static_cast<Number>(k + 1);
    }
  }

  std::vector<Entry> entries_;
  std::vector<Number> slots_;  // a power of two of them once one is added
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_BYTE_KEY_TABLE_H_
