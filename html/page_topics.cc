// The topics of the page.

#include "html/page_topics.h"

#include <algorithm>
#include <cstdint>

#include "html/html_ids.h"
#include "html/index_section.h"
#include "source/help_format.h"

namespace quillet::html {

PageTopics::PageTopics(const HelpImage& image, TopicTable& topics,
                       std::string_view reserved)
    : image_(image),
      table_(topics),
      preamble_(read_preamble(image, topics)),
      ids_(topics.topic_count() - preamble_.headers),
      lookup_(topics, quoted_) {
  const std::size_t count = topics.topic_count() - preamble_.headers;
  body_starts_.reserve(count);
  body_ends_.reserve(count);
  for (std::size_t h = 0; h < preamble_.headers; ++h) {
    preamble_names_.try_emplace(topics.topic(h).name);
  }
  ids_.reserve(reserved);
  for (std::size_t k = 0; k < count; ++k) {
    // The name is read where the image holds it, into the id alone: a
    // string of it is made only to match the preamble's names.
    const std::size_t h = preamble_.headers + k;
    const TopicTable::HeldName held = topics.held_name(h);
    const WrittenTopic written = read_written_topic(image, topics.unnamed(h));
    body_starts_.push_back(written.body.start);
    body_ends_.push_back(written.body.end);
    if (!written.buttons.empty()) buttons_.emplace_back(k, written.buttons);
    ids_.add_held(image, held.start, held.end);
    if (!preamble_names_.empty()) {
      const auto same = preamble_names_.find(topics.topic(h).name);
      if (same != preamble_names_.end() && !same->second) same->second = k;
    }
  }
  // The table of the ids taken is of no use once every id is made.
  ids_.forget_taken();
}

LinkTarget PageTopics::link(std::size_t k) const {
  return {.page = pages_ ? page(k) : std::string(), .id = ids_.text(k)};
}

void PageTopics::link_into(std::size_t k, LinkTarget& out) const {
  if (pages_) {
    out.page = page(k);
  } else {
    out.page.clear();
  }
  out.id = ids_.text(k);
}

LinkTarget PageTopics::index_link() const {
  return {.page = std::string(pages_ ? kIndexPage : ""),
          .id = {.plain = kIndexId, .ordinal = 0}};
}

void PageTopics::place_on_pages(std::optional<std::size_t> start) {
  pages_.emplace(
      size(), [this](std::size_t k) { return page_id(k); }, start);
}

std::string PageTopics::page_id(std::size_t k) const {
  const IdText id = ids_.text(k);
  if (id.plain.size() >= kMaxPageKey) {
    return std::string(id.plain.substr(0, kMaxPageKey));
  }
  return ids_.id(k);
}

TopicSpan PageTopics::buttons(std::size_t k) const {
  const auto at =
      std::lower_bound(buttons_.begin(), buttons_.end(), k,
                       [](const std::pair<std::size_t, TopicSpan>& entry,
                          std::size_t topic) { return entry.first < topic; });
  if (at == buttons_.end() || at->first != k) return {};
  return at->second;
}

std::optional<std::size_t> PageTopics::topic_of(
    std::optional<std::size_t> header, std::string_view name) const {
  if (!header || *header >= preamble_.headers) {
    return header ? std::optional(*header - preamble_.headers) : std::nullopt;
  }
  // The table's first header of that name is a preamble line.
  const auto same = preamble_names_.find(std::string(name));
  return same == preamble_names_.end() ? std::nullopt : same->second;
}

std::optional<std::size_t> PageTopics::reached(std::string_view name) const {
  return topic_of(lookup_.reached(name), name);
}

std::optional<std::size_t> PageTopics::reached(const ImageName& name,
                                               std::string& scratch) const {
  // A quoted name's lookup keeps and publishes what it learns by the
  // name's bytes, and a preamble line's name is found by them.
  const auto whole = [&]() -> std::string_view {
    scratch.clear();
    scratch.reserve(name.size);
    for (std::size_t p = name.start; p < name.end; ++p) {
      const std::uint8_t b = (*name.image)[p];
      if (b != kEscape) scratch += static_cast<char>(b);
    }
    return scratch;
  };
  if (TopicTable::holds_quote(name)) return reached(whole());
  const std::optional<std::size_t> header = table_.locate_plain_header(name);
  if (header && *header < preamble_.headers) return topic_of(header, whole());
  return topic_of(header, std::string_view());
}

void PageTopics::forget_texts() {
  body_starts_.release();
  body_ends_.release();
  std::vector<std::pair<std::size_t, TopicSpan>>().swap(buttons_);
}

}  // namespace quillet::html
