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

// Writes all that comes before the first section, up to "<main>" and its
// line end. `title` is in UTF-8; one without a visible character gives
// "Help". `lang` is the page's language, a well-formed language tag
// (language_tag.h), which stands in the attribute as it is. The header
// links to `contents_id`, the contents' section, when the help file has a
// contents topic.
void write_page_start(Markup& markup, std::string_view title,
                      std::string_view lang,
                      std::optional<std::string_view> contents_id);

// Writes all that comes after the last section.
void write_page_end(Markup& markup);

}  // namespace quillet::html

#endif  // QUILLET_HTML_PAGE_SKELETON_H_
