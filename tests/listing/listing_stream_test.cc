// Tests of the listing stream's byte and column rules and of its report of
// a sink that refuses bytes.

#include "listing/listing_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "output/block_buffer.h"
#include "output/byte_sink.h"
#include "source/body_walk.h"
#include "source/byte_views.h"
#include "tests/refusing_sinks.h"
#include "tests/same_bytes.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using namespace std::string_literals;
using testing::FillingSink;
using testing::kEsc;
using testing::kFileFF;
using testing::kHeldQuote;
using testing::kOpen;
using testing::kQuoteByte;
using testing::kSplit;
using testing::RefusingOnceSink;

struct WriteCase {
  const char* name;
  void (*write)(ListingStream&);
  std::string expected;
  std::int64_t column;
};

TEST(ListingStream, WriteTable) {
  const WriteCase cases[] = {
      {"nothing written", [](ListingStream&) {}, "", 0},
      {"LF alone", [](ListingStream& s) { s.write_text("\n"); }, "\n", 0},
      {"CR LF", [](ListingStream& s) { s.write_text("\r\n"); }, "\r\n", 0},
      {"text on a fresh line", [](ListingStream& s) { s.write_text("Page "); },
       "Page ", 5},
      {"lone CR resets",
       [](ListingStream& s) {
         s.write_text("Page ");
         s.write_text("\r");
       },
       "Page \r", 0},
      {"count restarts behind a CR",
       [](ListingStream& s) { s.write_text("abc\rde"); }, "abc\rde", 2},
      {"count restarts behind an LF",
       [](ListingStream& s) { s.write_text("abc\nde"); }, "abc\nde", 2},
      {"tab counts one", [](ListingStream& s) { s.write_text("a\tb"); }, "a\tb",
       3},
      {"column runs across writes",
       [](ListingStream& s) {
         s.write_text("abc");
         s.write_text("de");
       },
       "abcde", 5},
      {"empty text changes nothing",
       [](ListingStream& s) {
         s.write_text("abc");
         s.write_text("");
       },
       "abc", 3},
      {"NUL ends the text", [](ListingStream& s) { s.write_text("ab\0cd\n"s); },
       "ab", 2},
      {"NUL first writes nothing",
       [](ListingStream& s) { s.write_text("\0ab"s); }, "", 0},
      {"quote byte written as a double quote and counted",
       [](ListingStream& s) { s.write_text("a" + kHeldQuote + "b"); }, "a\"b",
       3},
      {"high bytes and control bytes count one",
       [](ListingStream& s) {
         s.write_text("\x80\xfe" + kOpen + kEsc + "\x01");
       },
       "\x80\xfe" + kOpen + kEsc + "\x01", 5},
      {"put_byte writes NUL and counts it",
       [](ListingStream& s) {
         s.write_text("a");
         s.put_byte(0x00);
       },
       "a\0"s, 2},
      {"put_byte of the quote byte",
       [](ListingStream& s) { s.put_byte(kQuoteByte); }, "\"", 1},
      {"put_byte of CR resets",
       [](ListingStream& s) {
         s.write_text("abc");
         s.put_byte('\r');
       },
       "abc\r", 0},
      {"put_byte of LF resets",
       [](ListingStream& s) {
         s.write_text("abc");
         s.put_byte('\n');
         s.put_byte('x');
       },
       "abc\nx", 1},
      {"put_held_bytes keeps NULs and maps the quote byte",
       [](ListingStream& s) {
         const std::uint8_t bytes[] = {'a', 0x00, kQuoteByte, 'b'};
         s.put_held_bytes(HeldBytes(bytes));
       },
       "a\0\"b"s, 4},
      {"put_held_bytes counts behind its last line end",
       [](ListingStream& s) {
         const std::uint8_t bytes[] = {'a', '\n', 'b', '\r', 'c', 'd'};
         s.write_text("xyz");
         s.put_held_bytes(HeldBytes(bytes));
       },
       "xyza\nb\rcd", 2},
      {"put_held_bytes without line end adds to the column",
       [](ListingStream& s) {
         const std::uint8_t bytes[] = {'c', 'd'};
         s.write_text("ab");
         s.put_held_bytes(HeldBytes(bytes));
       },
       "abcd", 4},
      {"put_file_bytes writes 0xFF as a space, the rest as it is",
       [](ListingStream& s) {
         const std::uint8_t bytes[] = {'a', kQuoteByte, '"', 0x00, '\n', 'b'};
         s.put_file_bytes(FileBytes(bytes));
       },
       "a \"\0\nb"s, 1},
      {"pad to a column ahead",
       [](ListingStream& s) {
         s.write_text("ab");
         s.pad_to_column(5);
       },
       "ab   ", 5},
      {"pad to the column already reached",
       [](ListingStream& s) {
         s.write_text("abc");
         s.pad_to_column(3);
       },
       "abc", 3},
      {"pad to a column behind",
       [](ListingStream& s) {
         s.write_text("abcdef");
         s.pad_to_column(3);
       },
       "abcdef", 6},
      {"pad counts the double quote of a quote byte",
       [](ListingStream& s) {
         s.write_text(kHeldQuote + kHeldQuote);
         s.pad_to_column(4);
       },
       "\"\"  ", 4},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringSink sink;
    ListingStream stream(sink);
    c.write(stream);
    EXPECT_EQ(stream.column(), c.column);
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(sink.bytes, c.expected);
  }
}

