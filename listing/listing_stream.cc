// Buffered listing output with the column and quote rules of the listings.

#include "listing/listing_stream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "listing/listing_layout.h"
#include "source/help_format.h"

namespace quillet {

namespace {

// The position of the first byte of `bytes` that is `a` or `b`, or its size.
// Eight bytes at a time where words are little-endian: in each word XORed
// with the wanted byte repeated, (x - 0x01..) & ~x & 0x80.. marks the bytes
// that were equal, the lowest mark always a true one (a borrow only runs
// upwards from a zero byte), so counting trailing zero bits finds the first.
// On the benchmark's help files this halves the time of the body walk, where
// a byte-at-a-time loop took a third of the run.
std::size_t find_either(std::span<const std::uint8_t> bytes, std::uint8_t a,
                        std::uint8_t b) {
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t wanted_a = kOnes * a;
    const std::uint64_t wanted_b = kOnes * b;
    for (; bytes.size() - at >= sizeof(std::uint64_t);
         at += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      const std::uint64_t xa = word ^ wanted_a;
      const std::uint64_t xb = word ^ wanted_b;
      const std::uint64_t marks =
          (((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs;
      if (marks != 0) {
        return at + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      }
    }
  }
  for (; at < bytes.size(); ++at) {
    if (bytes[at] == a || bytes[at] == b) break;
  }
  return at;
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

std::size_t ListingStream::put_bytes_until(std::span<const std::uint8_t> bytes,
                                           std::uint8_t stop1,
                                           std::uint8_t stop2) {
  const std::size_t run = find_either(bytes, stop1, stop2);
  append(bytes.data(), run);
  return run;
}

void ListingStream::pad_to_column(std::int64_t column) {
  const std::int64_t now = this->column();
  if (now >= column) return;
  const std::string spaces(static_cast<std::size_t>(column - now), ' ');
  write_text(spaces);
}

std::int64_t ListingStream::column() {
  count_columns();
  return column_;
}

void ListingStream::count_columns() {
  // Only the bytes after the last line end matter: look back from the end.
  std::size_t line_start = used_;
  while (line_start > counted_ && buffer_[line_start - 1] != kCarriageReturn &&
         buffer_[line_start - 1] != kLineFeed) {
    --line_start;
  }
  const auto tail = static_cast<std::int64_t>(used_ - line_start);
  column_ = (line_start == counted_) ? column_ + tail : tail;
  counted_ = used_;
}

void ListingStream::append(const std::uint8_t* data, std::size_t size) {
  // Large runs go through the buffer a block at a time, so a long topic body
  // never needs a second copy of itself in memory. After a failed write the
  // bytes are still buffered, and dropped, so that the column stays exact.
  while (size > 0) {
    const std::size_t take = std::min(size, kBlockSize - used_);
    // An unconditional store per byte, which compilers turn into vector
    // code; a conditional replace is not.
    std::transform(data, data + take, buffer_.data() + used_,
                   [](std::uint8_t b) {
                     return static_cast<char>(b == kQuote ? kDoubleQuote : b);
                   });
    used_ += take;
    data += take;
    size -= take;
    if (used_ == kBlockSize) flush();
  }
}

bool ListingStream::flush() {
  count_columns();
  if (ok_ && used_ > 0) ok_ = sink_.write(buffer_.data(), used_);
  used_ = 0;
  counted_ = 0;
  return ok_;
}

std::string format_page_number(std::int64_t page) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, page);
  return std::string(digits, result.ptr);
}

}  // namespace quillet
