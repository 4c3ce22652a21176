// Scanning file bytes eight at a time for a few byte values, for the loops
// that run over every byte of a body: the body walk's search for the markup
// that ends a run of text, and the listing copy, which also looks for 0xFF.

#ifndef QUILLET_SOURCE_BYTE_SCAN_H_
#define QUILLET_SOURCE_BYTE_SCAN_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "source/byte_views.h"

namespace quillet {

namespace scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Marks, in the top bit of each byte, the bytes of `word` that equal `b`: in
// x = word ^ (b repeated), (x - 0x01..) & ~x marks each zero byte, and a
// borrow only runs upwards from one, so the lowest mark is always a true one
// (higher ones may not be).
constexpr std::uint64_t equal_bytes(std::uint64_t word, std::uint8_t b) {
  const std::uint64_t x = word ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// Whether the word loops may run: they take the lowest mark as the first
// byte, which holds where the first byte in memory is the lowest.
inline constexpr bool kByWords = std::endian::native == std::endian::little;

// The eight bytes at `p` as one word, the first byte lowest.
inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The marks of every byte of `word` that is one of `bytes`.
template <std::size_t kCount>
constexpr std::uint64_t marks_of(
    std::uint64_t word, const std::array<std::uint8_t, kCount>& bytes) {
  std::uint64_t marks = 0;
  for (const std::uint8_t b : bytes) marks |= equal_bytes(word, b);
  return marks;
}

// A table of 256 flags, set for each of `bytes`.
template <std::size_t kCount>
constexpr std::array<bool, 256> flags_of(
    const std::array<std::uint8_t, kCount>& bytes) {
  std::array<bool, 256> flags{};
  for (const std::uint8_t b : bytes) flags[b] = true;
  return flags;
}

}  // namespace scan

// The offset in `bytes` of the first byte that is one of `kMarks`, or
// bytes.size() when none is.
template <const auto& kMarks>
std::size_t find_mark(FileBytes bytes) {
  static constexpr std::array<bool, 256> kMarked = scan::flags_of(kMarks);
  const std::uint8_t* const begin = bytes.begin();
  const std::uint8_t* const end = bytes.end();
  const std::uint8_t* p = begin;
  if constexpr (scan::kByWords) {
    while (end - p >= 8) {
      const std::uint64_t marks = scan::marks_of(scan::load_word(p), kMarks);
      if (marks != 0) {
        return static_cast<std::size_t>(p - begin) +
               static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      }
      p += 8;
    }
  }
  while (p < end && !kMarked[*p]) ++p;
  return static_cast<std::size_t>(p - begin);
}

// How many of the first bytes of `bytes` are `b`, eight at a time.
inline std::size_t run_of(FileBytes bytes, std::uint8_t b) {
  const std::uint8_t* const begin = bytes.begin();
  const std::uint8_t* const end = bytes.end();
  const std::uint8_t* p = begin;
  if constexpr (scan::kByWords) {
    while (end - p >= 8) {
      // The lowest byte that differs from b is the lowest nonzero byte.
      const std::uint64_t differs = scan::load_word(p) ^ (scan::kOnes * b);
      if (differs != 0) {
        return static_cast<std::size_t>(p - begin) +
               static_cast<std::size_t>(std::countr_zero(differs)) / 8;
      }
      p += 8;
    }
  }
  while (p < end && *p == b) ++p;
  return static_cast<std::size_t>(p - begin);
}

// How many of the first `n` bytes at `p` and at `q` are the same, eight at
// a time.
inline std::size_t common_prefix(const std::uint8_t* p, const std::uint8_t* q,
                                 std::size_t n) {
  std::size_t k = 0;
  if constexpr (scan::kByWords) {
    for (; n - k >= 8; k += 8) {
      // The lowest byte that differs is the lowest nonzero byte.
      const std::uint64_t differs =
          scan::load_word(p + k) ^ scan::load_word(q + k);
      if (differs != 0) {
        return k + static_cast<std::size_t>(std::countr_zero(differs)) / 8;
      }
    }
  }
  while (k < n && p[k] == q[k]) ++k;
  return k;
}

}  // namespace quillet

#endif  // QUILLET_SOURCE_BYTE_SCAN_H_
