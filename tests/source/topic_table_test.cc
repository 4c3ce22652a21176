// TopicTable against the literal search it replaces, reference_locate_topic:
// one table of hand-made images that show the header rules, each row's body
// worked out by hand and answered by both, then thousands of random images on
// which the two must agree.

#include "source/topic_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "source/help_format.h"
#include "source/help_image.h"
#include "tests/failing_allocations.h"
#include "tests/source/reference_locate.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kEscByte;
using testing::kHeldQuote;
using testing::kQuoteByte;

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string show(TopicSpan span) {
  std::string out = "{";
  out += std::to_string(span.start);
  out += ", ";
  out += std::to_string(span.end);
  out += "}";
  return out;
}

// What a table may spend on names holding kQuote before it sorts the
// headers' texts: as much as it likes, nothing, and a little, so that
// each way of answering them meets every row, and the change from one to
// the other comes in the middle of a run of lookups.
constexpr std::size_t kQuotedWork[] = {static_cast<std::size_t>(-1), 0, 40};

// Checks that TopicTable, with each bound of kQuotedWork, and the literal
// search agree on each of `names` in `file`, as the file holds it, the
// lookups made in turn on one table. Answers what the tables gave.
std::vector<TopicSpan> expect_same_answers(
    const std::string& file, const std::vector<std::string>& names) {
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  std::vector<TopicSpan> answers;
  for (const std::size_t work : kQuotedWork) {
    TopicTable index(image, work);
    answers.clear();
    for (const std::string& name : names) {
      const TopicSpan literal =
          reference_locate_topic(image, make_topic_pattern(name));
      const TopicSpan indexed = index.locate_topic(name);
      EXPECT_EQ(indexed, literal)
          << "file (hex, as the file holds it): " << hex(file)
          << "\nname (hex, as held): " << hex(name) << "\nwork " << work
          << ", index " << show(indexed) << ", literal " << show(literal);
      answers.push_back(indexed);
    }
  }
  return answers;
}

TopicSpan expect_same_answer(const std::string& file, const std::string& name) {
  return expect_same_answers(file, {name})[0];
}

// The start of a row whose topic is not found: its span is
// TopicSpan::missing(file size), which no body start can be.
constexpr std::size_t kMissing = std::numeric_limits<std::size_t>::max();

// A file as written (double quotes still 0x22, so the quote-encoded image has
// kQuote around every name), a name as held after encoding (kHeldQuote for a
// double quote), and where the body must start and what it holds, worked out
// from the header rules by hand; or kMissing and an empty body.
struct LocateRow {
  const char* label;
  std::string file;
  std::string name;
  std::size_t start;
  std::string body;
};

