// One pass over the image finds every header candidate and resolves the
// three searches that follow it (":eh", CR LF, the next topic marker), so a
// lookup costs a hash probe and one comparison with the name.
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
//
// A name without kQuote matches exactly the headers whose key is the whole
// name, so the first header of each key answers it. A name holding kQuote
// goes on past the key, over pieces of text that only the lookup reads:
// first through a small table per key and count of quotes, as long as those
// stay cheap, then through the sorted header texts of QuoteIndex, built once.

#include "source/topic_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <vector>

#include "source/byte_hash.h"
#include "source/byte_search.h"
#include "source/help_format.h"

namespace quillet {

namespace {

// What a table of one key may cost before the sorted header texts take over: an
// eighth of the data, so that all of them together read the data at most an
// eighth of a time more, and at least enough for small files.
std::size_t default_quoted_work(const HelpImage& image) {
  return image.end() / 8 + (std::size_t{1} << 16);
}

// An entry of a table of one key, counted as the bytes it occupies.
constexpr std::size_t kEntryWork = 64;
// Groups this small are compared header by header instead.
constexpr std::size_t kSmallGroup = 4;
// The answers to names holding kQuote kept for their next lookup: at most
// so many, each a node of some 60 bytes and the name, and names of at most
// so many bytes in all, so that a file of a million distinct such names
// keeps no node per page, nor one of long names a copy of them. A name
// looked up past them is answered again, by a table of one key or by the
// sorted header texts, which cost the name's length (times a logarithm) as
// its first lookup did.
constexpr std::size_t kMostQuotedAnswers = std::size_t{1} << 16;
constexpr std::size_t kMostQuotedAnswerBytes = std::size_t{4} << 20;

}  // namespace

TopicTable::TopicTable(const HelpImage& image)
    : TopicTable(image, default_quoted_work(image)) {}

TopicTable::~TopicTable() = default;

TopicTable::Headers::Headers(std::size_t data_end)
    // The body start of a header whose searches fail lies two past the end.
    : narrow_(data_end < std::numeric_limits<std::uint32_t>::max() - 2) {}

void TopicTable::Headers::push_back(const Header& header) {
  if (size_ % kBlock == 0) {
    if (narrow_) {
      narrow_blocks_.emplace_back(kBlock * kFields);
    } else {
      wide_blocks_.emplace_back(kBlock * kFields);
    }
  }
  ++size_;
  set(size_ - 1, 0, header.name);
  set(size_ - 1, 1, header.body.start);
  set(size_ - 1, 2, header.body.end);
}

TopicTable::Header TopicTable::Headers::operator[](std::size_t h) const {
  return {get(h, 0), {get(h, 1), get(h, 2)}};
}

void TopicTable::Headers::set_body_start(std::size_t h, std::size_t start) {
  set(h, 1, start);
}

void TopicTable::Headers::set_body_end(std::size_t h, std::size_t end) {
  set(h, 2, end);
}

std::size_t TopicTable::Headers::get(std::size_t h, std::size_t field) const {
  const std::size_t at = h % kBlock * kFields + field;
  return narrow_ ? narrow_blocks_[h / kBlock][at]
                 : wide_blocks_[h / kBlock][at];
}

void TopicTable::Headers::set(std::size_t h, std::size_t field,
                              std::size_t value) {
  const std::size_t at = h % kBlock * kFields + field;
  if (narrow_) {
    narrow_blocks_[h / kBlock][at] = static_cast<std::uint32_t>(value);
  } else {
    wide_blocks_[h / kBlock][at] = value;
  }
}

TopicTable::TopicTable(const HelpImage& image, std::size_t quoted_work)
    : image_(image), headers_(image.end()), work_left_(quoted_work) {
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
            headers_.set_body_start(i, cr - 1 + 2);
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
        headers_.set_body_end(i, colon);
      }
      wait_body_end = wait_line_end;
      if (seen == 4 && visible[3] == kQuote) {
        // `pos` is that quote. A name is followed by kQuote in every
        // pattern, so a candidate whose key runs into the data end matches
        // nothing and is left out.
        // The key is hashed as it is read, escape bytes left out, and
        // its long runs of them are kept until it proves to be no new key.
        const std::size_t name = next_visible(pos);
        ByteHasher hasher;
        KeyOf key;
        for (pos = name; pos < end && image[pos] != kQuote;) {
          hasher.add(image[pos]);
          ++key.size;
          const std::size_t run = pos + 1;
          pos = next_visible(pos);
          if (pos - run >= long_run_) keep_run(run, pos);
        }
        key.hash = hasher.finish();
        if (pos < end) {
          headers_.push_back({name, missing});
          add_key(headers_.size() - 1, key);
        } else {
          while (!long_runs_.empty() && long_runs_.back().first >= name) {
            long_runs_.pop_back();
          }
        }
      }
    }
    from = colon + 1;
    colon = find_byte(image, from, end, ':');
  }
  // Bodies that no topic marker closes run to the data end.
  for (std::size_t i = wait_body_end; i < wait_line_end; ++i) {
    headers_.set_body_end(i, end);
  }
}

