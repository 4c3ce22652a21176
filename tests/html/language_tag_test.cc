// Tests of the language tags that --lang takes: RFC 5646's grammar, each
// part at its bounds.

#include "html/language_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::html {
namespace {

TEST(LanguageTag, WellFormedOrNot) {
  struct Row {
    std::string tag;
    bool well_formed;
  } rows[] = {
      {"en", true},
      {"EN", true},
      {"deu", true},
      {"de-CH", true},
      {"es-419", true},
      {"zh-Hant-TW", true},
      {"sr-Latn-RS", true},
      {"zh-yue-HK", true},           // an extended language
      {"zh-min-nan", true},          // a regular grandfathered tag
      {"de-CH-1901", true},          // a variant of a digit and three
      {"sl-rozaj-biske", true},      // variants of five to eight
      {"en-US-u-ca-gregory", true},  // an extension
      {"en-a-bbb-x-ccc", true},
      {"x-private", true},
      {"X-a-b", true},
      {"i-klingon", true},  // irregular grandfathered
      {"EN-gb-OED", true},
      {"english", true},  // five to eight letters: a language to come
      {"", false},
      {"e", false},
      {"12", false},
      {"en_GB", false},
      {"en-", false},
      {"-en", false},
      {"en--GB", false},
      {"en-x", false},
      {"en-a", false},             // a singleton without its subtags
      {"en-a-b", false},           // an extension's subtags are 2 to 8
      {"abcdefghi", false},        // 9 letters
      {"en-GB-abcdefghi", false},  // a subtag past 8
      {"en-12", false},            // two digits: neither a region nor a variant
      {"en-GB-123", false},        // 3 digits: a region, not after a region
      {"en GB", false},
      {"en-GB\n", false},
      {"i-default-x", false},
      {"\"en\"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(is_language_tag(row.tag), row.well_formed);
  }
}

}  // namespace
}  // namespace quillet::html
