// The digits of a page.

#include "outline/page.h"

#include <charconv>

namespace quillet {

std::string format_page_number(std::int64_t page) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, page);
  return std::string(digits, result.ptr);
}

}  // namespace quillet
