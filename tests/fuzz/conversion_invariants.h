// What every conversion must keep, whatever bytes it is given: the checks of
// the fuzz target, shared with the test that replays its corpus. Header only,
// so the test executable and the fuzzer need no extra source.
//
// Topic names reach the console and the listings unescaped, CR and LF bytes
// included, so the console's progress lines cannot be split on LF in general.
// The number of pages is read from the console's tail instead, where the
// sorting lines stand after the contents pass's "\n\n": each ends in a lone
// CR, and the byte before the first of them is that LF, so reading them from
// the end stops exactly at their start, whatever the names hold. The finer
// checks, which need every name, run when the progress lines hold no CR and
// one LF per page, that is when no name holds CR or LF. Last, all output is
// compared with the literal model of reference_model.h, names of any bytes.
// The listing rules that the checks need (sort key, initial, index entry,
// page header) are the model's own helpers, and the head lines and console
// lines those of tests/test_bytes.h, so that each rule is written once on the
// test side.

#ifndef QUILLET_TESTS_FUZZ_CONVERSION_INVARIANTS_H_
#define QUILLET_TESTS_FUZZ_CONVERSION_INVARIANTS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listing/conversion.h"
#include "output/byte_sink.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/topic_table.h"
#include "tests/fuzz/reference_model.h"
#include "tests/source/reference_locate.h"
#include "tests/test_bytes.h"

namespace quillet::fuzz {

struct ConversionOutput {
  PerListing<std::string> listings;
  std::string console;
  PerListing<bool> written;