// Topic text as a walk hands it on: to the stream's copy loop whole, or
// as the runs of read_text, each put as file bytes.
std::size_t put_topic_text(ListingStream& stream, FileBytes bytes,
                           bool by_runs) {
  if (!by_runs) return stream.put_file_text<TopicText>(bytes);
  return read_text<TopicText>(
      bytes, [&](FileBytes run) { stream.put_file_bytes(run); });
}

// Topic text as the file holds it, up to the next link: escape codes
// dropped, a 0xFF of the file as the space the quote encoding reads it as, a
// double quote as itself, however far the link lies. Both ways a walk hands
// the text on write the same bytes: the stream's own copy loop
// (put_file_text), and the walk's runs put one by one.
TEST(ListingStream, PutTopicTextTable) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
    std::size_t taken;
    std::int64_t column;
  };
  const std::string long_text(3 * kBlockSize + 3392, 'x');
  const Case cases[] = {
      {"no markup", "ab\ncd", "ab\ncd", 5, 2},
      {"a link-open byte stops it", "ab" + kOpen + "cd", "ab", 2, 2},
      {"a link-open byte first", kOpen + "ab", "", 0, 0},
      {"escape codes with b, p and w dropped",
       "a" + kEsc + "bB" + kEsc + "pC" + kEsc + "wD", "aBCD", 10, 4},
      {"a lone escape byte dropped, the next byte kept", "a" + kEsc + "xB",
       "axB", 4, 3},
      {"two escape bytes and a letter: nothing", "a" + kEsc + kEsc + "bc", "ac",
       5, 2},
      {"an escape byte before a link-open byte", "a" + kEsc + kOpen + "b", "a",
       2, 1},
      {"an escape byte before a 0xFF", "a" + kEsc + kFileFF, "a ", 3, 2},
      {"an escape byte as the last byte is left", "ab" + kEsc, "ab", 2, 2},
      {"0xFF as a space, double quote and NUL kept",
       "a" + kFileFF + "\"\0b"s + kOpen, "a \"\0b"s, 5, 5},
      {"a link past several blocks", long_text + "\r" + kOpen + "x",
       long_text + "\r", long_text.size() + 1, 0},
  };
  for (const Case& c : cases) {
    for (const bool by_runs : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (by_runs ? ", by runs" : ", fused"));
      StringSink sink;
      ListingStream stream(sink);
      const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
      EXPECT_EQ(put_topic_text(stream, FileBytes(bytes), by_runs), c.taken);
      EXPECT_EQ(stream.column(), c.column);
      EXPECT_TRUE(stream.flush());
      EXPECT_TRUE(testing::same_bytes(sink.bytes, c.expected));
    }
  }
}

