// The index's section.

#include "html/index_section.h"

#include <cstdint>

#include "outline/page.h"
#include "outline/reading_order.h"

namespace quillet::html {

void write_index(Markup& markup, const PageTopics& topics, IndexTable& index,
                 std::span<const std::size_t> reached) {
  markup.open_with_id(kSection, "index", kIndexId);
  markup.write("\n");
  markup.open(kH2);
  markup.write("Index");
  markup.close(kH2);
  markup.write("\n");
  order_index(index);
  for (const IndexGroup& group : index.groups()) {
    markup.open(kUl);
    markup.write("\n");
    for (std::size_t k = group.first; k < group.end; ++k) {
      const std::size_t page = index.page(k);
      const std::size_t topic = reached[page - 1];
      markup.open(kLi);
      if (topic != kNoTopic) {
        markup.open_link(topics.id(topic));
      } else {
        markup.open_missing(index.name(k), true);
      }
      markup.name(index.name(k));
      markup.close(topic != kNoTopic ? kA : kSpan);
      markup.write(" ");
      markup.open(kSpan, " class=\"page\"");
      markup.write(format_page_number(static_cast<std::int64_t>(page)));
      markup.close(kSpan);
      markup.close(kLi);
      markup.write("\n");
    }
    markup.close(kUl);
    markup.write("\n");
  }
  markup.close(kSection);
  markup.write("\n");
}

}  // namespace quillet::html
