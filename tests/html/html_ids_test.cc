// Tests of the ids made from topic names.

#include "html/html_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_bytes.h"

namespace quillet::html {
namespace {

using quillet::testing::kHeldQuote;

TEST(IdMaker, KeepsWhatAFragmentAllows) {
  IdMaker ids;
  EXPECT_EQ(ids.make("Table of Contents"), "Table_of_Contents");
  EXPECT_EQ(ids.make("The " + kHeldQuote + "open" + kHeldQuote + " call"),
            "The__open__call");
  EXPECT_EQ(ids.make("a-b.c_d~e"), "a-b.c_d~e");
  EXPECT_EQ(ids.make("<x>&#y;%20"), "_x___y__20");
  // Bytes of any code page: every byte past ASCII alone.
  EXPECT_EQ(ids.make("Gr\x94\xE1"
                     "e"),
            "Gr__e");
  EXPECT_EQ(ids.make(std::string("n\0l", 3)), "n_l");
  EXPECT_EQ(ids.make(""), "topic");
}

TEST(IdMaker, RepeatedIdsGetTheFirstFreeOrdinal) {
  IdMaker ids;
  ids.reserve("index");
  const std::vector<std::string> names = {"A",   "A", "A-3",   "A",    "a b",
                                          "a_b", "",  "topic", "index"};
  const std::vector<std::string> made = {
      "A", "A-2", "A-3", "A-4", "a_b", "a_b-2", "topic", "topic-2", "index-2"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(ids.make(names[k]), made[k]);
  }
}

TEST(IdMaker, RemakesEveryIdFromItsNameOnceTheTakenAreForgotten) {
  // More ids than the table was made for, so that it grows and places every
  // id again by its text; an ordinal taken by a name of its own is passed.
  IdMaker ids(2);
  ids.reserve("index");
  std::vector<std::string> names = {"x-5", "index", "index-2"};
  std::vector<std::string> made = {"x-5", "index-2", "index-2-2"};
  for (std::size_t k = 0; k < 30; ++k) names.push_back("x");
  made.push_back("x");
  for (std::size_t ordinal = 2; ordinal <= 31; ++ordinal) {
    if (ordinal != 5) made.push_back("x-" + std::to_string(ordinal));
  }
  ASSERT_EQ(names.size(), made.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(ids.add(names[k]), k);
  }
  ids.forget_taken();
  ASSERT_EQ(ids.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ids.id(k), made[k]);
  }
}

TEST(IdMaker, NamesReadFromTheImageTakeIdsAsHeldNames) {
  // A name read where the image stands skips its escape bytes and maps its
  // bytes as a held name's: a double quote of the file is the held quote.
  // Its ids and those made from strings are one set, ordinals and all, and
  // an id of its parts reads as the whole id.
  const std::string file = "a" + quillet::testing::kEsc + "b\"c" +
                           quillet::testing::kEsc + quillet::testing::kEsc +
                           "|" + quillet::testing::kEsc;
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const HelpImage image(bytes);
  IdMaker ids;
  EXPECT_EQ(ids.add("ab" + kHeldQuote + "c"), 0U);
  EXPECT_EQ(ids.add_held(image, 0, 7), 1U);  // ab"c, its escape bytes left
  EXPECT_EQ(ids.add_held(image, 7, 7), 2U);  // the empty name
  EXPECT_EQ(ids.add_held(image, 6, 7), 3U);  // escape bytes alone: empty
  EXPECT_EQ(ids.add("ab_c-2"), 4U);
  EXPECT_EQ(ids.add_held(image, 0, file.size()), 5U);
  const std::vector<std::string> made = {"ab_c",    "ab_c-2",   "topic",
                                         "topic-2", "ab_c-2-2", "ab_c_"};
  for (std::size_t k = 0; k < made.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ids.id(k), made[k]);
    const IdText text = ids.text(k);
    EXPECT_EQ(text.ordinal == 0 ? std::string(text.plain)
                                : std::string(text.plain) + "-" +
                                      std::to_string(text.ordinal),
              made[k]);
  }
}

}  // namespace
}  // namespace quillet::html
