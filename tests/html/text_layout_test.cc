// Tests of which texts are laid out in columns, and so keep their lines on
// a narrow screen.

#include "html/text_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillet::html {
namespace {

TEST(TextLayout, BoxesTablesAndProse) {
  struct Row {
    const char* what;
    std::string text;
    CodePage page;
    bool laid_out;
  } rows[] = {
      {"prose", "One line.  Two spaces after it.\r\n", CodePage::kCp437,
       false},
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

}  // namespace
}  // namespace quillet::html
