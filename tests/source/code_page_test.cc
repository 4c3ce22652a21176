// Tests of the decoding tables and the UTF-8 decoder. Expected characters
// are read off the published tables of each code page, by hand.

#include "source/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(CodePage, NamesIgnoreLetterCase) {
  EXPECT_EQ(code_page_named("cp437"), CodePage::kCp437);
  EXPECT_EQ(code_page_named("CP850"), CodePage::kCp850);
  EXPECT_EQ(code_page_named("cp1252"), CodePage::kCp1252);
  EXPECT_EQ(code_page_named("Latin1"), CodePage::kLatin1);
  EXPECT_EQ(code_page_named("UTF-8"), CodePage::kUtf8);
  EXPECT_EQ(code_page_named("utf8"), std::nullopt);
  EXPECT_EQ(code_page_named("cp43"), std::nullopt);
  EXPECT_EQ(code_page_named(""), std::nullopt);
}

struct ByteRow {
  CodePage page;
  std::uint8_t byte;
  char32_t character;
};

TEST(CodePage, BytesStandForTheirCharacters) {
  const ByteRow rows[] = {
      // A box's corners, edge and side, and the shades.
      {CodePage::kCp437, 0xDA, 0x250C},
      {CodePage::kCp437, 0xC4, 0x2500},
      {CodePage::kCp437, 0xBF, 0x2510},
      {CodePage::kCp437, 0xB3, 0x2502},
      {CodePage::kCp437, 0xB0, 0x2591},
      {CodePage::kCp437, 0x81, 0x00FC},
      {CodePage::kCp437, 0xE1, 0x00DF},
      {CodePage::kCp437, 0xFF, 0x00A0},
      // The screen font's pictures, but not for the layout bytes or NUL.
      {CodePage::kCp437, 0x01, 0x263A},
      {CodePage::kCp437, 0x1A, 0x2192},
      {CodePage::kCp437, 0x1F, 0x25BC},
      {CodePage::kCp437, 0x7F, 0x2302},
      {CodePage::kCp437, 0x09, 0x09},
      {CodePage::kCp437, 0x0A, 0x0A},
      {CodePage::kCp437, 0x0D, 0x0D},
      {CodePage::kCp437, 0x00, 0x00},
      {CodePage::kCp437, 'A', 'A'},
      // cp850 shares the low pictures and the box's edge, not the corner.
      {CodePage::kCp850, 0x01, 0x263A},
      {CodePage::kCp850, 0xC4, 0x2500},
      {CodePage::kCp850, 0x9B, 0x00F8},
      {CodePage::kCp850, 0x9D, 0x00D8},
      {CodePage::kCp850, 0xD5, 0x0131},
      {CodePage::kCp850, 0xDA, 0x250C},
      {CodePage::kCp850, 0xEE, 0x00AF},
      // cp1252: controls stay controls; five bytes are undefined.
      {CodePage::kCp1252, 0x01, 0x01},
      {CodePage::kCp1252, 0x7F, 0x7F},
      {CodePage::kCp1252, 0x80, 0x20AC},
      {CodePage::kCp1252, 0x81, 0xFFFD},
      {CodePage::kCp1252, 0x8D, 0xFFFD},
      {CodePage::kCp1252, 0x8F, 0xFFFD},
      {CodePage::kCp1252, 0x90, 0xFFFD},
      {CodePage::kCp1252, 0x9D, 0xFFFD},
      {CodePage::kCp1252, 0x9F, 0x0178},
      {CodePage::kCp1252, 0xE9, 0x00E9},
      // latin1 is the first 256 code points.
      {CodePage::kLatin1, 0x85, 0x85},
      {CodePage::kLatin1, 0xE9, 0xE9},
      {CodePage::kLatin1, 0xFF, 0xFF},
  };
  for (const ByteRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "page " << static_cast<int>(row.page)
                                      << " byte " << int{row.byte});
    EXPECT_EQ(code_page_character(row.page, row.byte), row.character);
  }
}

// The characters of `pieces` decoded one after another, then finished.
std::u32string decode(const std::vector<std::string>& pieces) {
  Utf8Decoder decoder;
  std::u32string out;
  auto emit = [&](char32_t c) { out += c; };
  for (const std::string& piece : pieces) {
    decoder.decode(
        std::span(reinterpret_cast<const std::uint8_t*>(piece.data()),
                  piece.size()),
        emit);
  }
  decoder.finish(emit);
  return out;
}

struct Utf8Row {
  std::vector<std::string> pieces;
  std::u32string characters;
};

TEST(Utf8Decoder, ValidSequencesAndReplacements) {
  const char32_t r = kReplacementCharacter;
  const Utf8Row rows[] = {
      {{"a\xC3\xA9z"}, U"a\u00E9z"},
      {{"\xE2\x94\x8C"}, U"\u250C"},
      {{"\xF0\x9F\x98\x80"}, U"\U0001F600"},
      {{"\xF4\x8F\xBF\xBF"}, U"\U0010FFFF"},
      // A sequence split between two pieces is still one character.
      {{"\xC3", "\xA9"}, U"\u00E9"},
      {{"\xF0\x9F", "\x98", "\x80!"}, U"\U0001F600!"},
      // Cut off at the end of the text, or by a byte that cannot go on.
      {{"\xC3"}, {r}},
      {{"\xE2\x94"}, {r}},
      {{"\xC3"
        "A"},
       {r, 'A'}},
      {{"\xE2\x94"
        "A"},
       {r, 'A'}},
      // Bytes that begin nothing, each on its own.
      {{"\x80\xBF"}, {r, r}},
      {{"\xFF\xFE"}, {r, r}},
      {{"\xC0\xAF"}, {r, r}},
      {{"\xF5\x80"}, {r, r}},
      // An overlong form, a surrogate and a value past U+10FFFF: the lead
      // byte's range refuses the second byte, and each byte is replaced.
      {{"\xE0\x80\x80"}, {r, r, r}},
      {{"\xED\xA0\x80"}, {r, r, r}},
      {{"\xF4\x90\x80\x80"}, {r, r, r, r}},
      {{"\xF0\x80\x80\x80"}, {r, r, r, r}},
      // A valid start that stops short gives one replacement for all of it.
      {{"\xF0\x9F\x98"
        "x"},
       {r, 'x'}},
  };
  for (const Utf8Row& row : rows) {
    std::string shown;
    for (const std::string& piece : row.pieces) shown += piece + "|";
    SCOPED_TRACE(::testing::PrintToString(shown));
    EXPECT_EQ(decode(row.pieces), row.characters);
  }
}

}  // namespace
}  // namespace quillet
