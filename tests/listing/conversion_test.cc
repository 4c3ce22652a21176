// Whole help files converted in memory: the contents pass, the pages it
// writes, the index they leave and the console, each row with the exact
// bytes of all four, worked out from the listing rules:
//
//   contents line   name, one space, spaces up to column 78 (pages 1-9),
//                   77 (10-99) or 76 (100 on), page digits;
//   page header     name, one space, spaces up to column 73, 72 or 71,
//                   "Page ", digits, CR LF, 79 hyphens, CR LF, CR LF;
//                   then the body, then CR LF three times;
//   index entry     name, spaces while shorter than 78, 77 or 76, digits.
//
// Columns count from the last CR or LF; the index fill counts the name's
// bytes.

#include "listing/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "listing/listing_layout.h"
#include "output/block_buffer.h"
#include "output/byte_sink.h"
#include "tests/failing_allocations.h"
#include "tests/refusing_sinks.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::FillingSink;
using testing::kContentsHead;
using testing::kEsc;
using testing::kFileFF;
using testing::kHeldQuote;
using testing::kIndexHead;
using testing::kOpen;
using testing::kOpenByte;
using testing::kRule79;
using testing::kSplit;
using testing::progress_start;
using testing::sorting_line;
using testing::spaces;

std::string topic(const std::string& name) {
  return "::::\"" + name + "\" 0 0\r\n:eh\r\n";
}
std::string contents(const std::string& body) {
  return topic("Table of Contents") + body;
}
std::string link(const std::string& text, const std::string& target) {
  return kOpen + text + kSplit + target + kOpen;
}
// One page of the text listing; `gap` spaces stand between name and "Page ".
std::string page(const std::string& name, std::size_t gap,
                 const std::string& digits, const std::string& body) {
  return testing::text_page(name, gap, digits, body);
}

struct Listings {
  std::string toc, txt, idx, console;
};

// Converts `file` held at the front of a larger block whose remainder,
// behind the data end, holds `slack`: nothing there may be read.
Listings convert_file(const std::string& file, const std::string& slack) {
  std::vector<std::uint8_t> block(file.begin(), file.end());
  block.insert(block.end(), slack.begin(), slack.end());
  StringSink toc, txt, idx, console;
  const auto written = convert(std::span(block.data(), file.size()),
                               {&toc, &txt, &idx}, console);
  EXPECT_TRUE(written[kContents] && written[kText] && written[kIndex]);
  EXPECT_EQ(
      std::string(block.begin() + static_cast<std::ptrdiff_t>(file.size()),
                  block.end()),
      slack)
      << "the slack was rewritten";
  return {toc.bytes, txt.bytes, idx.bytes, console.bytes};
}

// Names the first differing byte, which the whole strings would bury.
void expect_bytes(const std::string& actual, const std::string& expected,
                  const char* what) {
  if (actual == expected) return;
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() &&
         actual[at] == expected[at]) {
    ++at;
  }
  auto around = [at](const std::string& s) {
    std::string shown;
    const std::size_t from = at < 20 ? 0 : at - 20;
    for (std::size_t k = from; k < s.size() && k < at + 20; ++k) {
      const auto b = static_cast<unsigned char>(s[k]);
      if (b >= 0x20 && b < 0x7F) {
        shown += static_cast<char>(b);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        shown += hex;
      }
    }
    return shown;
  };
  ADD_FAILURE() << what << ": " << actual.size() << " bytes, expected "
                << expected.size() << "; first difference at " << at
                << "\n  actual:   " << around(actual)
                << "\n  expected: " << around(expected);
}

struct Case {
  const char* label;
  std::string input;
  Listings expected;
};

