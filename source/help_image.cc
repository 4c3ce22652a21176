// Quote encoding of the loaded help file.

#include "source/help_image.h"

#include "source/help_format.h"

namespace quillet {

void encode_quotes(std::span<std::uint8_t> data) {
  for (std::uint8_t& b : data) {
    // The order matters: a 0xFF of the file must not survive as a quote.
    if (b == kQuote) b = kSpace;
    if (b == kDoubleQuote) b = kQuote;
  }
}

}  // namespace quillet
