// One pass over the image finds every header candidate and resolves the
// three searches that follow it (":eh", CR LF, the next topic marker), so a
// lookup costs a hash probe and one pattern comparison.
//
// Why one pass suffices: every search of reference_locate_topic starts at
// the previous match, and the matches of ":eh", CR LF and "::::" that come
// after a header candidate are met in data order. Candidates waiting for the
// same next match form a contiguous run of the table, so each event settles a
// whole run.
//
// The pass jumps from colon to colon with memchr, since every header,
// marker and ":eh" starts with one, and looks for line feeds only while a
// candidate waits for its CR LF: most of the data is never looked at byte by
// byte.

#include "source/topic_table.h"

#include <algorithm>
#include <array>

#include "source/byte_search.h"
#include "source/help_format.h"

namespace quillet {

namespace {

constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint64_t hash_step(std::uint64_t h, std::uint8_t b) {
  return (h ^ b) * kHashPrime;
}

// The part of a name that a candidate's key covers: up to its first kQuote.
std::uint64_t key_of(std::string_view name) {
  std::uint64_t h = kHashSeed;
  for (char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == kQuote) break;
    h = hash_step(h, b);
  }
  return h;
}

}  // namespace

TopicTable::TopicTable(const HelpImage& image) : image_(image) {
  const std::size_t end = image.end();
  const TopicSpan missing = TopicSpan::missing(end);
  // The first non-escape byte after `pos`, or the data end.
  auto next_visible = [&](std::size_t pos) {
    ++pos;
    while (pos < end && image[pos] == kEscape) ++pos;
    return pos;
  };

  // Stages as index ranges of headers_: [wait_body_end, wait_line_end) wait
  // for the next "::::", [wait_line_end, wait_header_end) for CR LF, and
  // [wait_header_end, size) for ":eh".
  std::size_t wait_body_end = 0;
  std::size_t wait_line_end = 0;
  std::size_t wait_header_end = 0;

  // Events are taken in the order of the positions where their matches
  // start; those before `from` are settled. A CR LF is seen at its LF: only
  // escape bytes stand between the two, so no colon comes in between.
  std::size_t from = 0;
  std::size_t colon = find_byte(image, 0, end, ':');
  std::size_t line_feed = 0;  // the first LF at or after `from` once searched
  while (true) {
    if (wait_line_end < wait_header_end) {
      if (line_feed <= from) line_feed = find_byte(image, from, end, kLineFeed);
      if (line_feed < colon) {
        std::size_t cr = line_feed;
        while (cr > 0 && image[cr - 1] == kEscape) --cr;
        if (cr > 0 && image[cr - 1] == kCarriageReturn) {
          // Two bytes past the CR, even when escape bytes follow it.
          for (std::size_t i = wait_line_end; i < wait_header_end; ++i) {
            headers_[i].body.start = cr - 1 + 2;
          }
          wait_line_end = wait_header_end;
        }
        from = line_feed + 1;
        continue;
      }
    }
    if (colon >= end) break;

    // The four non-escape bytes after this colon tell what starts here.
    std::array<std::uint8_t, 4> visible{};
    std::size_t pos = colon;
    std::size_t seen = 0;
    while (seen < visible.size() && (pos = next_visible(pos)) < end) {
      visible[seen++] = image[pos];
    }
    if (seen >= 2 && visible[0] == 'e' && visible[1] == 'h') {
      wait_header_end = headers_.size();
    } else if (seen >= 3 && visible[0] == ':' && visible[1] == ':' &&
               visible[2] == ':') {
      for (std::size_t i = wait_body_end; i < wait_line_end; ++i) {
        headers_[i].body.end = colon;
      }
      wait_body_end = wait_line_end;
      if (seen == 4 && visible[3] == kQuote) {
        // `pos` is that quote. The key covers the name up to the next
        // kQuote; a name is followed by kQuote in every pattern, so a
        // candidate whose name runs into the data end matches nothing and
        // is left out.
        const std::size_t name = next_visible(pos);
        std::uint64_t key = kHashSeed;
        for (pos = name; pos < end && image[pos] != kQuote;
             pos = next_visible(pos)) {
          key = hash_step(key, image[pos]);
        }
        if (pos < end) headers_.push_back({key, colon, name, missing});
      }
    }
    from = colon + 1;
    colon = find_byte(image, from, end, ':');
  }
  // Bodies that no topic marker closes run to the data end.
  for (std::size_t i = wait_body_end; i < wait_line_end; ++i) {
    headers_[i].body.end = end;
  }

  std::stable_sort(
      headers_.begin(), headers_.end(),
      [](const Header& a, const Header& b) { return a.key < b.key; });
}

const std::unordered_map<std::uint64_t, std::size_t>& TopicTable::quoted_names(
    std::size_t first, std::size_t last, std::size_t quotes) {
  auto [slot, fresh] = quoted_.try_emplace({first, quotes});
  if (!fresh) return slot->second;
  const std::size_t end = image_.end();
  for (std::size_t i = first; i < last; ++i) {
    // The hash of the header's text up to its (quotes + 1)th kQuote: what a
    // name with `quotes` kQuote bytes must equal to match here.
    std::uint64_t hash = kHashSeed;
    std::size_t seen = 0;
    std::size_t pos = headers_[i].name;
    for (; pos < end; ++pos) {
      const std::uint8_t b = image_[pos];
      if (b == kEscape) continue;
      if (b == kQuote && seen++ == quotes) break;
      hash = hash_step(hash, b);
    }
    // Headers are in data order within a run: the first one stays.
    if (pos < end) slot->second.try_emplace(hash, i);
  }
  return slot->second;
}

TopicSpan TopicTable::locate_topic(std::string_view name) {
  const std::uint64_t key = key_of(name);
  const std::string pattern = make_topic_pattern(name);
  const auto [first, last] = std::equal_range(
      headers_.begin(), headers_.end(), Header{key, 0, 0, {}},
      [](const Header& a, const Header& b) { return a.key < b.key; });
  const TopicSpan missing = TopicSpan::missing(image_.end());

  const auto quotes = static_cast<std::size_t>(
      std::count(name.begin(), name.end(), static_cast<char>(kQuote)));
  constexpr std::ptrdiff_t kShortRun = 8;
  if (quotes > 0 && last - first > kShortRun) {
    const auto& names =
        quoted_names(static_cast<std::size_t>(first - headers_.begin()),
                     static_cast<std::size_t>(last - headers_.begin()), quotes);
    std::uint64_t hash = kHashSeed;
    for (char c : name) hash = hash_step(hash, static_cast<std::uint8_t>(c));
    const auto hit = names.find(hash);
    if (hit == names.end()) return missing;  // no header's text hashes so
    const Header& header = headers_[hit->second];
    if (matches_at(image_, header.position, pattern)) return header.body;
    // A hash collision: fall back to comparing every header of the run.
  }
  for (auto it = first; it != last; ++it) {
    // The key proves nothing on its own: a hash may collide, and a name
    // holding kQuote must match beyond its first part.
    if (matches_at(image_, it->position, pattern)) return it->body;
  }
  return missing;
}

}  // namespace quillet
