// Tests of the body walk: the text runs and links it hands a reader, in file
// order, with the escape rules applied; the parts of a link located from the
// bytes behind the body end where a link runs on; where the walk goes on
// after a link whatever the reader asked of it; and how far it reads.
//
// Each image is a view over the prefix of a longer buffer whose tail would
// change the answer if the walk read past the data end.

#include "source/body_walk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source/byte_search.h"
#include "source/help_image.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using namespace std::string_literals;
using testing::kEsc;
using testing::kFileFF;
using testing::kOpen;
using testing::kSplit;
using testing::kSplitByte;

std::string text_of(FileBytes run) { return {run.begin(), run.end()}; }

// A help image of `body` and `beyond` (the bytes after the body's end, part
// of the data), followed by `slack` behind the data end.
class Backed {
 public:
  Backed(const std::string& body, const std::string& beyond,
         const std::string& slack = kOpen + "z" + kSplit + "Z" + kOpen)
      : bytes_(body.begin(), body.end()), body_(body.size()) {
    bytes_.insert(bytes_.end(), beyond.begin(), beyond.end());
    data_ = bytes_.size();
    bytes_.insert(bytes_.end(), slack.begin(), slack.end());
  }
  HelpImage image() const {
    return HelpImage(std::span<const std::uint8_t>(bytes_.data(), data_));
  }
  TopicSpan body() const { return {0, body_}; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t body_;
  std::size_t data_ = 0;
};

// How much of each link a reader asks for: nothing (the walk alone locates
// where to go on), the text to show (as the page writer), or everything (as
// a writer of links would: text, target, split and closing bytes).
enum class Asks { kNothing, kShownText, kEverything };

// Logs each text run as T(...) and each link as L(shown text>target), the
// target "none" without a split byte, as target() answers it.
class LogReader {
 public:
  explicit LogReader(Asks asks) : asks_(asks) {}

  void text(FileBytes run) {
    EXPECT_FALSE(run.empty());
    log += "T(" + text_of(run) + ")";
  }

  void link(BodyLink& link) {
    if (asks_ == Asks::kNothing) {
      log += "L";
      return;
    }
    std::string shown;
    link.shown_text([&](FileBytes run) {
      EXPECT_FALSE(run.empty());
      shown += text_of(run);
    });
    if (asks_ == Asks::kShownText) {
      log += "L(" + shown + ")";
      return;
    }
    const std::optional<std::string> target = link.target();
    log += "L(" + shown + ">" + target.value_or("none") + ")";
    // The target lies between the split and closing bytes.
    EXPECT_LE(link.split(), link.close());
  }

  std::string log;

