// The page writer: one topic as one numbered page of the text listing, with
// its progress line on the console and its index entry.

#ifndef QUILLET_LISTING_PAGE_WRITER_H_
#define QUILLET_LISTING_PAGE_WRITER_H_

#include <string_view>

#include "listing/conversion_run.h"

namespace quillet {

// Writes `page` for the topic called `name` (held as in the image, no NUL),
// with its progress line and its index entry. A topic missing from the image
// gives a page without body. Does not touch the contents listing.
void write_page(ConversionRun& run, std::string_view name, const Page& page);

}  // namespace quillet

#endif  // QUILLET_LISTING_PAGE_WRITER_H_
