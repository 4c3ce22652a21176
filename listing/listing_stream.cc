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

}  // namespace

ListingStream::ListingStream(ByteSink& sink) : sink_(sink) {
  buffer_.reserve(kBlockSize);
}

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
  std::size_t tail = size;
  while (tail > 0 && data[tail - 1] != kCarriageReturn &&
         data[tail - 1] != kLineFeed) {
    --tail;
  }
  column_ = (tail == 0) ? column_ + static_cast<std::int64_t>(size)
                        : static_cast<std::int64_t>(size - tail);
  if (!ok_) return;

  // Large runs go through the buffer a block at a time, so a long topic body
  // never needs a second copy of itself in memory.
  while (size > 0) {
    const std::size_t room = kBlockSize - buffer_.size();
    const std::size_t take = std::min(size, room);
    const std::size_t old_size = buffer_.size();
    buffer_.append(reinterpret_cast<const char*>(data), take);
    std::replace(buffer_.begin() + static_cast<std::ptrdiff_t>(old_size),
                 buffer_.end(), static_cast<char>(kQuote),
                 static_cast<char>(kDoubleQuote));
    data += take;
    size -= take;
    if (buffer_.size() >= kBlockSize && !flush()) return;
  }
}

bool ListingStream::flush() {
  if (ok_ && !buffer_.empty()) ok_ = sink_.write(buffer_);
  buffer_.clear();
  return ok_;
}

std::string format_page_number(std::int64_t page) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, page);
  return std::string(digits, result.ptr);
}

}  // namespace quillet
