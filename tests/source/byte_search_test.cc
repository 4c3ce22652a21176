// Tests of the escape-transparent search. Every image is a view over the
// prefix of a longer buffer, whose tail would complete a match if the search
// looked past the data end.

#include "source/byte_search.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "source/help_image.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kFileFF;
using testing::kHeldQuote;
using testing::kOpen;
using testing::kSplit;

// `data` followed by `beyond` in one buffer; the image sees `data` alone.
class Backed {
 public:
  // size_ takes the length of data alone, before the body appends the rest, so it marks the data
  // end inside the longer buffer. With "ab::" and "::" the buffer holds six bytes and size_ is 4.
  Backed(const std::string& data, const std::string& beyond)
      : buffer_(data.begin(), data.end()), size_(data.size()) {
    buffer_.insert(buffer_.end(), beyond.begin(), beyond.end());
  }
  // The view points into buffer_, so this object has to outlive the image it hands out. The
  // address is taken here, after the constructor's insert, which may have moved the bytes.
  HelpImage image() const {
    return HelpImage(std::span<const std::uint8_t>(buffer_.data(), size_));
  }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t size_;
};

// One search: data is written as the bytes of the file, so a plain double quote there is matched
// by kHeldQuote in the pattern, not by a double quote.
struct FindCase {
  const char* name;
  std::string data;
  std::string beyond;  // bytes behind the data end, never to be read
  // May lie at or past the data end; the search then answers the data end, as with start 6 over
  // four bytes, which gives 4.
  std::size_t start;
  std::string pattern;
  // Offset of the match's first byte, with escape bytes counted: "a", two escapes and "::::" give
  // 3. No match gives the size of data, which cannot be mistaken for a match since no pattern here
  // is empty.
  std::size_t expected;
};