std::vector<Case> cases() {
  std::vector<Case> rows;

  rows.push_back(
      {"a few pages",
       contents(kEsc + "bHelp" + kEsc + "p\r\n\r\n" +
                link("Intro", "Introduction") + "\r\n" + "  " +
                link("Run", "running it") + "\r\n" + "  " +
                link("Idx", "index basics") + "\r\n" + link("Zed", "Zeta") +
                "\r\n") +
           topic("Introduction") + "Hello " + link("run", "running it") +
           ".\r\n" + topic("running it") + "Give one file.\r\n" +
           topic("index basics") + kEsc + "wSorted" + kEsc + "p by name.\r\n" +
           topic("Zeta") + "Last.\r\n",
       {kContentsHead + "Help\r\n\r\n" +             //
            "Introduction" + spaces(66) + "1\r\n" +  //
            "  running it" + spaces(66) + "2\r\n" +  //
            "  index basics" + spaces(64) + "3\r\n" + "Zeta" + spaces(74) +
            "4\r\n",
        page("Introduction", 61, "1", "Hello run.\r\n") +
            page("running it", 63, "2", "Give one file.\r\n") +
            page("index basics", 61, "3", "Sorted by name.\r\n") +
            page("Zeta", 69, "4", "Last.\r\n"),
        kIndexHead + "\r\n" +                               //
            "index basics" + spaces(66) + "3\r\n" +         //
            "Introduction" + spaces(66) + "1\r\n" +         //
            "\r\n" + "running it" + spaces(68) + "2\r\n" +  //
            "\r\n" + "Zeta" + spaces(74) + "4\r\n",
        "\n1: Introduction\n2: running it\n3: index basics\n4: Zeta\n\n"
        "Sorting index: 2   \rSorting index: 1   \rSorting index: 0   \r"}});

  rows.push_back({"no contents topic",
                  topic("Intro") + "Text " + link("a", "Intro") + "\r\n",
                  {kContentsHead, "", kIndexHead, "\n\n"}});
  rows.push_back({"empty file", "", {kContentsHead, "", kIndexHead, "\n\n"}});
  // The name must match byte for byte.
  rows.push_back({"contents topic in lower case",
                  topic("table of contents") + link("a", "X"),
                  {kContentsHead, "", kIndexHead, "\n\n"}});

  // A page without body is header, rule and four CR LF: 170 bytes.
  rows.push_back(
      {"missing and empty topics",
       contents(link("x", "Ghost") + "\r\n" + link("y", "Empty") + "\r\n") +
           topic("Empty") + topic("Other") + "o\r\n",
       {kContentsHead + "Ghost" + spaces(73) + "1\r\n" + "Empty" + spaces(73) +
            "2\r\n",
        page("Ghost", 68, "1", "") + page("Empty", 68, "2", ""),
        kIndexHead + "\r\n" + "Empty" + spaces(73) + "2\r\n" + "\r\n" +
            "Ghost" + spaces(73) + "1\r\n",
        "\n1: Ghost\n2: Empty\n\nSorting index: 0   \r"}});

  {
    // Names of 72, 77, 78, 200, 76 and 71 bytes on pages 1 to 6, where the
    // contents fill ends at 78, the header's at 73 and the index's at 78.
    const std::string names[] = {
        "A" + std::string(71, 'x'), "B" + std::string(76, 'x'),
        "C" + std::string(77, 'x'), "D" + std::string(199, 'y'),
        "E" + std::string(75, 'x'), "F" + std::string(70, 'x')};
    const std::size_t toc_spaces[] = {6, 1, 1, 1, 2, 7};
    const std::size_t header_spaces[] = {1, 1, 1, 1, 1, 2};
    const std::size_t index_spaces[] = {6, 1, 0, 0, 2, 7};
    Case row{"long names", "", {kContentsHead, "", kIndexHead, ""}};
    std::string body;
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string digits = std::to_string(k + 1);
      body += link("t", names[k]) + "\r\n";
      row.expected.toc += names[k] + spaces(toc_spaces[k]) + digits + "\r\n";
      row.expected.txt +=
          page(names[k], header_spaces[k], digits, k == 3 ? "long\r\n" : "");
      row.expected.idx +=
          "\r\n" + names[k] + spaces(index_spaces[k]) + digits + "\r\n";
      row.expected.console += progress_start(k + 1) + names[k];
    }
    row.input = contents(body) + topic(names[3]) + "long\r\n";
    row.expected.console +=
        "\n\nSorting index: 4   \rSorting index: 3   \rSorting index: 2   \r"
        "Sorting index: 1   \rSorting index: 0   \r";
    rows.push_back(row);
  }

  rows.push_back(
      {"escape codes",
       // Lines TitlexB, "q, the target Intbro, the target EscwTopic, and
       // "end" with an escape byte as the last body byte.
       contents(kEsc + "bTitle" + kEsc + "p" + kEsc + "x" + kEsc + "B\r\n" +  //
                kEsc + kEsc + "b" + kEsc + "\"q\r\n" +                        //
                kEsc + link("t", "Int" + kEsc + "bro") + "\r\n" +             //
                link("t" + kEsc + "b", "Esc" + kEsc + "wTopic") + "\r\n" +    //
                "end" + kEsc) +
           topic("Intbro") + "A" + kEsc + "bB" + kEsc + "pC" + kEsc + "wD" +
           kEsc + "xE" + kEsc + kEsc + "bF" + kEsc +
           link("L" + kEsc + "bnk", "x") + kEsc + "\"" +
           link("ab" + kEsc, "y") + "\r\n" +
           // The header spells the name with an escape byte among its
           // letters; the search does not see it.
           topic("Esc" + kEsc + "wTopic") + "body" + kEsc,
       {kContentsHead + "TitlexB\r\n" + "\"q\r\n" + "Intbro" + spaces(72) +
            "1\r\n" + "EscwTopic" + spaces(69) + "2\r\n" + "end",
        page("Intbro", 67, "1", "ABCDxEFLbnk\"ab\r\n") +
            page("EscwTopic", 64, "2", "body"),
        kIndexHead + "\r\n" + "EscwTopic" + spaces(69) + "2\r\n" + "\r\n" +
            "Intbro" + spaces(72) + "1\r\n",
        "\n1: Intbro\n2: EscwTopic\n\nSorting index: 0   \r"}});

  // A's body ends in a link-open byte: its text runs through B's header up
  // to B's split byte, and the walk ends. B shows a stray split byte as
  // text, then a link with no split byte before the data end, whose text
  // runs to the data end.
  rows.push_back(
      {"link text past the body end",
       contents(link("a", "A") + "\r\n" + link("b", "B") + "\r\n") +
           topic("A") + "see " + kOpen + topic("B") + "B text " + kSplit + "B" +
           kOpen + " tail" + kEsc + "b!\r\n",
       {kContentsHead + "A" + spaces(77) + "1\r\n" + "B" + spaces(77) + "2\r\n",
        page("A", 72, "1", "see ::::\"B\" 0 0\r\n:eh\r\nB text ") +
            page("B", 72, "2", "B text " + kSplit + "B tailb!\r\n"),
        kIndexHead + "\r\n" + "A" + spaces(77) + "1\r\n" + "\r\n" + "B" +
            spaces(77) + "2\r\n",
        "\n1: A\n2: B\n\nSorting index: 0   \r"}});

  // The contents body ends in a link-open byte: split byte and target come
  // from the next topic's body, the page is written and the walk ends.
  rows.push_back(
      {"link-open byte as the last contents byte",
       contents("Go " + kOpen) + topic("Next") + "x" + kSplit + "Next" + kOpen +
           "y\r\n",
       {kContentsHead + "Go Next" + spaces(71) + "1",
        page("Next", 69, "1", "x" + kSplit + "Nexty\r\n"),
        kIndexHead + "\r\n" + "Next" + spaces(74) + "1\r\n", "\n1: Next\n\n"}});

  // Cut off before its split byte, a contents link writes nothing and gets
  // no page; the pages before it stay.
  rows.push_back(
      {"contents link cut off before its split byte",
       contents(link("a", "Ghost") + "\r\nmore " + kOpen + "Go" + kEsc),
       {kContentsHead + "Ghost" + spaces(73) + "1\r\n" + "more ",
        page("Ghost", 68, "1", ""),
        kIndexHead + "\r\n" + "Ghost" + spaces(73) + "1\r\n",
        "\n1: Ghost\n\n"}});
  rows.push_back({"contents link cut off in its text",
                  contents("Intro " + kOpen + "Go on"),
                  {kContentsHead + "Intro ", "", kIndexHead, "\n\n"}});
  // Cut off after its split byte, the target runs to the data end, escape
  // bytes left out, and the link gets its page.
  rows.push_back(
      {"contents link cut off in its target",
       topic("Intro") + "Hi\r\n" +
           contents("See " + kOpen + "t" + kSplit + "Int" + kEsc + "ro" + kEsc),
       {kContentsHead + "See Intro" + spaces(69) + "1",
        page("Intro", 68, "1", "Hi\r\n"),
        kIndexHead + "\r\n" + "Intro" + spaces(73) + "1\r\n",
        "\n1: Intro\n\n"}});
  rows.push_back({"page link cut off in its text",
                  contents(link("a", "Intro") + "\r\n") + topic("Intro") +
                      "Hi " + kOpen + "mo" + kEsc + "bre",
                  {kContentsHead + "Intro" + spaces(73) + "1\r\n",
                   page("Intro", 68, "1", "Hi mobre"),
                   kIndexHead + "\r\n" + "Intro" + spaces(73) + "1\r\n",
                   "\n1: Intro\n\n"}});
  rows.push_back({"page link cut off in its target",
                  contents(link("a", "Intro") + "\r\n") + topic("Intro") +
                      "Hi " + kOpen + "txt" + kSplit + "tgt",
                  {kContentsHead + "Intro" + spaces(73) + "1\r\n",
                   page("Intro", 68, "1", "Hi txt"),
                   kIndexHead + "\r\n" + "Intro" + spaces(73) + "1\r\n",
                   "\n1: Intro\n\n"}});

  // A double quote of the file is held as 0xFF and written as a double
  // quote; the console shows the name as held. A 0xFF of the file is read
  // as a space, so the target "A" 0xFF "B" finds the topic "A B".
  rows.push_back(
      {"double quotes and 0xFF bytes",
       contents("Say \"hi\"" + kFileFF + "\r\n" + link("q", "\"Quoted\"") +
                "\r\n" + link("t", "The \"Q\"") + "\r\n" +
                link("s", "A" + kFileFF + "B") + "\r\n") +
           topic("The \"Q\"") + "A \"b\" c" + kFileFF + ".\r\n" + topic("A B") +
           "sp\r\n",
       {kContentsHead + "Say \"hi\" \r\n" + "\"Quoted\"" + spaces(70) +
            "1\r\n" + "The \"Q\"" + spaces(71) + "2\r\n" + "A B" + spaces(75) +
            "3\r\n",
        page("\"Quoted\"", 65, "1", "") +
            page("The \"Q\"", 66, "2", "A \"b\" c .\r\n") +
            page("A B", 70, "3", "sp\r\n"),
        // The quote byte is the highest key byte: "Quoted" comes last.
        kIndexHead + "\r\n" + "A B" + spaces(75) + "3\r\n" + "\r\n" +
            "The \"Q\"" + spaces(71) + "2\r\n" + "\r\n" + "\"Quoted\"" +
            spaces(70) + "1\r\n",
        "\n1: " + kHeldQuote + "Quoted" + kHeldQuote + "\n2: The " +
            kHeldQuote + "Q" + kHeldQuote +
            "\n3: A B\n\nSorting index: 1   \rSorting index: 0   \r"}});

  // A lone LF or CR resets the column: text after it counts towards the
  // fill, text before it does not.
  rows.push_back(
      {"lone LF and CR",
       contents("ab\ncd" + link("t", "X") + "\r\n" + "e\rf" + link("t", "Y") +
                "\r\n") +
           topic("X") + "l1\nl2\rl3\r\n",
       {kContentsHead + "ab\ncdX" + spaces(75) + "1\r\n" + "e\rfY" +
            spaces(76) + "2\r\n",
        page("X", 72, "1", "l1\nl2\rl3\r\n") + page("Y", 72, "2", ""),
        kIndexHead + "\r\n" + "X" + spaces(77) + "1\r\n" + "\r\n" + "Y" +
            spaces(77) + "2\r\n",
        "\n1: X\n2: Y\n\nSorting index: 0   \r"}});
  // In a name, an LF resets the contents and header columns; the index
  // fill counts the name's bytes, LF included.
  rows.push_back(
      {"line feed inside a name",
       contents(link("t", "A\nB")),
       {kContentsHead + "A\nB" + spaces(77) + "1", page("A\nB", 72, "1", ""),
        kIndexHead + "\r\n" + "A\nB" + spaces(75) + "1\r\n", "\n1: A\nB\n\n"}});

  // The page writer walks the contents topic itself, with a walk of its
  // own, while the contents walk waits inside the link.
  rows.push_back(
      {"contents topic linking to itself",
       contents("Top " + link("me", "Table of Contents") + " end\r\n"),
       {kContentsHead + "Top Table of Contents" + spaces(57) + "1 end\r\n",
        page("Table of Contents", 56, "1", "Top me end\r\n"),
        kIndexHead + "\r\n" + "Table of Contents" + spaces(61) + "1\r\n",
        "\n1: Table of Contents\n\n"}});

  rows.push_back(
      {"same topic linked twice",
       contents(link("a", "Intro") + "\r\n" + link("b", "Intro") + "\r\n") +
           topic("Intro") + "Hi\r\n",
       {kContentsHead + "Intro" + spaces(73) + "1\r\n" + "Intro" + spaces(73) +
            "2\r\n",
        page("Intro", 68, "1", "Hi\r\n") + page("Intro", 68, "2", "Hi\r\n"),
        kIndexHead + "\r\n" + "Intro" + spaces(73) + "1\r\n" + "Intro" +
            spaces(73) + "2\r\n",
        "\n1: Intro\n2: Intro\n\nSorting index: 0   \r"}});

  // A NUL ends a target for every later use and ends what is written of a
  // link text; in body text it is written like any byte.
  rows.push_back({"NUL in target, link text and text",
                  contents(link("t", std::string("Intro\0junk", 10)) + "\r\n" +
                           std::string("a\0b\r\n", 5)) +
                      topic("Intro") + "See " +
                      link(std::string("li\0nk", 5), "x") +
                      std::string("!\0\r\n", 4),
                  {kContentsHead + "Intro" + spaces(73) + "1\r\n" +
                       std::string("a\0b\r\n", 5),
                   page("Intro", 68, "1", std::string("See li!\0\r\n", 10)),
                   kIndexHead + "\r\n" + "Intro" + spaces(73) + "1\r\n",
                   "\n1: Intro\n\n"}});
  // The NUL ends what is written of a page's link text, not the text: the
  // link still ends at the link-open byte after its split byte, not at the
  // one that follows the NUL inside the text.
  rows.push_back({"NUL before a link-open byte in a page's link text",
                  contents(link("t", "Intro") + "\r\n") + topic("Intro") +
                      "See " + link(std::string("a\0b", 3) + kOpen + "c", "x") +
                      " after\r\n",
                  {kContentsHead + "Intro" + spaces(73) + "1\r\n",
                   page("Intro", 68, "1", "See a after\r\n"),
                   kIndexHead + "\r\n" + "Intro" + spaces(73) + "1\r\n",
                   "\n1: Intro\n\n"}});

  // Inside a link text a link-open byte is no markup: the contents pass
  // skips it with the text, the page writer writes it. A tab before a link
  // counts one column; text after a link follows the page number.
  rows.push_back(
      {"link-open byte inside link texts",
       contents("\t" + link("x" + kOpen + "y", "T") + " after\r\n") +
           topic("T") + "go " + link("a" + kOpen + "b", "z") + ".\r\n",
       {kContentsHead + "\tT" + spaces(76) + "1 after\r\n",
        page("T", 72, "1", "go a" + kOpen + "b.\r\n"),
        kIndexHead + "\r\n" + "T" + spaces(77) + "1\r\n", "\n1: T\n\n"}});

  {
    // Names and link texts of any length are kept whole: a 1500-byte
    // name is found, headed and indexed, a 5000-byte link text written.
    const std::string name = "L" + std::string(1499, 'n');
    const std::string text(5000, 't');
    rows.push_back(
        {"very long name and link text",
         contents(link("x", name) + "\r\n") + topic(name) + link(text, "y") +
             "\r\n",
         {kContentsHead + name + " 1\r\n", page(name, 1, "1", text + "\r\n"),
          kIndexHead + "\r\n" + name + "1\r\n", "\n1: " + name + "\n\n"}});
  }

  {
    // 1001 pages of missing five-byte topics: the fill steps at pages
    // 9/10, 99/100 and 999/1000 (where the line grows to 80 characters).
    struct Range {
      int first, last;
      std::size_t toc_spaces, header_spaces, index_spaces;
    } ranges[] = {{1, 9, 73, 68, 73},
                  {10, 99, 72, 67, 72},
                  {100, 999, 71, 66, 71},
                  {1000, 1001, 71, 66, 71}};
    Case row{"pages 9/10, 99/100, 999/1000",
             "",
             {kContentsHead, "", kIndexHead + "\r\n", ""}};
    std::string body;
    for (const Range& range : ranges) {
      for (int p = range.first; p <= range.last; ++p) {
        char name[8];
        std::snprintf(name, sizeof name, "P%04d", p);
        const std::string digits = std::to_string(p);
        body += link("t", name) + "\r\n";
        row.expected.toc += name + spaces(range.toc_spaces) + digits + "\r\n";
        row.expected.txt += page(name, range.header_spaces, digits, "");
        row.expected.idx += name + spaces(range.index_spaces) + digits + "\r\n";
        row.expected.console += progress_start(p) + name;
      }
    }
    row.input = contents(body);
    row.expected.console += "\n\n";
    for (int n = 999; n >= 0; --n) {
      row.expected.console += sorting_line(n);
    }
    rows.push_back(row);
  }

  return rows;
}

