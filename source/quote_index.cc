// The sorted header texts behind the lookup of names holding kQuote.
//
// A name matches header k when the name and kQuote stand at k's name,
// escape bytes aside: when they begin the text from there to the data end.
// Sorted, those texts put the headers that a name matches in one range,
// found by binary search, and the first of them in the file is the smallest
// header number in it. The texts are suffixes of one text and overlap, so
// they are sorted as a suffix array over a much shorter string: that of the
// blocks from one header's name to the next one's, each replaced by its
// rank among the distinct blocks.
//
// Why the blocks' ranks order the texts: a header stands wherever
// "::::" and kQuote do (escape bytes aside) and a kQuote ends the name
// after them, so each block ends with "::::" and kQuote and holds them
// nowhere else, and no block is a proper prefix of another, but for the
// last one, whose text ends there too. Where two texts first differ, then,
// they differ inside their first unequal blocks, which sort in that
// order. Only the file's end may cut a "::::" and kQuote from a header
// (its name runs into the end): what follows them is a block of its own,
// with no header.
//
// The index holds a few numbers a header and reads the bytes from the
// image: nothing is kept per kQuote, however many the text holds.

#include "source/quote_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "source/byte_hash.h"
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

// A pseudo-random pivot chooser for the block sort, started from the run's
// hash key so that no file can know its choices and make the sort slow.
class Pivots {
 public:
  Pivots() : state_(hash_of("block sort") | 1) {}
  std::size_t below(std::size_t n) {
    // xorshift64
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::size_t>(state_ % n);
  }

 private:
  std::uint64_t state_;
};

template <typename Index>
class SortedHeaders final : public QuoteIndex {
 public:
  SortedHeaders(const HelpImage& image, std::size_t count,
                const std::function<std::size_t(std::size_t)>& name_of)
      : image_(image) {
    if (count == 0) return;
    name_at_.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      name_at_.push_back(static_cast<Index>(name_of(k)));
    }
    // The blocks: header k's runs from its name to the next header's name
    // (the last header's to the data end), and a quote-free rest after the
    // last "::::" and kQuote of the file, if one follows the last header
    // and bytes follow it, is a block of its own that no header starts.
    const std::size_t end = image.end();
    tail_ = end;
    std::size_t colons = 0;
    for (std::size_t p = name_at_.back(); p < end; ++p) {
      const std::uint8_t b = image[p];
      if (b == kEscape) continue;
      if (b == kQuote && colons >= kTopicMarker.size()) tail_ = p + 1;
      colons = b == ':' ? colons + 1 : 0;
    }
    const std::size_t blocks = count + (tail_ < end ? 1 : 0);
    keep_long_runs();