TEST(TopicTable, LocateTopicTable) {
  const LocateRow rows[] = {
      // Header line 0..12, ":eh" line 13..17, body "one\r\n" 18..22.
      {"plain header", "::::\"A\" 0 0\r\n:eh\r\none\r\n", "A", 18, "one\r\n"},
      {"last topic runs to the data end", "::::\"A\" x :eh\r\nbody\r\n", "A",
       15, "body\r\n"},
      {"body runs to the data end", "::::\"A\"\r\n:eh\r\nend", "A", 14, "end"},
      {"body ends at the next marker", "::::\"A\":eh\r\nab::::\"B\":eh\r\nzz",
       "A", 12, "ab"},
      {"body ends at the next marker, :eh on a line of its own",
       "::::\"A\"\r\n:eh\r\nab::::\"B\"\r\n:eh\r\n", "A", 14, "ab"},
      {"second topic", "::::\"A\":eh\r\nab::::\"B\":eh\r\nzz", "B", 26, "zz"},
      {"two topics of one name: the first wins",
       "::::\"A\":eh\r\none::::\"A\":eh\r\ntwo", "A", 12, "one"},
      {"first match in the file wins",
       "::::\"A\"\r\n:eh\r\nfirst::::\"A\"\r\n:eh\r\nsecond", "A", 14, "first"},
      {"contents topic", "::::\"Table of Contents\":eh\r\nx",
       "Table of Contents", 28, "x"},
      {"empty name", "::::\"\"\r\n:eh\r\nx", "", 13, "x"},
      {"CR LF as the last bytes: empty body at the data end",
       "::::\"A\":eh\r\n", "A", 12, ""},
      {"empty body between two headers", "::::\"A\":eh\r\n::::\"B\":eh\r\nb",
       "A", 12, ""},

      // Any "::::" ends a body, and escape bytes before it are body bytes.
      {"a body holding a bare marker ends there", "::::\"A\":eh\r\nab::::cd",
       "A", 12, "ab"},
      {"a marker without a name still ends a body",
       "::::\"A\"\r\n:eh\r\nab::::cd", "A", 14, "ab"},
      {"escapes before a marker belong to the body",
       "::::\"A\":eh\r\nab" + kEsc + kEsc + "::::\"B\"", "A", 12,
       "ab" + kEsc + kEsc},
      {"escape bytes before a marker belong to the body before it",
       "::::\"A\"\r\n:eh\r\nx" + kEsc + kEsc + "::::\"B\"", "A", 14,
       "x" + kEsc + kEsc},
      {"escape inside the closing marker",
       "::::\"A\":eh\r\nab::" + kEsc + "::", "A", 12, "ab"},

      // The searches do not see escape bytes in the header either.
      {"escape inside the header marker", ":" + kEsc + ":::\"A\":eh\r\nx", "A",
       13, "x"},
      {"escape inside the header name", "::::\"A" + kEsc + "B\":eh\r\nx", "AB",
       14, "x"},
      // Escape bytes at 2 and 7: the marker and name are still found, and the
      // header's position is its first colon.
      {"escape bytes inside the marker and the name",
       "::" + kEsc + "::\"A" + kEsc + "B\"\r\n:eh\r\nbody", "AB", 17, "body"},
      {"escape inside the header end", "::::\"A\":" + kEsc + "eh\r\nx", "A", 13,
       "x"},
      // The body starts two bytes past the CR, here on the LF itself.
      {"body start two bytes past the CR, escape or not",
       "::::\"A\":eh\r" + kEsc + "\nxy", "A", 12, "\nxy"},
      // The header matches at the second colon: four colons, then the quote.
      {"five colons before the quote", ":::::\"A\":eh\r\nx", "A", 13, "x"},
      {"five colons before the quote, :eh on a line of its own",
       ":::::\"A\"\r\n:eh\r\nbody", "A", 15, "body"},

      // The header end is searched from the header on, wherever it stands.
      {"header end before the header does not count",
       "x:eh\r\n::::\"A\":eh\r\nbody", "A", 18, "body"},
      {"header lacking its header end takes a later one",
       "::::\"A\"\r\nfirst::::\"B\":eh\r\nsecond", "A", 26, "second"},
      // A lacks its own ":eh" and takes B's: A's body starts after B's ":eh"
      // line, as B's does.
      {"header without :eh takes the next one",
       "::::\"A\"\r\nalpha\r\n::::\"B\"\r\n:eh\r\nbeta", "A", 30, "beta"},
      {"name holding the header end closes its own header",
       "::::\":eh\"\r\nbody", ":eh", 11, "body"},
      {"header after the header end but before its CR LF",
       "::::\"A\":eh ::::\"B\"\r\nx", "A", 20, "x"},

      // Names holding a double quote, held as kQuote, or a marker. The
      // header "say "hi" is written with three double quotes.
      {"name holding the quote byte", "::::\"A\"B\":eh\r\nx",
       "A" + kHeldQuote + "B", 14, "x"},
      {"name holding the quote byte, after a shorter name",
       "::::\"A\":eh\r\none::::\"A\"B\":eh\r\ntwo", "A" + kHeldQuote + "B", 29,
       "two"},
      {"shorter name before a name holding the quote byte",
       "::::\"A\":eh\r\none::::\"A\"B\":eh\r\ntwo", "A", 12, "one"},
      {"name holding a double quote",
       "::::\"say \"hi\"\r\n:eh\r\nbody::::\"say \"\r\n:eh\r\nother",
       "say " + kHeldQuote + "hi", 20, "body"},
      {"the prefix before the inner quote is its own name",
       "::::\"say \"hi\"\r\n:eh\r\nbody", "say ", 20, "body"},
      {"name running into a later header", "::::\"A::::\"B\":eh\r\nx",
       "A::::" + kHeldQuote + "B", 18, "x"},
      {"header inside another header's name", "::::\"A::::\"B\":eh\r\nx", "B",
       18, "x"},

      // Topics that are not found.
      {"empty image", "", "A", kMissing, ""},
      {"no such topic", "::::\"B\":eh\r\nx", "A", kMissing, ""},
      {"name case differs", "::::\"a\":eh\r\nx", "A", kMissing, ""},
      {"name is matched byte for byte", "::::\"a\"\r\n:eh\r\nx", "A", kMissing,
       ""},
      {"header name merely begins with the name", "::::\"AB\":eh\r\nx", "A",
       kMissing, ""},
      {"a longer name does not match its prefix", "::::\"AB\"\r\n:eh\r\nx", "A",
       kMissing, ""},
      {"name without its quotes", "::::A:eh\r\nx", "A", kMissing, ""},
      {"no :eh anywhere after the header", "::::\"A\"\r\nbody", "A", kMissing,
       ""},
      {":eh without a CR LF behind it", "::::\"A\":eh", "A", kMissing, ""},
      {"header end without CR LF", "::::\"A\":eh\nbody\n", "A", kMissing, ""},
      {"header cut off by the data end", "::::\"A", "A", kMissing, ""},
      {"a header end only before the header", "::::\"A\":eh ::::\"B\"\r\nx",
       "B", kMissing, ""},

      // Keys read past their escape bytes, and names holding quotes
      // where many headers share the first part or the text runs on over
      // later headers.
      {"a key with escape bytes and the same key after it",
       "::::\"A" + kEsc + "B\":eh\r\none::::\"AB\":eh\r\ntwo", "AB", 14, "one"},
      {"six headers of one key, the last one matching",
       "::::\"T\"b\":eh\r\nb::::\"T\"c\":eh\r\nc::::\"T\"d\":eh\r\nd"
       "::::\"T\"e\":eh\r\ne::::\"T\"f\":eh\r\nf::::\"T\"a\":eh\r\na",
       "T" + kHeldQuote + "a", 89, "a"},
      // Headers at 0, 7 and 14 back to back; ":eh" at 21, the body at 26.
      {"a name running over two headers back to back",
       "::::\"x\"::::\"x\"::::\"x\":eh\r\nz",
       "x" + kHeldQuote + "::::" + kHeldQuote + "x", 26, "z"},
      {"a name running over all three", "::::\"x\"::::\"x\"::::\"x\":eh\r\nz",
       "x" + kHeldQuote + "::::" + kHeldQuote + "x" + kHeldQuote +
           "::::" + kHeldQuote + "x",
       26, "z"},
      {"a name running past the last of them",
       "::::\"x\"::::\"x\"::::\"x\":eh\r\nz",
       "x" + kHeldQuote + "::::" + kHeldQuote + "x" + kHeldQuote +
           "::::" + kHeldQuote + "x" + kHeldQuote + "::::" + kHeldQuote + "x",
       kMissing, ""},
      // Four double quotes at 4 to 7: the empty name, then one of quotes.
      {"the empty name before quotes", "::::\"\"\"\":eh\r\nq", "", 13, "q"},
      {"a name of two quotes", "::::\"\"\"\":eh\r\nq", kHeldQuote + kHeldQuote,
       13, "q"},
      {"a name of three quotes, one too many", "::::\"\"\"\":eh\r\nq",
       kHeldQuote + kHeldQuote + kHeldQuote, kMissing, ""},
      {"the pieces of a name standing only before the header",
       "x\"a\"b::::\"a\":eh\r\nz", "a" + kHeldQuote + "b", kMissing, ""},
      {"the header of the name's first piece", "x\"a\"b::::\"a\":eh\r\nz", "a",
       17, "z"},

      // Former bugs.
  };
  for (const LocateRow& row : rows) {
    SCOPED_TRACE(row.label);
    const TopicSpan expected =
        row.start == kMissing
            ? TopicSpan::missing(row.file.size())
            : TopicSpan{row.start, row.start + row.body.size()};
    const TopicSpan found = expect_same_answer(row.file, row.name);
    EXPECT_EQ(show(found), show(expected));
    if (found == expected && row.start != kMissing) {
      // The body as the listings read it, quote-encoded.
      const std::vector<std::uint8_t> data(row.file.begin(), row.file.end());
      const HelpImage image(data);
      std::string body;
      for (std::size_t pos = found.start; pos < found.end; ++pos) {
        body += static_cast<char>(image[pos]);
      }
      EXPECT_EQ(body, row.body);
    }
  }
}

