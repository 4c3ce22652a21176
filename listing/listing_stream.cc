// Buffered listing output with the column and quote rules of the listings.

#include "listing/listing_stream.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "source/help_format.h"

namespace quillet {

namespace {

// Bytes gathered before they are handed to the sink in one block.
constexpr std::size_t kBlockSize = 1 << 16;

// How many bytes of [data, data + size) follow its last CR or LF, or size
// when it holds neither. Looks at eight bytes at a time from the end: line
// ends lie tens of bytes apart, and most runs written hold none.
std::size_t bytes_after_line_end(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero_byte = [](std::uint64_t x) {
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  std::size_t tail = size;
  while (tail >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data + tail - 8, sizeof word);
    if (has_zero_byte(word ^ (kOnes * kCarriageReturn)) ||
        has_zero_byte(word ^ (kOnes * kLineFeed))) {
      break;
    }
    tail -= 8;
  }
  while (tail > 0 && data[tail - 1] != kCarriageReturn &&
         data[tail - 1] != kLineFeed) {
    --tail;
  }
  return size - tail;
}

}  // namespace

ListingStream::ListingStream(ByteSink& sink)
    : sink_(sink), buffer_(kBlockSize, '\0') {}

void ListingStream::write_text(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void ListingStream::put_byte(std::uint8_t b) { append(&b, 1); }

void ListingStream::put_bytes(std::span<const std::uint8_t> bytes) {
  append(bytes.data(), bytes.size());
}

void ListingStream::pad_to_column(std::int64_t column) {
  if (column_ >= column) return;
  const std::string spaces(static_cast<std::size_t>(column - column_), ' ');
  write_text(spaces);
}

void ListingStream::append(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // The column counts bytes after the last CR or LF of this block, or grows
  // by the whole block when it holds neither.
  const std::size_t after = bytes_after_line_end(data, size);
  column_ = (after == size) ? column_ + static_cast<std::int64_t>(size)
                            : static_cast<std::int64_t>(after);
  if (!ok_) return;

  // Large runs go through the buffer a block at a time, so a long topic body
  // never needs a second copy of itself in memory.
  while (size > 0) {
    const std::size_t take = std::min(size, kBlockSize - used_);
    // An unconditional store per byte, which compilers turn into vector
    // code; a conditional replace is not.
    std::transform(data, data + take, buffer_.begin() + used_,
                   [](std::uint8_t b) {
                     return static_cast<char>(b == kQuote ? kDoubleQuote : b);
                   });
    used_ += take;
    data += take;
    size -= take;
    if (used_ == kBlockSize && !flush()) return;
  }
}

bool ListingStream::flush() {
  if (ok_ && used_ > 0) ok_ = sink_.write(buffer_.data(), used_);
  used_ = 0;
  return ok_;
}

std::string format_page_number(std::int64_t page) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, page);
  return std::string(digits, result.ptr);
}

}  // namespace quillet
