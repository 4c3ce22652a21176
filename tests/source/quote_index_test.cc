// What the index of names holding kQuote allocates: a few numbers a header,
// nothing per kQuote of the text behind the headers, however many there
// are. Its answers are checked against the literal search in
// topic_table_test.cc; here each shape has a few, worked out by hand, to
// show the index was built over all of its text.

#include "source/quote_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "source/help_image.h"
#include "tests/failing_allocations.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

// A name as held: `file_form` with each double quote as kQuote.
std::string held(const std::string& file_form) {
  std::string name = file_form;
  for (char& c : name) {
    if (c == '"') c = static_cast<char>(testing::kQuoteByte);
  }
  return name;
}

// `head`, n double quotes and `tail`.
std::string quoted(std::string head, std::size_t n, const char* tail = "") {
  head.append(n, '"');
  return head.append(tail);
}

struct Lookup {
  std::string name;
  std::size_t header;  // or QuoteIndex::kNoHeader
};

struct Shape {
  const char* label;
  std::string file;
  std::vector<std::size_t> names;  // where each header's name starts
  std::vector<Lookup> lookups;
};

constexpr std::size_t kQuotes = std::size_t{4} << 20;
constexpr std::size_t kNone = QuoteIndex::kNoHeader;

// Six headers "A" back to back, then 4 MiB of double quotes: the last
// header's text is A and kQuotes + 1 of them, every other one's A, a quote
// and "::::" and a quote and A again.
Shape quotes_behind_few_headers() {
  Shape shape{"quotes behind a few headers", "", {}, {}};
  for (std::size_t k = 0; k < 6; ++k) {
    shape.file += "::::\"";
    shape.names.push_back(shape.file.size());
    shape.file += "A\"";
  }
  shape.file.append(kQuotes, '"');
  shape.lookups = {
      {held("A\"::::\"A"), 0},
      {held(quoted("A", 3)), 5},
      {held(quoted("A", kQuotes)), 5},
      {held(quoted("A", kQuotes + 1)), kNone},  // one past the data end
  };
  return shape;
}

// 4,096 headers "B", each followed by 1,024 double quotes: every header's
// text is B and 1,025 quotes, then "::::" and a quote and the next one's,
// but the last, whose text ends after its quotes.
Shape quotes_behind_each_header() {
  constexpr std::size_t kHeaders = 4096;
  Shape shape{"quotes behind each header", "", {}, {}};
  for (std::size_t k = 0; k < kHeaders; ++k) {
    shape.file += "::::\"";
    shape.names.push_back(shape.file.size());
    shape.file += quoted("B", 1025);
  }
  const std::string one = quoted("B", 1025, "::::\"");
  shape.lookups = {
      {held(quoted("B", 1024)), 0},
      {held(one + one + "B"), 0},
      {held(quoted(one + "B", 1025)), kNone},  // past the last one's end
      {held(quoted("B", 1025, "::\"")), kNone},
  };
  return shape;
}

TEST(QuoteIndex, AllocatesAFewNumbersAHeaderAndNothingPerQuote) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  // Generous for the sort's arrays and the range minima, and a small
  // fraction of one number per kQuote.
  constexpr std::size_t kPerHeader = 96;
  constexpr std::size_t kFixed = std::size_t{64} << 10;
  for (const Shape& shape :
       {quotes_behind_few_headers(), quotes_behind_each_header()}) {
    SCOPED_TRACE(shape.label);
    const std::vector<std::uint8_t> data(shape.file.begin(), shape.file.end());
    const HelpImage image(data);
    const std::size_t before = testing::bytes_allocated();
    const auto index =
        QuoteIndex::build(image, shape.names.size(),
                          [&](std::size_t k) { return shape.names[k]; });
    EXPECT_LE(testing::bytes_allocated() - before,
              kPerHeader * shape.names.size() + kFixed);
    for (const Lookup& lookup : shape.lookups) {
      EXPECT_EQ(index->first_header(lookup.name), lookup.header)
          << "a name of " << lookup.name.size() << " bytes";
    }
  }
}

// Runs of escape bytes in the headers' texts, which a lookup steps over:
// the long ones at once, from a length on that keeps few enough of them.
// Headers "C", "C", "C" whose texts go on after a run of 50, 64 and 5,000
// escape bytes with a, b and c and a quote; then a header "Z" whose text
// goes on with `runs` runs of 64 escape bytes, each followed by y, and a
// quote. With 2^19 runs more, runs of 64 are too many to keep and only the
// longest is kept.
TEST(QuoteIndex, StepsOverRunsOfEscapeBytes) {
  const std::string esc = testing::kEsc;
  for (const std::size_t runs : {std::size_t{3}, (std::size_t{1} << 19) + 1}) {
    SCOPED_TRACE(std::to_string(runs) + " runs of 64");
    std::string file;
    std::vector<std::size_t> names;
    const auto add = [&](const std::string& name, const std::string& text) {
      file += "::::\"";
      names.push_back(file.size());
      file += name + "\"" + text + "\"";
    };
    const auto escapes = [&](std::size_t n) {
      std::string run;
      for (std::size_t k = 0; k < n; ++k) run += esc;
      return run;
    };
    add("C", escapes(50) + "a");
    add("C", escapes(64) + "b");
    add("C", escapes(5000) + "c");
    std::string ys;
    for (std::size_t k = 0; k < runs; ++k) ys += escapes(64) + "y";
    add("Z", ys);
    const std::vector<std::uint8_t> data(file.begin(), file.end());
    const HelpImage image(data);
    const auto index = QuoteIndex::build(
        image, names.size(), [&](std::size_t k) { return names[k]; });
    const std::string all_ys(runs, 'y');
    const std::string fewer_ys(runs - 1, 'y');
    const Lookup lookups[] = {
        {held("C\"a"), 0},
        {held("C\"b"), 1},
        {held("C\"c"), 2},
        {held("C\"d"), kNone},
        {held("C\"c\"::::"), 2},
        {held("Z\"" + all_ys), 3},
        {held("Z\"" + fewer_ys), kNone},
    };
    for (const Lookup& lookup : lookups) {
      EXPECT_EQ(index->first_header(lookup.name), lookup.header)
          << "a name of " << lookup.name.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace quillet
