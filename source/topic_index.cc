// One pass over the image finds every header candidate and resolves the
// three searches that follow it (":eh", CR LF, the next topic marker), so a
// lookup costs a hash probe and one pattern comparison.
//
// Why one pass suffices: every search of locate_topic starts at the previous
// match, and the matches of ":eh", CR LF and "::::" that come after a header
// candidate are met in data order. Candidates waiting for the same next match
// form a contiguous run of the table, so each event settles a whole run.

#include "source/topic_index.h"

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

TopicIndex::TopicIndex(const HelpImage& image) : image_(image) {
  const std::size_t end = image.end();
  const TopicSpan missing{end + 2, end};

  // Stages as index ranges of headers_: [wait_body_end, wait_line_end) wait
  // for the next "::::", [wait_line_end, wait_header_end) for CR LF, and
  // [wait_header_end, size) for ":eh".
  std::size_t wait_body_end = 0;
  std::size_t wait_line_end = 0;
  std::size_t wait_header_end = 0;
  bool key_open = false;
  std::uint64_t key = kHashSeed;

  // The last four non-escape bytes before the current one, newest first.
  std::array<std::uint8_t, 4> prev{};
  std::array<std::size_t, 4> prev_pos{};
  auto after = [&](std::string_view tail) {
    // Whether the non-escape bytes just before the current one spell `tail`.
    for (std::size_t k = 0; k < tail.size(); ++k) {
      if (prev[k] != static_cast<std::uint8_t>(tail[tail.size() - 1 - k])) {
        return false;
      }
    }
    return true;
  };

  for (std::size_t p = 0; p < end; ++p) {
    const std::uint8_t b = image[p];
    if (b == kEscape) continue;
    if (key_open) {
      if (b == kQuote) {
        headers_.back().key = key;
        key_open = false;
      } else {
        key = hash_step(key, b);
      }
    }
    // prev starts zeroed, and no pattern holds a NUL, so the first bytes of
    // the data never see a false match.
    if (b == kQuote && after(kTopicMarker)) {
      headers_.push_back({0, prev_pos[3], missing});
      key_open = true;
      key = kHashSeed;
    } else if (b == 'h' && after(kHeaderEnd.substr(0, 2))) {
      wait_header_end = headers_.size();
    } else if (b == kLineFeed && prev[0] == kCarriageReturn) {
      for (std::size_t i = wait_line_end; i < wait_header_end; ++i) {
        headers_[i].body.start = prev_pos[0] + 2;
      }
      wait_line_end = wait_header_end;
    } else if (b == ':' && after(kTopicMarker.substr(0, 3))) {
      for (std::size_t i = wait_body_end; i < wait_line_end; ++i) {
        headers_[i].body.end = prev_pos[2];
      }
      wait_body_end = wait_line_end;
    }
    for (std::size_t k = prev.size() - 1; k > 0; --k) {
      prev[k] = prev[k - 1];
      prev_pos[k] = prev_pos[k - 1];
    }
    prev[0] = b;
    prev_pos[0] = p;
  }
  // Bodies that no topic marker closes run to the data end.
  for (std::size_t i = wait_body_end; i < wait_line_end; ++i) {
    headers_[i].body.end = end;
  }
  // A name is followed by kQuote in every pattern, so a candidate whose key
  // runs into the data end matches nothing.
  if (key_open) headers_.pop_back();

  std::stable_sort(
      headers_.begin(), headers_.end(),
      [](const Header& a, const Header& b) { return a.key < b.key; });
}

TopicSpan TopicIndex::locate(std::string_view name) const {
  const std::uint64_t key = key_of(name);
  const std::string pattern = make_topic_pattern(name);
  auto [first, last] = std::equal_range(
      headers_.begin(), headers_.end(), Header{key, 0, {}},
      [](const Header& a, const Header& b) { return a.key < b.key; });
  for (auto it = first; it != last; ++it) {
    // The key proves nothing on its own: a hash may collide, and a name
    // holding kQuote must match beyond its first part.
    if (matches_at(image_, it->position, pattern)) return it->body;
  }
  const std::size_t end = image_.end();
  return {end + 2, end};
}

}  // namespace quillet
