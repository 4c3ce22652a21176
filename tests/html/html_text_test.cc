// Tests of the one text writer of the page: decoding, escaping, the visible
// stand-ins for what HTML does not allow, and line ends. Expected bytes are
// the UTF-8 of the characters named in each row's comment.

#include "html/html_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/block_buffer.h"
#include "output/byte_sink.h"

namespace quillet::html {
namespace {

// What HtmlText writes for `pieces` in `page`, a run ended after each one
// that `end_runs` marks.
std::string written(CodePage page, const std::vector<std::string>& pieces,
                    bool end_runs = false, TextForm form = TextForm::kPlain) {
  StringSink sink;
  HtmlOut out(sink);
  HtmlText text(page, form, out);
  for (const std::string& piece : pieces) {
    text.write_text(piece);
    if (end_runs) {
      text.end_run();
      out.markup("|");
    }
  }
  text.end_text();
  out.flush();
  return sink.bytes;
}

struct Row {
  CodePage page;
  std::vector<std::string> pieces;
  std::string html;
};

TEST(HtmlText, WritesTextThatOpensNothing) {
  const Row rows[] = {
      {CodePage::kCp437,
       {"<script>alert(\"x\" & 'y')</script><!-- -->"},
       "&lt;script&gt;alert(&quot;x&quot; &amp; 'y')&lt;/script&gt;&lt;!-- "
       "--&gt;"},
      {CodePage::kUtf8, {"a<b>&amp;\"c\""}, "a&lt;b&gt;&amp;amp;&quot;c&quot;"},
      {CodePage::kCp1252, {"tab\tstays"}, "tab\tstays"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.pieces[0]));
    EXPECT_EQ(written(row.page, row.pieces), row.html);
  }
}

TEST(HtmlText, DecodesEachCodePage) {
  const Row rows[] = {
      // A box: corner, edge, corner; side.
      {CodePage::kCp437, {"\xDA\xC4\xBF\xB3"}, "\u250C\u2500\u2510\u2502"},
      // Smiling face, house, and NUL as the picture of NUL.
      {CodePage::kCp437,
       {std::string("\x01\x7F\x00", 3)},
       "\u263A\u2302\u2400"},
      // Escape and form feed are pictures in the DOS pages ...
      {CodePage::kCp850, {"\x1B\x0C\x9B"}, "\u2190\u2640\u00F8"},
      // ... and control pictures elsewhere; DEL as its own picture.
      {CodePage::kCp1252, {"\x1B\x0C\x7F"}, "\u241B\u240C\u2421"},
      // Euro sign; an undefined byte of cp1252 replaced.
      {CodePage::kCp1252, {"\x80\x81\xE9"}, "\u20AC\uFFFD\u00E9"},
      // latin1's C1 controls are no text: replaced.
      {CodePage::kLatin1, {"\x85\xE9"}, "\uFFFD\u00E9"},
      // UTF-8 passes through as it is, and an invalid byte never does.
      {CodePage::kUtf8, {"caf\xC3\xA9 \xE2\x94\x8C"}, "caf\u00E9 \u250C"},
      {CodePage::kUtf8,
       {"a\xFF"
        "b\xC3"},
       "a\uFFFD"
       "b\uFFFD"},
      {CodePage::kUtf8, {"\xED\xA0\x80"}, "\uFFFD\uFFFD\uFFFD"},
      // Controls in UTF-8: C0 as pictures, C1 and noncharacters replaced.
      {CodePage::kUtf8,
       {"\x01\xC2\x85\xEF\xB7\x90\xEF\xBF\xBE"},
       "\u2401\uFFFD\uFFFD\uFFFD"},
      // A sequence split between two writes is one character.
      {CodePage::kUtf8, {"\xE2\x94", "\x8C"}, "\u250C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.pieces[0]));
    EXPECT_EQ(written(row.page, row.pieces), row.html);
  }
}

// The C1 controls, 0x80 to 0x9F, are no text: every one of them in latin1,
// and the five bytes that cp1252 leaves undefined, is shown as U+FFFD, alone
// and inside a run of printable ASCII that is copied eight bytes at a time,
// at each place of the word it falls in. cp1252's other bytes there are
// characters and stay so.
TEST(HtmlText, ReplacesC1ControlsAloneAndInsideARun) {
  struct C1Row {
    CodePage page;
    std::uint8_t byte;
    std::string shown;
  };
  const std::string replaced = "\uFFFD";
  std::vector<C1Row> rows;
  for (int b = 0x80; b <= 0x9F; ++b) {
    rows.push_back({CodePage::kLatin1, static_cast<std::uint8_t>(b), replaced});
  }
  rows.insert(rows.end(),
              {
                  {CodePage::kCp1252, 0x80, "\u20AC"},  // euro
                  {CodePage::kCp1252, 0x81, replaced},
                  {CodePage::kCp1252, 0x8D, replaced},
                  {CodePage::kCp1252, 0x8F, replaced},
                  {CodePage::kCp1252, 0x90, replaced},
                  {CodePage::kCp1252, 0x9D, replaced},
                  {CodePage::kCp1252, 0x9F, "\u0178"},  // Y diaeresis
              });
  const std::string run = "0123456789abcdef";
  for (const C1Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << (row.page == CodePage::kLatin1 ? "latin1" : "cp1252")
                 << " byte 0x" << std::hex << int{row.byte});
    const std::string byte(1, static_cast<char>(row.byte));
    EXPECT_EQ(written(row.page, {byte}), row.shown);
    // First, inside and last of the first word and of the second, and
    // after both, where only the bytes one by one are left.
    for (const std::size_t at : {0, 3, 7, 8, 15, 16}) {
      SCOPED_TRACE(::testing::Message() << "at " << at);
      EXPECT_EQ(written(row.page, {run.substr(0, at) + byte + run.substr(at)}),
                run.substr(0, at) + row.shown + run.substr(at));
    }
  }
  // All of latin1's at once, between two words of plain bytes.
  std::string controls;
  std::string shown;
  for (int b = 0x80; b <= 0x9F; ++b) {
    controls += static_cast<char>(b);
    shown += replaced;
  }
  EXPECT_EQ(written(CodePage::kLatin1, {"abcdefgh" + controls + "ijklmnop"}),
            "abcdefgh" + shown + "ijklmnop");
}

TEST(HtmlText, EndOfRunReplacesAnOpenSequence) {
  // Markup after a cut sequence: the lead byte is replaced before it, and
  // the continuation byte after it on its own.
  EXPECT_EQ(written(CodePage::kUtf8,
                    {"a\xE2\x94",
                     "\x8C"
                     "b"},
                    true),
            "a\uFFFD|\uFFFD"
            "b|");
  EXPECT_EQ(written(CodePage::kCp437, {"\xC3", "\xA9"}, true),
            "\u251C|\u2310|");
}

TEST(HtmlText, FileTextReadsAQuoteByteAsASpace) {
  // As the quote encoding reads a 0xFF of the file; in plain text it is
  // the code page's own character (cp437: no-break space), or no UTF-8.
  EXPECT_EQ(written(CodePage::kCp437,
                    {"a\xFF"
                     "b"},
                    false, TextForm::kFile),
            "a b");
  EXPECT_EQ(written(CodePage::kCp437, {"a\xFF"
                                       "b"}),
            "a\u00A0b");
  EXPECT_EQ(
      written(CodePage::kUtf8, {"\xC3\xFF\xC3\xA9"}, false, TextForm::kFile),
      "\uFFFD \u00E9");
  EXPECT_EQ(written(CodePage::kUtf8, {"\xFF"}), "\uFFFD");
  // Eight bytes at a time and one at a time give the same.
  EXPECT_EQ(written(CodePage::kCp437,
                    {"0123456789abcdef<ghijklmnopq\x01rstuvwxyz\xFF"}, false,
                    TextForm::kFile),
            "0123456789abcdef&lt;ghijklmnopq\u263Arstuvwxyz ");
}

TEST(HtmlText, LineEndsBecomeOneLineFeedEach) {
  EXPECT_EQ(written(CodePage::kCp437, {"a\r\nb\rc\nd\r\r\n\n"}),
            "a\nb\nc\nd\n\n\n");
  // A CR LF split between writes, or by markup, is one line end.
  EXPECT_EQ(written(CodePage::kCp437, {"a\r", "\nb"}), "a\nb");
  EXPECT_EQ(written(CodePage::kCp437, {"a\r", "\nb"}, true), "a\n|b|");
  EXPECT_EQ(written(CodePage::kUtf8, {"\xC3\r", "\n"}), "\uFFFD\n");
}

// Takes what an HtmlOut hands on and checks it as it comes against `filler`
// and then "&quot;" after "&quot;": where the first byte differs, and the
// longest write, which no more than a block can hold.
class QuotesSink final : public ByteSink {
 public:
  explicit QuotesSink(std::size_t filler) : filler_(filler) {}
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    longest = std::max(longest, size);
    for (std::size_t i = 0; i < size; ++i, ++taken) {
      const std::string_view quote = "&quot;";
      const char want = taken < filler_ ? 'x' : quote[(taken - filler_) % 6];
      if (data[i] != want && first_wrong == std::string::npos) {
        first_wrong = taken;
      }
    }
    return true;
  }

