// SipHash-1-3 (Aumasson and Bernstein; one compression round a word and
// three to finish, as Python and Rust hash their tables) and its key.

#include "source/byte_hash.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

namespace quillet {

namespace {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Drawn at the first hash of the run, the same for every thread after. The
// system's random source gives the key (on Windows std::random_device reads
// rand_s); the clock and where this run's stack and code lie are mixed in
// as well, so that a source that is missing or made fixed still gives a key
// that a help file written beforehand cannot know.
const HashKey& run_key() {
  static const HashKey key = [] {
    HashKey drawn;
    try {
      std::random_device device;
      for (int k = 0; k < 2; ++k) {
        drawn.k0 = (drawn.k0 << 32) ^ device();
        drawn.k1 = (drawn.k1 << 32) ^ device();
      }
    } catch (const std::exception&) {
      // No random source: what is mixed in below is the key.
    }
    drawn.k0 ^= static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    drawn.k1 ^=
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&drawn)) ^
        std::rotl(static_cast<std::uint64_t>(
                      reinterpret_cast<std::uintptr_t>(&run_key)),
                  32);
    return drawn;
  }();
  return key;
}

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2,
               std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

// The eight bytes at `p` as a word, the first byte lowest, as add() of one
// byte at a time builds it.
std::uint64_t little_endian_word(const char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (int k = 7; k >= 0; --k) {
      word = (word << 8) | static_cast<std::uint8_t>(p[k]);
    }
  }
  return word;
}

}  // namespace

ByteHasher::ByteHasher() {
  const HashKey& key = run_key();
  v0_ = key.k0 ^ 0x736f6d6570736575ULL;
  v1_ = key.k1 ^ 0x646f72616e646f6dULL;
  v2_ = key.k0 ^ 0x6c7967656e657261ULL;
  v3_ = key.k1 ^ 0x7465646279746573ULL;
}

void ByteHasher::compress(std::uint64_t word) {
  v3_ ^= word;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= word;
}

void ByteHasher::add(std::string_view bytes) {
  std::size_t k = 0;
  while (k < bytes.size() && count_ % 8 != 0) {
    add(static_cast<std::uint8_t>(bytes[k++]));
  }
  for (; bytes.size() - k >= 8; k += 8) {
    compress(little_endian_word(bytes.data() + k));
    count_ += 8;
  }
  while (k < bytes.size()) add(static_cast<std::uint8_t>(bytes[k++]));
}

std::uint64_t ByteHasher::finish() const {
  ByteHasher last = *this;
  // The count's low byte in the last word's top byte, as SipHash pads.
  last.compress(last.tail_ | (count_ << 56));
  last.v2_ ^= 0xff;
  for (int round = 0; round < 3; ++round) {
    sip_round(last.v0_, last.v1_, last.v2_, last.v3_);
  }
  return last.v0_ ^ last.v1_ ^ last.v2_ ^ last.v3_;
}

std::uint64_t hash_of(std::string_view bytes) {
  ByteHasher hasher;
  hasher.add(bytes);
  return hasher.finish();
}

}  // namespace quillet
