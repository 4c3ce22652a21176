// The document around the page's sections: the doctype, the head with the
// page's one stylesheet, the header with the title and the links to the
// contents and the index, and after the sections the ends of the body and
// the document.

#ifndef QUILLET_HTML_PAGE_SKELETON_H_
#define QUILLET_HTML_PAGE_SKELETON_H_

#include <optional>
#include <string_view>

#include "html/markup.h"

namespace quillet::html {

// What stands before a page's first section.
struct PageHead {
  // In UTF-8; one without a visible character gives "Help".
  std::string_view title;
  // The page's language, a well-formed language tag (language_tag.h), which
  // stands in the attribute as it is.
  std::string_view lang;
  // The contents' section, when the help file has a contents topic, and the
  // index's, which the header links to.
  std::optional<LinkTarget> contents;
  LinkTarget index;
  // The split edition's pages link the one stylesheet, kStyleFile
  // (page_names.h), where the one page holds it.
  bool linked_style = false;
  // The name of the one topic that a page of the split edition shows (in
  // `code_page`), which its <title> names before the book's title.
  std::optional<ImageName> topic;
};

// Writes all that comes before the first section, up to "<main>" and its
// line end.
void write_page_start(Markup& markup, const PageHead& head);

// Writes all that comes after the last section.
void write_page_end(Markup& markup);

// The stylesheet, which the one page holds and the split edition's pages
// link.
std::string_view style_sheet();

}  // namespace quillet::html

#endif  // QUILLET_HTML_PAGE_SKELETON_H_
