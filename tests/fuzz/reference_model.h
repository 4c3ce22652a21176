// A literal model of the conversion for the fuzz target to compare against:
// every byte goes out one at a time with its column rule, every topic is
// found by the chain of searches from the data start, and the index is
// ordered by a stable sort on keys derived entry by entry. It is slow and
// simple on purpose; the converter's block writes, topic table and
// derived-key sort must give the same bytes.
//
// Its searches read the data with the escape bytes left out, as the help
// format does, and find a pattern there by Knuth, Morris and Pratt, so that
// each costs the bytes searched whatever the pattern: the literal search of
// reference_locate_topic may compare the whole pattern at every position.
// Still each name is searched for from the data start and each body walked
// by itself, so the model costs the data's size for every name and every
// topic: run_model gives up past a bound on that, and the fuzz target then
// checks the invariants alone.
//
// Where the listing rules leave the choice open, the model makes the
// converter's choices: a contents link without a split byte gives no page and
// ends the walk; names, link texts, pages and entries have no length limit.

#ifndef QUILLET_TESTS_FUZZ_REFERENCE_MODEL_H_
#define QUILLET_TESTS_FUZZ_REFERENCE_MODEL_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/byte_search.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/topic_span.h"
#include "tests/test_bytes.h"

namespace quillet::fuzz {

struct ModelOutput {
  std::string contents;
  std::string text;
  std::string index;
  std::string console;
};

// The rules of the listings, one helper each, which the fuzz invariants
// check the converter's output with as well. Fixed lines and console lines
// come from tests/test_bytes.h.
namespace model {

// The byte that reaches a listing for `b`: never the quote byte.
inline char written_byte(std::uint8_t b) {
  return static_cast<char>(b == kQuote ? kDoubleQuote : b);
}

inline std::string as_written(std::string s) {
  for (char& c : s) c = written_byte(static_cast<std::uint8_t>(c));
  return s;
}

struct Stream {
  std::string bytes;
  std::int64_t column = 0;

  void put(std::uint8_t b) {
    const char w = written_byte(b);
    bytes += w;
    column = (w == '\r' || w == '\n') ? 0 : column + 1;
  }
  // Up to the first NUL, as a C string.
  void write(std::string_view text) {
    for (const char c : text) {
      if (c == '\0') return;
      put(static_cast<std::uint8_t>(c));
    }
  }
  void pad_to(std::int64_t threshold) {
    while (column < threshold) put(' ');
  }
};

// Where the fill spaces of a contents line or an index entry end.
inline std::int64_t fill_threshold(std::int64_t page) {
  return 76 + (page < 100 ? 1 : 0) + (page < 10 ? 1 : 0);
}

// Where "Page " starts in a page header line.
inline std::int64_t header_column(std::int64_t page) {
  return 71 + (page < 100 ? 1 : 0) + (page < 10 ? 1 : 0);
}

// The index entry of a page, as held before it is written: the name, spaces
// while shorter than the fill threshold, the digits.
inline std::string index_entry(const std::string& name, std::int64_t page) {
  std::string entry = name;
  while (static_cast<std::int64_t>(entry.size()) < fill_threshold(page)) {
    entry += ' ';
  }
  return entry + std::to_string(page);
}

// The header line of a page, the rule and the empty line after them. Every
// page starts on a fresh line, as the page before ends in CR LF, so the
// column counts from the name's first byte.
inline std::string page_header(const std::string& name, std::int64_t page) {
  Stream out;
  out.write(name);
  out.put(' ');
  out.pad_to(header_column(page));
  out.write("Page ");
  out.write(std::to_string(page));
  out.write("\r\n");
  out.write(testing::kRule79);
  out.write("\r\n\r\n");
  return std::move(out.bytes);
}

// The bytes of [from, to) without escape bytes.
inline std::string unescaped(const HelpImage& image, std::size_t from,
                             std::size_t to) {
  std::string out;
  for (std::size_t p = from; p < to; ++p) {
    if (image[p] != kEscape) out += static_cast<char>(image[p]);
  }
  return out;
}

inline std::size_t find_byte(const HelpImage& image, std::size_t from,
                             std::uint8_t b) {
  const char pattern[] = {static_cast<char>(b), '\0'};
  return find_marker(image, from, std::string_view(pattern, 1));
}

// Walks a body: escape codes dropped, links handed to on_link, which answers
// where to go on; every other byte written.
template <typename OnLink>
void walk(const HelpImage& image, TopicSpan body, Stream& out, OnLink on_link) {
  std::size_t i = body.start;
  while (i < body.end) {
    const std::uint8_t b = image[i];
    if (b == kEscape) {
      if (i + 1 >= body.end) break;
      i += is_escape_letter(image[i + 1]) ? 2 : 1;
    } else if (b == kLinkOpen) {
      i = on_link(i);
    } else {
      out.put(b);
      ++i;
    }
  }
}

// The data as the searches see it: its non-escape bytes, quote-encoded, and
// where each stands.
class VisibleText {
 public:
  explicit VisibleText(const HelpImage& image) : end_(image.end()) {
    for (std::size_t p = 0; p < end_; ++p) {
      if (image[p] == kEscape) continue;
      bytes_ += static_cast<char>(image[p]);
      at_.push_back(p);
    }
  }

