// Escape-transparent search over the help image.

#include "source/byte_search.h"

#include <cstdint>
#include <cstring>

#include "source/help_format.h"

namespace quillet {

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
    const auto tail = image.bytes(start, end);
    const void* hit = std::memchr(tail.data(), pattern[0], tail.size());
    if (hit == nullptr) return end;
    return start + static_cast<std::size_t>(
                       static_cast<const std::uint8_t*>(hit) - tail.data());
  }
  for (std::size_t s = start; s < end; ++s) {
    while (s < end && image[s] == kEscape) ++s;
    if (s >= end) break;
    if (matches_at(image, s, pattern)) return s;
  }
  return end;
}

}  // namespace quillet
