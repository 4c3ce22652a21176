// Buffered listing output with the column and quote rules of the listings.

#include "listing/listing_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "listing/listing_layout.h"
#include "outline/contents_pages.h"
#include "source/body_walk.h"
#include "source/byte_scan.h"
#include "source/help_format.h"

namespace quillet {

namespace {

// How kQuote, the byte 0xFF, reaches a listing from each form of bytes;
// every other byte reaches it as it is.
struct HeldForm {
  // kQuote stands for a double quote of the file.
  static constexpr auto kQuoteAs = static_cast<char>(kDoubleQuote);
};
struct FileForm {
  // The quote encoding reads a 0xFF of the file as a space.
  static constexpr auto kQuoteAs = static_cast<char>(kSpace);
};

// Text without markup: names, fixed lines, runs the walk has read already.
struct PlainText {
  static constexpr std::array<std::uint8_t, 0> kMarks = {};
  static constexpr std::size_t dropped(const std::uint8_t* /*at*/,
                                       const std::uint8_t* /*end*/) {
    return 0;
  }
};

// The bytes that the copy loop cannot copy as they are: kQuote, and the
// markup of the rule.
template <typename Rule>
constexpr std::array<std::uint8_t, Rule::kMarks.size() + 1> kMarksAndQuote =
    [] {
      std::array<std::uint8_t, Rule::kMarks.size() + 1> marks{};
      for (std::size_t k = 0; k < Rule::kMarks.size(); ++k) {
        marks[k] = Rule::kMarks[k];
      }
      marks[Rule::kMarks.size()] = kQuote;
      return marks;
    }();

}  // namespace

ListingStream::ListingStream(ByteSink& sink) : block_(sink) {}

void ListingStream::write_text(std::string_view text) {
  const std::size_t nul = text.find(static_cast<char>(kNul));
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  put_held_bytes(held_bytes(text));
}

void ListingStream::put_byte(std::uint8_t b) {
  copy<HeldForm, PlainText>(&b, &b + 1);
}

void ListingStream::put_held_bytes(HeldBytes bytes) {
  copy<HeldForm, PlainText>(bytes.begin(), bytes.end());
}

void ListingStream::put_file_bytes(FileBytes bytes) {
  copy<FileForm, PlainText>(bytes.begin(), bytes.end());
}

template <typename Rule>
std::size_t ListingStream::put_file_text(FileBytes bytes) {
  return copy<FileForm, Rule>(bytes.begin(), bytes.end());
}
template std::size_t ListingStream::put_file_text<TopicText>(FileBytes);

template <typename Form, typename Rule>
std::size_t ListingStream::copy(const std::uint8_t* const begin,
                                const std::uint8_t* const end) {
  // The one copy of every listing byte. It goes through the block, so a long
  // topic body never needs a second copy of itself in memory.
  static constexpr auto& kMarks = kMarksAndQuote<Rule>;
  static constexpr std::array<bool, 256> kMarked = scan::flags_of(kMarks);
  const std::uint8_t* from = begin;
  // Takes the marked byte at `from`, with room for one byte at out[used];
  // false when it ends the text.
  auto take_mark = [&](char* out, std::size_t& used) {
    if (*from == kQuote) {
      out[used++] = Form::kQuoteAs;
      ++from;
      return true;
    }
    const std::size_t dropped = Rule::dropped(from, end);
    from += dropped;
    return dropped > 0;
  };
  bool ended = false;
  while (from < end && !ended) {
    if (block_.left() == 0) flush();
    // out[0, room) is free at the block's end; `used` bytes of it are taken.
    char* const out = block_.end();
    const std::size_t room = block_.left();
    std::size_t used = 0;
    if constexpr (scan::kByWords) {
      // Eight bytes at a time while the bytes and the block both hold eight
      // more: a word is stored whole and counts up to its first marked
      // byte, which is taken there and then. Marks come every few dozen
      // bytes in topic text, so this beats finding each with memchr and
      // copying with memcpy, whose calls cost more than the bytes; and
      // finding the markup here rather than in a walk before the copy
      // saves a second pass over every byte.
      while (!ended && end - from >= 8 && room - used >= 8) {
        const std::uint64_t word = scan::load_word(from);
        std::memcpy(out + used, &word, sizeof word);
        const std::uint64_t marks = scan::marks_of(word, kMarks);
        if (marks == 0) {
          used += sizeof word;
          from += sizeof word;
          continue;
        }
        const auto plain =
            static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        used += plain;
        from += plain;
        ended = !take_mark(out, used);
      }
    }
    while (!ended && from < end && used < room) {
      if (kMarked[*from]) {
        ended = !take_mark(out, used);
      } else {
        out[used++] = static_cast<char>(*from++);
      }
    }
    block_.advance(used);
  }
  return static_cast<std::size_t>(from - begin);
}

void ListingStream::put_listing_bytes(std::string_view bytes) {
  // Full blocks are handed on by flush(), which counts their columns first.
  block_.append(bytes, [this] { flush(); });
}

void ListingStream::pad_to_column(std::int64_t column) {
  const std::int64_t now = this->column();
  if (now >= column) return;
  const std::string spaces(static_cast<std::size_t>(column - now), kFill);
  write_text(spaces);
}

std::int64_t ListingStream::column() {
  count_columns();
  return column_;
}

void ListingStream::count_columns() {
  const std::size_t used = block_.used();
  column_ = column_after(
      column_, std::string_view(block_.data() + counted_, used - counted_));
  counted_ = used;
}

bool ListingStream::flush() {
  // After a failed write the bytes are still counted, and dropped, so that
  // the column stays exact.
  count_columns();
  counted_ = 0;
  return block_.flush();
}

}  // namespace quillet