  // What find_marker(image, start, pattern) answers: the position of the
  // first byte of the earliest match that starts at or after `start` among
  // the non-escape bytes, or the data end.
  std::size_t find(std::size_t start, std::string_view pattern) const {
    const auto from = static_cast<std::size_t>(
        std::lower_bound(at_.begin(), at_.end(), start) - at_.begin());
    // border[k]: the longest proper border of pattern[0, k + 1).
    std::vector<std::size_t> border(pattern.size(), 0);
    for (std::size_t k = 1, b = 0; k < pattern.size(); ++k) {
      while (b > 0 && pattern[k] != pattern[b]) b = border[b - 1];
      if (pattern[k] == pattern[b]) ++b;
      border[k] = b;
    }
    for (std::size_t i = from, matched = 0; i < bytes_.size(); ++i) {
      if (matched == 0) {
        // Straight to the next byte that can start a match.
        i = bytes_.find(pattern[0], i);
        if (i == std::string::npos) break;
      }
      while (matched > 0 && bytes_[i] != pattern[matched]) {
        matched = border[matched - 1];
      }
      if (bytes_[i] == pattern[matched]) ++matched;
      if (matched == pattern.size()) return at_[i + 1 - matched];
    }
    return end_;
  }

  // reference_locate_topic, with these searches.
  TopicSpan locate(std::string_view pattern) const {
    const std::size_t header = find(0, pattern);
    const std::size_t header_end = find(header, kHeaderEnd);
    const std::size_t start = find(header_end, kLineEnd) + 2;
    return {start, find(start, kTopicMarker)};
  }

  std::size_t size() const { return bytes_.size(); }

