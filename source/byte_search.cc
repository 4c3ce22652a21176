// Escape-transparent search over the help image.

#include "source/byte_search.h"

#include <cstdint>
#include <cstring>

#include "source/help_format.h"

namespace quillet {

std::size_t find_byte(const HelpImage& image, std::size_t from, std::size_t to,
                      std::uint8_t b) {
  if (from >= to) return to;
  // The file holds kQuote as a double quote; no file byte reads as a double
  // quote; a space is a space or a 0xFF of the file. Every other byte is as
  // the file holds it, so memchr finds it in the file's own bytes.
  if (b == kDoubleQuote) return to;
  if (b == kQuote) b = kDoubleQuote;
  if (b == kSpace) {
    while (from < to && image[from] != kSpace) ++from;
    return from;
  }
  const auto tail = image.file_bytes(from, to);
  const void* hit = std::memchr(tail.data(), b, tail.size());
  if (hit == nullptr) return to;
  return from + static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) -
                                         tail.data());
}

bool matches_at(const HelpImage& image, std::size_t pos,
                std::string_view pattern) {
  const std::size_t end = image.end();
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (k > 0) {
      ++pos;
      while (pos < end && image[pos] == kEscape) ++pos;
    }
    if (pos >= end) return false;
    if (image[pos] != static_cast<std::uint8_t>(pattern[k])) return false;
  }
  return true;
}

std::size_t find_marker(const HelpImage& image, std::size_t start,
                        std::string_view pattern) {
  const std::size_t end = image.end();
  if (start >= end) return end;
  if (pattern.size() == 1) {
    // A single non-escape byte matches exactly where it stands.
    return find_byte(image, start, end, static_cast<std::uint8_t>(pattern[0]));
  }
  for (std::size_t s = start; s < end; ++s) {
    while (s < end && image[s] == kEscape) ++s;
    if (s >= end) break;
    if (matches_at(image, s, pattern)) return s;
  }
  return end;
}

}  // namespace quillet