  friend bool operator==(const ConversionOutput&,
                         const ConversionOutput&) = default;
};

// Converts a copy of `input`, which `bytes` receives, for checks on the
// image the conversion read.
inline ConversionOutput convert_copy(std::span<const std::uint8_t> input,
                                     std::vector<std::uint8_t>& bytes) {
  bytes.assign(input.begin(), input.end());
  std::array<StringSink, kListingCount> sinks;
  StringSink console;
  ConversionOutput out;
  out.written = convert(
      bytes, {&sinks[kContents], &sinks[kText], &sinks[kIndex]}, console);
  for (std::size_t k = 0; k < kListingCount; ++k) {
    out.listings[k] = std::move(sinks[k].bytes);
  }
  out.console = std::move(console.bytes);
  return out;
}

namespace detail {

using model::as_written;
using model::index_entry;
using model::initial;
using model::page_header;
using model::sort_key;
using testing::kContentsHead;
using testing::kIndexHead;
using testing::progress_start;
using testing::sorting_line;

inline bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

inline std::size_t count_of(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos;
       at = s.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Checks the index listing line by line; `names` are the pages' names.
inline std::string check_index(std::string_view index,
                               const std::vector<std::string>& names) {
  std::string_view body = index.substr(kIndexHead.size());
  std::vector<std::string> expected;
  for (std::size_t k = 0; k < names.size(); ++k) {
    expected.push_back(as_written(index_entry(names[k], k + 1)));
  }
  std::vector<std::string> entries;
  bool blank_before = false;
  std::string previous_key;
  char previous_initial = '\0';
  while (!body.empty()) {
    const std::size_t end = body.find("\r\n");
    if (end == std::string_view::npos) return "index line without CR LF";
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 2);
    if (line.empty()) {
      if (blank_before) return "two empty lines in a row in the index";
      blank_before = true;
      continue;
    }
    // Names are read quote-encoded and hold no double quote, so each double
    // quote of the line maps back to kQuote as the entry was sorted.
    std::string held(line);
    std::replace(held.begin(), held.end(), static_cast<char>(kDoubleQuote),
                 static_cast<char>(kQuote));
    const std::string key = sort_key(held);
    if (key < previous_key) return "index entries out of order";
    const char group = initial(held);
    if (blank_before != (entries.empty() || group != previous_initial)) {
      return "index group line where the initial stays, or none where it "
             "changes";
    }
    previous_key = key;
    previous_initial = group;
    blank_before = false;
    entries.emplace_back(line);
  }
  if (blank_before) return "index ends with an empty line";
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  if (entries != expected) return "index entries are not one per page";
  return {};
}

}  // namespace detail

// Empty when every invariant holds for the conversion of `input`; otherwise
// what broke.
inline std::string check_conversion(std::span<const std::uint8_t> input) {
  using namespace detail;
  std::vector<std::uint8_t> image_bytes;
  const ConversionOutput out = convert_copy(input, image_bytes);
  if (!std::equal(input.begin(), input.end(), image_bytes.begin(),
                  image_bytes.end())) {
    return "the conversion changed the bytes it read";
  }
  const std::string& contents = out.listings[kContents];
  const std::string& text = out.listings[kText];
  const std::string& index = out.listings[kIndex];
  const std::string& console = out.console;

  for (std::size_t k = 0; k < kListingCount; ++k) {
    if (!out.written[k]) return "a sink that takes everything reported loss";
    if (out.listings[k].find(static_cast<char>(kQuote)) != std::string::npos) {
      return "the quote byte reached a listing";
    }
  }
  if (!contents.starts_with(kContentsHead)) return "contents header or rule";
  if (!index.starts_with(kIndexHead)) return "index header or rule";

  // Sorting lines from the end: passes 0, 1, ... up to n - 2 for n pages.
  std::size_t tail = console.size();
  std::int64_t passes = 0;
  for (;;) {
    const std::string line = sorting_line(passes);
    if (!ends_with(std::string_view(console).substr(0, tail), line)) break;
    tail -= line.size();
    ++passes;
  }
  const std::string_view progress = std::string_view(console).substr(0, tail);
  if (!ends_with(progress, "\n\n")) {
    return "console does not end with \"\\n\\n\" and the sorting lines";
  }
  const std::string_view lines = progress.substr(0, progress.size() - 2);
  const std::int64_t pages = passes > 0 ? passes + 1 : (lines.empty() ? 0 : 1);

  // One progress line "\n<page>: <name>" per page, in page order. Each is
  // looked for after the one before, which never skips a true line.
  std::size_t at = 0;
  for (std::int64_t page = 1; page <= pages; ++page) {
    const std::string start = progress_start(page);
    at = (page == 1) ? (lines.starts_with(start) ? 0 : std::string::npos)
                     : lines.find(start, at + 1);
    if (at == std::string::npos) return "progress line missing";
  }

  if (pages == 0) {
    if (index != kIndexHead) return "index holds more than its header";
    if (!text.empty()) return "text listing without pages is not empty";
  } else {
    if (!ends_with(text, "\r\n\r\n\r\n")) return "last page has no trailer";
    if (!ends_with(index, "\r\n")) return "index does not end in CR LF";
    // An empty line and every entry end in CR LF.
    if (count_of(index, "\r\n") < static_cast<std::size_t>(pages) + 1) {
      return "fewer index lines than pages";
    }
  }

  const bool names_known =
      count_of(lines, "\n") == static_cast<std::size_t>(pages) &&
      lines.find('\r') == std::string_view::npos;
  if (names_known) {
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::int64_t page = 1; page <= pages; ++page) {
      const std::size_t next =
          std::min(lines.find('\n', from + 1), lines.size());
      const std::string prefix = progress_start(page);
      const std::string_view line = lines.substr(from, next - from);
      if (!line.starts_with(prefix)) return "progress lines out of order";
      names.emplace_back(line.substr(prefix.size()));
      from = next;
    }
    if (const std::string broken = check_index(index, names); !broken.empty()) {
      return broken;
    }
    // Every page starts with its header, in page order.
    std::size_t page_at = 0;
    for (std::int64_t page = 1; page <= pages; ++page) {
      const std::string header = page_header(names[page - 1], page);
      page_at = (page == 1) ? (text.starts_with(header) ? 0 : std::string::npos)
                            : text.find(header, page_at + 1);
      if (page_at == std::string::npos) return "page header missing";
    }
    // The topic table answers every lookup as the literal search does.
    const HelpImage image(image_bytes);
    TopicTable topics(image);
    names.emplace_back(kContentsTopic);
    // The literal search costs a scan of the data per name, comparing up
    // to the whole pattern at each position: each name once, and none when
    // that could pass the model's bound.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::size_t work = 0;
    for (const std::string& name : names) {
      work += image.end() * (make_topic_pattern(name).size());
    }
    if (work > kModelWork) names.clear();
    for (const std::string& name : names) {
      if (topics.locate_topic(name) !=
          reference_locate_topic(image, make_topic_pattern(name))) {
        return "topic table and literal search disagree";
      }
    }
  }

  // Byte for byte what the literal model writes, whatever the names hold.
  if (const auto model = run_model(HelpImage(image_bytes))) {
    if (model->console != console) return "console differs from the model";
    if (model->contents != contents) return "contents differ from the model";
    if (model->text != text) return "text listing differs from the model";
    if (model->index != index) return "index differs from the model";
  }

  std::vector<std::uint8_t> again_bytes;
  if (convert_copy(input, again_bytes) != out) {
    return "a second conversion of the same bytes differs";
  }
  return {};
}

}  // namespace quillet::fuzz

#endif  // QUILLET_TESTS_FUZZ_CONVERSION_INVARIANTS_H_