 private:
  std::size_t end_;
  std::string bytes_;
  std::vector<std::size_t> at_;
};

inline char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// The index order: one leading '~' or '_' dropped, A to Z lowered, bytes
// compared unsigned (std::string compares as unsigned char).
inline std::string sort_key(std::string_view entry) {
  if (!entry.empty() && (entry[0] == '~' || entry[0] == '_')) {
    entry.remove_prefix(1);
  }
  std::string key(entry);
  for (char& c : key) c = lower(c);
  return key;
}

// The grouping letter of an entry, which is the first byte of its key.
inline char initial(std::string_view entry) {
  const char first = lower(entry[0]);
  return (first == '~' || first == '_') ? lower(entry[1]) : first;
}

}  // namespace model

// The model's cost, counted as bytes read: a search from the data start, or
// a body walk, counts the whole data. Past kModelWork, run_model gives up:
// 4 MiB, which the fuzz target, instrumented and sanitized, reads in about a
// tenth of a second, so that with everything else it checks an input of
// 64 KiB stays well within its timeout of one second.
inline constexpr std::size_t kModelWork = std::size_t{1} << 22;

// `image` reads the help file through the quote encoding, byte by byte.
// Nothing when the model's work would pass `max_work`.
inline std::optional<ModelOutput> run_model(const HelpImage& image,
                                            std::size_t max_work = kModelWork) {
  using namespace model;
  Stream contents, text, index;
  std::string console;
  std::vector<std::string> entries;
  const VisibleText visible(image);
  std::size_t work = 0;
  bool gave_up = false;
  // Each name is searched once and each body rendered once: the searches
  // answer by name alone, and a body is rendered the same on every page, as
  // every page starts it in column 0.
  std::map<std::string, TopicSpan> located;
  std::map<std::pair<std::size_t, std::size_t>, std::string> rendered;

  auto write_page = [&](const std::string& name, std::int64_t page) {
    console += testing::progress_start(page);
    console += name;
    entries.push_back(index_entry(name, page));
    text.write(page_header(name, page));

    auto [it, fresh] = located.try_emplace(name);
    if (fresh) {
      work += visible.size() + name.size();
      it->second = visible.locate(make_topic_pattern(name));
    }
    const TopicSpan body = it->second;
    auto [page_body, first] = rendered.try_emplace({body.start, body.end});
    if (first) {
      work += image.end();
      Stream out;
      walk(image, body, out, [&](std::size_t open) {
        const std::size_t split = find_byte(image, open + 1, kLinkSplit);
        out.write(unescaped(image, open + 1, split));
        return find_byte(image, split + 1, kLinkOpen) + 1;
      });
      page_body->second = std::move(out.bytes);
    }
    gave_up = gave_up || work > max_work;
    if (gave_up) return;
    for (const char c : page_body->second)
      text.put(static_cast<std::uint8_t>(c));
    text.write("\r\n\r\n\r\n");
  };

  std::int64_t page = 1;
  const TopicSpan toc = visible.locate(make_topic_pattern(kContentsTopic));
  contents.write(testing::kContentsHead);
  walk(image, toc, contents, [&](std::size_t open) -> std::size_t {
    const std::size_t split = find_byte(image, open + 1, kLinkSplit);
    if (split == image.end()) return image.end() + 1;
    const std::size_t close = find_byte(image, split + 1, kLinkOpen);
    std::string name = unescaped(image, split + 1, close);
    name.resize(std::min(name.find('\0'), name.size()));
    contents.write(name);
    contents.put(' ');
    contents.pad_to(fill_threshold(page));
    contents.write(std::to_string(page));
    write_page(name, page);
    ++page;
    return gave_up ? image.end() + 1 : close + 1;
  });
  if (gave_up) return std::nullopt;
  console += "\n\n";

  const std::size_t n = entries.size();
  for (std::size_t pass = n - 1; n > 1 && pass > 0; --pass) {
    console += testing::sorting_line(static_cast<std::int64_t>(pass) - 1);
  }
  std::vector<std::pair<std::string, std::string>> keyed;
  for (std::string& entry : entries) {
    keyed.emplace_back(sort_key(entry), std::move(entry));
  }
  std::stable_sort(
      keyed.begin(), keyed.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  index.write(testing::kIndexHead);
  char previous = '\0';
  for (const std::string& entry : entries) {
    if (initial(entry) != previous) {
      index.write("\r\n");
      previous = initial(entry);
    }
    index.write(entry);
    index.write("\r\n");
  }
  return ModelOutput{std::move(contents.bytes), std::move(text.bytes),
                     std::move(index.bytes), std::move(console)};
}

}  // namespace quillet::fuzz

#endif  // QUILLET_TESTS_FUZZ_REFERENCE_MODEL_H_
