// The index's section: one entry per page of the contents, in the order and
// the groups of outline/index_by_value.h, a line of links to each group's
// heading, then each group's heading and list, each name linked to the
// topic its page reaches. The listing's page numbers, which lead nowhere on
// a screen, are left out.

#ifndef QUILLET_HTML_INDEX_SECTION_H_
#define QUILLET_HTML_INDEX_SECTION_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "html/markup.h"
#include "html/page_topics.h"
#include "outline/index_by_value.h"
#include "outline/index_table.h"

namespace quillet::html {

// The id of the index's section, one of the writer's own.
inline constexpr std::string_view kIndexId = "index";

// Writes `index`, in any order; reached[p] is the topic that page p + 1
// reaches, or kNoTopic. Needs the topics' ids alone.
void write_index(Markup& markup, const PageTopics& topics,
                 const IndexTable& index, std::span<const std::size_t> reached);

// The same in parts, for an index whose groups may stand each on a page of
// its own (page_names.h: index_group_page()), `order` being its order.
struct IndexParts {
  const PageTopics& topics;
  const IndexTable& index;
  std::span<const std::size_t> reached;
  const ValueOrder& order;
  // Whether each group stands on its own page, which the line of initials
  // then links to.
  bool group_pages = false;
};
// The section's start, its heading and the line of initials.
void write_index_start(Markup& markup, const IndexParts& parts);
// The heading and list of order.groups[g].
void write_index_group(Markup& markup, const IndexParts& parts, std::size_t g);
// The section's end.
void end_index(Markup& markup);

}  // namespace quillet::html

#endif  // QUILLET_HTML_INDEX_SECTION_H_
