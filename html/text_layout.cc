// Laid-out texts.

#include "html/text_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

const std::array<bool, 256>& box_table(CodePage page) {
  return page == CodePage::kCp437   ? kCp437Box
         : page == CodePage::kCp850 ? kCp850Box
                                    : kNoBox;
}

bool is_line_end(std::uint8_t b) { return b == '\r' || b == '\n'; }

// Whether byte p of [begin, end) is a box byte (for UTF-8 the lead byte of
// one) or a tab.
bool marks_layout(const std::uint8_t* p, const std::uint8_t* end,
                  const std::array<bool, 256>& box, bool utf8) {
  if (box[*p] || *p == '\t') return true;
  return utf8 && *p == kUtf8BoxLead && p + 1 != end && utf8_box_second(p[1]);
}

// Whether the line [from, to), which holds no line end, has a gap of
// kColumnGap spaces or more between two other characters.
bool has_gap(const std::uint8_t* from, const std::uint8_t* to) {
  std::size_t spaces = 0;
  bool in_line = false;
  for (const std::uint8_t* p = from; p != to; ++p) {
    if (*p == ' ') {
      if (in_line) ++spaces;
    } else {
      if (spaces >= kColumnGap) return true;
      in_line = true;
      spaces = 0;
    }
  }
  return false;
}

// Eight bytes at a time: each byte's high bit set where it equals `b`.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr std::uint64_t kEach = 0x0101010101010101ULL;
std::uint64_t equal_bytes(std::uint64_t word, std::uint8_t b) {
  const std::uint64_t x = word ^ (kEach * b);
  // Exact for every byte: the high bit of ((x & 0x7F) + 0x7F) | x is set
  // exactly where x is not zero.
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

std::uint64_t load(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

bool is_laid_out(FileBytes text, CodePage page) {
  const std::array<bool, 256>& box = box_table(page);
  const bool utf8 = page == CodePage::kUtf8;
  const std::uint8_t* const begin = text.begin();
  const std::uint8_t* const end = text.end();
  // Windows of eight bytes, six apart: every byte stands in one, and every
  // three bytes in a row stand together in one. A window of plain ASCII
  // without a tab and without three spaces in a row needs no more look; a
  // window with a byte from 0x80 up has each byte looked up, and one with
  // three spaces has its line read whole, once: the look goes on from the
  // line's end.
  constexpr std::size_t kWindow = 8;
  constexpr std::size_t kStride = 6;
  const std::uint8_t* p = begin;
  while (end - p >= static_cast<std::ptrdiff_t>(kWindow)) {
    const std::uint64_t word = load(p);
    if ((word & kHigh) != 0 || equal_bytes(word, '\t') != 0) {
      for (std::size_t i = 0; i < kWindow; ++i) {
        if (marks_layout(p + i, end, box, utf8)) return true;
      }
    }
    const std::uint64_t spaces = equal_bytes(word, ' ');
    if ((spaces & (spaces << 8) & (spaces << 16)) != 0) {
      const std::uint8_t* from = p;
      while (from != begin && !is_line_end(from[-1])) --from;
      const std::uint8_t* to = p;
      while (to != end && !is_line_end(*to)) {
        if (marks_layout(to, end, box, utf8)) return true;
        ++to;
      }
      if (has_gap(from, to)) return true;
      // A window that starts at a line end has its three spaces in the next
      // line: on past the line end.
      p = to == p ? p + 1 : to;
      continue;
    }
    p += kStride;
  }
  // The last bytes, fewer than a window, with their line.
  const std::uint8_t* from = p;
  while (from != begin && !is_line_end(from[-1])) --from;
  for (const std::uint8_t* q = p; q != end; ++q) {
    if (marks_layout(q, end, box, utf8)) return true;
    if (is_line_end(*q)) {
      if (has_gap(from, q)) return true;
      from = q + 1;
    }
  }
  return has_gap(from, end);
}

bool is_laid_out(const HelpImage& image, TopicSpan body, CodePage page) {
  return !body.empty() &&
         is_laid_out(image.file_bytes(body.start, body.end), page);
}

}  // namespace quillet::html
