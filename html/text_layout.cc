// Laid-out texts.

#include "html/text_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillet::html {

namespace {

constexpr std::size_t kColumnGap = 3;  // spaces that make a table's gap

// The bytes of box drawing, shades and blocks: in code page 437 all of
// 0xB0 to 0xDF; code page 850 puts accented letters among them.
constexpr std::array<bool, 256> box_bytes(CodePage page) {
  std::array<bool, 256> box{};
  auto mark = [&](int from, int to) {
    for (int b = from; b <= to; ++b) box[static_cast<std::size_t>(b)] = true;
  };
  if (page == CodePage::kCp437) mark(0xB0, 0xDF);
  if (page == CodePage::kCp850) {
    mark(0xB0, 0xB4);
    mark(0xB9, 0xBC);
    mark(0xBF, 0xC5);
    mark(0xC8, 0xCE);
    mark(0xD9, 0xDC);
    mark(0xDF, 0xDF);
  }
  return box;
}

constexpr std::array<bool, 256> kCp437Box = box_bytes(CodePage::kCp437);
constexpr std::array<bool, 256> kCp850Box = box_bytes(CodePage::kCp850);
constexpr std::array<bool, 256> kNoBox = box_bytes(CodePage::kCp1252);

// In UTF-8, U+2500 to U+25BF (box drawing, blocks, the first shapes):
// 0xE2 and then 0x94, 0x95 or 0x96.
constexpr std::uint8_t kUtf8BoxLead = 0xE2;
bool utf8_box_second(std::uint8_t b) { return b >= 0x94 && b <= 0x96; }

}  // namespace

bool is_laid_out(FileBytes text, CodePage page) {
  const std::array<bool, 256>& box = page == CodePage::kCp437   ? kCp437Box
                                     : page == CodePage::kCp850 ? kCp850Box
                                                                : kNoBox;
  const bool utf8 = page == CodePage::kUtf8;
  // Spaces in a row since a character of the line other than a space; a
  // line start, like a line end, breaks the run.
  std::size_t spaces = 0;
  bool in_line = false;
  const std::uint8_t* const end = text.end();
  for (const std::uint8_t* p = text.begin(); p != end; ++p) {
    const std::uint8_t b = *p;
    if (box[b] || b == '\t') return true;
    if (utf8 && b == kUtf8BoxLead && p + 1 != end && utf8_box_second(p[1])) {
      return true;
    }
    if (b == ' ') {
      if (in_line) ++spaces;
    } else if (b == '\r' || b == '\n') {
      in_line = false;
      spaces = 0;
    } else {
      if (spaces >= kColumnGap) return true;
      in_line = true;
      spaces = 0;
    }
  }
  return false;
}

bool is_laid_out(const HelpImage& image, TopicSpan body, CodePage page) {
  return !body.empty() &&
         is_laid_out(image.file_bytes(body.start, body.end), page);
}

}  // namespace quillet::html
