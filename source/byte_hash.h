// The hash of byte strings that the topic lookup's tables use, and the only
// one of bytes from a help file: FNV-1a over the bytes, which can be carried
// on byte by byte, and a finalizer that spreads every bit of it over the bits
// a table takes for its first slot. Without the finalizer the low bits of
// FNV-1a depend only on the low bits of the bytes, and names made to agree
// there would crowd one run of slots.

#ifndef QUILLET_SOURCE_BYTE_HASH_H_
#define QUILLET_SOURCE_BYTE_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

inline constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ULL;

constexpr std::uint64_t hash_step(std::uint64_t h, std::uint8_t b) {
  return (h ^ b) * 0x100000001b3ULL;
}

constexpr std::uint64_t hash_of(std::string_view bytes) {
  std::uint64_t h = kHashSeed;
  for (const char c : bytes) h = hash_step(h, static_cast<std::uint8_t>(c));
  return h;
}

// The first slot of `hash` in a table of mask + 1 slots, a power of two
// (the finalizer of MurmurHash3).
constexpr std::size_t first_slot(std::uint64_t hash, std::size_t mask) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash) & mask;
}

// hash_of, finalized, for a standard unordered container of byte strings.
struct ByteStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view bytes) const {
    return first_slot(hash_of(bytes), ~std::size_t{0});
  }
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_BYTE_HASH_H_