TEST(Conversion, WholeFiles) {
  for (const Case& row : cases()) {
    SCOPED_TRACE(row.label);
    // Behind the data end: nothing, then markup that would close every
    // link and topic cut off there, were it read.
    const std::string slacks[] = {
        "", kSplit + "Intro" + kOpen + "::::" + "\"" + "\r\n:eh\r\n" + kSplit +
                kOpen + kEsc + std::string(1000, static_cast<char>(kOpenByte))};
    for (const std::string& slack : slacks) {
      SCOPED_TRACE(slack.empty() ? "no slack" : "markup in the slack");
      const Listings got = convert_file(row.input, slack);
      expect_bytes(got.toc, row.expected.toc, "contents listing");
      expect_bytes(got.txt, row.expected.txt, "text listing");
      expect_bytes(got.idx, row.expected.idx, "index listing");
      expect_bytes(got.console, row.expected.console, "console");
    }
  }
}

TEST(Conversion, FixedLinesHaveTheirWidths) {
  // The expected bytes above lean on these.
  EXPECT_EQ(kContentsHead.size(), 161u);
  EXPECT_EQ(kIndexHead.size(), 161u);
  EXPECT_EQ(page("Ghost", 68, "5", "").size(), 170u);
  EXPECT_EQ(page("Ghost", 68, "5", "").find("\r\n"), 79u);
  EXPECT_EQ(page("Ghost", 66, "1000", "").find("\r\n"), 80u);
}