// Many headers of few names, so that each name has a long run of equal
// candidates in the table: the first header of each name in the file wins.
TEST(TopicTable, FirstOfManyHeadersOfOneNameWins) {
  const std::string names[] = {"B", "A", "C"};
  std::string file;
  TopicSpan first[3];
  for (int k = 0; k < 300; ++k) {
    file += "::::\"" + names[k % 3] + "\"\r\n:eh\r\n";
    const std::size_t start = file.size();
    file += "body " + std::to_string(k) + "\r\n";
    if (k < 3) first[k] = {start, file.size()};
  }
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(expect_same_answer(file, names[k]), first[k]);
  }
}

// Random images from an alphabet that makes markers, header ends, line ends,
// quotes and escape bytes common, so that every header rule is met often.
class RandomImages {
 public:
  explicit RandomImages(std::uint32_t seed) : engine_(seed) {}

  std::string image(std::size_t size) {
    static constexpr char kAlphabet[] = {':',
                                         ':',
                                         ':',
                                         ':',
                                         ':',
                                         '"',
                                         '"',
                                         '"',
                                         static_cast<char>(kQuoteByte),
                                         'e',
                                         'e',
                                         'h',
                                         'h',
                                         '\r',
                                         '\r',
                                         '\n',
                                         '\n',
                                         static_cast<char>(kEscByte),
                                         static_cast<char>(kEscByte),
                                         'A',
                                         'B',
                                         ' ',
                                         '\0'};
    std::string out;
    // Whole pieces as well as single bytes, so that complete headers occur.
    static const std::vector<std::string> kPieces = {"::::\"",
                                                     "\"\r\n:eh\r\n",
                                                     ":eh",
                                                     "\r\n",
                                                     "::::",
                                                     "A\"",
                                                     "\"B",
                                                     "::" + kEsc + "::\"",
                                                     "\r" + kEsc + "\n"};
    while (out.size() < size) {
      if (pick(2) == 0) {
        out += kPieces[pick(kPieces.size())];
      } else {
        out += kAlphabet[pick(sizeof kAlphabet)];
      }
    }
    return out;
  }

