// The help file held in memory, and the one rewrite made to it after loading.
// A HelpImage is a read-only view: the caller owns the bytes and keeps them
// alive and unchanged while the view is used. Its data end is the view's
// size; no operation of the converter reads a byte at or past it.

#ifndef QUILLET_SOURCE_HELP_IMAGE_H_
#define QUILLET_SOURCE_HELP_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillet {

class HelpImage {
 public:
  explicit HelpImage(std::span<const std::uint8_t> data) : data_(data) {}

  // One past the last data byte. Positions are offsets from the first byte.
  std::size_t end() const { return data_.size(); }

  // Requires pos < end().
  std::uint8_t operator[](std::size_t pos) const { return data_[pos]; }

  // The bytes at positions [from, to). Requires from <= to <= end().
  std::span<const std::uint8_t> bytes(std::size_t from, std::size_t to) const {
    return data_.subspan(from, to - from);
  }

 private:
  std::span<const std::uint8_t> data_;
};

// Rewrites the data in place so that kQuote means "double quote of the file"
// and nothing else: a 0xFF of the file becomes a space first, then every
// double quote becomes kQuote. Run once, before any search.
void encode_quotes(std::span<std::uint8_t> data);

}  // namespace quillet

#endif  // QUILLET_SOURCE_HELP_IMAGE_H_
