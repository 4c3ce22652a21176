// The one way text reaches the page: every byte of a help file's text, and
// the title from the command line, is written by HtmlText and by nothing
// else, so no text can open an element, an attribute, a comment or a script.
//
// Bytes are decoded from their code page to UTF-8. &, <, > and " are written
// as character references, in element text and attribute values alike.
// Characters that HTML does not allow as text are shown, never dropped or
// written raw: the control characters 0x00 to 0x1F other than tab and the
// line ends as the Control Pictures (U+2400 to U+241F), DEL as U+2421, and
// the C1 controls and the noncharacters as U+FFFD. A line end, CR LF or a CR
// or LF alone, is written as one LF, which is what an HTML parser reads for
// each of them anyway.

#ifndef QUILLET_HTML_HTML_TEXT_H_
#define QUILLET_HTML_HTML_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "html/html_out.h"
#include "source/byte_views.h"
#include "source/code_page.h"

namespace quillet::html {

// The character that `c` is shown as: itself, or its visible stand-in.
char32_t visible_character(char32_t c);

// What the bytes given to an HtmlText are.
enum class TextForm {
  kPlain,  // bytes of the code page, every one as itself
  // text as the help file holds it, or as a listing writes it: a 0xFF is
  // the space that the quote encoding reads it as (a listing never holds
  // one)
  kFile,
};

class HtmlText {
 public:
  // `out` must outlive the HtmlText.
  HtmlText(CodePage page, TextForm form, HtmlOut& out);

  // Writes `bytes`, text in the code page, going on from the text before:
  // a UTF-8 sequence or a CR LF split between two writes is still one.
  void write_text(std::span<const std::uint8_t> bytes);
  void write_text(std::string_view bytes);

  // Writes the text of `bytes`, a topic body's text as the file holds it,
  // as the body walk reads it (TopicText of source/body_walk.h): escape
  // codes dropped, up to a link-open byte or an escape byte that is the
  // last of `bytes`. Answers how many of `bytes` it took: the walk's
  // copy_text, in one loop with the decoding and escaping.
  std::size_t write_topic_text(FileBytes bytes);
  // The same as the page reads a body (WrittenText of written_walk.h): up
  // to an escape code other than the one without effect, or a link-open
  // byte, or the end of `bytes`.
  std::size_t write_written_text(FileBytes bytes);

  // Ends a run of text where markup follows: a UTF-8 sequence still open
  // gives U+FFFD. A CR just written still takes the LF behind the markup
  // with it, as both are one line end of the text.
  void end_run();
  // Ends a run and forgets the last CR: the next text starts afresh.
  void end_text();

 private:
  struct Entry {
    std::array<char, 6> bytes;
    std::uint8_t size;
  };

  // Copies [begin, end) as Rule reads it; answers how many bytes it took.
  template <typename Rule>
  std::size_t copy(const std::uint8_t* begin, const std::uint8_t* end);
  // Writes the visible, escaped form of `c` at `p`; answers the end.
  char* put(char32_t c, char* p);

  CodePage page_;
  TextForm form_;
  HtmlOut& out_;
  // Per byte of a single-byte page (for UTF-8 the bytes below 0x80): what
  // it is written as, and whether that is the byte itself.
  std::array<Entry, 256> entries_{};
  std::array<bool, 256> plain_{};
  Utf8Decoder decoder_;
  bool after_cr_ = false;  // the last character written was a CR
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_TEXT_H_
