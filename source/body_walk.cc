// The parts of a link that the walk locates when asked.

#include "source/body_walk.h"

#include "source/byte_search.h"

namespace quillet {

std::size_t BodyLink::split_search_start() const {
  // After a NUL that ended the shown text, the split byte lies further on.
  return shown_end_ == kUnknown ? open_ + 1 : shown_end_;
}

std::size_t BodyLink::split() {
  if (split_ == kUnknown) {
    split_ = find_byte(image_, split_search_start(), image_.end(), kLinkSplit);
    reached(split_ + 1);
  }
  return split_;
}

std::size_t BodyLink::close() {
  if (close_ == kUnknown) {
    // Without a split byte, the search starts past the data end and answers
    // the data end.
    close_ = find_byte(image_, split() + 1, image_.end(), kLinkOpen);
    reached(close_ + 1);
  }
  return close_;
}

std::optional<std::string> BodyLink::target() {
  if (split() == image_.end()) return std::nullopt;
  std::string name;
  const std::size_t from = split() + 1;
  const std::size_t to = close();
  for (std::size_t p = from; p < to; ++p) {
    const std::uint8_t b = image_[p];
    if (b == kNul) break;
    if (b != kEscape) name += static_cast<char>(b);
  }
  return name;
}

std::size_t BodyLink::resume() {
  if (close_ != kUnknown) return close_ + 1;
  std::size_t split = split_;
  if (split == kUnknown) {
    split = find_byte(image_, split_search_start(), body_end_, kLinkSplit);
  }
  // These searches stay inside the body, which the walk reads anyway.
  if (split >= body_end_) return body_end_;
  return find_byte(image_, split + 1, body_end_, kLinkOpen) + 1;
}

std::optional<std::string> page_target(BodyLink& link) { return link.target(); }

}  // namespace quillet
