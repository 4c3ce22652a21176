// The index's section.

#include "html/index_section.h"

#include <string>

#include "html/html_ids.h"
#include "html/page_names.h"
#include "outline/index_by_value.h"
#include "outline/reading_order.h"

namespace quillet::html {

namespace {

// A group's heading, and its link in the line of initials: the letter in
// upper case, "0–9" for the numbers, a visible stand-in for a space or an
// empty key, else the byte in the help file's code page.
void write_initial(Markup& markup, std::uint8_t initial) {
  if (initial >= 'a' && initial <= 'z') {
    // 'a' (0x61) becomes 'A' (0x41); letters outside ASCII skip this branch and are shown unfolded
    // by the last one.
    markup.write(std::string(1, static_cast<char>(initial - 'a' + 'A')));
  } else if (initial == kDigitsInitial) {
    markup.write("0\u20139");
  } else if (initial == kNoInitial) {
    markup.write("(empty)");
  } else if (initial == ' ') {
    markup.write("\u2420");  // SYMBOL FOR SPACE
  } else {
    // This byte comes from the help file, so it goes through the names writer, which reads it in
    // the code page; write() would pass a '<' or '&' on as markup.
    markup.name(std::string(1, static_cast<char>(initial)));
  }
}

}  // namespace

void write_index_start(Markup& markup, const IndexParts& parts) {
  markup.open_with_id(kSection, "index", kIndexId);
  markup.write("\n");
  markup.open(kH2);
  markup.write("Index");
  markup.close(kH2);
  markup.write("\n");
  // An index without groups gets no line of initials. The section stays open on this path too, so
  // end_index() must follow either way.
  if (parts.order.groups.empty()) return;
  markup.open(kNav, " class=\"initials\" aria-label=\"Initials\"");
  bool first = true;
  for (const ValueGroup& group : parts.order.groups) {
    if (!first) markup.write(" ");
    first = false;
    // Held in a local because the link target's id is only a view, which has to stay valid until
    // open_link() has written it.
    const std::string id = index_group_id(group.initial);
    // Without group pages the page is empty and the link is a bare "#id"; with them the group's
    // file name comes before the '#'. The id is the same in both, since write_index_group() puts
    // it on the heading either way.
    markup.open_link(
        {.page = parts.group_pages ? index_group_page(group.initial) : "",
         .id = {.plain = id, .ordinal = 0}});
    write_initial(markup, group.initial);
    markup.close(kA);
  }
  markup.close(kNav);
  markup.write("\n");
}

// Needs g < order.groups.size(), which is not checked.
void write_index_group(Markup& markup, const IndexParts& parts, std::size_t g) {
  const ValueGroup& group = parts.order.groups[g];
  const IndexTable& index = parts.index;
  markup.open(kH3, " id=\"" + index_group_id(group.initial) + "\"");
  write_initial(markup, group.initial);
  markup.close(kH3);
  markup.write("\n");
  markup.open(kUl);
  markup.write("\n");
  LinkTarget link;  // where an entry leads, its room kept
  // A half-open range: with first 3 and end 5, the entries at 3 and 4 are written.
  for (std::size_t at = group.first; at < group.end; ++at) {
    const std::size_t k = parts.order.entries[at];
    // k is a position in the index table, not in the sorted order. Its page counts from 1 and
    // reached from 0, so page 1 reads reached[0].
    const std::size_t topic = parts.reached[index.page(k) - 1];
    const IndexName name = index.name(k);
    markup.open(kLi);
    if (topic != kNoTopic) {
      parts.topics.link_into(topic, link);
      markup.open_link(link);
    } else if (name.in_image()) {
      markup.open_missing(name.image());
    } else {
      markup.open_missing(name.view(), true);
    }
    if (name.empty()) {
      markup.write(kNoName);  // as the contents and the heading show it
    } else if (name.in_image()) {
      markup.name(name.image());
    } else {
      markup.name(name.view());
    }
    // open_link() opened an a and both forms of open_missing() a span, so the end tag follows the
    // same test on the topic.
    markup.close(topic != kNoTopic ? kA : kSpan);
    markup.close(kLi);
    markup.write("\n");
  }
  markup.close(kUl);
  markup.write("\n");
}

void end_index(Markup& markup) {
  markup.close(kSection);
  markup.write("\n");
}

void write_index(Markup& markup, const PageTopics& topics,
                 const IndexTable& index,
                 std::span<const std::size_t> reached) {
  const ValueOrder order = order_by_value(index);
  // The parts hold references, so order is a named local that outlives them. group_pages stays
  // false: the initials link within this page.
  const IndexParts parts{
      .topics = topics, .index = index, .reached = reached, .order = order};
  write_index_start(markup, parts);
  for (std::size_t g = 0; g < order.groups.size(); ++g) {
    write_index_group(markup, parts, g);
  }
  end_index(markup);
}

}  // namespace quillet::html
