// Tests of the reading edition's order of the index: numbers by value, the
// listing's key otherwise, and groups of one initial each.

#include "outline/index_by_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outline/page.h"

namespace quillet {
namespace {

TEST(IndexByValue, NamesInOrder) {
  struct Row {
    std::string a;
    std::string b;
    bool less;
  } rows[] = {
      {"Chapter 2", "Chapter 10", true},
      {"Chapter 10", "Chapter 2", false},
      {"chapter 2", "Chapter 10", true},  // A to Z lowered
      {"Z2", "z10", true},
      {"x9", "x10", true},
      {"x", "x0", true},  // a key that ends is the lesser
      // Longer than any machine word: compared digit by digit.
      {"x99999999999999999999999", "x100000000000000000000000", true},
      // Equal values: the bytes decide, and the next run after them.
      {"a007", "a7", true},
      {"a7", "a007", false},
      {"a1b", "a01c", true},
      {"a0", "a00", true},
      // A number against another byte sorts where its digits do.
      {"!", "1", true},
      {"1", "a", true},
      {"9", "[", true},
      {"a-", "a1", true},
      {"a9", "a:", true},
      // One leading '~' or '_' dropped, a second one kept.
      {"a", "_b", true},
      {"_b", "a", false},
      {"z", "~~a", true},
      {"", "a", true},
      {"a", "a", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.a + " < " + row.b);
    EXPECT_EQ(value_less(row.a, row.b), row.less);
  }
}

TEST(IndexByValue, Initials) {
  struct Row {
    std::string name;
    std::uint8_t initial;
  } rows[] = {
      {"Apple", 'a'}, {"_apple", 'a'},  {"~Zed", 'z'},     {"10 x", '0'},
      {"7", '0'},     {"", kNoInitial}, {"_", kNoInitial}, {"~~x", '~'},
      {"[x", '['},    {"\xFFq", 0xFF},  {"\x82t", 0x82},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(value_initial(row.name), row.initial);
  }
}

TEST(IndexByValue, OneGroupPerInitialEqualNamesInPageOrder) {
  // Page 1 upward; "2", "10" and "20" share the group of the numbers, whose
  // first digits differ. Equal names keep their pages' order.
  const std::vector<std::string> names = {"b", "20", "_", "10",
                                          "B", "2",  "a", "b"};
  IndexTable table;
  for (std::size_t k = 0; k < names.size(); ++k) {
    add_index_entry(table, names[k], Page(static_cast<std::int64_t>(k + 1)));
  }
  const ValueOrder order = order_by_value(table);
  std::vector<std::size_t> pages;
  for (const std::size_t k : order.entries) pages.push_back(table.page(k));
  // "_" (empty key), 2, 10, 20, a, then b (page 1), B (5), b (8).
  EXPECT_EQ(pages, (std::vector<std::size_t>{3, 6, 4, 2, 7, 1, 5, 8}));
  ASSERT_EQ(order.groups.size(), 4u);
  const std::uint8_t initials[] = {kNoInitial, '0', 'a', 'b'};
  const std::size_t ends[] = {1, 4, 5, 8};
  for (std::size_t g = 0; g < 4; ++g) {
    EXPECT_EQ(order.groups[g].initial, initials[g]);
    EXPECT_EQ(order.groups[g].first, g == 0 ? 0 : ends[g - 1]);
    EXPECT_EQ(order.groups[g].end, ends[g]);
  }
}

}  // namespace
}  // namespace quillet