TEST(ByteSearch, FindMarkerTable) {
  // The rows go from plain matches to false starts, escapes, quote encoding, the data end, start
  // offsets and one-byte patterns. A failed attempt must resume one byte on: in five colons and a
  // quote, offset 0 fails at the fifth colon and the match is at 1.
  const FindCase cases[] = {
      {"plain match", "xx::::yy", "", 0, "::::", 2},
      {"match at the first byte", "::::", "", 0, "::::", 0},
      {"match ending at the last byte", "ab:eh", "", 0, ":eh", 2},
      {"earliest of two", "a:eh:eh", "", 0, ":eh", 1},
      {"false start then match", "::a::::", "", 0, "::::", 3},
      {"five colons before the quote", ":::::\"A", "", 0, "::::" + kHeldQuote,
       1},
      {"escape inside the marker", "a::" + kEsc + "::b", "", 0, "::::", 1},
      {"several escapes inside",
       ":" + kEsc + ":" + kEsc + kEsc + ":" + kEsc + ":", "", 0, "::::", 0},
      {"escapes before the match are not part of it",
       "a" + kEsc + kEsc + "::::", "", 0, "::::", 3},
      {"escape inside a name", "::::\"A" + kEsc + "B\"", "", 0,
       "::::" + kHeldQuote + "AB" + kHeldQuote, 0},
      {"escape between CR and LF", "ab\r" + kEsc + "\ncd", "", 0, "\r\n", 2},
      {"case matters", "x:EH:Eh", "", 0, ":eh", 7},
      {"high bytes compare as themselves", "a" + kOpen + kSplit + "\"", "", 0,
       kSplit + kHeldQuote, 2},
      // The file's bytes are read through the quote encoding.
      {"a 0xFF of the file is no quote byte", "a" + kFileFF + "\"", "", 0,
       kHeldQuote, 2},
      {"a 0xFF of the file reads as a space", "a" + kFileFF + "b", "", 0, " b",
       1},
      {"not found", "abcdef", "", 0, "::::", 6},
      {"empty data", "", "::::", 0, "::::", 0},
      {"cut off by the data end", "ab::", "::", 0, "::::", 4},
      {"cut off after an escape", "ab::" + kEsc, "::", 0, "::::", 5},
      {"cut off with one byte left", "ab:e", "h", 0, ":eh", 4},
      {"escapes running to the data end", "ab" + kEsc + kEsc, "::::", 0,
       "::::", 4},
      {"only escapes", kEsc + kEsc + kEsc, ":eh", 0, ":eh", 3},
      {"match before the start is not seen", "::::xx", "", 1, "::::", 6},
      {"start inside the data", ":eh:eh", "", 1, ":eh", 3},
      {"start on the match", "ab:eh", "", 2, ":eh", 2},
      {"start on an escape before the match", "a" + kEsc + ":eh", "", 1, ":eh",
       2},
      {"start at the data end", "::::", "::::", 4, "::::", 4},
      {"start after the data end", "::::", "::::", 6, "::::", 4},
      // One-byte patterns, as the page writer searches for the link end.
      {"single byte", "ab" + kEsc + kOpen, "", 0, kOpen, 3},
      {"single byte at the last byte", "abc" + kOpen, "", 0, kOpen, 3},
      {"single byte after the start", kOpen + "a" + kOpen, "", 1, kOpen, 2},
      {"single byte only beyond the data end", "abc", kOpen, 0, kOpen, 3},
      {"single quote byte: the file's double quote", "a\"", "", 0, kHeldQuote,
       1},
      {"single space: a 0xFF of the file", "a" + kFileFF + " ", "", 0, " ", 1},
      {"single space after a 0xFF of the file", kFileFF + "a ", "", 1, " ", 2},
      {"no byte reads as a double quote", "a\"b", "", 0, "\"", 3},
      {"single byte start at the data end", kOpen, kOpen, 1, kOpen, 1},
      {"single byte start after the data end", kOpen, kOpen, 5, kOpen, 1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Named rather than a temporary inside image(), so that the buffer lives through the search
    // that reads it.
    const Backed backed(c.data, c.beyond);
    EXPECT_EQ(find_marker(backed.image(), c.start, c.pattern), c.expected);
  }
}

// One comparison at a fixed position, with no searching ahead: pos must hold the pattern's first
// byte itself.
struct MatchCase {
  const char* name;
  std::string data;
  std::string beyond;
  std::size_t pos;
  std::string pattern;
  bool expected;
};

TEST(ByteSearch, MatchesAtTable) {
  // Escapes are stepped over between pattern bytes but not before the first one, so an escape at
  // pos fails even with ":eh" right behind it. That is why find_marker reports a match past its
  // leading escapes. Bytes after the last pattern byte play no part.
  const MatchCase cases[] = {
      {"whole data", "::::", "", 0, "::::", true},
      {"inside the data", "ab:eh", "", 2, ":eh", true},
      {"escapes between the bytes", ":" + kEsc + "e" + kEsc + kEsc + "h", "", 0,
       ":eh", true},
      {"escape after the last byte", ":eh" + kEsc, "", 0, ":eh", true},
      {"one byte short", "ab:e", "h", 2, ":eh", false},
      {"short after escapes", ":e" + kEsc + kEsc, "h", 0, ":eh", false},
      {"mismatch behind an escape", ":" + kEsc + "x", "", 0, "::", false},
      {"first byte is an escape", kEsc + ":eh", "", 0, ":eh", false},
      {"case differs", ":eH", "", 0, ":eh", false},
      {"single byte at the last byte", "ab", "", 1, "b", true},
      {"at the data end", "ab", "b", 2, "b", false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Backed backed(c.data, c.beyond);
    // In the last row pos is 2 and the data has two bytes: the "b" there belongs to the tail, so
    // the answer has to be false although the buffer would match.
    EXPECT_EQ(matches_at(backed.image(), c.pos, c.pattern), c.expected);
  }
}

}  // namespace
}  // namespace quillet
