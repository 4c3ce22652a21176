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

namespace quillet {
namespace {

#define ESC "\x1b"
#define QUOTE "\xff"

// A body at `start` holding `body`; or, when `missing`, the empty span of a
// topic that is not there: data end + 2 to data end.
struct LocateCase {
  const char* name;
  std::string data;
  std::string topic;
  bool missing;
  std::size_t start;
  std::string body;
};

TEST(TopicLocator, LocateTopicTable) {
  const LocateCase cases[] = {
      {"last topic runs to the data end",
       "::::" QUOTE "A" QUOTE " x :eh\r\nbody\r\n", "A", false, 15, "body\r\n"},
      {"body ends at the next marker",
       "::::" QUOTE "A" QUOTE ":eh\r\nab::::" QUOTE "B" QUOTE ":eh\r\nzz", "A",
       false, 12, "ab"},
      {"second topic",
       "::::" QUOTE "A" QUOTE ":eh\r\nab::::" QUOTE "B" QUOTE ":eh\r\nzz", "B",
       false, 26, "zz"},
      {"two topics of one name: the first wins",
       "::::" QUOTE "A" QUOTE ":eh\r\none::::" QUOTE "A" QUOTE ":eh\r\ntwo",
       "A", false, 12, "one"},
      {"contents topic", "::::" QUOTE "Table of Contents" QUOTE ":eh\r\nx",
       "Table of Contents", false, 28, "x"},
      {"a body holding a bare marker ends there",
       "::::" QUOTE "A" QUOTE ":eh\r\nab::::cd", "A", false, 12, "ab"},
      {"escapes before a marker belong to the body",
       "::::" QUOTE "A" QUOTE ":eh\r\nab" ESC ESC "::::" QUOTE "B" QUOTE, "A",
       false, 12, "ab" ESC ESC},
      {"escape inside the closing marker",
       "::::" QUOTE "A" QUOTE ":eh\r\nab::" ESC "::", "A", false, 12, "ab"},
      {"escape inside the header marker",
       ":" ESC ":::" QUOTE "A" QUOTE ":eh\r\nx", "A", false, 13, "x"},
      {"escape inside the header name",
       "::::" QUOTE "A" ESC "B" QUOTE ":eh\r\nx", "AB", false, 14, "x"},
      {"escape inside the header end", "::::" QUOTE "A" QUOTE ":" ESC "eh\r\nx",
       "A", false, 13, "x"},
      {"five colons before the quote", ":::::" QUOTE "A" QUOTE ":eh\r\nx", "A",
       false, 13, "x"},
      {"header end before the header does not count",
       "x:eh\r\n::::" QUOTE "A" QUOTE ":eh\r\nbody", "A", false, 18, "body"},
      {"header lacking its header end takes a later one",
       "::::" QUOTE "A" QUOTE "\r\nfirst::::" QUOTE "B" QUOTE ":eh\r\nsecond",
       "A", false, 26, "second"},
      {"name holding the header end closes its own header",
       "::::" QUOTE ":eh" QUOTE "\r\nbody", ":eh", false, 11, "body"},
      {"name holding the quote byte",
       "::::" QUOTE "A" QUOTE "B" QUOTE ":eh\r\nx", "A" QUOTE "B", false, 14,
       "x"},
      {"name holding the quote byte, after a shorter name",
       "::::" QUOTE "A" QUOTE ":eh\r\none::::" QUOTE "A" QUOTE "B" QUOTE
       ":eh\r\ntwo",
       "A" QUOTE "B", false, 29, "two"},
      {"shorter name before a name holding the quote byte",
       "::::" QUOTE "A" QUOTE ":eh\r\none::::" QUOTE "A" QUOTE "B" QUOTE
       ":eh\r\ntwo",
       "A", false, 12, "one"},
      {"name running into a later header",
       "::::" QUOTE "A::::" QUOTE "B" QUOTE ":eh\r\nx", "A::::" QUOTE "B",
       false, 18, "x"},
      {"header inside another header's name",
       "::::" QUOTE "A::::" QUOTE "B" QUOTE ":eh\r\nx", "B", false, 18, "x"},
      {"header after the header end but before its CR LF",
       "::::" QUOTE "A" QUOTE ":eh ::::" QUOTE "B" QUOTE "\r\nx", "A", false,
       20, "x"},
      {"a header end only before the header",
       "::::" QUOTE "A" QUOTE ":eh ::::" QUOTE "B" QUOTE "\r\nx", "B", true, 0,
       ""},
      {"body start two bytes past the CR, escape or not",
       "::::" QUOTE "A" QUOTE ":eh\r" ESC "\nxy", "A", false, 12, "\nxy"},
      {"CR LF as the last bytes: empty body at the data end",
       "::::" QUOTE "A" QUOTE ":eh\r\n", "A", false, 12, ""},
      {"empty body between two headers",
       "::::" QUOTE "A" QUOTE ":eh\r\n::::" QUOTE "B" QUOTE ":eh\r\nb", "A",
       false, 12, ""},

      // Topics that are not found give data end + 2 to data end.
      {"empty image", "", "A", true, 0, ""},
      {"no such topic", "::::" QUOTE "B" QUOTE ":eh\r\nx", "A", true, 0, ""},
      {"name case differs", "::::" QUOTE "a" QUOTE ":eh\r\nx", "A", true, 0,
       ""},
      {"header name merely begins with the name",
       "::::" QUOTE "AB" QUOTE ":eh\r\nx", "A", true, 0, ""},
      {"name without its quotes", "::::A:eh\r\nx", "A", true, 0, ""},
      {"missing header end", "::::" QUOTE "A" QUOTE "\r\nbody", "A", true, 0,
       ""},
      {"header end without CR LF", "::::" QUOTE "A" QUOTE ":eh\nbody\n", "A",
       true, 0, ""},
      {"header cut off by the data end", "::::" QUOTE "A", "A", true, 0, ""},
  };
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes(c.data.begin(), c.data.end());
    const HelpImage image(bytes);
    const std::size_t end = bytes.size();
    const TopicSpan expected =
        c.missing ? TopicSpan{end + 2, end}
                  : TopicSpan{c.start, c.start + c.body.size()};
    const TopicSpan found =
        reference_locate_topic(image, make_topic_pattern(c.topic));
    EXPECT_EQ(found.start, expected.start);
    EXPECT_EQ(found.end, expected.end);
    if (!c.missing && found == expected) {
      const auto body = image.bytes(found.start, found.end);
      EXPECT_EQ(std::string(body.begin(), body.end()), c.body);
    }
    const TopicSpan indexed = TopicTable(image).locate_topic(c.topic);
    EXPECT_EQ(indexed.start, expected.start) << "TopicTable";
    EXPECT_EQ(indexed.end, expected.end) << "TopicTable";
  }
}

TEST(TopicLocator, PatternIsMarkerQuotedName) {
  EXPECT_EQ(make_topic_pattern("Table of Contents"),
            "::::" QUOTE "Table of Contents" QUOTE);
  EXPECT_EQ(make_topic_pattern("say " QUOTE "hi" QUOTE),
            "::::" QUOTE "say " QUOTE "hi" QUOTE QUOTE);
  EXPECT_EQ(make_topic_pattern(""), "::::" QUOTE QUOTE);
}

}  // namespace
}  // namespace quillet