    std::vector<Index> by_rank = rank_blocks(blocks);
    const Index largest = *std::max_element(by_rank.begin(), by_rank.end());
    std::vector<Index> order = suffix_array(by_rank, largest);
    std::vector<Index>().swap(by_rank);
    // The suffixes where headers start, in suffix order: all but the rest's.
    std::size_t kept = 0;
    for (const Index block : order) {
      if (block < count) order[kept++] = block;
    }
    order.resize(kept);
    order.shrink_to_fit();
    by_suffix_ = std::move(order);
    range_min_ = RangeMin<Index>(by_suffix_);
  }

  std::size_t first_header(std::string_view name) const override {
    // Below 0 when header k's text sorts before the name and kQuote and
    // does not begin with them, 0 when it begins with them.
    const std::size_t end = image_.end();
    const auto order = [&](Index header) {
      std::size_t p = name_at_[header];
      for (std::size_t k = 0; k <= name.size(); ++k, ++p) {
        p = visible_from(p);
        if (p >= end) return -1;
        const std::uint8_t want =
            k < name.size() ? static_cast<std::uint8_t>(name[k]) : kQuote;
        const std::uint8_t b = image_[p];
        if (b != want) return b < want ? -1 : 1;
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
  // Runs of escape bytes from the first header on, to step over in a
  // lookup: a file may put millions of them in a header's text, where each
  // lookup that compares with it would read them all again. Runs of at
  // least long_run_ bytes are kept, which a lookup steps over at once once
  // it has read that many; the shortest length that keeps at most
  // kMostRuns of them, and at least kShortestRun, so that a lookup reads
  // fewer escape bytes than that per byte it compares.
  static constexpr std::size_t kShortestRun = 64;
  static constexpr std::size_t kMostRuns = std::size_t{1} << 19;

  void keep_long_runs() {
    const std::size_t end = image_.end();
    // Runs by the binary logarithm of their length.
    std::array<std::size_t, 64> runs{};
    const auto each_run = [&](const auto& take) {
      for (std::size_t p = find_byte(image_, name_at_.front(), end, kEscape);
           p < end;) {
        std::size_t q = p;
        while (q < end && image_[q] == kEscape) ++q;
        take(p, q);
        p = find_byte(image_, q, end, kEscape);
      }
    };
    each_run([&](std::size_t from, std::size_t to) {
      ++runs[static_cast<std::size_t>(std::bit_width(to - from)) - 1];
    });
    // Runs of 2^bits bytes or more are few enough, and so many.
    std::size_t bits = runs.size();
    std::size_t kept = 0;
    while (bits > 0 && kept + runs[bits - 1] <= kMostRuns) {
      kept += runs[--bits];
    }
    for (; bits < std::bit_width(kShortestRun) - 1; ++bits) kept -= runs[bits];
    long_run_ = std::size_t{1} << bits;
    long_runs_.reserve(kept);
    each_run([&](std::size_t from, std::size_t to) {
      if (to - from >= long_run_) {
        long_runs_.emplace_back(static_cast<Index>(from),
                                static_cast<Index>(to));
      }
    });
  }

  // The first position from p on that holds no escape byte, or the data end.
  std::size_t visible_from(std::size_t p) const {
    const std::size_t end = image_.end();
    for (std::size_t read = 0; p < end && image_[p] == kEscape; ++p) {
      if (++read == long_run_) {
        // Inside a long run, kept: the last one starting at p or before.
        const auto run = std::upper_bound(
            long_runs_.begin(), long_runs_.end(), p,
            [](std::size_t at, const std::pair<Index, Index>& r) {
              return at < r.first;
            });
        return std::prev(run)->second;
      }
    }
    return p;
  }

  std::size_t block_start(std::size_t block) const {
    return block < name_at_.size() ? name_at_[block] : tail_;
  }
  std::size_t block_end(std::size_t block) const {
    return block + 1 < name_at_.size()    ? name_at_[block + 1]
           : block + 1 == name_at_.size() ? tail_
                                          : image_.end();
  }

  // The rank of each block among the distinct blocks in byte order, a
  // block that is a prefix of another first, escape bytes left out: by
  // three-way radix quicksort, each block's cursor moving on from its start
  // over its bytes as far as it agrees with others. The cursors only move
  // forward, over blocks that do not overlap, so the sort reads each byte at
  // most once past the comparisons with pivots: time linear in the text
  // plus the logarithm of the blocks per block.
  std::vector<Index> rank_blocks(std::size_t blocks) const {
    std::vector<Index> cursor(blocks);
    const auto skip = [&](std::size_t block, std::size_t p) {
      const std::size_t stop = block_end(block);
      while (p < stop && image_[p] == kEscape) ++p;
      return static_cast<Index>(p);
    };
    for (std::size_t b = 0; b < blocks; ++b) {
      cursor[b] = skip(b, block_start(b));
    }
    // The byte at a block's cursor, or -1 once it is past the block.
    const auto at = [&](Index block) -> int {
      const std::size_t p = cursor[block];
      return p < block_end(block) ? image_[p] : -1;
    };
    std::vector<Index> order(blocks);
    for (std::size_t b = 0; b < blocks; ++b) order[b] = static_cast<Index>(b);
    // Bit i: order[i] is equal to order[i - 1].
    std::vector<bool> same(blocks, false);
    std::vector<std::pair<Index, Index>> ranges;
    if (blocks > 1) ranges.emplace_back(0, static_cast<Index>(blocks));
    Pivots pivots;
    while (!ranges.empty()) {
      auto [lo, hi] = ranges.back();
      ranges.pop_back();
      while (hi - lo > 1) {
        const int pivot = at(order[lo + pivots.below(hi - lo)]);
        // [lo, less) below the pivot, [less, more) equal, [more, hi) above.
        std::size_t less = lo;
        std::size_t more = hi;
        for (std::size_t i = lo; i < more;) {
          const int c = at(order[i]);
          if (c < pivot) {
            std::swap(order[i++], order[less++]);
          } else if (c > pivot) {
            std::swap(order[i], order[--more]);
          } else {
            ++i;
          }
        }
        if (hi - more > 1) ranges.emplace_back(static_cast<Index>(more), hi);
        if (less - lo > 1) ranges.emplace_back(lo, static_cast<Index>(less));
        if (pivot < 0) {
          // All past their ends together: the same block.
          for (std::size_t i = less + 1; i < more; ++i) same[i] = true;
          break;
        }
        for (std::size_t i = less; i < more; ++i) {
          cursor[order[i]] = skip(order[i], cursor[order[i]] + 1);
        }
        lo = static_cast<Index>(less);
        hi = static_cast<Index>(more);
      }
    }
    std::vector<Index>().swap(cursor);
    // order[i] to its rank, in place of the cursors' memory.
    std::vector<Index> rank(blocks);
    Index next = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
      if (i > 0 && !same[i]) ++next;
      rank[order[i]] = next;
    }
    return rank;
  }

  const HelpImage& image_;
  std::vector<Index> name_at_;  // header number to its name's position
  std::size_t tail_ = 0;        // where the rest after the last block starts
  std::size_t long_run_ = 0;    // the least length of a run kept
  std::vector<std::pair<Index, Index>> long_runs_;  // [start, end) of each
  std::vector<Index> by_suffix_;  // header numbers in suffix order
  RangeMin<Index> range_min_;     // over by_suffix_
};

}  // namespace

std::unique_ptr<QuoteIndex> QuoteIndex::build(
    const HelpImage& image, std::size_t count,
    const std::function<std::size_t(std::size_t)>& name_of) {
  // Positions, piece numbers and header numbers are all below the data end
  // + 2; four bytes hold them for any file below 4 GiB.
  if (image.end() < std::numeric_limits<std::uint32_t>::max() - 2) {
    return std::make_unique<SortedHeaders<std::uint32_t>>(image, count,
                                                          name_of);
  }
  return std::make_unique<SortedHeaders<std::uint64_t>>(image, count, name_of);
}

}  // namespace quillet
