// The pages' file names.

#include "html/page_names.h"

#include <algorithm>
#include <array>

#include "html/html_ids.h"

namespace quillet::html {

namespace {

// What Windows takes for a device whatever extension follows: "con.html"
// and "con.x.html" alike. COM0 and LPT0 are among them on recent systems.
constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux",
                                                      "nul"};

bool is_device(std::string_view stem) {
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
    return true;
  }
  return stem.size() == 4 &&
         (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// The stem of the writer's own start page; its other files have another
// extension or begin with '@'.
constexpr std::string_view kStartStem = "index";

std::uint64_t key_hash(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : key) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
  }
  return hash;
}

}  // namespace

std::string index_group_page(std::uint8_t initial) {
  const std::string id = index_group_id(initial);
  return "@index-" + id.substr(id.find(':') + 1) + ".html";
}

std::string page_key(std::string_view id) {
  const std::string_view cut = id.substr(0, kMaxPageKey);
  std::string key;
  key.reserve(cut.size() + 1);
  for (const char c : cut) {
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view stem = std::string_view(key).substr(0, key.find('.'));
  if (key == kStartStem || is_device(stem)) return "_" + key;
  return key;
}

PageNames::PageNames(std::size_t count,
                     const std::function<std::string(std::size_t)>& id,
                     std::optional<std::size_t> start)
    : start_(start) {
  // The topics by their keys' hashes, then their keys, then file order: the
  // topics of one key stand together, the first in the file first.
  struct Entry {
    std::uint64_t hash;
    std::size_t topic;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (k != start) entries.push_back({key_hash(page_key(id(k))), k});
  }
  const auto before = [&](const Entry& a, const Entry& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.topic == b.topic) return false;
    const int order = page_key(id(a.topic)).compare(page_key(id(b.topic)));
    return order != 0 ? order < 0 : a.topic < b.topic;
  };
  std::sort(entries.begin(), entries.end(), before);
  std::size_t ordinal = 1;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry& a = entries[i - 1];
    const Entry& b = entries[i];
    const bool same =
        a.hash == b.hash && page_key(id(a.topic)) == page_key(id(b.topic));
    ordinal = same ? ordinal + 1 : 1;
    if (ordinal > 1) ordinals_.emplace_back(b.topic, ordinal);
  }
  std::sort(ordinals_.begin(), ordinals_.end());
}

std::string PageNames::page(std::size_t k, std::string_view id) const {
  if (k == start_) return std::string(kStartPage);
  std::string name = page_key(id);
  const auto at = std::lower_bound(ordinals_.begin(), ordinals_.end(),
                                   std::pair<std::size_t, std::size_t>(k, 0));
  if (at != ordinals_.end() && at->first == k) {
    name += '@';
    name += std::to_string(at->second);
  }
  name += ".html";
  return name;
}

}  // namespace quillet::html
