// A name held as in the image (quote-encoded, escape bytes left out) that is
// read where the file holds it rather than kept as a string: a header's
// name, a link's target. Its bytes are those of the file through the quote
// encoding, so a name that holds a double quote, a 0xFF or an escape byte
// differs from the file's bytes it stands in; writers show it, and the
// index compares it, a byte at a time from there, so that a name of many
// megabytes, or many such names, are not held a second time.

#ifndef QUILLET_SOURCE_IMAGE_NAME_H_
#define QUILLET_SOURCE_IMAGE_NAME_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "source/help_format.h"
#include "source/help_image.h"

namespace quillet {

// The file's bytes that a name does not hold as they stand: escape bytes,
// left out, and the two that the quote encoding changes.
inline constexpr std::array<std::uint8_t, 3> kNotAsHeld = {
    kEscape, kDoubleQuote, kQuote};

// The bytes of [start, end) of `image` that are not escape bytes, `size` of
// them, each read through the quote encoding.
struct ImageName {
  const HelpImage* image = nullptr;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size = 0;

  bool empty() const { return size == 0; }
};

// Hands `write` the bytes of `name`, escape bytes left out and each other
// byte b as show(b), a piece at a time, through a small buffer, for a
// writer that needs them together only briefly.
template <typename Show, typename Write>
void write_shown(const ImageName& name, Show&& show, Write&& write) {
  std::array<char, 4096> piece;
  std::size_t used = 0;
  for (std::size_t p = name.start; p < name.end; ++p) {
    const std::uint8_t b = (*name.image)[p];
    if (b == kEscape) continue;
    piece[used++] = static_cast<char>(show(b));
    if (used == piece.size()) {
      write(std::string_view(piece.data(), used));
      used = 0;
    }
  }
  if (used > 0) write(std::string_view(piece.data(), used));
}

// The bytes of `name` as held (quote-encoded, escape bytes left out).
template <typename Write>
void write_held(const ImageName& name, Write&& write) {
  write_shown(
      name, [](std::uint8_t b) { return b; }, std::forward<Write>(write));
}

}  // namespace quillet

#endif  // QUILLET_SOURCE_IMAGE_NAME_H_