  // A name as held, quote-encoded: no NUL and no escape byte, double
  // quotes as kQuote. Most are read from a header candidate of the image, up
  // to its first or second quote, so that lookups often succeed and names
  // holding a quote meet headers that hold one; the rest are cut from
  // anywhere or made up.
  std::string name(const std::string& file) {
    std::string visible;  // the file as find_marker sees it
    for (char c : file) {
      if (static_cast<std::uint8_t>(c) != kEscByte) visible += c;
    }
    std::string raw;
    const std::size_t marker = visible.find("::::\"", pick(visible.size() + 1));
    const std::size_t way = pick(4);
    if (way < 2 && marker != std::string::npos) {
      const std::size_t from = marker + 5;
      std::size_t to = visible.find('"', from);
      if (way == 1 && to != std::string::npos) to = visible.find('"', to + 1);
      raw = visible.substr(from, to == std::string::npos ? to : to - from);
    } else if (way == 2 && !file.empty()) {
      raw = file.substr(pick(file.size()), pick(6));
    } else {
      static constexpr char kNameBytes[] = {'A', 'B', ' ', '"', ':', 'e', 'h'};
      const std::size_t length = pick(5);
      for (std::size_t k = 0; k < length; ++k) {
        raw += kNameBytes[pick(sizeof kNameBytes)];
      }
    }
    std::string held;
    for (char c : raw) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b == 0 || b == kEscByte) continue;
      if (b == kQuoteByte) {
        held += ' ';  // a 0xFF of the file is a space once encoded
      } else if (b == '"') {
        held += kHeldQuote;
      } else {
        held += c;
      }
    }
    return held;
  }

  // Up to `count` headers whose names share first parts and hold double
  // quotes, some with an escape byte inside, and a little random data
  // around each, so that many headers
  // have the same text up to their first quote.
  std::string headers(std::size_t count) {
    static const std::vector<std::string> kNames = {
        "T\"a\"", "T\"b\"", "T\"a", "T\"", "T", "T\"a\"x", "T\"\"", "U\"a\""};
    std::string out;
    for (std::size_t k = 0; k < count; ++k) {
      out += image(pick(4));
      std::string name = kNames[pick(kNames.size())];
      if (pick(3) == 0) name.insert(pick(name.size() + 1), kEsc);
      out += "::::\"" + name + "\"";
      if (pick(8) != 0) out += " 0\r\n:eh\r\n";
      out += image(pick(8));
    }
    return out;
  }

  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

TEST(TopicTable, AgreesWithTheLiteralSearchOnRandomImages) {
  RandomImages random(20261222);
  for (int round = 0; round < 20000; ++round) {
    const std::string file = random.image(random.pick(64));
    std::vector<std::string> names;
    for (int lookup = 0; lookup < 6; ++lookup) {
      names.push_back(random.name(file));
    }
    expect_same_answers(file, names);
    if (::testing::Test::HasFailure()) return;  // one image is enough to read
  }
}

