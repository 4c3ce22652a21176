// The parts of a link that the walk locates when asked.

#include "source/body_walk.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "source/byte_search.h"

namespace quillet {

namespace {

// What ends a target's name: its closing byte, or a NUL before it.
constexpr std::array<std::uint8_t, 2> kNameEnds = {kLinkOpen, kNul};
constexpr std::array<std::uint8_t, 1> kNulByte = {kNul};
constexpr std::array<std::uint8_t, 1> kEscapeByte = {kEscape};

}  // namespace

std::size_t BodyLink::split_search_start() const {
  // After a NUL that ended the shown text, the split byte lies further on.
  return shown_end_ == kUnknown ? open_ + 1 : shown_end_;
}

std::size_t BodyLink::split() {
  if (split_ == kUnknown) {
    const std::size_t from = split_search_start();
    if (far_splits_ == nullptr) {
      split_ = find_byte(image_, from, image_.end(), kLinkSplit);
    } else {
      split_ = find_byte(image_, from, std::max(from, body_end_), kLinkSplit);
      if (split_ >= body_end_) split_ = far_splits_->find(split_);
    }
    reached(split_ + 1);
  }
  return split_;
}

std::size_t FarSplits::find(std::size_t from) {
  const std::size_t end = image_.end();
  if (from >= end) return end;
  auto next = known_.upper_bound(from);
  if (next != known_.begin()) {
    const auto before = std::prev(next);
    if (from <= before->second) return before->second;
  }
  // Up to the next stretch known, whose answer is this one's too when no
  // split byte comes first.
  const std::size_t limit = next == known_.end() ? end : next->first;
  std::size_t found = find_byte(image_, from, limit, kLinkSplit);
  if (found == limit && next != known_.end()) {
    found = next->second;
    known_.erase(next);
  }
  known_.emplace(from, found);
  return found;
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

std::optional<ImageName> BodyLink::target_in_place() {
  if (split() == image_.end()) return std::nullopt;
  const std::size_t from = split() + 1;
  std::size_t to = close_;
  if (to == kUnknown) {
    to = from + find_mark<kNameEnds>(image_.file_bytes(from, image_.end()));
    reached(to + 1);
    if (to == image_.end() || image_[to] == kLinkOpen) close_ = to;
  } else {
    to = from + find_mark<kNulByte>(image_.file_bytes(from, to));
  }
  // Escape bytes are left out of the name; the file's bytes before the
  // first one are all the name's.
  const FileBytes bytes = image_.file_bytes(from, to);
  std::size_t size = find_mark<kEscapeByte>(bytes);
  for (std::size_t p = from + size; p < to; ++p) {
    if (image_[p] != kEscape) ++size;
  }
  return ImageName{&image_, from, to, size};
}

std::optional<std::string_view> BodyLink::target_view(std::string& copy,
                                                      ImageName* where) {
  const std::optional<ImageName> held = target_in_place();
  if (!held) return std::nullopt;
  if (where != nullptr) *where = *held;
  return view_of(*held, copy);
}

std::string_view BodyLink::view_of(const ImageName& held, std::string& copy) {
  // The file's bytes are the held ones but for escape bytes, left out, and
  // the two bytes that the quote encoding changes.
  const HelpImage& image = *held.image;
  const FileBytes bytes = image.file_bytes(held.start, held.end);
  const std::size_t same = find_mark<kNotAsHeld>(bytes);
  if (same == bytes.size()) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  // The copy's room counted first, exactly: a long name grown a byte at a
  // time would allocate half as much again while it moved.
  copy.clear();
  copy.reserve(held.size);
  copy.append(reinterpret_cast<const char*>(bytes.data()), same);
  for (std::size_t p = held.start + same; p < held.end; ++p) {
    const std::uint8_t b = image[p];
    if (b != kEscape) copy += static_cast<char>(b);
  }
  return copy;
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

}  // namespace quillet
