// Tests of the index listing: the console lines of the sort passes, the
// exact bytes of whole listings with their groups, and tables far beyond a
// thousand entries.

#include "listing/index_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing_stream.h"
#include "outline/index_table.h"
#include "output/byte_sink.h"
#include "tests/outline/index_of_names.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::index_of;
using testing::kHeldQuote;
using testing::kIndexHead;
using testing::spaces;

std::string written_index(const IndexTable& table) {
  StringSink sink;
  ListingStream out(sink);
  write_index(table, out);
  EXPECT_TRUE(out.flush());
  return sink.bytes;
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
    IndexTable table = index_of(std::vector<std::string>(row.entries, "x"));
    StringSink console;
    sort_index(table, console);
    EXPECT_EQ(console.bytes, row.console);
  }
}

TEST(WriteIndex, GroupsByInitial) {
  IndexTable table = index_of({"Zeta", "alpha", "_Beta", "apple", "~~x",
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
  EXPECT_EQ(written_index(index_of({"Only"})),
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
  IndexTable table = index_of(names);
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
