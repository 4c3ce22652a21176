// Letter case as the converter folds it: A to Z only, by adding 0x20. Every
// other byte stays as it is, the bytes 0x80 to 0xFF included, whatever code
// page the text is in, so that an order or a match never depends on a locale.

#ifndef QUILLET_SOURCE_ASCII_CASE_H_
#define QUILLET_SOURCE_ASCII_CASE_H_

#include <cstdint>

namespace quillet {

constexpr std::uint8_t ascii_lower(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + ('a' - 'A'))
                                : b;
}

}  // namespace quillet

#endif  // QUILLET_SOURCE_ASCII_CASE_H_