std::size_t TopicTable::key_end(std::size_t h) const {
  return find_byte(image_, headers_[h].name, image_.end(), kQuote);
}

void TopicTable::add_key(std::size_t header, const KeyOf& key) {
  bool added = false;
  const std::size_t number = keys_.find_or_add_hashed(
      key.hash,
      [&](const Key& entry) { return is_key_of_header(entry, header, key); },
      [&](std::uint64_t hash) {
        return Key{
            .hash = hash, .header = header, .headers = 1, .size = key.size};
      },
      added);
  if (!added) {
    ++keys_.entry(number).headers;  // a header before it has it
    // Its runs are not read again: the first header's key stands for it.
    const std::size_t name = headers_[header].name;
    while (!long_runs_.empty() && long_runs_.back().first >= name) {
      long_runs_.pop_back();
    }
  }
}

void TopicTable::keep_run(std::size_t from, std::size_t to) {
  long_runs_.emplace_back(from, to);
  while (long_runs_.size() > kMostRuns) {
    long_run_ *= 2;
    std::erase_if(long_runs_,
                  [&](const std::pair<std::size_t, std::size_t>& r) {
                    return r.second - r.first < long_run_;
                  });
  }
}

std::size_t TopicTable::visible_in_key(std::size_t p) const {
  for (std::size_t read = 0; image_[p] == kEscape; ++p) {
    if (++read == long_run_) {
      // Inside a long run, kept: the last one starting at p or before.
      const auto run = std::upper_bound(
          long_runs_.begin(), long_runs_.end(), p,
          [](std::size_t at, const std::pair<std::size_t, std::size_t>& r) {
            return at < r.first;
          });
      return std::prev(run)->second;
    }
  }
  return p;
}

TopicTable::KeyOf TopicTable::key_of_header(std::size_t h) const {
  const std::size_t header_key_end = key_end(h);
  ByteHasher hasher;
  KeyOf key;
  for (std::size_t p = headers_[h].name; p < header_key_end; ++p) {
    if (image_[p] == kEscape) continue;
    hasher.add(image_[p]);
    ++key.size;
  }
  key.hash = hasher.finish();
  return key;
}

bool TopicTable::is_key_of_header(const Key& entry, std::size_t h,
                                  const KeyOf& key) const {
  if (entry.size != key.size) return false;
  // Header h's key is read as its escape bytes come; the entry's steps over
  // its long runs.
  std::size_t p = headers_[entry.header].name;
  std::size_t q = headers_[h].name;
  for (std::size_t k = 0; k < key.size; ++k) {
    while (image_[q] == kEscape) ++q;
    if (image_[p] != image_[q]) return false;
    p = visible_in_key(p + 1);
    ++q;
  }
  return true;
}

bool TopicTable::has_key(const Key& entry, std::string_view key) const {
  if (entry.size != key.size()) return false;
  // Of equal sizes, the entry's bytes up to its kQuote are the key's.
  std::size_t p = headers_[entry.header].name;
  for (const char c : key) {
    if (image_[p] != static_cast<std::uint8_t>(c)) return false;
    p = visible_in_key(p + 1);
  }
  return true;
}

const TopicTable::Key* TopicTable::key_of(std::string_view key) const {
  const std::size_t number = keys_.find(key, same_key());
  return number == 0 ? nullptr : &keys_.entry(number);
}

TopicSpan TopicTable::locate_topic(std::string_view name) {
  const std::size_t h = find(name);
  return h == kFree ? TopicSpan::missing(image_.end()) : headers_[h].body;
}

TopicSpan TopicTable::locate_topic(const ImageName& name,
                                   std::string& scratch) {
  if (holds_quote(name)) {
    scratch.clear();
    scratch.reserve(name.size);
    write_held(name, [&](std::string_view piece) { scratch += piece; });
    return locate_topic(scratch);
  }
  const std::optional<std::size_t> h = locate_plain_header(name);
  return h ? headers_[*h].body : TopicSpan::missing(image_.end());
}

std::optional<std::size_t> TopicTable::locate_header(std::string_view name) {
  const std::size_t h = find(name);
  if (h == kFree) return std::nullopt;
  return h;
}

