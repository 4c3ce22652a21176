// Help files shaped so that a lookup which repeats work per page, or per
// header of one key, would take minutes: each is converted whole, in memory,
// well inside the test's timeout, and its text listing checked byte for
// byte. The sizes are those at which the repeated work of a quadratic
// lookup reached minutes; the listings stay small.
//
//   escape run in a name   many pages of one topic whose header name has a
//                          run of megabytes of escape bytes in it;
//   long quoted target     a few pages of a name of 20,000 double quotes,
//                          behind which stand many headers of the empty
//                          name: each is a header of the name's first part;
//   periodic headers       headers "x" back to back, so that every header's
//                          text goes on as x, quote, "::::", quote, x ...,
//                          and a page of a long name of that text, which
//                          the first half of the headers begin with;
//   names of one FNV hash  8,192 headers whose names share one 64-bit
//                          FNV-1a hash (one block of each of thirteen
//                          colliding pairs, bench/fnv_collisions.py), each
//                          shown on a page: under an unkeyed hash they all
//                          crowd one run of a table's slots;
//   link texts over one    1,000 bodies that are each a link-open byte,
//   stretch of escapes     whose texts run on through the bodies after them
//                          and 2 MiB of escape bytes to one split byte;
//   shown once, then       2,000 such bodies before 1 MiB of escape bytes,
//   shown often            each shown once (they walk far more than they
//                          write, and are chosen to keep), then a topic of
//                          seven lone escape bytes and a letter, over and
//                          over, on 8,192 pages.
//
// A page of the text listing: the name, one space and spaces up to column
// 73 (pages 1 to 9), 72 (10 to 99) or 71, "Page ", the digits, CR LF, the
// rule, CR LF twice, the body, CR LF three times.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "listing/conversion.h"
#include "output/byte_sink.h"
#include "source/help_image.h"
#include "tests/fuzz/reference_model.h"
#include "tests/same_bytes.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kOpen;
using testing::kSplit;
using testing::text_page;

std::string header(const std::string& name) {
  return "::::\"" + name + "\"\r\n:eh\r\n";
}

std::string link_to(const std::string& target) {
  return kOpen + kSplit + target + kOpen;
}

// The page of `name` (as the listing writes it) on page `number`.
std::string page(const std::string& name, std::size_t number,
                 const std::string& body) {
  const std::size_t column = number < 10 ? 73 : number < 100 ? 72 : 71;
  const std::size_t gap = name.size() + 1 >= column ? 1 : column - name.size();
  return text_page(name, gap, std::to_string(number), body);
}

struct Shape {
  const char* label;
  std::string file;
  std::string text;  // the whole text listing
};

Shape escape_run_in_a_name() {
  constexpr std::size_t kPages = 1 << 16;
  constexpr std::size_t kRun = 4 << 20;
  Shape shape{"escape run in a name", header("Table of Contents"), ""};
  for (std::size_t k = 1; k <= kPages; ++k) {
    shape.file += link_to("X");
    shape.text += page("X", k, "body\r\n");
  }
  shape.file +=
      "::::\"X" + std::string(kRun, kEsc[0]) + "\"\r\n:eh\r\nbody\r\n";
  return shape;
}

Shape long_quoted_target() {
  constexpr std::size_t kHeaders = 1 << 19;
  const std::string target(20000, '"');
  Shape shape{"long quoted target", header("Table of Contents"), ""};
  for (std::size_t k = 1; k <= 8; ++k) {
    shape.file += link_to(target);
    shape.text += page(target, k, "");
  }
  for (std::size_t k = 0; k < kHeaders; ++k) shape.file += header("");
  return shape;
}

Shape periodic_headers() {
  constexpr std::size_t kHeaders = 1 << 17;
  Shape shape{"periodic headers", header("Table of Contents"), ""};
  // x, then "::::" and x again for half the headers, as the text of every
  // header in the first half goes on. A name holding "::::" ends the
  // contents topic, whose last link it is then, so there is one such page.
  std::string name = "x";
  for (std::size_t k = 0; k < kHeaders / 2; ++k) name += "\"::::\"x";
  shape.file += link_to("x") + link_to(name);
  shape.text += page("x", 1, "end\r\n") + page(name, 2, "end\r\n");
  for (std::size_t k = 0; k < kHeaders; ++k) shape.file += "::::\"x\"";
  shape.file += ":eh\r\nend\r\n";
  return shape;
}

