// Topics' navigation bars.

#include "html/topic_nav.h"

#include <array>

namespace quillet::html {

// The space goes before every link but the first, so none trails. With no links an empty paragraph
// is still written, which write_button_bar() avoids by returning early.
void write_nav_bar(Markup& markup, std::span<const NavLink> links) {
  markup.open(kP, " class=\"topic-nav\"");
  bool first = true;
  for (const NavLink& link : links) {
    if (!first) markup.write(" ");
    first = false;
    if (link.target) {
      markup.open_link(*link.target, link.rel);
      markup.name(link.label);
      markup.close(kA);
    } else {
      markup.open(kSpan, " class=\"off\"");
      markup.name(link.label);
      markup.close(kSpan);
    }
  }
  markup.close(kP);
  markup.write("\n");
}

void write_nav_bar(Markup& markup, const NavTargets& targets) {
  const std::array<NavLink, 4> links = {{
      {.label = "Previous", .target = targets.previous, .rel = "prev"},
      {.label = "Next", .target = targets.next, .rel = "next"},
      {.label = "Contents", .target = targets.up, .rel = "up"},
      {.label = "Index", .target = targets.index, .rel = ""},
  }};
  // The array becomes a span here, which selects the overload above rather than this one; it
  // outlives the call, so the span stays valid.
  write_nav_bar(markup, links);
}

}  // namespace quillet::html
