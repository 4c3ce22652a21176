// The contents' section: the contents topic's text as the contents listing
// shows it, each link that makes a page (outline/contents_pages.h) as the
// target's name, linked to the topic it reaches, without the listing's
// fill and page number; or, when the help file has no contents topic, a
// note saying so. Its pages are what the index and the order of the
// sections come from, so its navigation bar, which leads on to the first
// section after it, comes last.

#ifndef QUILLET_HTML_CONTENTS_SECTION_H_
#define QUILLET_HTML_CONTENTS_SECTION_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "html/markup.h"
#include "html/page_topics.h"
#include "outline/index_table.h"
#include "outline/reading_order.h"
#include "source/body_walk.h"

namespace quillet::html {

// What the contents' pages are.
struct ContentsPagesMade {
  IndexTable index;  // the pages' targets, in page order
  // The topic that page p + 1 reaches at [p], kNoTopic where none is.
  std::vector<std::size_t> reached;
};

// Writes the section of `contents`, the contents topic if there is one,
// walking its body with `far_splits`, up to its navigation bar, and answers
// its pages.
ContentsPagesMade write_contents(Markup& markup, const PageTopics& topics,
                                 FarSplits& far_splits,
                                 std::optional<std::size_t> contents);

// Writes the contents' navigation bar, by `order`, the order that its pages
// make, and ends its section.
void end_contents(Markup& markup, const PageTopics& topics,
                  const ReadingOrder& order);

}  // namespace quillet::html

#endif  // QUILLET_HTML_CONTENTS_SECTION_H_
