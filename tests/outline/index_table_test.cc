// Tests of the index that every writer shows: the layout of one entry at
// the fill thresholds, the order (one table of its edge cases) and the
// groups by initial.

#include "outline/index_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/outline/index_of_names.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::index_of;
using testing::kHeldQuote;
using testing::spaces;

std::vector<std::string> entries_of(const IndexTable& table) {
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < table.size(); ++k) {
    entries.push_back(table.entry(k));
  }
  return entries;
}

TEST(IndexEntry, FillsToThePageThreshold) {
  const std::string n10 = "Ten chars!";
  struct Row {
    const char* label;
    std::string name;
    std::int64_t page;
    std::string expected;
  } rows[] = {
      // Pages 1 to 9 fill to 78: the digit stands in column 79.
      {"short, page 9", n10, 9, n10 + spaces(68) + "9"},
      {"one below, page 9", std::string(77, 'a'), 9,
       std::string(77, 'a') + " 9"},
      {"at threshold, page 9", std::string(78, 'a'), 9,
       std::string(78, 'a') + "9"},
      {"past threshold, page 9", std::string(79, 'a'), 9,
       std::string(79, 'a') + "9"},
      // Pages 10 to 99 fill to 77.
      {"short, page 10", n10, 10, n10 + spaces(67) + "10"},
      {"one below, page 10", std::string(76, 'b'), 10,
       std::string(76, 'b') + " 10"},
      {"at threshold, page 10", std::string(77, 'b'), 10,
       std::string(77, 'b') + "10"},
      {"at page 9's threshold, page 10", std::string(78, 'b'), 10,
       std::string(78, 'b') + "10"},
      {"short, page 99", n10, 99, n10 + spaces(67) + "99"},
      // From page 100 on the fill goes to 76.
      {"short, page 100", n10, 100, n10 + spaces(66) + "100"},
      {"one below, page 100", std::string(75, 'c'), 100,
       std::string(75, 'c') + " 100"},
      {"at threshold, page 100", std::string(76, 'c'), 100,
       std::string(76, 'c') + "100"},
      {"past threshold, page 100", std::string(77, 'c'), 100,
       std::string(77, 'c') + "100"},
      {"short, page 999", n10, 999, n10 + spaces(66) + "999"},
      // Page 1000 keeps 76 and so grows to 80 characters.
      {"short, page 1000", n10, 1000, n10 + spaces(66) + "1000"},
      {"at threshold, page 1000", std::string(76, 'd'), 1000,
       std::string(76, 'd') + "1000"},
      {"empty name", "", 1, spaces(78) + "1"},
      // A long name is kept whole.
      {"300-byte name", std::string(300, 'e'), 5, std::string(300, 'e') + "5"},
      {"held quote counts one", kHeldQuote + "Q" + kHeldQuote, 5,
       kHeldQuote + "Q" + kHeldQuote + spaces(75) + "5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    IndexTable table;
    add_index_entry(table, row.name, Page(row.page));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.entry(0), row.expected);
  }
}

