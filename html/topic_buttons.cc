// The buttons of a topic's block.

#include "html/topic_buttons.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/topic_nav.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

// Asked only of bytes outside a link, as take() copies spaces too: "See also" is one button as a
// link's label and two, "See" and "also", as bare text.
bool separates(std::uint8_t b) {
  return b == kSpace || b == '\t' || b == kCarriageReturn || b == kLineFeed;
}

// The rel of a button that a help viewer shows for the topic before, after
// or above this one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRels = {
    {{"<<<<", "prev"}, {">>>>", "next"}, {"Up", "up"}}};

}  // namespace

// One pass over the line: bare bytes gather in `label` until a separator, a link or the line's end
// closes it, and a link is read whole from its link-open byte.
std::vector<TopicButton> read_buttons(const HelpImage& image, TopicSpan line) {
  std::vector<TopicButton> buttons;
  std::string label;
  const auto end_label = [&] {
    if (!label.empty())
      buttons.push_back({.label = std::move(label), .target = {}});
    label.clear();
  };
  // The bytes from `from` up to the first `stop` or the line's end, escape
  // bytes left out as in a link; answers where it stopped.
  const auto take = [&](std::size_t from, std::uint8_t stop,
                        std::string& into) {
    std::size_t p = from;
    for (; p < line.end && image[p] != stop; ++p) {
      if (image[p] != kEscape) into += static_cast<char>(image[p]);
    }
    return p;
  };
  std::size_t i = line.start;
  while (i < line.end) {
    const std::uint8_t b = image[i];
    if (b == kEscape) {
      // An escape byte that ends the line has no letter to read; the label gathered so far is
      // still pushed after the loop.
      if (i + 1 == line.end) break;
      const std::uint8_t letter = image[i + 1];
      // These codes do not end a label: "Ba", an escape byte, "b" and "ck" give one button,
      // "Back".
      if (letter != kEscapeBold && letter != kEscapeUnderline &&
          letter != kEscapePlain && letter != kEscapeNoEffect) {
        label += static_cast<char>(letter);
      }
      i += 2;
    } else if (b == kLinkOpen) {
      end_label();
      TopicButton button;
      const std::size_t split = take(i + 1, kLinkSplit, button.label);
      i = split;
      if (split < line.end) {
        std::string target;
        const std::size_t close = take(split + 1, kLinkOpen, target);
        // A target cut off by the line's end is dropped, and its button leads nowhere. `i` then
        // becomes line.end + 1, which the loop's test by < still stops at.
        if (close < line.end) button.target = std::move(target);
        i = close + 1;
      }
      if (!button.label.empty() || button.target) {
        buttons.push_back(std::move(button));
      }
    } else if (separates(b)) {
      end_label();
      ++i;
    } else {
      label += static_cast<char>(b);
      ++i;
    }
  }
  end_label();
  return buttons;
}

std::vector<TopicButton> topic_buttons(const PageTopics& topics,
                                       std::size_t k) {
  const TopicSpan line = topics.buttons(k);
  if (line.empty()) return {};
  return read_buttons(topics.image(), line);
}

bool write_button_bar(Markup& markup, const PageTopics& topics, std::size_t k) {
  const std::vector<TopicButton> buttons = topic_buttons(topics, k);
  if (buttons.empty()) return false;
  std::vector<NavLink> links;
  links.reserve(buttons.size());
  for (const TopicButton& button : buttons) {
    // The label is a view into `buttons`, which must stay unchanged until the bar is written.
    NavLink link{.label = button.label, .target = {}, .rel = {}};
    const std::optional<std::size_t> topic =
        button.target ? topics.reached(*button.target) : std::nullopt;
    if (topic) {
      link.target = topics.link(*topic);
      // Labels are matched byte for byte, and only once the target has reached a topic: a "<<<<"
      // that reaches none gets no rel.
      for (const auto& [label, rel] : kRels) {
        if (button.label == label) link.rel = rel;
      }
    }
    links.push_back(link);
  }
  write_nav_bar(markup, links);
  return true;
}

}  // namespace quillet::html
