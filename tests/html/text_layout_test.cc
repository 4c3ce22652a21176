// Tests of which texts are laid out in columns, and so keep their lines on
// a narrow screen.

#include "html/text_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillet::html {
namespace {

// Rows come in pairs on either side of an edge: a gap of two spaces against three, 0xB0 and 0xDF
// against 0xAF and 0xE0. The same byte 0xDA is a box in cp437 and cp850 but not in cp1252.
TEST(TextLayout, BoxesTablesAndProse) {
  struct Row {
    const char* what;
    std::string text;
    CodePage page;
    bool laid_out;
  } rows[] = {
      {"prose", "One line.  Two spaces after it.\r\n", CodePage::kCp437, false},
      {"indented code", "    quillet h.ihp\r\n      more\r\n", CodePage::kCp437,
       false},
      {"spaces at a line's end", "end   \r\nnext", CodePage::kCp437, false},
      {"spaces at the text's end", "end   ", CodePage::kCp437, false},
      {"a gap of three", "Name   Page\r\n", CodePage::kCp437, true},
      {"a gap after a line start", "x\r\n   y  z", CodePage::kCp437, false},
      {"a tab", "a\tb", CodePage::kCp1252, true},
      {"a cp437 corner", "\xDA\xC4", CodePage::kCp437, true},
      {"the first box byte", "\xB0", CodePage::kCp437, true},
      {"the last box byte", "\xDF", CodePage::kCp437, true},
      {"below the boxes", "\xAF\xE0", CodePage::kCp437, false},
      {"a cp850 corner", "\xDA", CodePage::kCp850, true},
      {"a cp850 letter among the boxes", "\xB5\xC6\xD0\xDE", CodePage::kCp850,
       false},
      {"cp1252 has no boxes", "\xDA\xC4\xBF", CodePage::kCp1252, false},
      {"latin1 has no boxes", "\xDA\xC4\xBF", CodePage::kLatin1, false},
      {"a UTF-8 corner", "\xE2\x94\x8C", CodePage::kUtf8, true},
      {"a UTF-8 block", "\xE2\x96\x88", CodePage::kUtf8, true},
      {"a UTF-8 dash", "\xE2\x80\x93", CodePage::kUtf8, false},
      {"a UTF-8 lead byte last", "x\xE2", CodePage::kUtf8, false},
      {"empty", "", CodePage::kCp437, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto* data = reinterpret_cast<const std::uint8_t*>(row.text.data());
    EXPECT_EQ(is_laid_out(FileBytes({data, row.text.size()}), row.page),
              row.laid_out);
  }
}

// The rule byte by byte, as plainly as it can be said.
bool laid_out_plainly(const std::string& text, CodePage page) {
  // Length of the run of spaces since the line's last text byte. Indentation is not counted.
  std::size_t spaces = 0;
  // Whether the current line has had a byte other than a space yet.
  bool in_line = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, and then 0xDA would be negative and fail the range checks below.
    const auto b = static_cast<std::uint8_t>(text[i]);
    // Covers just the two code pages the next test passes in. In UTF-8, 0xE2 followed by 0x94 to
    // 0x96 begins U+2500 to U+25BF; an 0xE2 that ends the text is no box.
    const bool box =
        (page == CodePage::kCp437 && b >= 0xB0 && b <= 0xDF) ||
        (page == CodePage::kUtf8 && b == 0xE2 && i + 1 < text.size() &&
         static_cast<std::uint8_t>(text[i + 1]) >= 0x94 &&
         static_cast<std::uint8_t>(text[i + 1]) <= 0x96);
    if (box || b == '\t') return true;
    if (b == ' ') {
      if (in_line) ++spaces;
    } else if (b == '\r' || b == '\n') {
      in_line = false;
      spaces = 0;
    } else {
      // A gap is judged when text follows it: in "Name   Page" the count is 3 at the P. Spaces
      // before a line end or the text's end therefore decide nothing.
      if (spaces >= 3) return true;
      in_line = true;
      // Without this reset, the two short gaps of "a  b  c" would add up to 4.
      spaces = 0;
    }
  }
  return false;
}

TEST(TextLayout, EveryPlaceOfAGapOrABoxInLongTexts) {
  // Eight bytes are looked at at once, six apart: a gap, a box byte or a
  // line end at every offset, in texts of every length up to a few
  // windows, and texts drawn from a small alphabet, each against the rule
  // said byte by byte.
  const std::string pieces[] = {"a   b", "\r\n    b", "\xDA",     "\t",
                                "a  b",  "   \r\n",   "\xE2\x94", "x\xE2"};
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at < 30; ++at) {
      // Starting at the insert position keeps insert() in range, and at that first length the
      // piece ends the text.
      for (std::size_t length = at; length < at + 20; ++length) {
        std::string text(length, 'x');
        text.insert(at, piece);
        for (const CodePage page : {CodePage::kCp437, CodePage::kUtf8}) {
          SCOPED_TRACE("piece " + std::to_string(&piece - pieces) + " at " +
                       std::to_string(at) + " of " + std::to_string(length));
          const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
          EXPECT_EQ(is_laid_out(FileBytes({data, text.size()}), page),
                    laid_out_plainly(text, page));
        }
      }
    }
  }
  // Three of the eight entries are spaces, so that runs of three come up often.
  const char alphabet[] = {' ', ' ', ' ', 'a', '\r', '\n', '\xE2', '\x94'};
  // A fixed seed gives the same texts on every run.
  std::uint32_t state = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = round % 64;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      // The low bits of such a generator repeat after a few steps, so the index comes from the
      // upper half.
      text += alphabet[(state >> 16) % sizeof alphabet];
    }
    SCOPED_TRACE(round);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(is_laid_out(FileBytes({data, text.size()}), CodePage::kUtf8),
              laid_out_plainly(text, CodePage::kUtf8));
  }
}

}  // namespace
}  // namespace quillet::html
