// A literal model of the conversion for the fuzz target to compare against:
// every byte goes out one at a time with its column rule, every topic is
// found by the literal search from the data start, and the index is ordered
// by a stable sort on keys derived entry by entry. It is slow and simple on
// purpose; the converter's block writes, topic table and derived-key sort
// must give the same bytes.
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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/byte_search.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/reference_locate.h"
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

// `image` reads the help file through the quote encoding, byte by byte.
inline ModelOutput run_model(const HelpImage& image) {
  using namespace model;
  Stream contents, text, index;
  std::string console;
  std::vector<std::string> entries;
  // The literal search answers by name alone, so each name is searched once.
  std::map<std::string, TopicSpan> located;

  auto write_page = [&](const std::string& name, std::int64_t page) {
    console += testing::progress_start(page);
    console += name;
    entries.push_back(index_entry(name, page));

    auto [it, fresh] = located.try_emplace(name);
    if (fresh)
      it->second = reference_locate_topic(image, make_topic_pattern(name));
    const TopicSpan body = it->second;
    text.write(page_header(name, page));
    walk(image, body, text, [&](std::size_t open) {
      const std::size_t split = find_byte(image, open + 1, kLinkSplit);
      text.write(unescaped(image, open + 1, split));
      return find_byte(image, split + 1, kLinkOpen) + 1;
    });
    text.write("\r\n\r\n\r\n");
  };

  std::int64_t page = 1;
  const TopicSpan toc =
      reference_locate_topic(image, make_topic_pattern(kContentsTopic));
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
    return close + 1;
  });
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
  return {std::move(contents.bytes), std::move(text.bytes),
          std::move(index.bytes), std::move(console)};
}

}  // namespace quillet::fuzz

#endif  // QUILLET_TESTS_FUZZ_REFERENCE_MODEL_H_
