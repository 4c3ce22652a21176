// The sorted pieces behind the lookup of names holding kQuote.
//
// Why pieces: a header's name runs from its quote to the next one, and a
// name holding kQuote goes on over the pieces behind. Cut at every kQuote,
// the text from a header on is the string of pieces that any such name must
// begin with, so two texts agree exactly where their strings of piece
// numbers agree. The suffix array of that string, restricted to the
// positions where headers start, puts every header that a name matches in
// one range, found by binary search.

#include "source/quote_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "source/byte_key_table.h"
#include "source/byte_search.h"
#include "source/help_format.h"
#include "source/suffix_array.h"

namespace quillet {

namespace {

// The smallest value of a range of a fixed array: the minimum of each block
// of kBlock values, and of each run of 2^j blocks, so that a range costs two
// partial blocks and two table entries.
template <typename Index>
class RangeMin {
 public:
  static constexpr std::size_t kBlock = 32;

  RangeMin() = default;
  explicit RangeMin(const std::vector<Index>& values) {
    const std::size_t blocks = values.size() / kBlock;
    if (blocks == 0) return;
    std::vector<Index> level(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
      level[b] = *std::min_element(values.begin() + b * kBlock,
                                   values.begin() + (b + 1) * kBlock);
    }
    levels_.push_back(std::move(level));
    for (std::size_t width = 2; width <= blocks; width *= 2) {
      const std::vector<Index>& below = levels_.back();
      std::vector<Index> next(blocks - width + 1);
      for (std::size_t b = 0; b < next.size(); ++b) {
        next[b] = std::min(below[b], below[b + width / 2]);
      }
      levels_.push_back(std::move(next));
    }
  }

  // The smallest of values[from, to), `values` being what the table was
  // made of; requires from < to <= values.size().
  Index min(const std::vector<Index>& values, std::size_t from,
            std::size_t to) const {
    const std::size_t first_block = (from + kBlock - 1) / kBlock;
    const std::size_t last_block = to / kBlock;
    if (first_block >= last_block) return scan(values, from, to);
    Index best = std::min(scan(values, from, first_block * kBlock),
                          scan(values, last_block * kBlock, to));
    const std::size_t count = last_block - first_block;
    std::size_t j = 0;
    while ((std::size_t{2} << j) <= count) ++j;
    const std::vector<Index>& level = levels_[j];
    best = std::min(best, level[first_block]);
    return std::min(best, level[last_block - (std::size_t{1} << j)]);
  }

 private:
  static Index scan(const std::vector<Index>& values, std::size_t from,
                    std::size_t to) {
    Index best = std::numeric_limits<Index>::max();
    for (std::size_t i = from; i < to; ++i) best = std::min(best, values[i]);
    return best;
  }

  std::vector<std::vector<Index>> levels_;
};

template <typename Index>
class SortedPieces final : public QuoteIndex {
 public:
  SortedPieces(const HelpImage& image, std::size_t count,
               const std::function<std::size_t(std::size_t)>& name_of) {
    if (count == 0) return;
    const std::size_t end = image.end();
    // Only escape bytes stand between the first header's quote and its name.
    std::size_t first = name_of(0) - 1;
    while (image[first] != kQuote) --first;
    std::size_t pieces = 1;
    for (std::size_t q = find_byte(image, first + 1, end, kQuote); q < end;
         q = find_byte(image, q + 1, end, kQuote)) {
      ++pieces;
    }
    text_.reserve(pieces);
    start_of_.reserve(count);
    // Bit i: a header starts at piece i.
    std::vector<std::uint64_t> starts((pieces + 63) / 64, 0);

    std::string piece;
    for (std::size_t quote = first;;) {
      const std::size_t next = find_byte(image, quote + 1, end, kQuote);
      // The next header starts here when its name begins behind this quote
      // and not behind the next one.
      if (start_of_.size() < count && name_of(start_of_.size()) <= next) {
        starts[text_.size() / 64] |= std::uint64_t{1} << (text_.size() % 64);
        start_of_.push_back(static_cast<Index>(text_.size()));
      }
      if (next >= end) {
        // No kQuote ends this piece, so no name can take it: number 0,
        // which no piece of a name gets.
        text_.push_back(0);
        break;
      }
      piece.clear();
      for (std::size_t p = quote + 1; p < next; ++p) {
        const std::uint8_t b = image[p];
        if (b != kEscape) piece += static_cast<char>(b);
      }
      text_.push_back(intern(piece));
      quote = next;
    }

    by_suffix_ = suffix_array(text_, static_cast<Index>(pieces_.size()));
    // Keep the suffixes where headers start, as header numbers (the number
    // of headers starting before), in suffix order.
    std::vector<Index> before(starts.size(), 0);
    for (std::size_t w = 1; w < starts.size(); ++w) {
      before[w] =
          before[w - 1] + static_cast<Index>(std::popcount(starts[w - 1]));
    }
    std::size_t kept = 0;
    for (const Index start : by_suffix_) {
      const std::uint64_t word = starts[start / 64];
      const std::uint64_t below = (std::uint64_t{1} << (start % 64)) - 1;
      if ((word >> (start % 64) & 1) == 0) continue;
      by_suffix_[kept++] =
          before[start / 64] + static_cast<Index>(std::popcount(word & below));
    }
    by_suffix_.resize(kept);
    by_suffix_.shrink_to_fit();
    range_min_ = RangeMin<Index>(by_suffix_);
  }