// One listing refuses its bytes, the others take theirs. A name longer than
// a block stands in all three, so each has more than a block to hand on and the
// refusal comes while the conversion writes, not only when it ends: the
// answers name exactly the refused listing, which is offered nothing after
// its first refusal, and the other listings and the console are whole.
TEST(Conversion, ReportsExactlyTheRefusedListing) {
  std::string name = "L";
  name += std::string(kBlockSize + 4464, 'n');
  ASSERT_GT(name.size(), kBlockSize);
  const std::string input =
      contents(link("x", name) + "\r\n") + topic(name) + "Hi\r\n";
  // A name longer than every fill threshold takes no fill: one space before
  // the digits in the contents and the page header, none in the index.
  const PerListing<std::string> expected = {
      kContentsHead + name + " 1\r\n", page(name, 1, "1", "Hi\r\n"),
      kIndexHead + "\r\n" + name + "1\r\n"};
  const PerListing<const char*> labels = {"contents listing", "text listing",
                                          "index listing"};
  for (std::size_t refused = 0; refused < kListingCount; ++refused) {
    SCOPED_TRACE(labels[refused]);
    std::vector<std::uint8_t> data(input.begin(), input.end());
    std::array<StringSink, kListingCount> taking;
    PerListing<ByteSink*> sinks = {&taking[kContents], &taking[kText],
                                   &taking[kIndex]};
    FillingSink refusing(0);
    sinks[refused] = &refusing;
    StringSink console;
    const auto written = convert(data, sinks, console);
    for (std::size_t k = 0; k < kListingCount; ++k) {
      EXPECT_EQ(written[k], k != refused) << labels[k];
      if (k != refused) expect_bytes(taking[k].bytes, expected[k], labels[k]);
    }
    EXPECT_EQ(refusing.offered, 1);
    expect_bytes(console.bytes, "\n1: " + name + "\n\n", "console");
  }
}