 private:
  Asks asks_;
};

// The log of the text runs alone, links as a bare L.
std::string runs_only(const std::string& log) {
  std::string runs;
  for (std::size_t p = 0; p < log.size();) {
    const bool is_link = log[p] == 'L';
    const bool bare = is_link && (p + 1 == log.size() || log[p + 1] != '(');
    if (bare) {
      runs += 'L';
      ++p;
      continue;
    }
    // One entry, up to its closing parenthesis; no test text holds one.
    const std::size_t close = log.find(')', p);
    if (!is_link) runs += log.substr(p, close + 1 - p);
    if (is_link) runs += 'L';
    p = close + 1;
  }
  return runs;
}

struct WalkCase {
  const char* name;
  std::string body;
  std::string beyond;
  std::string log;     // as the reader that asks everything sees it
  std::size_t looked;  // what the walk answers for that reader
};

TEST(BodyWalk, WalkTable) {
  const std::string q = kFileFF;
  const WalkCase cases[] = {
      // Text and escape codes.
      {"plain text, line ends kept", "ab\r\ncd", "", "T(ab\r\ncd)", 6},
      {"escape codes with b, p and w dropped",
       "a" + kEsc + "bB" + kEsc + "pC" + kEsc + "wD", "", "T(a)T(B)T(C)T(D)",
       10},
      {"a lone escape byte dropped, the next byte read alone",
       "a" + kEsc + "xB", "", "T(a)T(xB)", 4},
      {"escape, escape, b: nothing", "a" + kEsc + kEsc + "bc", "", "T(a)T(c)",
       5},
      {"an escape byte first", kEsc + "pa", "", "T(a)", 3},
      {"an escape byte as the last body byte ends the walk", "ab" + kEsc, "b",
       "T(ab)", 3},
      {"0xFF, double quote, NUL and a split byte are text",
       "a" + q + "\"\0"s + kSplit + "b", "",
       "T(a" + q + "\"\0"s + kSplit + "b)", 6},
      {"an empty body", "", "text", "", 0},

      // Links.
      {"a link between text",
       "a" + kOpen + "Next" + kSplit + "Tgt" + kOpen + "b", "",
       "T(a)L(Next>Tgt)T(b)", 12},
      {"an escape byte before a link-open byte",
       "a" + kEsc + kOpen + "t" + kSplit + "T" + kOpen, "", "T(a)L(t>T)", 7},
      {"escape bytes left out of link text and target, letters kept",
       kOpen + "L" + kEsc + "bnk" + kEsc + kEsc + "x" + kSplit + "T" + kEsc +
           "b" + kOpen + "c",
       "", "L(Lbnkx>Tb)T(c)", 15},
      {"an escape byte before the split byte hides it not",
       kOpen + "ab" + kEsc + kSplit + "T" + kOpen, "", "L(ab>T)", 7},
      {"a link-open byte is text in a link text",
       kOpen + "a" + kOpen + "b" + kSplit + "T" + kOpen + "c", "",
       "L(a" + kOpen + "b>T)T(c)", 8},
      {"a link text longer than a word",
       kOpen + std::string(20, 'w') + kEsc + "p" + kSplit + "T" + kOpen, "",
       "L(" + std::string(20, 'w') + "p>T)", 26},
      {"0xFF and double quote in a link text",
       kOpen + "a" + q + "\"" + kSplit + "T" + kOpen, "", "L(a" + q + "\">T)",
       7},
      {"a NUL ends what is shown, not the link text",
       kOpen + "ab\0c"s + kSplit + "T" + kOpen + "d", "", "L(ab>T)T(d)", 9},
      {"a NUL ends the target", kOpen + "t" + kSplit + "Ta\0b"s + kOpen + "c",
       "", "L(t>Ta)T(c)", 9},
      {"an empty link", kOpen + kSplit + kOpen + "a", "", "L(>)T(a)", 4},
      {"empty links repeated", kOpen + kSplit + kOpen + kOpen + kSplit + kOpen,
       "", "L(>)L(>)", 6},
      {"a link whose text is all escape bytes",
       kOpen + kEsc + kEsc + kEsc + kSplit + "T" + kOpen + "a", "", "L(>T)T(a)",
       8},
      {"a split byte outside a link, then a link",
       "a" + kSplit + "b" + kOpen + "t" + kSplit + "T" + kOpen, "",
       "T(a" + kSplit + "b)L(t>T)", 8},

      // Runs of escape bytes, passed eight at a time: in text all but the
      // last of a run are dropped alone and the last with what follows it;
      // in a link text every one is left out.
      {"nine escape bytes, then b: nothing",
       "a"s + std::string(9, kEsc[0]) + "bc", "", "T(a)T(c)", 12},
      {"eight escape bytes, then x", "a"s + std::string(8, kEsc[0]) + "xy", "",
       "T(a)T(xy)", 11},
      {"seventeen escape bytes as the last body bytes end the walk",
       "a"s + std::string(17, kEsc[0]), "b", "T(a)", 18},
      {"runs of escape bytes in a link text",
       kOpen + "L" + std::string(12, kEsc[0]) + "k" + std::string(9, kEsc[0]) +
           kSplit + "T" + kOpen + "c",
       "", "L(Lk>T)T(c)", 28},
      {"a link text that runs on over escape bytes past the body end",
       "a" + kOpen + "t",
       std::string(20, kEsc[0]) + "e" + kSplit + "T" + kOpen + "next",
       "T(a)L(te>T)", 27},
      {"a link text of escape bytes up to the data end", "a" + kOpen + "b",
       std::string(10, kEsc[0]), "T(a)L(b>none)", 13},

      // Links that run on past the body end, or to the data end.
      {"a closing byte as the last body byte ends the walk",
       kOpen + "t" + kSplit + "T" + kOpen, "more", "L(t>T)", 5},
      {"a link-open byte as the last body byte", "a" + kOpen,
       "t" + kSplit + "T" + kOpen + "next", "T(a)L(t>T)", 6},
      {"a split byte past the body end", "a" + kOpen + "te",
       "xt" + kSplit + "T" + kOpen + "next", "T(a)L(text>T)", 9},
      {"a closing byte past the body end", kOpen + "t" + kSplit + "Ta",
       "rget" + kOpen + "next", "L(t>Target)", 10},
      {"no split byte before the data end", "a" + kOpen + "bc", "de",
       "T(a)L(bcde>none)", 6},
      {"no closing byte before the data end", kOpen + "t" + kSplit + "Ta",
       "rget", "L(t>Target)", 9},
      {"a NUL, and the split byte past the body end", kOpen + "ab\0c"s,
       "d" + kSplit + "T" + kOpen, "L(ab>T)", 9},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Backed backed(c.body, c.beyond);
    const HelpImage image = backed.image();
    LogReader everything(Asks::kEverything);
    EXPECT_EQ(walk_body(image, backed.body(), everything), c.looked);
    EXPECT_EQ(everything.log, c.log);
    // Whatever the reader asks, the walk goes on at the same place, and
    // looks past the body end only for what it was asked.
    LogReader shown(Asks::kShownText);
    walk_body(image, backed.body(), shown);
    EXPECT_EQ(runs_only(shown.log), runs_only(c.log));
    LogReader nothing(Asks::kNothing);
    EXPECT_EQ(walk_body(image, backed.body(), nothing), c.body.size());
    EXPECT_EQ(nothing.log, runs_only(c.log));
  }
}

TEST(BodyWalk, MissingTopicReadsNothing) {
  const Backed backed("", "");
  LogReader reader(Asks::kEverything);
  const HelpImage image = backed.image();
  EXPECT_EQ(walk_body(image, TopicSpan::missing(image.end()), reader), 0u);
  EXPECT_EQ(reader.log, "");
}

// The parts of one link, with the positions of its split and closing bytes.
TEST(BodyWalk, LinkPartsTable) {
  struct Case {
    const char* name;
    std::string data;  // a link-open byte at 0, the body all of it
    std::size_t split;
    std::size_t close;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"whole", kOpen + "ab" + kSplit + "cd" + kOpen, 3, 6, "cd"},
      {"no closing byte", kOpen + "ab" + kSplit + "cd", 3, 6, "cd"},
      {"no split byte", kOpen + "ab" + kOpen, 4, 4, std::nullopt},
      {"a NUL before the split byte", kOpen + "a\0b"s + kSplit + "c" + kOpen, 4,
       6, "c"},
      {"a split byte as the last byte", kOpen + "ab" + kSplit, 3, 4, ""},
      {"escape bytes and quotes in the target",
       kOpen + "a" + kSplit + "\"c" + kEsc + "d" + kFileFF + kOpen, 2, 8,
       "\xFF"
       "cd "},
      {"a NUL in the target", kOpen + "a" + kSplit + "c\0d"s + kOpen, 2, 6,
       "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Backed backed(c.data, "");
    const HelpImage image = backed.image();
    // Asked in either order, before or after the shown text.
    for (const bool text_first : {false, true}) {
      BodyLink link(image, 0, image.end());
      if (text_first) link.shown_text([](FileBytes) {});
      EXPECT_EQ(link.target(), c.target);
      EXPECT_EQ(link.split(), c.split);
      EXPECT_EQ(link.close(), c.close);
      EXPECT_EQ(link.open(), 0u);
    }
    // The same name as a view, asked first or after the closing byte.
    for (const bool close_first : {false, true}) {
      BodyLink link(image, 0, image.end());
      if (close_first) link.close();
      std::string copy;
      const std::optional<std::string_view> view = link.target_view(copy);
      EXPECT_EQ(view.has_value(), c.target.has_value());
      if (view && c.target) {
        EXPECT_EQ(*view, *c.target);
      }
      EXPECT_EQ(link.split(), c.split);
      EXPECT_EQ(link.close(), c.close);
    }
  }
}

TEST(FarSplits, AnswersAsTheSearchToTheDataEnd) {
  // Split bytes here and there, runs of none between them; every start
  // asked in an order that meets kept stretches from before, after and
  // inside, each answer the plain search's.
  const std::string data = "ab" + kSplit + "cdefg" + kSplit + kSplit +
                           "hijklmnop" + kSplit + "qrstu";
  const Backed backed(data, "", kSplit);
  const HelpImage image = backed.image();
  std::vector<std::size_t> starts;
  for (std::size_t from = 0; from <= image.end(); ++from) {
    starts.push_back((from * 7) % (image.end() + 1));
  }
  for (const bool reversed : {false, true}) {
    FarSplits splits(image);
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t from = reversed ? image.end() - starts[k] : starts[k];
      SCOPED_TRACE(from);
      EXPECT_EQ(splits.find(from),
                find_byte(image, from, image.end(), kSplitByte));
    }
  }
}

}  // namespace
}  // namespace quillet