Shape names_of_one_fnv_hash() {
  // Pairs of blocks that take FNV-1a from one state to one state, each
  // pair from the state the pairs before it leave.
  static constexpr std::array<std::array<const char*, 2>, 13> kPairs = {{
      {"bsCzpuLaWi2E", "aFUxFiOgDikF"},
      {"iHWiL7xP2jQZ", "jMIgbgwHGjxU"},
      {"jvXJYrHU5bo6", "iC6HGBsSFRV9"},
      {"jOAmGCAm2BNT", "i23kyKHsGRUi"},
      {"av0EQBooUyxT", "bcNGOJluFyQW"},
      {"WcJ3c15u6lYm", "Ztt1ME4okl0n"},
      {"KzIOFGfCZiII", "DWKMt7UI9I0N"},
      {"OD8mtEmS5GCv", "L1jkFqrYFWLs"},
      {"N1aHLJhn9sRM", "SbSJrJczDcmH"},
      {"FCIRBVrr9Umo", "AvgPPfwzZE2j"},
      {"7G95eAhpD9DT", "2Pk7WMax79sY"},
      {"MLhVWDbiGnCF", "BIVTEpiSPNZy"},
      {"FOrueBrKGDaZ", "EJdkS2yA4thY"},
  }};
  std::vector<std::string> names;
  for (std::size_t bits = 0; bits < (std::size_t{1} << kPairs.size()); ++bits) {
    std::string name;
    for (std::size_t k = 0; k < kPairs.size(); ++k) {
      name += kPairs[k][(bits >> k) & 1];
    }
    names.push_back(std::move(name));
  }
  Shape shape{"names of one FNV hash", header("Table of Contents"), ""};
  for (std::size_t k = 0; k < names.size(); ++k) {
    shape.file += link_to(names[k]);
    // Each body is its header's name: a page shows whose body it found.
    shape.text += page(names[k], k + 1, names[k] + "\r\n");
  }
  for (const std::string& name : names) {
    shape.file += header(name) + name + "\r\n";
  }
  return shape;
}

std::string hex(std::size_t k) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[k % 16]);
    k /= 16;
  } while (k != 0);
  return digits;
}

// `bodies` bodies named in hex, each a link-open byte, whose texts run on
// through the bodies after them and `escapes` escape bytes to one split
// byte, each linked once from the contents, after which come `more_links`;
// `more_topics` after the bodies.
Shape link_texts_over_escapes(const char* label, std::size_t bodies,
                              std::size_t escapes,
                              const std::string& more_links,
                              const std::string& more_topics) {
  Shape shape{label, header("Table of Contents"), ""};
  for (std::size_t k = 0; k < bodies; ++k) shape.file += link_to(hex(k));
  shape.file += more_links;
  // Each body's page shows what stands between its link-open byte and the
  // split byte, the escape bytes left out: the headers and link-open bytes
  // of the bodies after it.
  std::vector<std::string> after(bodies + 1);
  for (std::size_t k = bodies; k-- > 0;) {
    after[k] = header(hex(k)) + kOpen + after[k + 1];
  }
  for (std::size_t k = 0; k < bodies; ++k) {
    shape.text += page(hex(k), k + 1, after[k + 1]);
  }
  shape.file += after[0] + std::string(escapes, kEsc[0]) + kSplit + "t" + kOpen;
  shape.file += more_topics;
  return shape;
}

Shape link_texts_over_one_stretch_of_escapes() {
  return link_texts_over_escapes("link texts over one stretch of escapes", 1000,
                                 std::size_t{2} << 20, "", "");
}

Shape shown_once_then_shown_often() {
  constexpr std::size_t kBodies = 2000;
  constexpr std::size_t kPages = 8192;
  std::string links;
  for (std::size_t k = 0; k < kPages; ++k) links += link_to("x");
  std::string topic = header("x");
  for (std::size_t k = 0; k < 6000; ++k) {
    topic += std::string(7, kEsc[0]) + "a";
  }
  Shape shape = link_texts_over_escapes("shown once, then shown often", kBodies,
                                        std::size_t{1} << 20, links, topic);
  for (std::size_t k = 0; k < kPages; ++k) {
    shape.text += page("x", kBodies + 1 + k, std::string(6000, 'a'));
  }
  return shape;
}

