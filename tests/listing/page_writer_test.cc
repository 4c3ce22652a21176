// Tests that the pages of a topic cost what they write: a contents topic
// that links one topic X many times, where X's body makes the walk read far
// more than it writes (markup that writes nothing, a search whose byte lies
// far away). Work that follows the bytes read for each page would take
// minutes at these sizes; the test's timeout stops it. Each row's text
// listing is checked whole: every page is X's header, the rule, the few
// bytes X's body writes, and the trailer. The pages are written through the
// whole in-memory conversion.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/conversion.h"
#include "output/byte_sink.h"
#include "tests/same_bytes.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using namespace std::string_literals;
using testing::kEsc;
using testing::kOpen;
using testing::kSplit;

std::string topic(const std::string& name) {
  return "::::\"" + name + "\" 0 0\r\n:eh\r\n";
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string bytes;
  bytes.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) bytes += piece;
  return bytes;
}

// The text listing that `file` converts to.
std::string text_listing(const std::string& file) {
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  StringSink toc, txt, idx, console;
  const auto written = convert(data, {&toc, &txt, &idx}, console);
  EXPECT_TRUE(written[kContents] && written[kText] && written[kIndex]);
  return std::move(txt.bytes);
}

struct Shape {
  const char* name;
  std::string body;    // X's body
  std::string after;   // the topic after X, if any
  std::string writes;  // what X's body writes on each page
};

TEST(PageWriter, PagesOfOneTopicCostWhatTheyWrite) {
  constexpr std::size_t kPages = 16384;
  constexpr std::size_t kMarkup = 2 * 1024 * 1024;  // bytes of markup in X
  constexpr std::size_t kFar = 32 * 1024 * 1024;    // distance to a far byte
  const std::string far(kFar, 'x');
  const std::string y = topic("Y");
  const Shape shapes[] = {
      {"escape codes repeated", repeated(kEsc + "b", kMarkup / 2), "", ""},
      {"lone escape bytes", repeated(kEsc, kMarkup), "", ""},
      {"lone escape bytes before the next topic", repeated(kEsc, kMarkup),
       y + "y", ""},
      {"empty links", repeated(kOpen + kSplit + kOpen, kMarkup / 3), "", ""},
      {"a link whose text is all escape bytes",
       kOpen + repeated(kEsc, kMarkup) + kSplit + "T" + kOpen + "!", "", "!"},
      {"a NUL in a link text, its split byte far on in the body",
       kOpen + "a\0"s + far + kSplit + "T" + kOpen + "!", "", "a!"},
      {"a NUL in a link text, its split byte in the next topic", kOpen + "a\0"s,
       y + far + kSplit + "T" + kOpen, "a"},
      {"a closing byte far on in the body",
       kOpen + "t" + kSplit + "T" + far + kOpen + "!", "", "t!"},
      {"a closing byte in the next topic", kOpen + "t" + kSplit + "T",
       y + far + kOpen, "t"},
  };
  const std::string contents =
      topic("Table of Contents") +
      repeated(kOpen + kSplit + "X" + kOpen + "\r\n", kPages);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string file = contents + topic("X") + shape.body + shape.after;
    std::string expected;
    for (std::size_t page = 1; page <= kPages; ++page) {
      // "X", then spaces up to column 73, 72 or 71, where "Page " starts.
      const std::size_t gap = page < 10 ? 72 : page < 100 ? 71 : 70;
      expected +=
          testing::text_page("X", gap, std::to_string(page), shape.writes);
    }
    const std::string text = text_listing(file);
    EXPECT_TRUE(testing::same_bytes(text, expected));
  }
}

// Bodies kept from their second page on, of two topics in turn and between
// pages of a topic that is not kept, come out as their first page wrote
// them: the first page of each walks it, the second renders it aside, the
// third writes what was kept.
TEST(PageWriter, KeptBodiesAreWrittenAsWalked) {
  // Each walks over 8 times the bytes its page writes (the page header and
  // trailer are 170 bytes for these names, and the bodies write a few more).
  const std::string x_body = "x1\r\n" + repeated(kEsc + "b", 1000) + "x2";
  const std::string x_writes = "x1\r\nx2";
  // (Built up in steps: GCC 12 warns wrongly of an overlap in "z" + ....)
  std::string z_body = "z";
  z_body += repeated(kOpen + kSplit + kOpen, 600);
  z_body += kOpen + "l" + kEsc + "b" + kSplit + "T" + kOpen + kEsc + "x";
  const std::string z_writes = "zlbx";
  const std::string w_body = "plain\r\ntext";
  const std::string file =
      topic("Table of Contents") +
      repeated(kOpen + kSplit + "X" + kOpen + kOpen + kSplit + "Z" + kOpen +
                   kOpen + kSplit + "W" + kOpen,
               3) +
      topic("X") + x_body + topic("Z") + z_body + topic("W") + w_body;
  std::string expected;
  for (std::size_t page = 1; page <= 9; page += 3) {
    expected += testing::text_page("X", 72, std::to_string(page), x_writes);
    expected += testing::text_page("Z", 72, std::to_string(page + 1), z_writes);
    expected += testing::text_page("W", 72, std::to_string(page + 2), w_body);
  }
  EXPECT_EQ(text_listing(file), expected);
}

}  // namespace
}  // namespace quillet
