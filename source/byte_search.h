// The forward search of the help format, which does not see escape bytes:
// a pattern matches wherever its bytes stand in order once every escape byte
// of the data is ignored. Searches are bounded by the image's data end.

#ifndef QUILLET_SOURCE_BYTE_SEARCH_H_
#define QUILLET_SOURCE_BYTE_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "source/help_image.h"

namespace quillet {

// The first position in [from, to) whose quote-encoded byte is `b`, or `to`
// when there is none. Escape bytes are not skipped: this is a plain byte
// search, for bytes that an escape byte cannot hide. Requires
// to <= image.end().
std::size_t find_byte(const HelpImage& image, std::size_t from, std::size_t to,
                      std::uint8_t b);

// Whether `pattern` matches with its first byte at `pos`: that byte equals the
// pattern's first byte, and each further pattern byte equals the next data
// byte that is not an escape byte. False when the data end comes first.
// `pattern` is not empty.
bool matches_at(const HelpImage& image, std::size_t pos,
                std::string_view pattern);

// The earliest position at or after `start` where `pattern` matches, or
// image.end() when there is none. A match never starts on an escape byte, so
// the answer is the position of the match's first non-escape byte. `pattern`
// is not empty and holds no escape byte (such a pattern never matches).
std::size_t find_marker(const HelpImage& image, std::size_t start,
                        std::string_view pattern);

}  // namespace quillet

#endif  // QUILLET_SOURCE_BYTE_SEARCH_H_