TEST(LinearShapes, ConvertWellInsideTheTimeout) {
  for (const Shape& shape :
       {escape_run_in_a_name(), long_quoted_target(), periodic_headers(),
        names_of_one_fnv_hash(), link_texts_over_one_stretch_of_escapes(),
        shown_once_then_shown_often()}) {
    SCOPED_TRACE(shape.label);
    const std::vector<std::uint8_t> file(shape.file.begin(), shape.file.end());
    std::array<StringSink, kListingCount> listings;
    StringSink console;
    convert(file, {&listings[kContents], &listings[kText], &listings[kIndex]},
            console);
    EXPECT_TRUE(testing::same_bytes(listings[kText].bytes, shape.text));
  }
}

// Bodies that write little for what their walk reads, each shown on many
// pages, converted whole and compared with the literal model (its search of
// every name and walk of every body from the data start included, which at
// these sizes takes a fraction of a second): every listing and the console,
// byte for byte. At these sizes a renderer that walks such a body again for
// every page took seconds.
//
//   an eighth, escapes   a body of seven lone escape bytes and a letter,
//                        over and over: it writes an eighth of what it
//                        walks, on 4,096 pages;
//   an eighth, links     the same with two empty links before each letter;
//   budget filled        113 bodies that are each a link-open byte whose
//                        text runs on through the bodies after it and a long
//                        stretch of escape bytes, each shown twice, whose
//                        text fills a quarter of the input; then a body of
//                        escape codes that writes 64 bytes, on 2,047 pages.
struct ModelShape {
  const char* label;
  std::string file;
};

ModelShape an_eighth(const char* label, const std::string& before_letter) {
  std::string file = header("Table of Contents");
  for (std::size_t k = 0; k < 4096; ++k) file += link_to("x");
  file += header("x");
  for (std::size_t k = 0; k < 4096; ++k) file += before_letter + "a";
  return {label, file};
}

ModelShape budget_filled() {
  constexpr std::size_t kFillers = 113;
  constexpr std::size_t kPages = 2047;
  std::string contents;
  std::string fill;
  std::size_t kept = 0;  // what the fillers' pages write of their bodies
  std::size_t fill_headers = 0;
  for (std::size_t k = 0; k < kFillers; ++k) {
    std::string name(1, 'F');
    name += std::to_string(k);
    contents += link_to(name) + link_to(name);
    fill += header(name) + kOpen;
    fill_headers += header(name).size() + 1;
    kept += (header(name).size() + 1) * k;  // on each earlier filler's page
  }
  for (std::size_t k = 0; k < kPages; ++k) contents += link_to("T");
  fill += std::string(8 * fill_headers + 4096, kEsc[0]) + kSplit + "t" + kOpen +
          "\r\n";
  std::string file =
      header("Table of Contents") + contents + fill + header("T");
  // Escape codes up to where the fillers' text is a quarter of the file.
  const std::size_t codes =
      4 * kept + 36 > file.size() ? (4 * kept + 36 - file.size()) / 2 : 0;
  for (std::size_t k = 0; k < codes; ++k) file += kEsc + "b";
  file += std::string(64, 'a');
  return {"budget filled", file};
}

TEST(LinearShapes, WriteWhatTheModelWrites) {
  for (const ModelShape& shape :
       {an_eighth("an eighth, escapes", std::string(7, kEsc[0])),
        an_eighth("an eighth, links", link_to("") + link_to("x")),
        budget_filled()}) {
    SCOPED_TRACE(shape.label);
    const std::vector<std::uint8_t> file(shape.file.begin(), shape.file.end());
    std::array<StringSink, kListingCount> listings;
    StringSink console;
    convert(file, {&listings[kContents], &listings[kText], &listings[kIndex]},
            console);
    const auto model = fuzz::run_model(HelpImage(file), std::size_t{1} << 32);
    ASSERT_TRUE(model.has_value());
    EXPECT_TRUE(
        testing::same_bytes(listings[kContents].bytes, model->contents));
    EXPECT_TRUE(testing::same_bytes(listings[kText].bytes, model->text));
    EXPECT_TRUE(testing::same_bytes(listings[kIndex].bytes, model->index));
    EXPECT_EQ(console.bytes, model->console);
  }
}

}  // namespace
}  // namespace quillet
