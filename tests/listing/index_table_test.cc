// Tests of the index: the layout of one entry at the fill thresholds, the
// order of the sort (one table of its edge cases), grouping and the exact
// bytes of a whole index listing, the console lines of the sort passes, and
// tables far beyond a thousand entries.

#include "listing/index_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing_stream.h"
#include "output/byte_sink.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kHeldQuote;
using testing::kIndexHead;
using testing::spaces;

// Builds a table with names[k] on page k + 1, as the page writer does.
IndexTable table_of(const std::vector<std::string>& names) {
  IndexTable table;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto page = static_cast<std::int64_t>(k + 1);
    add_index_entry(table, names[k], Page(page));
  }
  return table;
}

std::vector<std::string> entries_of(const IndexTable& table) {
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < table.size(); ++k) {
    entries.push_back(table.entry(k));
  }
  return entries;
}

std::string written_index(const IndexTable& table) {
  StringSink sink;
  ListingStream out(sink);
  write_index(table, out);
  EXPECT_TRUE(out.flush());
  return sink.bytes;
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

TEST(IndexEntry, ThresholdsOfContentsAndIndexAgree) {
  EXPECT_EQ(fill_threshold(1), 78);
  EXPECT_EQ(fill_threshold(9), 78);
  EXPECT_EQ(fill_threshold(10), 77);
  EXPECT_EQ(fill_threshold(99), 77);
  EXPECT_EQ(fill_threshold(100), 76);
  EXPECT_EQ(fill_threshold(1000), 76);
  EXPECT_EQ(fill_threshold(123456), 76);
}

TEST(SortIndex, OrdersByFoldedKey) {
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
    IndexTable table = table_of(row.names);
    StringSink console;
    sort_index(table, console);
    std::vector<std::string> expected;
    for (int page : row.pages) {
      IndexTable one;
      add_index_entry(one, row.names[page - 1], Page(page));
      expected.push_back(one.entry(0));
    }
    EXPECT_EQ(entries_of(table), expected);
  }
}

TEST(SortIndex, PrintsOneLinePerPass) {
  struct Row {
    std::size_t entries;
    std::string console;
  } rows[] = {
      {0, ""},
      {1, ""},
      {2, "Sorting index: 0   \r"},
      {4, "Sorting index: 2   \rSorting index: 1   \rSorting index: 0   \r"},
      {12,
       "Sorting index: 10   \rSorting index: 9   \rSorting index: 8   \r"
       "Sorting index: 7   \rSorting index: 6   \rSorting index: 5   \r"
       "Sorting index: 4   \rSorting index: 3   \rSorting index: 2   \r"
       "Sorting index: 1   \rSorting index: 0   \r"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entries);
    IndexTable table = table_of(std::vector<std::string>(row.entries, "x"));
    StringSink console;
    sort_index(table, console);
    EXPECT_EQ(console.bytes, row.console);
  }
}

TEST(WriteIndex, GroupsByInitial) {
  IndexTable table = table_of({"Zeta", "alpha", "_Beta", "apple", "~~x",
                               kHeldQuote + "Q" + kHeldQuote, "~Apricot"});
  StringSink console;
  sort_index(table, console);
  // Groups a (alpha, apple, ~Apricot), b (_Beta), z, ~ (~~x) and the double
  // quote; the initial skips one leading '~' or '_', like the key.
  const std::string expected = kIndexHead +                         //
                               "\r\n" +                             //
                               "alpha" + spaces(73) + "2\r\n" +     //
                               "apple" + spaces(73) + "4\r\n" +     //
                               "~Apricot" + spaces(70) + "7\r\n" +  //
                               "\r\n" +                             //
                               "_Beta" + spaces(73) + "3\r\n" +     //
                               "\r\n" +                             //
                               "Zeta" + spaces(74) + "1\r\n" +      //
                               "\r\n" +                             //
                               "~~x" + spaces(75) + "5\r\n" +       //
                               "\r\n" +                             //
                               "\"Q\"" + spaces(75) + "6\r\n";
  EXPECT_EQ(written_index(table), expected);
}

TEST(WriteIndex, EmptyAndSingleEntryListings) {
  EXPECT_EQ(kIndexHead.size(), 161u);
  EXPECT_EQ(written_index(IndexTable{}), kIndexHead);
  EXPECT_EQ(written_index(table_of({"Only"})),
            kIndexHead + "\r\n" + "Only" + spaces(74) + "1\r\n");
}

// "n" and five digits: names whose order is their number's.
std::string numbered_name(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string name = "n";
  name.append(5 - digits.size(), '0');
  name += digits;
  return name;
}

TEST(SortIndex, KeepsAndSortsTensOfThousandsOfEntries) {
  // Far past a thousand entries, and far too many for a sort that compares
  // every pair on every pass to finish in time.
  constexpr std::size_t kCount = 30000;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < kCount; ++k) {
    // 7919 is prime to kCount, so every number below kCount appears once.
    names.push_back(numbered_name((k * 7919) % kCount));
  }
  IndexTable table = table_of(names);
  ASSERT_EQ(table.size(), kCount);
  EXPECT_EQ(table.entry(1233), names[1233] + spaces(70) + "1234");
  EXPECT_EQ(table.entry(kCount - 1), names[kCount - 1] + spaces(70) + "30000");

  StringSink console;
  sort_index(table, console);
  ASSERT_EQ(table.size(), kCount);
  for (std::size_t k = 0; k < kCount; ++k) {
    ASSERT_EQ(table.entry(k).substr(0, 6), numbered_name(k)) << "at " << k;
  }
  EXPECT_EQ(std::count(console.bytes.begin(), console.bytes.end(), '\r'),
            static_cast<std::ptrdiff_t>(kCount - 1));
  EXPECT_EQ(console.bytes.substr(0, 24), "Sorting index: 29998   \r");
  EXPECT_EQ(console.bytes.substr(console.bytes.size() - 40),
            "Sorting index: 1   \rSorting index: 0   \r");
}

}  // namespace
}  // namespace quillet
