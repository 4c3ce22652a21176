// The preamble and the topics' bodies as a help file is written.

#include "html/written_topics.h"

#include "source/byte_search.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

bool is_letter(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The first place in [from, to) where `pattern` matches, escape bytes
// aside, or `to`. Every pattern here starts with a colon, which memchr
// finds; a match that starts before `to` may end past it.
std::size_t find_before(const HelpImage& image, std::size_t from,
                        std::size_t to, std::string_view pattern) {
  const auto first = static_cast<std::uint8_t>(pattern[0]);
  for (std::size_t p = find_byte(image, from, to, first); p < to;
       p = find_byte(image, p + 1, to, first)) {
    if (matches_at(image, p, pattern)) return p;
  }
  return to;
}

// The first colon of the topic marker of the header whose name starts at
// `name`: four non-escape bytes back from the quote before the name, which
// the table found there.
std::size_t marker_start(const HelpImage& image, std::size_t name) {
  std::size_t p = name;
  for (std::size_t seen = 0; seen < 1 + kTopicMarker.size() && p > 0;) {
    --p;
    if (image[p] != kEscape) ++seen;
  }
  return p;
}

// Whether the header whose marker starts at `marker` is a preamble line: a
// word of letters from the start of a line up to the marker.
bool is_preamble_line(const HelpImage& image, std::size_t marker) {
  std::size_t word = marker;
  while (word > 0 && is_letter(image[word - 1])) --word;
  return word < marker && (word == 0 || image[word - 1] == kLineFeed);
}

std::string word_before(const HelpImage& image, std::size_t marker) {
  std::size_t word = marker;
  while (word > 0 && is_letter(image[word - 1])) --word;
  std::string text;
  for (std::size_t p = word; p < marker; ++p) {
    text += static_cast<char>(image[p]);
  }
  return text;
}

// Where the body of the header whose name starts at `name` starts, read as
// written with every search bounded by `limit`, and its buttons; nothing
// when the header line has no line end before `limit`.
struct Start {
  std::size_t body = 0;
  TopicSpan buttons;
};
std::optional<Start> written_start(const HelpImage& image, std::size_t name,
                                   std::size_t limit) {
  const std::size_t line_end = find_byte(image, name, limit, kLineFeed);
  if (line_end == limit) return std::nullopt;
  const Start after_header{.body = line_end + 1, .buttons = {}};
  if (find_before(image, name, line_end, kHeaderEnd) < line_end) {
    return after_header;
  }
  const std::size_t next = line_end + 1;
  if (next < limit && matches_at(image, next, kHeaderEnd)) {
    const std::size_t end = find_byte(image, next, limit, kLineFeed);
    if (end == limit) return std::nullopt;
    return Start{.body = end + 1, .buttons = {}};
  }
  // ":h", then the line end, a CR before the LF or not.
  std::size_t p = next;
  for (const char c : kButtonsStart) {
    if (p >= limit || image[p] != static_cast<std::uint8_t>(c)) {
      return after_header;
    }
    ++p;
  }
  if (p < limit && image[p] == kCarriageReturn) ++p;
  if (p >= limit || image[p] != kLineFeed) return after_header;
  const std::size_t buttons = p + 1;
  const std::size_t header_end = find_before(image, buttons, limit, kHeaderEnd);
  if (header_end == limit) return after_header;
  // The line of ":eh" ends at its line end or at the data end: a last topic
  // that is a block alone, saved without a last line end, has no body.
  const std::size_t end = find_byte(image, header_end, limit, kLineFeed);
  if (end < limit) {
    return Start{.body = end + 1, .buttons = {buttons, header_end}};
  }
  if (limit == image.end()) {
    return Start{.body = limit, .buttons = {buttons, header_end}};
  }
  return after_header;
}

}  // namespace

Preamble read_preamble(const HelpImage& image, const TopicTable& table) {
  Preamble preamble;
  for (std::size_t h = 0; h < table.topic_count(); ++h) {
    // The name is made only for a preamble line that keeps it: the first
    // topic's may be many megabytes.
    const std::size_t marker = marker_start(image, table.unnamed(h).name_at);
    if (!is_preamble_line(image, marker)) break;
    ++preamble.headers;
    const std::string word = word_before(image, marker);
    std::optional<std::string>* value =
        word == kDefaultTopicWord  ? &preamble.default_topic
        : word == kDescriptionWord ? &preamble.description
                                   : nullptr;
    if (value != nullptr && !value->has_value()) *value = table.topic(h).name;
  }
  return preamble;
}

WrittenTopic read_written_topic(const HelpImage& image,
                                const TopicTable::Topic& header) {
  const std::size_t end = image.end();
  const std::size_t name = header.name_at;
  const std::size_t listed = header.body.start;
  // The listings' body, where their start is the page's too.
  if (listed <= end &&
      find_before(image, name, listed, kTopicMarker) == listed) {
    const std::optional<Start> start = written_start(image, name, listed);
    if (start && start->body == listed) {
      return {.body = header.body, .buttons = start->buttons};
    }
  }
  const std::size_t next_marker = find_before(image, name, end, kTopicMarker);
  const std::optional<Start> start = written_start(image, name, next_marker);
  // A header that the next one follows on its line shares that one's
  // body, as the listings read it: headers that share one ":eh".
  if (!start) return {.body = header.body, .buttons = {}};
  return {.body = {start->body, next_marker}, .buttons = start->buttons};
}

}  // namespace quillet::html