// The copy takes eight bytes at a time while the bytes and the block both
// hold eight more: markup at every place within and across words, and text
// that crosses the end of a block at every offset, each come out as the
// byte-at-a-time rules say.
TEST(ListingStream, TopicTextAtEveryWordAndBlockEdge) {
  for (std::size_t length = 0; length <= 24; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + ", markup at " +
                   std::to_string(at));
      std::string text;
      for (std::size_t k = 0; k < length; ++k) {
        text += static_cast<char>('a' + k % 26);
      }
      // A link-open byte at `at` ends the copy there; a 0xFF there is
      // written as a space, an escape code dropped, and the copy goes on.
      std::string linked = text;
      linked.insert(at, kOpen);
      std::string quoted = text;
      quoted.insert(at, kFileFF);
      std::string escaped = text;
      escaped.insert(at, kEsc + "p");
      for (const auto& [bytes, expected, taken] :
           {std::tuple{linked, text.substr(0, at), at},
            std::tuple{quoted, text.substr(0, at) + " " + text.substr(at),
                       length + 1},
            std::tuple{escaped, text, length + 2}}) {
        StringSink sink;
        ListingStream stream(sink);
        const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
        EXPECT_EQ(stream.put_file_text<TopicText>(FileBytes(file)), taken);
        EXPECT_TRUE(stream.flush());
        EXPECT_TRUE(testing::same_bytes(sink.bytes, expected));
      }
    }
  }
  const std::string run = "0123456789" + kFileFF + "abc" + kEsc + "wdefghij";
  for (std::size_t before = 0; before <= 24; ++before) {
    SCOPED_TRACE("block end " + std::to_string(before) + " bytes into a run");
    StringSink sink;
    ListingStream stream(sink);
    const std::string filler(kBlockSize - before, '.');
    stream.write_text(filler);
    const std::vector<std::uint8_t> file(run.begin(), run.end());
    EXPECT_EQ(stream.put_file_text<TopicText>(FileBytes(file)), run.size());
    const std::string expected = "0123456789 abcdefghij";
    EXPECT_EQ(stream.column(),
              static_cast<std::int64_t>(filler.size() + expected.size()));
    EXPECT_TRUE(stream.flush());
    EXPECT_TRUE(testing::same_bytes(sink.bytes, filler + expected));
  }
}

// Far more bytes than the stream holds back at once: every byte arrives, in
// order, with each quote byte mapped, wherever the blocks are cut.
TEST(ListingStream, LongRunArrivesWhole) {
  std::vector<std::uint8_t> bytes;
  std::string expected;
  for (std::size_t i = 0; i < 4 * kBlockSize + 2848; ++i) {
    const std::uint8_t b =
        (i % 7 == 0) ? kQuoteByte : static_cast<std::uint8_t>(i % 251);
    bytes.push_back(b);
    expected.push_back(b == kQuoteByte ? '"' : static_cast<char>(b));
  }
  bytes.push_back('\n');
  bytes.insert(bytes.end(), {'a', 'b', 'c'});
  expected += "\nabc";

  StringSink sink;
  ListingStream stream(sink);
  stream.put_held_bytes(HeldBytes(bytes));
  EXPECT_EQ(stream.column(), 3);
  const std::size_t more = kBlockSize + 4464;
  for (std::size_t i = 0; i < more; ++i) stream.put_byte('x');
  expected += std::string(more, 'x');
  EXPECT_EQ(stream.column(), static_cast<std::int64_t>(more + 3));
  EXPECT_TRUE(stream.flush());
  EXPECT_TRUE(testing::same_bytes(sink.bytes, expected));
}

TEST(ListingStream, RefusedWriteIsReported) {
  {
    SCOPED_TRACE("refused at flush");
    FillingSink sink(0);
    ListingStream stream(sink);
    stream.write_text("abc");
    EXPECT_FALSE(stream.flush());
  }
  {
    SCOPED_TRACE("a later flush still reports the loss");
    FillingSink sink(0);
    ListingStream stream(sink);
    stream.write_text("abc");
    EXPECT_FALSE(stream.flush());
    stream.write_text("d");
    EXPECT_FALSE(stream.flush());
    EXPECT_FALSE(stream.flush());
  }
  {
    SCOPED_TRACE("refused while a long run is handed on");
    FillingSink sink(1000);
    ListingStream stream(sink);
    const std::vector<std::uint8_t> run(3 * kBlockSize + 3392, 'a');
    stream.put_held_bytes(HeldBytes(run));
    EXPECT_FALSE(stream.flush());
  }
  // A sink that takes bytes again after refusing some does not make the
  // listing whole: the stream still reports the loss, and offers the sink
  // nothing more.
  {
    SCOPED_TRACE("refused once at a flush");
    RefusingOnceSink sink;
    ListingStream stream(sink);
    stream.write_text("abc");
    EXPECT_FALSE(stream.flush());
    stream.write_text("d");
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(sink.bytes, "");
  }
  {
    SCOPED_TRACE("first block of a long run refused once");
    RefusingOnceSink sink;
    ListingStream stream(sink);
    const std::vector<std::uint8_t> run(3 * kBlockSize + 3392, 'a');
    stream.put_held_bytes(HeldBytes(run));
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(sink.bytes, "");
  }
  {
    SCOPED_TRACE("room enough");
    FillingSink sink(3);
    ListingStream stream(sink);
    stream.write_text("abc");
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(sink.bytes, "abc");
  }
}

}  // namespace
}  // namespace quillet
