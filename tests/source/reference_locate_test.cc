// Tests of topic location over small images, written as they stand after
// quote encoding (kQuote around every name). Each row is answered twice: by
// the literal search and by TopicTable, which must agree with it exactly.

#include "source/reference_locate.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "source/help_format.h"
#include "source/help_image.h"
#include "source/topic_table.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kHeldQuote;

// A body at `start` holding `body`; or, when `missing`, the empty span of a
// topic that is not there: data end + 2 to data end.
struct LocateCase {
  const char* name;
  std::string data;
  std::string topic;
  // When set, start and body are ignored and the expected span is worked out from the size of
  // data, so such rows leave them 0 and empty.
  bool missing;
  // Offset in data of the body's first byte, with each escape and quote byte counted as one. The
  // end is not stored, but follows as start plus the size of body.
  std::size_t start;
  std::string body;
};

TEST(TopicLocator, LocateTopicTable) {
  // For the first row the header takes bytes 0 to 6, ":eh" begins at 10 and CR stands at 13, so
  // the body starts at 15. Each search begins at the previous match and not behind it, which is
  // why a name that is itself ":eh" closes its own header: ":eh" is found at 5, CR at 9, and the
  // body starts at 11. A header without ":eh" borrows the next one it meets, so topic A in that
  // row gets B's body at 26.
  const LocateCase cases[] = {
      {"last topic runs to the data end",
       "::::" + kHeldQuote + "A" + kHeldQuote + " x :eh\r\nbody\r\n", "A",
       false, 15, "body\r\n"},
      {"body ends at the next marker",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nab::::" + kHeldQuote +
           "B" + kHeldQuote + ":eh\r\nzz",
       "A", false, 12, "ab"},
      {"second topic",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nab::::" + kHeldQuote +
           "B" + kHeldQuote + ":eh\r\nzz",
       "B", false, 26, "zz"},
      {"two topics of one name: the first wins",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\none::::" + kHeldQuote +
           "A" + kHeldQuote + ":eh\r\ntwo",
       "A", false, 12, "one"},
      {"contents topic",
       "::::" + kHeldQuote + "Table of Contents" + kHeldQuote + ":eh\r\nx",
       "Table of Contents", false, 28, "x"},
      {"a body holding a bare marker ends there",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nab::::cd", "A", false,
       12, "ab"},
      {"escapes before a marker belong to the body",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nab" + kEsc + kEsc +
           "::::" + kHeldQuote + "B" + kHeldQuote,
       "A", false, 12, "ab" + kEsc + kEsc},
      {"escape inside the closing marker",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nab::" + kEsc + "::",
       "A", false, 12, "ab"},
      {"escape inside the header marker",
       ":" + kEsc + ":::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nx", "A",
       false, 13, "x"},
      {"escape inside the header name",
       "::::" + kHeldQuote + "A" + kEsc + "B" + kHeldQuote + ":eh\r\nx", "AB",
       false, 14, "x"},
      {"escape inside the header end",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":" + kEsc + "eh\r\nx", "A",
       false, 13, "x"},
      {"five colons before the quote",
       ":::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nx", "A", false, 13,
       "x"},
      {"header end before the header does not count",
       "x:eh\r\n::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\nbody", "A",
       false, 18, "body"},
      {"header lacking its header end takes a later one",
       "::::" + kHeldQuote + "A" + kHeldQuote + "\r\nfirst::::" + kHeldQuote +
           "B" + kHeldQuote + ":eh\r\nsecond",
       "A", false, 26, "second"},
      {"name holding the header end closes its own header",
       "::::" + kHeldQuote + ":eh" + kHeldQuote + "\r\nbody", ":eh", false, 11,
       "body"},
      {"name holding the quote byte",
       "::::" + kHeldQuote + "A" + kHeldQuote + "B" + kHeldQuote + ":eh\r\nx",
       "A" + kHeldQuote + "B", false, 14, "x"},
      {"name holding the quote byte, after a shorter name",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\none::::" + kHeldQuote +
           "A" + kHeldQuote + "B" + kHeldQuote + ":eh\r\ntwo",
       "A" + kHeldQuote + "B", false, 29, "two"},
      {"shorter name before a name holding the quote byte",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\none::::" + kHeldQuote +
           "A" + kHeldQuote + "B" + kHeldQuote + ":eh\r\ntwo",
       "A", false, 12, "one"},
      {"name running into a later header",
       "::::" + kHeldQuote + "A::::" + kHeldQuote + "B" + kHeldQuote +
           ":eh\r\nx",
       "A::::" + kHeldQuote + "B", false, 18, "x"},
      {"header inside another header's name",
       "::::" + kHeldQuote + "A::::" + kHeldQuote + "B" + kHeldQuote +
           ":eh\r\nx",
       "B", false, 18, "x"},
      {"header after the header end but before its CR LF",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh ::::" + kHeldQuote + "B" +
           kHeldQuote + "\r\nx",
       "A", false, 20, "x"},
      {"a header end only before the header",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh ::::" + kHeldQuote + "B" +
           kHeldQuote + "\r\nx",
       "B", true, 0, ""},
      {"body start two bytes past the CR, escape or not",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r" + kEsc + "\nxy", "A",
       false, 12, "\nxy"},
      {"CR LF as the last bytes: empty body at the data end",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\n", "A", false, 12, ""},
      {"empty body between two headers",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\r\n::::" + kHeldQuote +
           "B" + kHeldQuote + ":eh\r\nb",
       "A", false, 12, ""},

      // Topics that are not found give data end + 2 to data end.
      {"empty image", "", "A", true, 0, ""},
      {"no such topic", "::::" + kHeldQuote + "B" + kHeldQuote + ":eh\r\nx",
       "A", true, 0, ""},
      {"name case differs", "::::" + kHeldQuote + "a" + kHeldQuote + ":eh\r\nx",
       "A", true, 0, ""},
      {"header name merely begins with the name",
       "::::" + kHeldQuote + "AB" + kHeldQuote + ":eh\r\nx", "A", true, 0, ""},
      {"name without its quotes", "::::A:eh\r\nx", "A", true, 0, ""},
      {"missing header end",
       "::::" + kHeldQuote + "A" + kHeldQuote + "\r\nbody", "A", true, 0, ""},
      {"header end without CR LF",
       "::::" + kHeldQuote + "A" + kHeldQuote + ":eh\nbody\n", "A", true, 0,
       ""},
      {"header cut off by the data end", "::::" + kHeldQuote + "A", "A", true,
       0, ""},
  };
  // The checks in the loop are EXPECTs, so a row that fails does not keep the later rows from
  // running.
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds the bytes that image reads, so it is declared first and stays unchanged until both
    // lookups are done.
    std::vector<std::uint8_t> bytes(c.data.begin(), c.data.end());
    const HelpImage image(bytes);
    const std::size_t end = bytes.size();
    // A missing topic's start lies past its end: for the empty image the span is 2 to 0. This
    // falls out of the chained searches, as each one that fails answers the data end, the start
    // adds 2 to it, and the last search, begun past the end, answers the data end again.
    const TopicSpan expected =
        c.missing ? TopicSpan{end + 2, end}
                  : TopicSpan{c.start, c.start + c.body.size()};
    // The literal search takes the whole header pattern, marker and quotes included, while
    // TopicTable below is given the bare name.
    const TopicSpan found =
        reference_locate_topic(image, make_topic_pattern(c.topic));
    EXPECT_EQ(found.start, expected.start);
    EXPECT_EQ(found.end, expected.end);
    // The bytes are read only for a span already known to be right. A missing topic's start is
    // past its end, and a wrong span could reach outside the data, so neither may be used as a
    // range.
    if (!c.missing && found == expected) {
      // Comparing the text as well guards the row itself: the offsets could agree with a start
      // that was miscounted by hand, but the body would then differ.
      const auto body = image.bytes(found.start, found.end);
      EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
    }
    // A new table is built for every row, so nothing indexed from one image can answer for
    // another. It is held to the hand-written span rather than to found, so a mistake shared by
    // both lookups still shows.
    const TopicSpan indexed = TopicTable(image).locate_topic(c.topic);
    // The added text tells a failure of the table from one of the literal search, whose checks
    // compare against the same values.
    EXPECT_EQ(indexed.start, expected.start) << "TopicTable";
    EXPECT_EQ(indexed.end, expected.end) << "TopicTable";
  }
}

// The expected strings are spelled out byte by byte, because the table test above uses
// make_topic_pattern itself and would not show which part of a lookup went wrong.
TEST(TopicLocator, PatternIsMarkerQuotedName) {
  EXPECT_EQ(make_topic_pattern("Table of Contents"),
            "::::" + kHeldQuote + "Table of Contents" + kHeldQuote);
  // Quote bytes inside the name are copied as they are, neither doubled nor escaped, so a name
  // that ends in one gives a pattern ending in two.
  EXPECT_EQ(make_topic_pattern("say " + kHeldQuote + "hi" + kHeldQuote),
            "::::" + kHeldQuote + "say " + kHeldQuote + "hi" + kHeldQuote +
                kHeldQuote);
  // An empty name still gives a full pattern, the marker and two adjacent quote bytes, and not the
  // bare marker, which would match at any header.
  EXPECT_EQ(make_topic_pattern(""), "::::" + kHeldQuote + kHeldQuote);
}

}  // namespace
}  // namespace quillet