// Long runs of headers that agree up to their first quote: names holding
// quotes are looked up through a table of their own there.
TEST(TopicTable, AgreesWithTheLiteralSearchOnHeadersSharingAFirstPart) {
  RandomImages random(7);
  const std::string kLookups[] = {"T" + kHeldQuote + "a" + kHeldQuote,
                                  "T" + kHeldQuote + "b" + kHeldQuote,
                                  "T" + kHeldQuote + "a",
                                  "T" + kHeldQuote,
                                  "T",
                                  "T" + kHeldQuote + kHeldQuote,
                                  "T" + kHeldQuote + "a" + kHeldQuote + "x",
                                  "T" + kHeldQuote + "c" + kHeldQuote};
  for (int round = 0; round < 500; ++round) {
    const std::string file = random.headers(random.pick(40));
    expect_same_answers(file, std::vector<std::string>(std::begin(kLookups),
                                                       std::end(kLookups)));
    if (::testing::Test::HasFailure()) return;
  }
}

// Headers back to back, so that each header's text runs on over the ones
// after it, and names cut from that text over many quotes: many headers
// begin alike over long stretches, the hard case of the sorted texts.
TEST(TopicTable, AgreesWithTheLiteralSearchOnHeadersBackToBack) {
  RandomImages random(2412);
  static const std::string kNames[] = {"x", "x", "y", ""};
  for (int round = 0; round < 300; ++round) {
    std::string file;
    const std::size_t count = 1 + random.pick(30);
    for (std::size_t k = 0; k < count; ++k) {
      file += "::::\"" + kNames[random.pick(std::size(kNames))] + "\"";
      if (random.pick(6) == 0) file += ":eh\r\n" + random.image(random.pick(4));
    }
    std::vector<std::string> names;
    for (int lookup = 0; lookup < 6; ++lookup) {
      // From after some header's first quote over up to 12 quotes more.
      const std::size_t from = file.find('"', random.pick(file.size())) + 1;
      std::size_t to = from;
      for (std::size_t q = random.pick(12); q-- > 0 && to < file.size();) {
        to = std::min(file.find('"', to + 1), file.size());
      }
      std::string name;
      for (std::size_t p = from; p < to && p < file.size(); ++p) {
        name += file[p] == '"' ? kHeldQuote : std::string(1, file[p]);
      }
      names.push_back(name);
    }
    expect_same_answers(file, names);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// The topics a table lists, and the header each lookup answers with.
TEST(TopicTable, ListsEveryHeaderInFileOrderWithItsName) {
  using testing::kEsc;
  using testing::kHeldQuote;
  const std::string file =
      "::::\"B\" 1\r\n:eh\r\nb\r\n"
      // Escape bytes leave the name; its quotes stay, up to the last one on
      // the header's line.
      "::" +
      kEsc + "::\"x" + kEsc +
      "y \"q\" z\" 2\r\n:eh\r\n"
      // Two headers on one line: the first name stops at the second, which
      // runs to the last quote before the line end.
      "::::\"C\"::::\"D\" \"e\r\n\"\r\n:eh\r\nd\r\n"
      "::::\"B\"\r\n:eh\r\nagain";
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  TopicTable table(image);
  const std::vector<TopicTable::Topic> topics = table.topics();
  const std::vector<std::string> names = {
      "B", "xy " + kHeldQuote + "q" + kHeldQuote + " z", "C",
      "D" + kHeldQuote + " ", "B"};
  ASSERT_EQ(topics.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(topics[k].name, names[k]);
    // A lookup of the listed name finds this header, or the first of that
    // name, with the body that locate_topic answers.
    const std::optional<std::size_t> header = table.locate_header(names[k]);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(*header, k == 4 ? 0 : k);
    EXPECT_EQ(table.locate_topic(names[k]), topics[k == 4 ? 0 : k].body);
  }
  EXPECT_EQ(table.locate_header("A"), std::nullopt);
  // The shortest name that finds a header: up to its first quote.
  EXPECT_EQ(table.locate_header("xy "), 1u);
  EXPECT_EQ(table.locate_header("D"), 3u);
}

// Runs `work` on a thread of its own and answers whether it ended within
// `limit`. A lookup that never ends, or one that takes minutes, then fails
// its test at once instead of holding the suite until CTest's timeout: the
// thread is left running, with what `work` holds, until the test program
// exits.
bool ends_within(std::chrono::seconds limit, std::function<void()> work) {
  std::packaged_task<void()> task(std::move(work));
  std::future<void> ended = task.get_future();
  std::thread thread(std::move(task));
  if (ended.wait_for(limit) != std::future_status::ready) {
    thread.detach();
    return false;
  }
  thread.join();
  ended.get();
  return true;
}

// The table of keys keeps at least half its slots free, from 16 slots on;
// a lookup of a missing key probes until it meets a free one. Just below,
// at and just past each size where the table grows, every name must be found
// and a missing one, plain or holding a quote, must be answered: a table
// left full would probe for ever.
TEST(TopicTable, MissingNameIsAnsweredAtEveryFillOfTheKeyTable) {
  static constexpr std::size_t kNameCounts[] = {8,  15, 16, 17, 31,
                                                32, 33, 63, 64, 65};
  // Built up in place: GCC 12 warns of a false overlap in "n" + digits.
  const auto name = [](std::size_t k) {
    std::string name = "n";
    name += std::to_string(k);
    return name;
  };
  struct Answers {
    std::atomic<std::size_t> names{0};  // the count being looked up
    // Per count, the header of each name, then of the missing ones.
    std::vector<std::vector<std::optional<std::size_t>>> found;
  };
  const auto answers = std::make_shared<Answers>();
  const bool ended = ends_within(std::chrono::seconds(10), [answers, name] {
    for (const std::size_t count : kNameCounts) {
      answers->names = count;
      std::string file;
      for (std::size_t k = 0; k < count; ++k) {
        file += "::::\"" + name(k) + "\":eh\r\nbody\r\n";
      }
      const std::vector<std::uint8_t> data(file.begin(), file.end());
      const HelpImage image(data);
      TopicTable table(image);
      auto& found = answers->found.emplace_back();
      for (std::size_t k = 0; k < count; ++k) {
        found.push_back(table.locate_header(name(k)));
      }
      const std::string missing = name(count);
      found.push_back(table.locate_header(missing));
      found.push_back(table.locate_header(missing + kHeldQuote + "x"));
    }
  });
  ASSERT_TRUE(ended) << "a lookup among " << answers->names
                     << " names did not end";
  for (std::size_t c = 0; c < std::size(kNameCounts); ++c) {
    const std::size_t count = kNameCounts[c];
    SCOPED_TRACE(::testing::Message() << count << " names");
    const std::vector<std::optional<std::size_t>>& found = answers->found[c];
    ASSERT_EQ(found.size(), count + 2);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(found[k], k);
    EXPECT_EQ(found[count], std::nullopt);
    EXPECT_EQ(found[count + 1], std::nullopt);
  }
}

// Once the work allowed for names holding kQuote is spent, every later such
// lookup goes to the sorted header texts. The image: one header "y"b", then
// kHeaders headers "x" back to back, so that each one's text runs on over
// all after it: x"::::"x"::::"x... A name of q quotes from there is what the
// x headers begin with, all but the last few, and a table for q quotes reads
// about 3.5 q bytes of each of them. Looking up q = 1 to kMostQuotes, each
// count of quotes a table of its own, would read some 10^11 bytes, minutes of
// work; the sorted texts, built once, answer them all in milliseconds. A
// budget that wraps round instead of running out shows as a lookup that does
// not end within the limit.
TEST(TopicTable, SpentWorkSendsNamesWithQuotesToTheSortedTexts) {
  static constexpr std::size_t kHeaders = 100000;
  static constexpr std::size_t kMostQuotes = 1000;
  const std::string y_name = "y" + kHeldQuote + "b";
  // Header 1, the first x header, is the first of each of these names. A
  // copy of the quote, for a thread that may outlive the test.
  const auto x_name = [quote = kHeldQuote](std::size_t quotes) {
    std::string name = "x";
    for (std::size_t q = 1; q <= quotes; ++q) {
      name += quote + (q % 2 == 1 ? "::::" : "x");
    }
    return name;
  };
  const std::string no_name = "x" + kHeldQuote + "z";

  std::string file = "::::\"y\"b\":eh\r\nb\r\n";
  for (std::size_t h = 0; h < kHeaders; ++h) file += "::::\"x\"";
  file += ":eh\r\nx\r\n";
  const auto data = std::make_shared<const std::vector<std::uint8_t>>(
      file.begin(), file.end());
  const HelpImage image(*data);

  // A budget that the comparison of "y"b" alone spends (3 bytes read), and
  // one that starts a table of the x headers (70 a header) but cannot end it.
  const std::size_t budgets[] = {1, 8 * kHeaders};
  for (const std::size_t budget : budgets) {
    SCOPED_TRACE(::testing::Message() << "work " << budget);
    struct Answers {
      std::optional<std::size_t> y;
      std::vector<std::optional<std::size_t>> x;  // q quotes at x[q - 1]
      TopicSpan x_body;                           // of the longest
      std::optional<std::size_t> none;
    };
    const auto answers = std::make_shared<Answers>();
    const bool ended =
        ends_within(std::chrono::seconds(20),
                    [data, budget, answers, y_name, x_name, no_name] {
                      const HelpImage image(*data);
                      TopicTable table(image, budget);
                      answers->y = table.locate_header(y_name);
                      for (std::size_t q = 1; q <= kMostQuotes; ++q) {
                        answers->x.push_back(table.locate_header(x_name(q)));
                      }
                      answers->x_body = table.locate_topic(x_name(kMostQuotes));
                      answers->none = table.locate_header(no_name);
                    });
    ASSERT_TRUE(ended) << "names holding quotes looked up past the limit";
    EXPECT_EQ(answers->y, 0u);
    EXPECT_EQ(answers->none, std::nullopt);
    ASSERT_EQ(answers->x.size(), kMostQuotes);
    for (std::size_t q = 1; q <= kMostQuotes; ++q) {
      SCOPED_TRACE(::testing::Message() << q << " quotes");
      ASSERT_EQ(answers->x[q - 1], 1u);
    }
    // Every x header's body is the last topic's, "x\r\n" at the data end,
    // and the literal search agrees.
    const TopicSpan body{file.size() - 3, file.size()};
    EXPECT_EQ(answers->x_body, body);
    for (const std::size_t q : {std::size_t{1}, std::size_t{2}, kMostQuotes}) {
      EXPECT_EQ(body,
                reference_locate_topic(image, make_topic_pattern(x_name(q))));
    }
    EXPECT_EQ(TopicSpan::missing(file.size()),
              reference_locate_topic(image, make_topic_pattern(no_name)));
  }
}

// The answers to names holding kQuote are kept up to a bound (65,536, and
// 4 MiB of names), so that a file of a million distinct such names keeps no
// node per page; past it, each lookup is answered again, and alike. The image:
// 1,000 headers q"k" of one key. Looked up: q"k for 100,000 values of k, every
// tenth a header's, the rest missing, then the first thousand again, past the
// bound; and names whose first part is no key, which are not kept at all.
TEST(TopicTable, QuotedNamesPastTheKeptAnswersAreAnsweredAlike) {
  constexpr std::size_t kHeaders = 1000;
  constexpr std::size_t kNames = 100000;
  const auto name = [](std::size_t k) {
    std::string name = "q";
    name += kHeldQuote;
    name += std::to_string(k);
    return name;
  };
  std::string file;
  for (std::size_t h = 0; h < kHeaders; ++h) {
    file += "::::\"q\"" + std::to_string(10 * h) + "\":eh\r\nb\r\n";
  }
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  TopicTable table(image);
  const auto expected = [](std::size_t k) -> std::optional<std::size_t> {
    if (k % 10 != 0 || k / 10 >= kHeaders) return std::nullopt;
    return k / 10;
  };
  for (const std::size_t round : {0, 1}) {
    const std::size_t names = round == 0 ? kNames : 1000;
    for (std::size_t k = 0; k < names; ++k) {
      ASSERT_EQ(table.locate_header(name(k)), expected(k))
          << "round " << round << ", name " << k;
    }
  }
  for (std::size_t k = 0; k < 1000; ++k) {
    std::string other = "p" + kHeldQuote;
    other += std::to_string(k);
    ASSERT_EQ(table.locate_header(other), std::nullopt) << other;
  }
}

// The answers kept are bounded in their names' bytes too (4 MiB), so that
// long names are not copied whole: 100 names of q, a quote and 100,000
// bytes, looked up twice, copy at most that much. The image: ten headers
// q"k" and one whose text is one of the long names.
TEST(TopicTable, LongQuotedNamesAreKeptUpToABoundInBytes) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  constexpr std::size_t kLong = 100000;
  const auto name = [](std::size_t k) {
    std::string name(kLong + 5, 'z');
    name.resize(2 + kLong);
    name[0] = 'q';
    name[1] = static_cast<char>(kQuoteByte);
    name += std::to_string(k);
    return name;
  };
  std::string file;
  for (std::size_t h = 0; h < 10; ++h) {
    file += "::::\"q\"" + std::to_string(h) + "\":eh\r\nb\r\n";
  }
  file += "::::\"q\"" + std::string(kLong, 'z') + "7\":eh\r\nb\r\n";
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  TopicTable table(image);
  const std::size_t before = testing::bytes_allocated();
  for (const std::size_t round : {0, 1}) {
    for (std::size_t k = 0; k < 100; ++k) {
      const std::string looked_up = name(k);
      ASSERT_EQ(table.locate_header(looked_up),
                k == 7 ? std::optional<std::size_t>(10) : std::nullopt)
          << "round " << round << ", name " << k;
    }
  }
  // The names made here for the lookups, and a little more for the rest.
  const std::size_t names_made = 200 * (kLong + 5);
  EXPECT_LE(testing::bytes_allocated() - before,
            names_made + (std::size_t{5} << 20));
}

// Past 2^19 runs of escape bytes of 64 bytes or more in the keys, only the
// runs of twice that length are stepped over: a key of runs of that length
// before and after 2^19 short runs is still read past all of them, the
// short ones byte by byte and the long ones through the runs kept.
TEST(TopicTable, KeysPastTheMostRunsKeptAreReadAlike) {
  constexpr std::size_t kShortRuns = (std::size_t{1} << 19) + 1;
  const std::string short_run(64, static_cast<char>(kEscByte));
  const std::string long_run(128, static_cast<char>(kEscByte));
  std::string file = "::::\"a" + long_run + "b" + long_run + "c";
  file.reserve(kShortRuns * 65 + 1024);
  for (std::size_t k = 0; k < kShortRuns; ++k) file += short_run + "a";
  file += long_run + "d" + long_run + "\":eh\r\nfirst\r\n";
  const std::string many = "abc" + std::string(kShortRuns, 'a');
  file += "::::\"" + many + "\":eh\r\nnext\r\n";
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  TopicTable table(image);
  const struct {
    std::string name;
    std::optional<std::size_t> header;
  } rows[] = {
      {many + "d", 0},
      {many, 1},
      {many + "e", std::nullopt},
      {many + "dd", std::nullopt},
      {"ab" + many.substr(3) + "d", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(table.locate_header(row.name), row.header)
        << row.name.size() << " bytes";
  }
}

// A key that holds escape bytes is read from the image where it stands, not
// copied without them: a megabyte key costs the table a few numbers, and
// its name costs a string of its size when asked for. Its
// runs of escape bytes, short and long, anywhere in it, are stepped over
// alike, and a key of one size with one byte changed is not it.
TEST(TopicTable, KeysHoldingEscapeBytesAreReadWhereTheyStand) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  constexpr std::size_t kLong = std::size_t{1} << 20;
  const std::string key(kLong, 'k');
  const std::string run(100, static_cast<char>(kEscByte));
  std::string file = "::::\"" + key.substr(0, kLong / 2) + kEsc +
                     key.substr(kLong / 2) + "\":eh\r\nfirst\r\n";
  // The same key again, a long run in it: the first one stays.
  file += "::::\"k" + run + run + key.substr(1) + "\":eh\r\nsecond\r\n";
  file += "::::\"" + kEsc + "k" + run + "x" + kEsc + "\":eh\r\nthird\r\n";
  file += "::::\"y" + run + "\":eh\r\nfourth\r\n";
  // A candidate whose key runs into the data end, runs and all.
  file += "::::\"z" + run + "z";
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  const std::vector<std::string> missing = {
      key + "k", std::string(kLong - 1, 'k') + "x", "k", "zz"};
  const std::size_t before = testing::bytes_allocated();
  TopicTable table(image);
  EXPECT_EQ(table.locate_header(key), std::optional<std::size_t>(0));
  EXPECT_EQ(table.locate_header("kx"), std::optional<std::size_t>(2));
  EXPECT_EQ(table.locate_header("y"), std::optional<std::size_t>(3));
  for (const std::string& name : missing) {
    EXPECT_EQ(table.locate_header(name), std::nullopt)
        << name.size() << " bytes";
  }
  EXPECT_LE(testing::bytes_allocated() - before, std::size_t{64} << 10);
  // Its name, made once at its size.
  const std::size_t before_name = testing::bytes_allocated();
  const TopicTable::Topic first = table.topic(0);
  const std::size_t name_made = testing::bytes_allocated() - before_name;
  EXPECT_EQ(first.name, key);
  EXPECT_LE(name_made, kLong + 64);
}

}  // namespace
}  // namespace quillet
