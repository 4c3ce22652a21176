// The hash of byte strings that the topic lookup's tables use, and the only
// one of bytes from a help file: SipHash-1-3 under a key drawn once per run
// from the system's random source. A help file chooses its names, and with
// an unkeyed hash it could choose thousands of one hash (FNV-1a collides in
// two blocks of a dozen letters, and such pairs chain), which would crowd
// one run of slots and make every lookup compare with all of them; under a
// key it cannot know, names of one hash come no more often than by chance.
// The answers never depend on the key: a hash only chooses where an entry is
// looked for first, and every table compares the bytes themselves.

#ifndef QUILLET_SOURCE_BYTE_HASH_H_
#define QUILLET_SOURCE_BYTE_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

// The hash of bytes added one at a time or in runs: hash_of() of all the
// bytes added so far, in their order, however they were split. A copy goes
// on from where the original stood, so that texts sharing a first part hash
// that part once.
class ByteHasher {
 public:
  ByteHasher();

  void add(std::uint8_t b) {
    tail_ |= std::uint64_t{b} << (8 * (count_ % 8));
    if (++count_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  void add(std::string_view bytes);

  // The hash of the bytes added; the hasher can go on after it.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t word);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;   // the bytes added since the last full word
  std::uint64_t count_ = 0;  // the bytes added in all
};

std::uint64_t hash_of(std::string_view bytes);

// The first slot of `hash` in a table of mask + 1 slots, a power of two.
// SipHash spreads every byte of the key over every bit of the hash, so its
// low bits serve as they are.
constexpr std::size_t first_slot(std::uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>(hash) & mask;
}

// hash_of, for a standard unordered container of byte strings.
struct ByteStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view bytes) const {
    return static_cast<std::size_t>(hash_of(bytes));
  }
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_BYTE_HASH_H_
