// The suffix sort against sorting the suffixes one by one: random strings
// over alphabets of 1 to 5 numbers, where equal runs and the recursion on
// equal substrings come often, and periodic strings, its hardest inputs.

#include "source/suffix_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace quillet {
namespace {

template <typename Index>
std::vector<Index> sorted_one_by_one(const std::vector<Index>& text) {
  std::vector<Index> order(text.size());
  std::iota(order.begin(), order.end(), Index{0});
  std::sort(order.begin(), order.end(), [&](Index a, Index b) {
    return std::lexicographical_compare(text.begin() + a, text.end(),
                                        text.begin() + b, text.end());
  });
  return order;
}

TEST(SuffixArray, SortsRandomStrings) {
  std::mt19937 engine(20261224);
  for (int round = 0; round < 3000; ++round) {
    const auto largest = static_cast<std::uint32_t>(engine() % 5);
    std::vector<std::uint32_t> text(engine() % 40);
    for (std::uint32_t& n : text) n = engine() % (largest + 1);
    ASSERT_EQ(suffix_array(text, largest), sorted_one_by_one(text))
        << "round " << round;
  }
}

TEST(SuffixArray, SortsPeriodicStrings) {
  for (const std::vector<std::uint64_t>& period :
       {std::vector<std::uint64_t>{0}, {1, 0}, {0, 1}, {2, 0, 1}, {1, 1, 0}}) {
    for (std::size_t size = 0; size < 50; ++size) {
      std::vector<std::uint64_t> text(size);
      for (std::size_t i = 0; i < size; ++i)
        text[i] = period[i % period.size()];
      ASSERT_EQ(suffix_array(text, std::uint64_t{2}), sorted_one_by_one(text))
          << "size " << size;
    }
  }
}

}  // namespace
}  // namespace quillet