// Every byte taken, in room reserved before allocations are counted.
class ReservedSink final : public ByteSink {
 public:
  explicit ReservedSink(std::size_t room) { bytes.reserve(room); }
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }

  std::string bytes;
};

TEST(Conversion, IndexOfQuotedNamesReadFromTheFile) {
  // Names that the quote encoding changes, each read from the file as the
  // index compares and writes it: a double quote is held as 0xFF, which
  // sorts after a space, and a 0xFF of the file is held as a space.
  // Pages: 1 a"b, 2 a" (a quote at its end), 3 "a b", 4 a ESC "c (the
  // escape byte left out), 5 a 0xFF b (read as "a b"), 6 a ESC "a, whose
  // bytes in the file begin as page 4's. By key: "a b" twice, pages 3 and 5
  // by their digits; then a", whose fill (a space) sorts before the a of
  // a"a; then a"a, a"b and a"c.
  const std::string names[] = {"a\"b",
                               "a\"",
                               "a b",
                               "a" + kEsc + "\"c",
                               "a" + kFileFF + "b",
                               "a" + kEsc + "\"a"};
  std::string body;
  for (const std::string& name : names) body += link("x", name) + "\r\n";
  const Listings got = convert_file(contents(body), "");
  expect_bytes(got.idx,
               kIndexHead + "\r\n" + "a b" + spaces(75) + "3\r\n" + "a b" +
                   spaces(75) + "5\r\n" + "a\"" + spaces(76) + "2\r\n" +
                   "a\"a" + spaces(75) + "6\r\n" + "a\"b" + spaces(75) +
                   "1\r\n" + "a\"c" + spaces(75) + "4\r\n",
               "index listing");
}

