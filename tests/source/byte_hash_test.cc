// Tests of the keyed hash of the lookup's tables: bytes hashed in any runs,
// or one at a time, give the hash of the whole, a copy of a hasher goes on
// apart from the original, and names that collide under the unkeyed FNV-1a
// the tables used before do not collide here.

#include "source/byte_hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {
namespace {

// FNV-1a 64, the hash the tables used before: the literal byte loop.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
  }
  return h;
}

TEST(ByteHash, AnySplitOfTheBytesHashesAsTheWhole) {
  // Lengths around the eight-byte words, NULs and high bytes among them.
  std::string all;
  for (int k = 0; k < 40; ++k) all += static_cast<char>(k * 37 % 256);
  for (std::size_t size = 0; size <= all.size(); ++size) {
    const std::string_view bytes = std::string_view(all).substr(0, size);
    const std::uint64_t whole = hash_of(bytes);
    for (std::size_t cut = 0; cut <= size; ++cut) {
      SCOPED_TRACE(std::to_string(size) + " bytes cut at " +
                   std::to_string(cut));
      ByteHasher runs;
      runs.add(bytes.substr(0, cut));
      runs.add(bytes.substr(cut));
      EXPECT_EQ(runs.finish(), whole);
    }
    ByteHasher one_at_a_time;
    for (const char c : bytes) one_at_a_time.add(static_cast<std::uint8_t>(c));
    EXPECT_EQ(one_at_a_time.finish(), whole) << size << " bytes";
  }
}

TEST(ByteHash, ACopyGoesOnApartFromTheOriginal) {
  ByteHasher first_part;
  first_part.add("a first part ");
  ByteHasher one = first_part;
  ByteHasher other = first_part;
  one.add("and one end");
  other.add("and another");
  EXPECT_EQ(one.finish(), hash_of("a first part and one end"));
  EXPECT_EQ(other.finish(), hash_of("a first part and another"));
  EXPECT_EQ(first_part.finish(), hash_of("a first part "));
}

TEST(ByteHash, NamesOfOneFnvHashHashApart) {
  // Two blocks of twelve letters that FNV-1a takes to one state from its
  // offset basis (found by lattice reduction, bench/fnv_collisions.py), and
  // a second pair that does the same from that state: the four names made
  // of one block of each pair share one FNV-1a hash, as the 8,192 names of
  // thirteen such pairs in the shapes' test do.
  const std::string names[] = {
      "bsCzpuLaWi2EiHWiL7xP2jQZ", "bsCzpuLaWi2EjMIgbgwHGjxU",
      "aFUxFiOgDikFiHWiL7xP2jQZ", "aFUxFiOgDikFjMIgbgwHGjxU"};
  for (const std::string& name : names) {
    ASSERT_EQ(fnv1a(name), fnv1a(names[0])) << name;
  }
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = a + 1; b < 4; ++b) {
      EXPECT_NE(hash_of(names[a]), hash_of(names[b])) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace quillet
