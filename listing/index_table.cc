// Index entries, their sort and the index listing.
//
// The order is that of a stable neighbour-exchange sort on the keys; any
// stable sort on the same keys gives it, so the keys are derived once per
// entry and sorted in O(n log n). Only the console shows the passes.

#include "listing/index_table.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <numeric>

#include "listing/listing_layout.h"

namespace quillet {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool drops_first(char c) { return c == '~' || c == '_'; }

std::string sort_key(const std::string& entry) {
  std::string key(entry, drops_first(entry[0]) ? 1 : 0);
  std::transform(key.begin(), key.end(), key.begin(), lower);
  return key;
}

// Every entry holds at least the fill before its digits, so entry[1] exists.
char initial(const std::string& entry) {
  const char first = lower(entry[0]);
  return drops_first(first) ? lower(entry[1]) : first;
}

}  // namespace

void add_index_entry(IndexTable& table, std::string_view name,
                     const Page& page) {
  std::string entry(name);
  const auto threshold = static_cast<std::size_t>(fill_threshold(page.number));
  if (entry.size() < threshold) entry.resize(threshold, kFill);
  entry += page.digits;
  table.entries.push_back(std::move(entry));
}

void sort_index(IndexTable& table, ByteSink& console) {
  const std::size_t n = table.entries.size();
  if (n < 2) return;

  std::string lines;
  for (std::size_t pass = n - 1; pass > 0; --pass) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, pass - 1);
    lines += "Sorting index: ";
    lines.append(digits, end.ptr);
    lines += "   \r";
    if (lines.size() >= kBlockSize) {
      console.write(lines);
      lines.clear();
    }
  }
  console.write(lines);

  std::vector<std::string> keys;
  keys.reserve(n);
  for (const std::string& entry : table.entries)
    keys.push_back(sort_key(entry));
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // std::string compares its bytes as unsigned values, as the keys must.
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(std::move(table.entries[i]));
  table.entries = std::move(sorted);
}

void write_index(const IndexTable& table, ListingStream& out) {
  out.write_text(kIndexHeader);
  out.write_text(kRule);
  out.write_text(kHeadEnd);
  // No entry starts a group with NUL, so the first entry always opens one.
  char previous = '\0';
  for (const std::string& entry : table.entries) {
    const char current = initial(entry);
    if (current != previous) {
      out.write_text(kGroupBreak);
      previous = current;
    }
    out.write_text(entry);
    out.write_text(kListingLineEnd);
  }
}

}  // namespace quillet