TEST(Conversion, LongEscapedTargetIsReadWhereItStands) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  // A contents link to a name of 2 MiB whose target and header hold an
  // escape byte, which the name leaves out: the lookup, the contents line,
  // the console, the page's header and the index entry read it where the
  // file holds it. Beside the listings' three blocks, the run allocates
  // little: half a copy of the name passes the bound.
  const std::string half(std::size_t{1} << 20, 'k');
  const std::string key = half + kEsc + half;
  const std::string name = half + half;
  const std::string file =
      contents(link("x", key) + "\r\n") + topic(key) + "x\r\n";
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const std::size_t room = 2 * name.size();
  ReservedSink toc(room), txt(room), idx(room), console(room);
  Conversion conversion(bytes);
  const std::size_t before = testing::bytes_allocated();
  const auto written = conversion.write({&toc, &txt, &idx}, console);
  EXPECT_LE(testing::bytes_allocated() - before,
            3 * kBlockSize + name.size() / 2);
  EXPECT_TRUE(written[kContents] && written[kText] && written[kIndex]);
  ASSERT_LE(txt.bytes.size(), room);
  // Longer than every fill threshold: one space before the digits in the
  // contents and the page header, none in the index.
  EXPECT_TRUE(toc.bytes == kContentsHead + name + " 1\r\n");
  EXPECT_TRUE(txt.bytes == page(name, 1, "1", "x\r\n"));
  EXPECT_TRUE(idx.bytes == kIndexHead + "\r\n" + name + "1\r\n");
  EXPECT_NE(console.bytes.find("\n1: " + name), std::string::npos);
}