TEST(OrderIndex, OrdersByFoldedKey) {
  const std::string n78 = std::string(77, 'x');
  // Pages 1 to 9 hold "I" down to "A", then 76 spaces and "1": 78 bytes, the
  // threshold of those pages, so no fill, and page p's entry ends in "1" and
  // p. Page 10 holds "m". Pages 11 to 19 hold "i" down to "a", filled to 77.
  // So page 3's entry is "G", 76 spaces, "13", and page 13's is "g", 76
  // spaces, "13": the same key. Nine such pairs in nineteen entries.
  std::vector<std::string> case_pairs;
  for (char letter = 'I'; letter >= 'A'; --letter) {
    std::string name(1, letter);
    name += spaces(76);
    name += '1';
    case_pairs.push_back(name);
  }
  case_pairs.emplace_back("m");
  for (char letter = 'i'; letter >= 'a'; --letter) {
    case_pairs.emplace_back(1, letter);
  }
  struct Row {
    const char* label;
    std::vector<std::string> names;  // names[k] is on page k + 1
    std::vector<int> pages;          // pages in the expected order
  } rows[] = {
      {"case folding", {"Zeta", "alpha", "Beta"}, {2, 3, 1}},
      {"lower and upper of one letter", {"b", "B", "a"}, {3, 1, 2}},
      {"leading tilde dropped", {"~Beta", "alpha", "Carrot"}, {2, 1, 3}},
      {"leading underscore dropped", {"_beta", "alpha", "c"}, {2, 1, 3}},
      // Only the first tilde goes: the key starts with '~' (0x7E), after
      // every letter and after '{' (0x7B).
      {"two tildes", {"~~a", "zebra", "{x"}, {2, 3, 1}},
      // A second '_' stays, and '_' (0x5F) sorts below the letters.
      {"tilde then underscore", {"c", "~_b", "_a"}, {2, 3, 1}},
      // kQuote (0xFF) is the highest byte of all, above other high bytes.
      {"leading double quote",
       {kHeldQuote + "Q" + kHeldQuote, "~~a", "zz", "\xE9t"},
       {3, 2, 4, 1}},
      // '[' (0x5B) is no letter: below 'a' once A to Z are lowered, while
      // '`' (0x60) falls between it and 'a'.
      {"leading bracket", {"Apple", "`b", "[x"}, {3, 2, 1}},
      {"no lowering above Z", {"\xC4x", "zz", "Zz"}, {2, 3, 1}},
      // Page 3's fill space meets page 12's first digit.
      {"equal names on pages 3 and 12",
       {"a", "b", "Print", "c", "d", "e", "f", "g", "h", "i", "j", "print"},
       {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 3, 12}},
      // "_Start" is one byte shorter after the underscore goes, so its digit
      // meets a fill space of "start".
      {"_Start page 1, start page 2", {"_Start", "start"}, {2, 1}},
      // A name that is a prefix of the other: its fill space sorts below
      // the longer name's letter.
      {"prefix", {"Indexes", "Index"}, {2, 1}},
      // Page 2's 79-byte name ends in "1" and takes no fill; page 12's
      // 78-byte name takes none either: both entries read name + "12" and
      // their keys are equal, so they stay in page order.
      {"equal keys stay in page order",
       {"m", "A" + n78 + "1", "n", "o", "p", "q", "r", "s", "t", "u", "v",
        "a" + n78},
       {2, 12, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      // More than 16 entries, so that a sort which is not stable reorders
      // equal keys: below that size the library's sort is an insertion sort,
      // which keeps them in order by chance.
      {"many equal keys stay in page order",
       case_pairs,
       {9, 19, 8, 18, 7, 17, 6, 16, 5, 15, 4, 14, 3, 13, 2, 12, 1, 11, 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    IndexTable table = index_of(row.names);
    order_index(table);
    std::vector<std::string> expected;
    for (int page : row.pages) {
      IndexTable one;
      add_index_entry(one, row.names[page - 1], Page(page));
      expected.push_back(one.entry(0));
    }
    EXPECT_EQ(entries_of(table), expected);
  }
}

TEST(IndexTable, NamesKeptWhereTheyStandInTheFileOrCopied) {
  // Names that are views of the file's bytes, its first and its last ones
  // included, beside names that are not: a copy, an empty name, and a view
  // that runs one byte past the file's end, which must be copied too. All
  // are ordered and shown as copies are.
  const std::string bytes = "kayabkb!";
  const std::span<const std::uint8_t> file(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() - 1);
  const std::string_view all(bytes);
  const std::string copy = "x";
  IndexTable table(file);
  add_index_entry(table, all.substr(5, 2), Page(1));  // "kb", the last bytes
  add_index_entry(table, copy, Page(2));
  add_index_entry(table, all.substr(3, 2), Page(3));  // "ab"
  add_index_entry(table, all.substr(0, 3), Page(4));  // "kay", the first
  add_index_entry(table, all.substr(6, 2), Page(5));  // "b!", past the end
  add_index_entry(table, all.substr(7, 0), Page(6));
  order_index(table);
  const std::vector<std::string> names = {"", "ab", "b!", "kay", "kb", "x"};
  const std::vector<std::size_t> pages = {6, 3, 5, 4, 1, 2};
  ASSERT_EQ(table.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(table.name(k).view(), names[k]);
    EXPECT_EQ(table.page(k), pages[k]);
  }
}

TEST(IndexTable, GroupsAreRunsOfOneInitial) {
  struct Row {
    const char* label;
    std::vector<std::string> names;  // names[k] is on page k + 1
    bool ordered;
    std::vector<IndexGroup> groups;
  } rows[] = {
      {"no entries", {}, true, {}},
      {"one entry", {"Only"}, true, {{0, 1}}},
      // Ordered: alpha, apple, ~Apricot (a, past the tilde), _Beta (b),
      // Zeta (z), ~~x (~, one tilde dropped), "Q" (the double quote).
      {"ordered",
       {"Zeta", "alpha", "_Beta", "apple", "~~x", kHeldQuote + "Q" + kHeldQuote,
        "~Apricot"},
       true,
       {{0, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
      // In page order the runs are cut wherever the initial changes, even
      // where it comes back: a, b, then a again.
      {"unordered",
       {"apple", "Avocado", "b", "_a"},
       false,
       {{0, 2}, {2, 3}, {3, 4}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    IndexTable table = index_of(row.names);
    if (row.ordered) order_index(table);
    const std::vector<IndexGroup> groups = table.groups();
    ASSERT_EQ(groups.size(), row.groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].first, row.groups[g].first) << "group " << g;
      EXPECT_EQ(groups[g].end, row.groups[g].end) << "group " << g;
    }
  }
}

}  // namespace
}  // namespace quillet
