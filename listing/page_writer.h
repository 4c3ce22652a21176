// The page writer: one topic as one numbered page of the text listing, with
// its progress line on the console and its index entry. The progress line,
// the entry and the lookup of the topic happen in the order of the pages;
// the page's bytes may be rendered on another thread (text_pages.h) and
// reach the text listing in that order too.

#ifndef QUILLET_LISTING_PAGE_WRITER_H_
#define QUILLET_LISTING_PAGE_WRITER_H_

#include <string>

#include "listing/conversion_run.h"
#include "listing/page_render.h"
#include "listing/text_pages.h"
#include "outline/contents_pages.h"

namespace quillet {

class PageWriter {
 public:
  // `run` must outlive the writer.
  explicit PageWriter(ConversionRun& run);
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Writes the page that a link of the contents makes, for the topic its
  // target names (held as in the image, no NUL), with its progress line and
  // its index entry. A topic missing from the image gives a page without
  // body. Does not touch the contents listing.
  void write_page(const ContentsPage& made);

  // Writes every page not yet in the text listing. Call once, after the
  // last write_page().
  void finish() { pages_.finish(); }

 private:
  ConversionRun& run_;
  PageRenderer renderer_;
  TextPages pages_;       // after renderer_, which it uses
  std::string progress_;  // the console's line, its room kept
  std::string scratch_;   // a quoted target made whole for its lookup
};

}  // namespace quillet

#endif  // QUILLET_LISTING_PAGE_WRITER_H_