TEST(Conversion, IndexOfLongQuotedNamesHoldsNoCopyOfThem) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  // 512 links to one name of 16 KiB that holds a double quote, an escape
  // byte next to another and ends in it: 8 MiB of names, whose entries the
  // index reads where the file holds them. Beside the listings' three
  // blocks, the run allocates little: a copy of the names passes the bound.
  constexpr std::size_t kPages = 512;
  const std::string middle(std::size_t{16} << 10, 'z');
  const std::string held_name = "q\"" + middle + "\"";
  std::string body;
  for (std::size_t k = 0; k < kPages; ++k) {
    body += link("x", "q\"" + middle + kEsc + "\"");
  }
  const std::string file = contents(body);
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const std::size_t names = kPages * held_name.size();
  const std::size_t room = names + (std::size_t{1} << 20);
  ReservedSink toc(room), txt(room), idx(room), console(room);
  Conversion conversion(bytes);
  const std::size_t before = testing::bytes_allocated();
  const auto written = conversion.write({&toc, &txt, &idx}, console);
  EXPECT_LE(testing::bytes_allocated() - before, 3 * kBlockSize + names / 8);
  EXPECT_TRUE(written[kContents] && written[kText] && written[kIndex]);
  ASSERT_LE(idx.bytes.size(), room);
  ASSERT_LE(console.bytes.size(), room);
  // One name: the pages in the order of their digits as strings, no fill
  // after a name that long.
  std::string expected = kIndexHead + "\r\n";
  std::vector<std::string> digits;
  for (std::size_t page = 1; page <= kPages; ++page) {
    digits.push_back(std::to_string(page));
  }
  std::sort(digits.begin(), digits.end());
  for (const std::string& page : digits) {
    expected += held_name + page + "\r\n";
  }
  EXPECT_TRUE(idx.bytes == expected) << "the index differs";
}

}  // namespace
}  // namespace quillet
