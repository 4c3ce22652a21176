// Language tags, by RFC 5646's grammar:
//   langtag    = language ["-" script] ["-" region] *("-" variant)
//                *("-" extension) ["-" privateuse]
//   language   = 2*3ALPHA ["-" extlang] / 4ALPHA / 5*8ALPHA
//   extlang    = 3ALPHA *2("-" 3ALPHA)
//   script     = 4ALPHA
//   region     = 2ALPHA / 3DIGIT
//   variant    = 5*8alphanum / (DIGIT 3alphanum)
//   extension  = singleton 1*("-" (2*8alphanum))
//   privateuse = "x" 1*("-" (1*8alphanum))
// A tag is a langtag, a privateuse alone, or one of the grandfathered
// tags; the regular grandfathered tags ("art-lojban", "zh-min-nan") are
// langtags by this grammar already, the irregular ones are listed.

#include "html/language_tag.h"

#include <array>
#include <cstddef>
#include <vector>

namespace quillet::html {

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alphanum(char c) { return is_alpha(c) || is_digit(c); }

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool all_of(std::string_view s, bool (*pred)(char)) {
  for (const char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 17> kIrregular = {
    "en-GB-oed", "i-ami", "i-bnn",     "i-default", "i-enochian", "i-hak",
    "i-klingon", "i-lux", "i-mingo",   "i-navajo",  "i-pwn",      "i-tao",
    "i-tay",     "i-tsu", "sgn-BE-FR", "sgn-BE-NL", "sgn-CH-DE"};

bool is_alpha_of(std::string_view s, std::size_t from, std::size_t to) {
  return s.size() >= from && s.size() <= to && all_of(s, is_alpha);
}

bool is_variant(std::string_view s) {
  if (!all_of(s, is_alphanum)) return false;
  return (s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && is_digit(s[0]));
}

}  // namespace

bool is_language_tag(std::string_view tag) {
  for (const std::string_view irregular : kIrregular) {
    if (same_ignoring_case(tag, irregular)) return true;
  }
  std::vector<std::string_view> subtags;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = tag.find('-', start);
    const std::string_view subtag =
        tag.substr(start, dash == std::string_view::npos ? dash : dash - start);
    if (subtag.empty() || subtag.size() > 8 || !all_of(subtag, is_alphanum)) {
      return false;
    }
    subtags.push_back(subtag);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  std::size_t i = 0;
  const std::size_t n = subtags.size();
  // A private use part: "x" and one or more subtags of 1 to 8 (checked).
  auto private_use_from = [&](std::size_t at) {
    return at + 1 < n && lower(subtags[at][0]) == 'x' &&
           subtags[at].size() == 1;
  };
  if (private_use_from(0)) return true;
  const std::string_view language = subtags[i++];
  if (is_alpha_of(language, 2, 3)) {
    for (int extlangs = 0;
         extlangs < 3 && i < n && is_alpha_of(subtags[i], 3, 3); ++extlangs) {
      ++i;
    }
  } else if (!is_alpha_of(language, 4, 8)) {
    return false;
  }
  if (i < n && is_alpha_of(subtags[i], 4, 4)) ++i;  // script
  if (i < n && (is_alpha_of(subtags[i], 2, 2) ||
                (subtags[i].size() == 3 && all_of(subtags[i], is_digit)))) {
    ++i;  // region
  }
  while (i < n && is_variant(subtags[i])) ++i;
  // Extensions: a singleton other than x, then subtags of 2 to 8.
  while (i < n && subtags[i].size() == 1 && lower(subtags[i][0]) != 'x') {
    ++i;
    const std::size_t first = i;
    while (i < n && subtags[i].size() >= 2) ++i;
    if (i == first) return false;
  }
  if (i == n) return true;
  return private_use_from(i);
}

}  // namespace quillet::html
