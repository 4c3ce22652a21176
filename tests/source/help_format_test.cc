// Tests of the search pattern of a topic header, the one string of the help
// format that is made rather than fixed.

#include "source/help_format.h"

#include <gtest/gtest.h>

#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kHeldQuote;

TEST(HelpFormat, PatternIsMarkerQuotedName) {
  EXPECT_EQ(make_topic_pattern("Table of Contents"),
            "::::" + kHeldQuote + "Table of Contents" + kHeldQuote);
  // A name holding a double quote holds it as the quote byte already.
  EXPECT_EQ(make_topic_pattern("say " + kHeldQuote + "hi" + kHeldQuote),
            "::::" + kHeldQuote + "say " + kHeldQuote + "hi" + kHeldQuote +
                kHeldQuote);
  EXPECT_EQ(make_topic_pattern(""), "::::" + kHeldQuote + kHeldQuote);
}

}  // namespace
}  // namespace quillet