std::optional<std::size_t> TopicTable::locate_header_unkept(
    std::string_view name) {
  const std::size_t h = find(name, false);
  if (h == kFree) return std::nullopt;
  return h;
}

std::size_t TopicTable::find(std::string_view name, bool keep) {
  if (name.find(static_cast<char>(kQuote)) != std::string_view::npos) {
    return find_quoted(name, keep);
  }
  return find_plain(name);
}

std::size_t TopicTable::find_plain(std::string_view name) const {
  // Reads what only the constructor writes; find_quoted() keeps what it
  // learns elsewhere.
  const Key* key = key_of(name);
  return key == nullptr ? kFree : key->header;
}

std::optional<std::size_t> TopicTable::locate_plain_header(
    std::string_view name) const {
  const std::size_t h = find_plain(name);
  if (h == kFree) return std::nullopt;
  return h;
}

bool TopicTable::holds_quote(const ImageName& name) {
  return find_byte(*name.image, name.start, name.end, kQuote) < name.end;
}

bool TopicTable::has_key(const Key& entry, const ImageName& name) const {
  if (entry.size != name.size) return false;
  // Of equal sizes, the name's bytes are the entry's up to its kQuote; the
  // name's escape bytes are read one by one, the entry's long runs skipped.
  std::size_t p = headers_[entry.header].name;
  for (std::size_t q = name.start; q < name.end; ++q) {
    if (image_[q] == kEscape) continue;
    if (image_[p] != image_[q]) return false;
    p = visible_in_key(p + 1);
  }
  return true;
}

std::optional<std::size_t> TopicTable::locate_plain_header(
    const ImageName& name) const {
  ByteHasher hasher;
  for (std::size_t q = name.start; q < name.end; ++q) {
    if (image_[q] != kEscape) hasher.add(image_[q]);
  }
  const std::size_t number = keys_.find_hashed(
      hasher.finish(), [&](const Key& entry) { return has_key(entry, name); });
  if (number == 0) return std::nullopt;
  return keys_.entry(number).header;
}

std::size_t TopicTable::find_quoted(std::string_view name, bool keep) {
  if (const auto known = quoted_answers_.find(name);
      known != quoted_answers_.end()) {
    return known->second;
  }
  // A name whose first part is no header's key is answered by the probe
  // alone, and not kept.
  const Key* key = key_of(name.substr(0, name.find(static_cast<char>(kQuote))));
  if (key == nullptr) return kFree;

  std::size_t found = kFree;
  if (quote_index_ == nullptr && !search_group(*key, name, found)) {
    // The tables of one key are of no more use.
    quoted_groups_.clear();
    next_of_key_ = {};
    quote_index_ =
        QuoteIndex::build(image_, headers_.size(),
                          [&](std::size_t h) { return headers_[h].name; });
  }
  if (quote_index_ != nullptr) found = quote_index_->first_header(name);
  if (keep && quoted_answers_.size() < kMostQuotedAnswers &&
      name.size() <= kMostQuotedAnswerBytes - quoted_answer_bytes_) {
    quoted_answers_.try_emplace(std::string(name), found);
    quoted_answer_bytes_ += name.size();
  }
  return found;
}

std::vector<TopicTable::Topic> TopicTable::topics() const {
  std::vector<Topic> topics;
  topics.reserve(headers_.size());
  for (std::size_t h = 0; h < headers_.size(); ++h) topics.push_back(topic(h));
  return topics;
}

std::size_t TopicTable::topic_count() const { return headers_.size(); }

TopicTable::HeldName TopicTable::held_name(std::size_t h) const {
  const std::size_t end = image_.end();
  const Header header = headers_[h];
  // Where the name ends and its size, escape bytes left out, so that
  // topic() makes the name at its size: a name of many megabytes is then
  // held once, not also in the half as large string it grew from.
  const std::size_t header_key_end = key_end(h);
  std::size_t size = 0;
  for (std::size_t p = header.name; p < header_key_end; ++p) {
    if (image_[p] != kEscape) ++size;
  }
  // On to the last kQuote of the line, if another stands there before a
  // topic marker or the next header's name; each byte here is looked at
  // for one header only.
  const std::size_t stop = h + 1 < headers_.size() ? headers_[h + 1].name : end;
  std::size_t name_end = header_key_end;
  std::size_t colons = 0;
  for (std::size_t p = header_key_end, seen = size; p < stop; ++p) {
    const std::uint8_t b = image_[p];
    if (b == kCarriageReturn || b == kLineFeed) break;
    if (b == kEscape) continue;
    colons = b == ':' ? colons + 1 : 0;
    if (colons == kTopicMarker.size()) break;
    if (b == kQuote) {
      name_end = p;
      size = seen;
    }
    ++seen;
  }
  return {.start = header.name, .end = name_end, .size = size};
}

