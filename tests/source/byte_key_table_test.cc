// Tests of the lookup's open-addressing table: every key keeps the number
// it was added with while the slots grow under it, a key that is not there
// is answered 0 at every size (the table never fills, or that probe would
// not end), and keys that differ only in their length, a NUL or a high byte
// stay apart.

#include "source/byte_key_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {
namespace {

struct Entry {
  std::uint64_t hash;
  std::size_t key;  // in Keys::keys
};

template <typename Number>
struct Keys {
  std::vector<std::string> keys;
  ByteKeyTable<Entry, Number> table;

  auto same() const {
    return [this](const Entry& entry, std::string_view key) {
      return keys[entry.key] == key;
    };
  }
  // The key's number, and whether it was added now.
  std::pair<Number, bool> add(const std::string& key) {
    bool added = false;
    const Number number = table.find_or_add(
        key, same(),
        [&](std::uint64_t hash) {
          keys.push_back(key);
          return Entry{hash, keys.size() - 1};
        },
        added);
    return {number, added};
  }
  Number find(std::string_view key) const { return table.find(key, same()); }
};

TEST(ByteKeyTable, EveryKeyKeepsItsNumberAsTheTableGrows) {
  // Past the sizes where the slots double (16, 32, 64, ...).
  Keys<std::uint32_t> keys;
  EXPECT_EQ(keys.find("absent"), 0U);
  for (std::uint32_t n = 1; n <= 300; ++n) {
    SCOPED_TRACE(n);
    const std::string key = "key " + std::to_string(n);
    EXPECT_EQ(keys.add(key), std::make_pair(n, true));
    EXPECT_EQ(keys.add(key), std::make_pair(n, false));
    for (std::uint32_t k = 1; k <= n; ++k) {
      ASSERT_EQ(keys.find("key " + std::to_string(k)), k);
    }
    EXPECT_EQ(keys.find("absent"), 0U);
    EXPECT_EQ(keys.find("key " + std::to_string(n + 1)), 0U);
  }
  EXPECT_EQ(keys.table.size(), 300U);
  EXPECT_EQ(keys.table.entry(7).key, 6U);
}

TEST(ByteKeyTable, KeysOfFewBytesStayApart) {
  const std::vector<std::string> distinct = {"",
                                             "a",
                                             std::string(1, '\0'),
                                             std::string("a\0", 2),
                                             "ab",
                                             "ba",
                                             "\xFF",
                                             "\xFF\xFF",
                                             "A"};
  Keys<std::size_t> keys;
  for (const std::string& key : distinct) keys.add(key);
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(keys.find(distinct[k]), k + 1);
  }
  EXPECT_EQ(keys.find("b"), 0U);
}

}  // namespace
}  // namespace quillet
