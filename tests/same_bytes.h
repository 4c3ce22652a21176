// Whether a large output is the bytes expected, told without printing
// either: a failure names both sizes, the first offset where they differ
// and a few bytes on each side at that offset. GoogleTest's own message
// for two unequal strings is a diff whose time and memory grow with the
// product of their sizes, which on pages of megabytes does not end.

#ifndef QUILLET_TESTS_SAME_BYTES_H_
#define QUILLET_TESTS_SAME_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::testing {

namespace detail {
// Up to 16 bytes from `at`, quoted, each byte outside printable ASCII as
// \xNN.
inline std::string excerpt(std::string_view bytes, std::size_t at) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0F];
    }
  }
  return out + "\"";
}
}  // namespace detail

inline ::testing::AssertionResult same_bytes(std::string_view actual,
                                             std::string_view expected) {
  const auto differ = std::mismatch(actual.begin(), actual.end(),
                                    expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(differ.first - actual.begin());
  if (at == actual.size() && at == expected.size()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected, first differing at offset " << at << ": "
         << detail::excerpt(actual, at) << " against "
         << detail::excerpt(expected, at);
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SAME_BYTES_H_
