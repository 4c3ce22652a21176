// Quote encoding of the loaded help file.

#include "source/help_image.h"

#include "source/help_format.h"

namespace quillet {

void encode_quotes(std::span<std::uint8_t> data) {
  // One select and an unconditional store per byte, so that the loop
  // becomes vector code. A 0xFF of the file ends as a space, never as a
  // quote.
  for (std::uint8_t& b : data) {
    b = (b == kQuote) ? kSpace : (b == kDoubleQuote) ? kQuote : b;
  }
}

}  // namespace quillet