  std::size_t taken = 0;
  std::size_t longest = 0;
  std::size_t first_wrong = std::string::npos;

 private:
  std::size_t filler_;
};

TEST(HtmlText, EscapesEndingAtTheBlockEdgeStayInTheBlock) {
  // Runs of double quotes, six bytes each as "&quot;", after as much markup
  // as puts the end of the run, or of the room taken for it, at the edge of
  // the block, at every offset around it; and a run longer than the room
  // of one step, ending there or with its first step there. Every write is
  // a block at the most and the bytes are the markup, then the escapes.
  struct Run {
    std::size_t quotes;
    std::size_t first_filler;
    std::size_t last_filler;
  };
  std::vector<Run> runs;
  for (const std::size_t quotes : {1, 2, 5, 11}) {
    runs.push_back(
        {quotes, kBlockSize - 6 * quotes - 8, kBlockSize - quotes + 8});
  }
  const std::size_t step = HtmlOut::kMaxRoom / 6;
  runs.push_back({step + 1, kBlockSize - 6 * (step + 1) - 1,
                  kBlockSize - 6 * (step + 1) + 1});
  runs.push_back(
      {step + 1, kBlockSize - 6 * step - 1, kBlockSize - 6 * step + 1});
  const std::string filler(kBlockSize + 8, 'x');
  for (const Run& run : runs) {
    const std::string quotes(run.quotes, '"');
    for (std::size_t before = run.first_filler; before <= run.last_filler;
         ++before) {
      SCOPED_TRACE(std::to_string(run.quotes) + " quotes after " +
                   std::to_string(before) + " bytes");
      QuotesSink sink(before);
      HtmlOut out(sink);
      HtmlText text(CodePage::kCp437, TextForm::kPlain, out);
      out.markup(std::string_view(filler).substr(0, before));
      text.write_text(quotes);
      text.end_text();
      ASSERT_TRUE(out.flush());
      ASSERT_LE(sink.longest, kBlockSize);
      ASSERT_EQ(sink.taken, before + 6 * run.quotes);
      ASSERT_EQ(sink.first_wrong, std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quillet::html
