// Buffered listing output with the column and quote rules of the listings.

#include "listing/listing_stream.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "listing/listing_layout.h"
#include "source/help_format.h"

namespace quillet {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Marks, in the top bit of each byte, the bytes of `word` that equal the
// byte repeated in `wanted`: in x = word ^ wanted, (x - 0x01..) & ~x marks
// each zero byte, and a borrow only runs upwards from one, so the lowest
// mark is always a true one (higher ones may not be).
constexpr std::uint64_t equal_bytes(std::uint64_t word, std::uint64_t wanted) {
  const std::uint64_t x = word ^ wanted;
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace

ListingStream::ListingStream(ByteSink& sink)
    : sink_(sink),
      buffer_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

void ListingStream::write_text(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  put_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void ListingStream::put_byte(std::uint8_t b) { copy<Text::kEncoded>({&b, 1}); }

void ListingStream::put_bytes(std::span<const std::uint8_t> bytes) {
  copy<Text::kEncoded>(bytes);
}

std::size_t ListingStream::put_topic_text(
    std::span<const std::uint8_t> file_bytes) {
  return copy<Text::kTopic>(file_bytes);
}

std::size_t ListingStream::put_link_text(
    std::span<const std::uint8_t> file_bytes) {
  return copy<Text::kLink>(file_bytes);
}

template <ListingStream::Text kText>
std::size_t ListingStream::copy(std::span<const std::uint8_t> bytes) {
  // The one copy of every listing byte. It goes through the block, so a long
  // topic body never needs a second copy of itself in memory; after a failed
  // write the bytes are still buffered, and dropped, so that the column
  // stays exact.
  //
  // The bytes not copied as they are, "marked": kQuote in every kind of
  // text; in topic text the escape and link-open bytes; in link text the
  // escape, link-split and NUL bytes. Encoded text has kQuote alone, and
  // stands it in for the marks it lacks, as topic text its link-open byte.
  constexpr bool kTopic = kText == Text::kTopic;
  constexpr bool kLink = kText == Text::kLink;
  constexpr std::uint8_t kMark1 = kTopic || kLink ? kEscape : kQuote;
  constexpr std::uint8_t kMark2 = kTopic  ? kLinkOpen
                                  : kLink ? kLinkSplit
                                          : kQuote;
  constexpr std::uint8_t kMark3 = kTopic ? kLinkOpen : kLink ? 0 : kQuote;
  // File text holds a 0xFF where the encoding reads a space.
  constexpr auto kQuoteAs =
      static_cast<char>(kTopic || kLink ? kSpace : kDoubleQuote);
  // The same mark may stand more than once here; the compiler folds them.
  static constexpr std::array<std::uint8_t, 4> kMarks = {kMark1, kMark2, kMark3,
                                                         kQuote};
  static constexpr std::array<bool, 256> kMarked = [] {
    std::array<bool, 256> marked{};
    for (const std::uint8_t mark : kMarks) marked[mark] = true;
    return marked;
  }();
  auto marked = [](std::uint8_t b) { return kMarked[b]; };
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* from = begin;
  // Takes the marked byte at `from`, with room for one byte in the block at
  // `used`; false when it ends the copy.
  auto take_mark = [&](char* block, std::size_t& used) {
    if (*from == kQuote) {
      block[used++] = kQuoteAs;
      ++from;
      return true;
    }
    if (kLink && *from == kEscape) {
      ++from;  // an escape byte alone is left out of a link's text
      return true;
    }
    if (kTopic && *from == kEscape && end - from >= 2) {
      // Escape codes are dropped here rather than by the walk, which would
      // take a call per code: one in every 47 bytes of the benchmark's
      // text. The byte after a lone escape byte is read as if it stood
      // alone; an escape byte with nothing after it is for the caller.
      from += is_escape_letter(from[1]) ? 2 : 1;
      return true;
    }
    return false;  // a link-open byte in topic text, a split or NUL in a link's
  };
  bool stopped = false;
  while (from < end && !stopped) {
    if (used_ == kBlockSize) flush();
    char* const block = buffer_.get();
    std::size_t used = used_;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time while the bytes and the block both hold eight
      // more: a word is stored whole and counts up to its first marked
      // byte, which is taken there and then. Marks come every few dozen
      // bytes in topic text, so this beats finding each with memchr and
      // copying with memcpy, whose calls cost more than the bytes: it
      // halved the time of the body walk on the benchmark's help files.
      while (!stopped && end - from >= 8 && kBlockSize - used >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        std::uint64_t marks = 0;
        for (const std::uint8_t mark : kMarks) {
          marks |= equal_bytes(word, kOnes * mark);
        }
        std::memcpy(block + used, &word, sizeof word);
        if (marks == 0) {
          used += sizeof word;
          from += sizeof word;
          continue;
        }
        const auto plain =
            static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        used += plain;
        from += plain;
        stopped = !take_mark(block, used);
      }
    }
    while (!stopped && from < end && used < kBlockSize) {
      if (marked(*from)) {
        stopped = !take_mark(block, used);
      } else {
        block[used++] = static_cast<char>(*from++);
      }
    }
    used_ = used;
  }
  return static_cast<std::size_t>(from - begin);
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

bool ListingStream::flush() {
  count_columns();
  if (ok_ && used_ > 0) ok_ = sink_.write(buffer_.get(), used_);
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
