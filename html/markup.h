// The page's markup, from the one table of its elements: every tag the page
// holds is written by a Markup, and every text inside them through the
// HtmlText writers it holds, so that no text can make markup. One Markup
// writes to one sink, on one thread.

#ifndef QUILLET_HTML_MARKUP_H_
#define QUILLET_HTML_MARKUP_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "html/html_ids.h"
#include "html/html_out.h"
#include "html/html_text.h"
#include "output/byte_sink.h"
#include "source/code_page.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/image_name.h"

namespace quillet::html {

// Every element the page can hold: the one table of its tags.
inline constexpr std::array<std::string_view, 22> kElements = {
    "html", "head", "meta",    "title", "style", "body", "header", "h1",
    "nav",  "main", "section", "h2",    "h3",    "p",    "pre",    "ul",
    "li",   "a",    "span",    "b",     "u",     "link"};
// Those that have no end tag.
inline constexpr std::array<std::string_view, 2> kVoidElements = {"meta",
                                                                  "link"};

// Positions in kElements.
enum Tag : std::size_t {
  kHtml,
  kHead,
  kMeta,
  kTitle,
  kStyle,
  kBody,
  kHeader,
  kH1,
  kNav,
  kMain,
  kSection,
  kH2,
  kH3,
  kP,
  kPre,
  kUl,
  kLi,
  kA,
  kSpan,
  kB,
  kU,
  kLink,
};
static_assert(kLink + 1 == kElements.size(), "a Tag for every element");

// The heading of a topic whose name is empty.
inline constexpr std::string_view kNoName = "(no name)";

// Where a link leads: `page`, the file that holds its target, empty for the
// page being written (every link of the one-page edition), and the target's
// id there. The one place that says which page a target stands on is
// PageTopics::link().
struct LinkTarget {
  std::string page;
  // A view of what the topics' ids keep (page_topics.h), or of the
  // writer's own id, which must outlive the target: an id as long as a
  // name of many megabytes is not copied with each link to it.
  IdText id;
};

// Held text as it is written: kQuote as the double quote it stands for.
std::string as_written(std::string_view held);
// The same of a name where the image holds it, handed to `write` a piece at
// a time, through a small buffer: a writer reads its text on from one piece
// to the next as from one string.
template <typename Write>
void write_as_written(const ImageName& held, Write&& write) {
  write_shown(
      held, [](std::uint8_t b) { return b == kQuote ? kDoubleQuote : b; },
      std::forward<Write>(write));
}

class Markup {
 public:
  // Writes to `sink`, which must outlive the markup; the help file's names
  // and text are in `code_page`.
  Markup(CodePage code_page, ByteSink& sink);
  Markup(const Markup&) = delete;
  Markup& operator=(const Markup&) = delete;

  // The writer's own bytes between elements, as they are: line ends, fixed
  // words. Never text from a help file.
  void write(std::string_view bytes) { out_.markup(bytes); }

  // `attributes` are the writer's own, each with a space before it.
  void open(Tag tag, std::string_view attributes = {});
  void close(Tag tag);
  // <tag class="kind" id="id">
  void open_with_id(Tag tag, std::string_view kind, std::string_view id);
  void open_with_id(Tag tag, std::string_view kind, IdText id);
  // <a href="#id">, or <a href="#id" rel="rel"> with a rel: a target on
  // this page.
  void open_link(std::string_view id, std::string_view rel = {});
  // <a href="page#id">, "#id" alone for a target on this page.
  void open_link(const LinkTarget& target, std::string_view rel = {});
  // The whole link of a heading to its own section: a visible mark.
  void permalink(std::string_view id);
  void permalink(IdText id);
  // Plain text marked as a link whose topic is not in the file.
  void open_missing(std::string_view target, bool has_target);
  void open_missing(const ImageName& target);
  // Plain text marked as a link to `topic` of another help file, `file`
  // (both held as in the image), which the title names, and data-file for
  // the stylesheet to show after the text.
  void open_other_file(std::string_view file, std::string_view topic);
  // A name held as in the image, shown in the help file's code page.
  void name(std::string_view held);
  void name(const ImageName& held);
  // <pre>, or for a text laid out in columns, which may scroll sideways,
  // one that the keyboard can reach, named by its topic's heading
  // (`heading`; empty for "(no name)").
  void open_pre(bool laid_out, const ImageName& heading);

  CodePage code_page() const { return code_page_; }

  // The text of the pre blocks, as the help file holds it (a 0xFF is a
  // space).
  HtmlText& text() { return text_; }
  // The block behind them, for a writer of its own (the title) and for
  // bytes that another Markup wrote.
  HtmlOut& out() { return out_; }

  // Hands every byte so far to the sink. False when the sink has refused
  // any byte, now or before.
  bool flush() { return out_.flush(); }

 private:
  // <a href="page#id"> with the rel given, if any.
  void open_link_to(std::string_view page, IdText id, std::string_view rel);
  // An id as its parts, as markup.
  void write_id(IdText id);
  CodePage code_page_;
  HtmlOut out_;
  HtmlText text_;   // the text of the pre blocks
  HtmlText names_;  // headings, link titles, index names
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_MARKUP_H_