TopicTable::Topic TopicTable::unnamed(std::size_t h) const {
  const Header header = headers_[h];
  return {.name = {}, .body = header.body, .name_at = header.name};
}

TopicTable::Topic TopicTable::topic(std::size_t h) const {
  const HeldName held = held_name(h);
  Topic topic{.name = {}, .body = headers_[h].body, .name_at = held.start};
  topic.name.reserve(held.size);
  for (std::size_t p = held.start; p < held.end; ++p) {
    if (image_[p] != kEscape) topic.name += static_cast<char>(image_[p]);
  }
  return topic;
}

bool TopicTable::search_group(const Key& key, std::string_view name,
                              std::size_t& found) {
  const std::size_t first = key.header;
  // Each header of the key reads at least the rest of the name, unless the
  // data ends first: when that alone is more than the work left, go to the
  // sorted header texts at once.
  const std::size_t rest = name.size() - name.find(static_cast<char>(kQuote));
  if (work_left_ == 0 ||
      (key.headers > kSmallGroup && rest > work_left_ / key.headers)) {
    return false;
  }
  if (next_of_key_.empty()) {
    // Chain the headers of each key in file order, walking back.
    next_of_key_.assign(headers_.size(), kFree);
    std::vector<std::size_t> later(keys_.size(), kFree);
    for (std::size_t h = headers_.size(); h-- > 0;) {
      const KeyOf of = key_of_header(h);
      const std::size_t k = keys_.find_hashed(of.hash, [&](const Key& entry) {
        return is_key_of_header(entry, h, of);
      }) - 1;
      next_of_key_[h] = later[k];
      later[k] = h;
    }
  }

  if (key.headers <= kSmallGroup) {
    for (std::size_t h = first; h != kFree; h = next_of_key_[h]) {
      if (rest_matches(h, name)) {
        found = h;
        return true;
      }
      if (work_left_ == 0) return false;
    }
    found = kFree;
    return true;
  }

  const auto quotes = static_cast<std::size_t>(
      std::count(name.begin(), name.end(), static_cast<char>(kQuote)));
  auto [group, fresh] = quoted_groups_.try_emplace({first, quotes});
  std::unordered_map<std::uint64_t, std::size_t>& texts = group->second;
  if (fresh) {
    // Each header's text up to `quotes` kQuote bytes past its key, hashed
    // on from the key, which every header of the group shares.
    const std::size_t end = image_.end();
    ByteHasher of_key;
    of_key.add(name.substr(0, name.find(static_cast<char>(kQuote))));
    for (std::size_t h = first; h != kFree; h = next_of_key_[h]) {
      ByteHasher hasher = of_key;
      hasher.add(kQuote);
      std::size_t seen = 1;
      std::size_t p = key_end(h) + 1;
      for (; p < end; ++p) {
        const std::uint8_t b = image_[p];
        if (b == kEscape) continue;
        if (b == kQuote && seen++ == quotes) break;
        hasher.add(b);
      }
      const std::size_t cost = p - headers_[h].name + kEntryWork;
      if (cost >= work_left_) {
        work_left_ = 0;
        quoted_groups_.erase(group);
        return false;
      }
      work_left_ -= cost;
      // Headers are in file order along the chain: the first one stays.
      if (p < end) texts.try_emplace(hasher.finish(), h);
    }
  }
  const auto hit = texts.find(hash_of(name));
  if (hit == texts.end()) {
    found = kFree;
    return true;
  }
  if (rest_matches(hit->second, name)) {
    found = hit->second;
    return true;
  }
  return false;  // two texts with one hash: the sorted texts tell them apart
}

bool TopicTable::rest_matches(std::size_t h, std::string_view name) {
  const std::size_t end = image_.end();
  const std::size_t name_start = headers_[h].name;
  std::size_t p = key_end(h);  // the kQuote at name[key size]
  std::size_t k = name.find(static_cast<char>(kQuote)) + 1;
  bool matches = true;
  for (;; ++k) {
    ++p;
    while (p < end && image_[p] == kEscape) ++p;
    const std::uint8_t want =
        k < name.size() ? static_cast<std::uint8_t>(name[k]) : kQuote;
    if (p >= end || image_[p] != want) {
      matches = false;
      break;
    }
    if (k == name.size()) break;
  }
  const std::size_t cost = std::min(p, end) - name_start;
  work_left_ = cost >= work_left_ ? 0 : work_left_ - cost;
  return matches;
}

}  // namespace quillet
