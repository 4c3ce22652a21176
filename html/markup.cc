// The tags of the page.

#include "html/markup.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "source/help_format.h"

namespace quillet::html {

// Changes single bytes in a copy, so the text keeps its length and the caller's bytes stay as they
// were.
std::string as_written(std::string_view held) {
  std::string text(held);
  std::replace(text.begin(), text.end(), static_cast<char>(kQuote),
               static_cast<char>(kDoubleQuote));
  return text;
}

// Both text writers put their output into out_, the block the tags go to, so text and tags come
// out in the order of the calls. out_ is declared before them in the class because members are
// built in that order.
Markup::Markup(CodePage code_page, ByteSink& sink)
    : code_page_(code_page),
      out_(sink),
      text_(code_page, TextForm::kFile, out_),
      names_(code_page, TextForm::kPlain, out_) {}

// Nothing is put between the element's name and the attributes: " id=\"x\"" gives <h3 id="x">,
// while a missing space would run into the name.
void Markup::open(Tag tag, std::string_view attributes) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(attributes);
  out_.markup(">");
}

// No record is kept of what is open; the caller closes elements in reverse order and never calls
// this for those in kVoidElements.
void Markup::close(Tag tag) {
  out_.markup("</");
  out_.markup(kElements[tag]);
  out_.markup(">");
}

void Markup::open_with_id(Tag tag, std::string_view kind, std::string_view id) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(" class=\"");
  out_.markup(kind);
  out_.markup("\" id=\"");
  out_.markup(id);
  out_.markup("\">");
}

void Markup::open_with_id(Tag tag, std::string_view kind, IdText id) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(" class=\"");
  out_.markup(kind);
  out_.markup("\" id=\"");
  write_id(id);
  out_.markup("\">");
}

// Ordinal 0 means no suffix: "a" with 0 stays "a", with 2 it becomes "a-2". Links and headings
// both write their ids here, so the two match.
void Markup::write_id(IdText id) {
  out_.markup(id.plain);
  if (id.ordinal == 0) return;
  // Room for the '-' and 23 characters; a 64-bit number takes at most 20, so the conversion's
  // error code is not looked at.
  std::array<char, 24> digits;
  digits[0] = '-';
  const auto end = std::to_chars(digits.data() + 1,
                                 digits.data() + digits.size(), id.ordinal);
  // to_chars() writes no terminating zero, so the length comes from the end it returns.
  out_.markup(std::string_view(
      digits.data(), static_cast<std::size_t>(end.ptr - digits.data())));
}

void Markup::open_link(std::string_view id, std::string_view rel) {
  open_link_to({}, {.plain = id, .ordinal = 0}, rel);
}

void Markup::open_link(const LinkTarget& target, std::string_view rel) {
  open_link_to(target.page, target.id, rel);
}

void Markup::open_link_to(std::string_view page, IdText id,
                          std::string_view rel) {
  out_.markup("<a href=\"");
  out_.markup(page);
  out_.markup("#");
  write_id(id);
  // The first quote here ends the href. The rel's own closing quote is left to the last write,
  // which ends whichever attribute came last.
  if (!rel.empty()) {
    out_.markup("\" rel=\"");
    out_.markup(rel);
  }
  out_.markup("\">");
}

void Markup::permalink(std::string_view id) {
  out_.markup("<a class=\"permalink\" href=\"#");
  out_.markup(id);
  out_.markup("\" aria-label=\"Permalink\">#</a>");
}

void Markup::permalink(IdText id) {
  out_.markup("<a class=\"permalink\" href=\"#");
  write_id(id);
  out_.markup("\" aria-label=\"Permalink\">#</a>");
}

// With has_target false, target is ignored. The span is left open for the caller's text and its
// close(kSpan).
void Markup::open_missing(std::string_view target, bool has_target) {
  out_.markup("<span class=\"missing\" title=\"");
  if (has_target) {
    out_.markup("not in this help file: ");
    name(target);
  } else {
    out_.markup("a link without a target");
  }
  out_.markup("\">");
}

void Markup::open_missing(const ImageName& target) {
  out_.markup("<span class=\"missing\" title=\"not in this help file: ");
  name(target);
  out_.markup("\">");
}

void Markup::open_other_file(std::string_view file, std::string_view topic) {
  out_.markup("<span class=\"other-file\" data-file=\"");
  name(file);
  out_.markup("\" title=\"in the help file ");
  name(file);
  out_.markup(", topic ");
  name(topic);
  out_.markup("\">");
}

// end_text() marks the end of this name, so that the next one is not read on from it.
void Markup::name(std::string_view held) {
  names_.write_text(as_written(held));
  names_.end_text();
}

void Markup::name(const ImageName& held) {
  // The pieces are parts of one text, so end_text() comes once, after the last.
  write_as_written(held,
                   [&](std::string_view piece) { names_.write_text(piece); });
  names_.end_text();
}

void Markup::open_pre(bool laid_out, const ImageName& heading) {
  if (!laid_out) {
    open(kPre);
    return;
  }
  // Written by hand rather than with open(), whose attributes go out as they are: the heading is
  // help file text and has to pass through name().
  out_.markup(
      "<pre class=\"laid-out\" tabindex=\"0\" role=\"group\" "
      "aria-label=\"");
  if (heading.empty()) {
    out_.markup(kNoName);
  } else {
    name(heading);
  }
  out_.markup("\">");
}

}  // namespace quillet::html
