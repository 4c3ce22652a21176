// Tests of the page's reading of help files as their help tool writes them
// (html/written_topics.h, html/written_walk.h, html/topic_buttons.h): the
// preamble, topics with and without a button block, LF and mixed line
// ends, every escape code, links to another help file, the buttons, and
// the note of a book that shows nothing. Expected bytes from the rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "html/html_page.h"
#include "html/topic_buttons.h"
#include "output/byte_sink.h"
#include "source/help_image.h"
#include "tests/test_bytes.h"

namespace quillet::html {
namespace {

using quillet::testing::kEsc;
using quillet::testing::kOpen;
using quillet::testing::kSplit;

std::string link(const std::string& text, const std::string& target) {
  return kOpen + text + kSplit + target + kOpen;
}

struct Written {
  std::string page;
  std::string note;
};

Written write_page(const std::string& file,
                   std::optional<std::string> title = std::nullopt) {
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  HelpPage help(bytes);
  StringSink sink;
  EXPECT_TRUE(
      help.write({.title = std::move(title), .file_title = "f.ihp"}, sink));
  return {sink.bytes, help.note()};
}

// What stands in the page between `from` and the next `to` after it, or
// "none" when `from` is not there.
std::string between(const std::string& page, const std::string& from,
                    const std::string& to) {
  const std::size_t start = page.find(from);
  if (start == std::string::npos) return "none";
  const std::size_t end = page.find(to, start + from.size());
  return page.substr(start + from.size(), end - start - from.size());
}

// The text of the section of `id`, as its <pre> holds it.
std::string text_of(const std::string& page, const std::string& id) {
  return between(between(page, "id=\"" + id + "\">", "</section>"), "<pre>\n",
                 "</pre>");
}

TEST(WrittenReading, WhereEachBodyStartsAndEnds) {
  const struct {
    const char* form;
    std::string file;
    std::string text;  // of topic A
  } rows[] = {
      {"no block, LF", "::::\"A\" 0 0\nline one\nline two\n::::\"B\" 0 0\ny\n",
       "line one\nline two\n"},
      {"no block, CR LF", "::::\"A\" 0 0\r\nx\r\n::::\"B\" 0 0\r\ny\r\n",
       "x\n"},
      {"block, LF", "::::\"A\" 0 0\n:h\n" + link("Up", "B") + "\n:eh\nx\n",
       "x\n"},
      {"block, CR LF",
       "::::\"A\" 0 0\r\n:h\r\n" + link("Up", "B") + "\r\n:eh\r\nx\r\n", "x\n"},
      {"mixed line ends", "::::\"A\" 0 0\r\n:h\nb\r\n:eh\nx\r\ny\n\rz",
       "x\ny\n\nz"},
      {"the listings' form, :eh on the next line", "::::\"A\" 0 0\r\n:eh\r\nx",
       "x"},
      {":eh on the header line", "::::\"A\":eh\r\nx\r\n", "x\n"},
      {"a header line without its line end", "::::\"A\" 0 0", ""},
      {"an empty body", "::::\"A\" 0 0\n::::\"B\" 0 0\ny\n", ""},
      // The listings read on to the next ":eh", in B's header.
      {"no :eh of its own, CR LF",
       "::::\"A\"\r\nx\r\n::::\"B\"\r\n:eh\r\ny\r\n", "x\n"},
      // Former bugs.
      {"a block whose :eh, without its line end, ends the data",
       "::::\"A\" 0 0\n:h\n" + link("Up", "B") + "\n:eh", ""},
      {":h without its :eh before the next topic",
       "::::\"A\"\n:h\nx\n::::\"B\"\n:eh\ny\n", ":h\nx\n"},
      {"a body that holds a topic marker ends there",
       "::::\"A\"\nx::::y\n::::\"B\"\n", "x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    EXPECT_EQ(text_of(write_page(row.file).page, "A"), row.text);
  }
}

TEST(WrittenReading, EscapeCodes) {
  const struct {
    const char* what;
    std::string body;
    std::string text;
  } rows[] = {
      {"bold to plain", "a" + kEsc + "bB" + kEsc + "pc", "a<b>B</b>c"},
      {"underline", kEsc + "uU" + kEsc + "p", "<u>U</u>"},
      {"bold, then underline inside, both closed by one plain",
       kEsc + "bB" + kEsc + "uBU" + kEsc + "pP", "<b>B<u>BU</u></b>P"},
      {"underline, then bold inside", kEsc + "uU" + kEsc + "bUB" + kEsc + "p",
       "<u>U<b>UB</b></u>"},
      {"bold asked twice opens once", kEsc + "bX" + kEsc + "bY" + kEsc + "p",
       "<b>XY</b>"},
      {"no visible effect", "a" + kEsc + "wb", "ab"},
      {"bold across a code without effect",
       kEsc + "b" + kEsc + "wB" + kEsc + "p", "<b>B</b>"},
      {"codes around no text make no element", "a" + kEsc + "b" + kEsc + "pc",
       "ac"},
      {"bold left open closes at the body's end", kEsc + "bB", "<b>B</b>"},
      {"escaped bytes stand for themselves",
       kEsc + "\"" + kEsc + "<" + kEsc + ">" + kEsc + "{" + kEsc + "}",
       "&quot;&lt;&gt;{}"},
      // The escape byte's picture in code page 437.
      {"an escaped escape byte is shown, the letter after it is text",
       kEsc + kEsc + "b", "\u2190b"},
      {"an escaped link-open byte is text", kEsc + kOpen + "x",
       "\u03B1x"},  // code page 437
      {"an escape byte as the last byte is dropped", "a" + kEsc, "a"},
      {"a link in bold", kEsc + "b" + link("l", "A") + kEsc + "p",
       "<b><a href=\"#A\">l</a></b>"},
      {"a line end in bold", kEsc + "bx\r\ny" + kEsc + "p", "<b>x\ny</b>"},
      {"CR and LF on both sides of an end tag are one line end",
       kEsc + "bx\r" + kEsc + "p\ny", "<b>x\n</b>y"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(text_of(write_page("::::\"A\"\n" + row.body).page, "A"),
              row.text);
  }
}

TEST(WrittenReading, LinkToAnotherHelpFile) {
  const std::string file = "::::\"A\"\nSee " +
                           link("there", "Some Topic" + kSplit + "other.ihp") +
                           " and " + link("here", "A") + ".\n";
  EXPECT_EQ(text_of(write_page(file).page, "A"),
            "See <span class=\"other-file\" data-file=\"other.ihp\" title=\"in "
            "the help file "
            "other.ihp, topic Some Topic\">there</span> and <a "
            "href=\"#A\">here</a>.\n");
}

// The preamble names the title and the topic opened first; its lines are no
// topics, and a link to the name of one reaches the topic of that name.
TEST(WrittenReading, Preamble) {
  const std::string book =
      "DEFTOPIC::::\"Table of Contents\"\r\n"
      "DESCRIPTION::::\"Small Test Book\"\r\n"
      "WORD::::\"other\"\r\n"
      "::::\"Table of Contents\" 0 0\r\n:eh\r\n" +
      kEsc + "uTop" + kEsc + "p\r\n" + link("a", "Alpha") +
      "\r\n::::\"Alpha\" 0 0\r\nBack to " +
      link("the contents", "Table of Contents") + "\r\n";
  const Written page = write_page(book);
  EXPECT_NE(page.page.find("<title>Small Test Book</title>"),
            std::string::npos);
  EXPECT_NE(page.page.find("<h1>Small Test Book</h1>"), std::string::npos);
  EXPECT_EQ(between(page.page, "<section class=\"contents\" id=\"", "\""),
            "Table_of_Contents");
  const std::string heading =
      "<h2>Table of Contents <a class=\"permalink\" "
      "href=\"#Table_of_Contents\" aria-label=\"Permalink\">#</a></h2>\n";
  EXPECT_EQ(
      between(page.page, "id=\"Table_of_Contents\">", "<pre>\n").find(heading),
      1u);
  // The contents read with the same escape codes.
  EXPECT_EQ(between(page.page,
                    "id=\"Table_of_Contents\">\n" + heading + "<pre>\n", "\n"),
            "<u>Top</u>");
  EXPECT_EQ(text_of(page.page, "Alpha"),
            "Back to <a href=\"#Table_of_Contents\">the contents</a>\n");
  // Two sections, the contents and Alpha, and no note of unlisted topics.
  std::size_t sections = 0;
  for (std::size_t at = page.page.find("<section class=\"");
       at != std::string::npos;
       at = page.page.find("<section class=\"", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, 3u);  // with the index
  EXPECT_EQ(page.page.find("<p class=\"unlisted\""), std::string::npos);
  EXPECT_EQ(page.note, "");

  // --title wins; without a DESCRIPTION the file's name is the title.
  EXPECT_NE(write_page(book, "T").page.find("<title>T</title>"),
            std::string::npos);
  EXPECT_NE(write_page("::::\"A\"\nx\n").page.find("<title>f.ihp</title>"),
            std::string::npos);
  EXPECT_NE(write_page("DESCRIPTION::::\"  \"\n::::\"A\"\nx\n")
                .page.find("<title>f.ihp</title>"),
            std::string::npos);

  // Without a "Table of Contents", the DEFTOPIC topic is the contents; a
  // line of the preamble that names another does not change that.
  const Written start = write_page(
      "DEFTOPIC::::\"Start\"\nDEFTOPIC::::\"A\"\n::::\"A\"\na\n"
      "::::\"Start\" 0 0\nhello\n");
  EXPECT_EQ(between(start.page, "<section class=\"contents\" id=\"", "\""),
            "Start");
  EXPECT_EQ(start.note, "");
}

TEST(WrittenReading, NoteOfABookThatShowsNothing) {
  const struct {
    const char* what;
    std::string file;
    std::string note;
  } rows[] = {
      {"an empty file", "", "holds no topic; the page is empty"},
      {"spaces, line ends and escape codes alone",
       "::::\"A\"\n \t\r\n" + kEsc + "b" + kEsc + "p\n::::\"B\"\n",
       "no topic holds any text; the page shows none"},
      {"no contents, none named", "::::\"A\"\nx\n",
       "has no contents: no topic is named \"Table of Contents\" and "
       "DEFTOPIC names none"},
      {"no contents, the one named missing",
       "DEFTOPIC::::\"Start\"\n::::\"A\"\nx\n",
       "has no contents: no topic is named \"Table of Contents\" nor "
       "\"Start\", which DEFTOPIC names"},
      {"a contents", "::::\"Table of Contents\"\nx\n", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Written page = write_page(row.file);
    EXPECT_TRUE(page.page.ends_with("</html>\n"));
    EXPECT_EQ(page.note, row.note);
  }
}

TEST(TopicButtons, ReadFromTheLine) {
  const struct {
    const char* what;
    std::string line;
    std::vector<TopicButton> buttons;
  } rows[] = {
      {"links and labels alone",
       link("Contents", "Table of Contents") + " " + kEsc + "b<<<<" + kEsc +
           "p  " + link(">>>>", "Next") + "\t" + kEsc + "bUp" + kEsc + "p\r\n",
       {{"Contents", "Table of Contents"},
        {"<<<<", std::nullopt},
        {">>>>", "Next"},
        {"Up", std::nullopt}}},
      {"escape bytes in a link left out, an escaped byte in a label kept",
       link("In" + kEsc + "dex", "I" + kEsc + "x") + " a" + kEsc + " b",
       {{"Index", "Ix"}, {"a b", std::nullopt}}},
      {"a link cut off by the line's end",
       "x " + kOpen + "Up" + kSplit + "To",
       {{"x", std::nullopt}, {"Up", std::nullopt}}},
      {"a link without its split byte", kOpen + "Up", {{"Up", std::nullopt}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::uint8_t> bytes(row.line.begin(), row.line.end());
    const HelpImage image(bytes);
    const std::vector<TopicButton> buttons =
        read_buttons(image, {0, image.end()});
    ASSERT_EQ(buttons.size(), row.buttons.size());
    for (std::size_t k = 0; k < buttons.size(); ++k) {
      EXPECT_EQ(buttons[k].label, row.buttons[k].label) << k;
      EXPECT_EQ(buttons[k].target, row.buttons[k].target) << k;
    }
  }
}

// The block's buttons as the topic's bar: a link where the target is a
// topic, rel for previous, next and up; unavailable otherwise.
TEST(TopicButtons, ShownAsTheTopicsBar) {
  const std::string file =
      "::::\"A\" 0 0\n:h\n" + link("Contents", "B") + " " + kEsc + "b<<<<" +
      kEsc + "p " + link(">>>>", "B") + " " + link("Up", "B") + " " +
      link("Keywords", "Nowhere") + "\n:eh\nx\n::::\"B\"\ny\n";
  const std::string page = write_page(file).page;
  EXPECT_EQ(between(page, "href=\"#A\" aria-label=\"Permalink\">#</a></h2>\n",
                    "<pre>"),
            "<p class=\"topic-nav\"><a href=\"#B\">Contents</a> <span "
            "class=\"off\">&lt;&lt;&lt;&lt;</span> <a href=\"#B\" "
            "rel=\"next\">&gt;&gt;&gt;&gt;</a> <a href=\"#B\" "
            "rel=\"up\">Up</a> <span class=\"off\">Keywords</span></p>\n");
  // A topic without a block gets the bar of the page's order: A before it,
  // no topic after it, no contents, and the index.
  EXPECT_EQ(between(page, "href=\"#B\" aria-label=\"Permalink\">#</a></h2>\n",
                    "<pre>"),
            "<p class=\"topic-nav\"><a href=\"#A\" rel=\"prev\">Previous</a> "
            "<span class=\"off\">Next</span> <span "
            "class=\"off\">Contents</span> <a href=\"#index\">Index</a></p>\n");
}

// Former bug: the block of a last topic whose ":eh" ends the data, without
// its line end, was shown as the topic's text, and the topic had the bar of
// the page's order.
TEST(TopicButtons, BlockWhoseHeaderEndEndsTheData) {
  const std::string page = write_page("::::\"B\"\ny\n::::\"A\" 0 0\n:h\n" +
                                      link("<<<<", "B") + "\r\n:eh")
                               .page;
  EXPECT_EQ(between(page, "href=\"#A\" aria-label=\"Permalink\">#</a></h2>\n",
                    "</section>"),
            "<p class=\"topic-nav\"><a href=\"#B\" "
            "rel=\"prev\">&lt;&lt;&lt;&lt;</a></p>\n<pre>\n</pre>\n");
}

}  // namespace
}  // namespace quillet::html
