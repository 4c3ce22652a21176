// Ids from topic names.

#include "html/html_ids.h"

namespace quillet::html {

namespace {

bool kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

void IdMaker::reserve(std::string_view id) { taken_.emplace(id); }

std::string IdMaker::make(std::string_view name) {
  std::string base;
  base.reserve(name.size());
  for (const char c : name) base += kept(c) ? c : '_';
  if (base.empty()) base = "topic";
  if (taken_.insert(base).second) return base;
  // Each number tried and found taken is passed for good, so that many
  // topics of one name take linear time in all.
  std::size_t& ordinal = next_ordinal_.try_emplace(base, 2).first->second;
  while (true) {
    std::string id = base + "-" + std::to_string(ordinal++);
    if (taken_.insert(id).second) return id;
  }
}

std::string index_group_id(std::uint8_t initial) {
  std::string id = "index:";
  if (initial >= 'a' && initial <= 'z') {
    id += static_cast<char>(initial);
  } else if (initial == '0') {
    id += "0-9";
  } else {
    constexpr std::string_view kHex = "0123456789abcdef";
    id += 'x';
    id += kHex[initial >> 4];
    id += kHex[initial & 0xF];
  }
  return id;
}

}  // namespace quillet::html