  std::size_t first_header(std::string_view name) const override {
    std::vector<Index> wanted;
    for (std::size_t from = 0;;) {
      std::size_t to = name.find(static_cast<char>(kQuote), from);
      if (to == std::string_view::npos) to = name.size();
      const Index number = find(name.substr(from, to - from));
      if (number == 0) return kNoHeader;  // a piece that stands nowhere
      wanted.push_back(number);
      if (to == name.size()) break;
      from = to + 1;
    }
    // Headers whose suffix sorts before the name and does not begin with it,
    // then those that begin with it.
    const auto order = [&](Index header) {
      const std::size_t start = start_of_[header];
      for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (start + k >= text_.size()) return -1;
        if (text_[start + k] != wanted[k]) {
          return text_[start + k] < wanted[k] ? -1 : 1;
        }
      }
      return 0;
    };
    const auto first =
        std::partition_point(by_suffix_.begin(), by_suffix_.end(),
                             [&](Index header) { return order(header) < 0; });
    const auto last =
        std::partition_point(first, by_suffix_.end(),
                             [&](Index header) { return order(header) == 0; });
    if (first == last) return kNoHeader;
    return range_min_.min(by_suffix_,
                          static_cast<std::size_t>(first - by_suffix_.begin()),
                          static_cast<std::size_t>(last - by_suffix_.begin()));
  }

 private:
  struct Piece {
    std::uint64_t hash;
    std::size_t at;  // in bytes_
    std::size_t size;
  };

  // The number of the piece holding `bytes`, 0 when there is none.
  Index find(std::string_view bytes) const {
    return pieces_.find(bytes, same_piece());
  }

  Index intern(std::string_view bytes) {
    bool added = false;
    return pieces_.find_or_add(
        bytes, same_piece(),
        [&](std::uint64_t hash) {
          const Piece piece{hash, bytes_.size(), bytes.size()};
          bytes_ += bytes;
          return piece;
        },
        added);
  }

  auto same_piece() const {
    return [this](const Piece& piece, std::string_view bytes) {
      return std::string_view(bytes_).substr(piece.at, piece.size) == bytes;
    };
  }

  std::string bytes_;                  // every distinct piece once
  ByteKeyTable<Piece, Index> pieces_;  // numbered from 1, by their bytes
  std::vector<Index> text_;            // the piece numbers in file order
  std::vector<Index> start_of_;        // header number to its place in text_
  std::vector<Index> by_suffix_;       // header numbers in suffix order
  RangeMin<Index> range_min_;          // over by_suffix_
};

}  // namespace

std::unique_ptr<QuoteIndex> QuoteIndex::build(
    const HelpImage& image, std::size_t count,
    const std::function<std::size_t(std::size_t)>& name_of) {
  // Positions, piece numbers and header numbers are all below the data end
  // + 2; four bytes hold them for any file below 4 GiB.
  if (image.end() < std::numeric_limits<std::uint32_t>::max() - 2) {
    return std::make_unique<SortedPieces<std::uint32_t>>(image, count, name_of);
  }
  return std::make_unique<SortedPieces<std::uint64_t>>(image, count, name_of);
}

}  // namespace quillet
