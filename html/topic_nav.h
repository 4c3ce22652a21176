// A topic's navigation bar: a short line of links to the topics a reader
// goes to from it, each with its rel where one applies, and a link that
// does not apply shown as unavailable text in its place, so that the bar
// keeps its shape from one topic to the next. The bar made from the page's
// order (previous, next, up to the contents, the index) and a bar made from
// a topic's own buttons are written alike.

#ifndef QUILLET_HTML_TOPIC_NAV_H_
#define QUILLET_HTML_TOPIC_NAV_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "html/markup.h"

namespace quillet::html {

struct NavLink {
  // The link's text, bytes in the help file's code page (the writer's own
  // words are ASCII, the same bytes in every page it reads).
  std::string_view label;
  // Where it leads; none shows the label as unavailable.
  std::optional<LinkTarget> target;
  // "prev", "next", "up", or empty for none.
  std::string_view rel;
};

// The targets of a bar made from the page's order: the sections before and
// after the topic's, the contents above it, and the index.
struct NavTargets {
  std::optional<LinkTarget> previous;
  std::optional<LinkTarget> next;
  std::optional<LinkTarget> up;
  std::optional<LinkTarget> index;
};

// Writes <p class="topic-nav">, the links with a space between each two,
// </p> and a line end.
void write_nav_bar(Markup& markup, std::span<const NavLink> links);
// The bar of `targets`: Previous, Next, Contents (rel up), Index.
void write_nav_bar(Markup& markup, const NavTargets& targets);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_NAV_H_
