// The help file held in memory, read through the quote encoding.
//
// The listings need one change to the file's bytes: a double quote of the
// file stands for the quote byte kQuote, so that topic names can be searched
// for between quotes, and a 0xFF of the file, which would be taken for one,
// is read as a space. HelpImage applies that encoding as bytes are read,
// through operator[], instead of rewriting the file's bytes: the bytes can
// then be a read-only mapping of the file, never copied. file_bytes() gives
// them as the file holds them, for the plain byte searches and the text
// copy; the two forms have two types (byte_views.h).
//
// A HelpImage is a view: the caller owns the bytes and keeps them alive and
// unchanged while it is used. Its data end is the view's size; no operation
// of the converter reads a byte at or past it.

#ifndef QUILLET_SOURCE_HELP_IMAGE_H_
#define QUILLET_SOURCE_HELP_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "source/byte_views.h"
#include "source/help_format.h"

namespace quillet {

// The quote encoding of one byte of the file: 0xFF is read as a space, then
// a double quote as kQuote. Afterwards kQuote means "double quote of the
// file" and nothing else.
constexpr std::uint8_t encode_quotes(std::uint8_t file_byte) {
  if (file_byte == kQuote) return kSpace;
  if (file_byte == kDoubleQuote) return kQuote;
  return file_byte;
}

class HelpImage {
 public:
  // `file` holds the help file's bytes as read.
  explicit HelpImage(std::span<const std::uint8_t> file) : file_(file) {}

  // One past the last data byte. Positions are offsets from the first byte.
  std::size_t end() const { return file_.size(); }

  // The byte at `pos`, quote-encoded. Requires pos < end().
  std::uint8_t operator[](std::size_t pos) const {
    return encode_quotes(file_[pos]);
  }

  // The bytes at positions [from, to) as the file holds them, not encoded.
  // Requires from <= to <= end().
  FileBytes file_bytes(std::size_t from, std::size_t to) const {
    return FileBytes(file_.subspan(from, to - from));
  }

 private:
  std::span<const std::uint8_t> file_;
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_HELP_IMAGE_H_
