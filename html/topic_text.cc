// A topic's text, with its emphasis and its links.

#include "html/topic_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "html/written_walk.h"
#include "source/byte_scan.h"
#include "source/byte_search.h"
#include "source/help_format.h"
#include "source/image_name.h"
#include "source/topic_table.h"

namespace quillet::html {

namespace {

// Whether `bytes` starts with text that the copy writes: past escape codes
// without effect, a byte that is no markup.
bool starts_with_text(FileBytes bytes) {
  const std::uint8_t* p = bytes.begin();
  while (bytes.end() - p >= 2 && p[0] == kEscape && p[1] == kEscapeNoEffect) {
    p += 2;
  }
  return p < bytes.end() && *p != kEscape && *p != kLinkOpen;
}

class TopicReader {
 public:
  TopicReader(Markup& markup, const PageTopics& topics, FarTarget& far,
              std::size_t body_end)
      : markup_(markup),
        topics_(topics),
        far_(far),
        body_end_(body_end),
        emphasis_(markup) {}

  template <typename Rule>
  std::size_t copy_text(FileBytes bytes) {
    static_assert(std::is_same_v<Rule, WrittenText>);
    if (starts_with_text(bytes)) emphasis_.show();
    return markup_.text().write_written_text(bytes);
  }

  // A byte that an escape byte stands before.
  void text(FileBytes run) {
    emphasis_.show();
    markup_.text().write_text(std::span(run.data(), run.size()));
  }

  void emphasis(std::uint8_t letter) { emphasis_.ask(letter); }

  void link(BodyLink& link) {
    emphasis_.show();
    std::optional<std::string_view> target;
    std::optional<std::size_t> topic;
    if (const std::size_t split = link.split(); split >= body_end_) {
      if (split != far_.split) {
        const std::optional<std::string_view> name = link.target_view(copy_);
        far_.split = split;
        far_.has_target = name.has_value();
        far_.target.assign(name.value_or(""));
        far_.topic = name ? topics_.reached(*name) : std::nullopt;
      }
      if (far_.has_target) target = far_.target;
      topic = far_.topic;
    } else if (const std::optional<ImageName> held = link.target_in_place()) {
      const FileBytes bytes = link_bytes(*held);
      if (find_mark<kNotAsHeld>(bytes) == bytes.size()) {
        target = std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                  bytes.size());
      } else if (!in_place(*held)) {
        target = BodyLink::view_of(*held, copy_);
      } else {
        // Looked up, and named if missing, where the image holds it.
        topic = topics_.reached(*held, copy_);
        markup_.text().end_run();
        if (topic) {
          topics_.link_into(*topic, link_);
          markup_.open_link(link_);
        } else {
          markup_.open_missing(*held);
        }
        write_shown(link, topic.has_value());
        return;
      }
      topic = topics_.reached(*target);
    }
    HtmlText& text = markup_.text();
    text.end_run();
    const std::size_t split = target
                                  ? target->find(static_cast<char>(kLinkSplit))
                                  : std::string_view::npos;
    if (topic) {
      topics_.link_into(*topic, link_);
      markup_.open_link(link_);
    } else if (split != std::string_view::npos) {
      markup_.open_other_file(target->substr(split + 1),
                              target->substr(0, split));
    } else {
      markup_.open_missing(target.value_or(""), target.has_value());
    }
    write_shown(link, topic.has_value());
  }

  void finish() { emphasis_.close_all(); }

 private:
  // A target whose file bytes are not the name's is read where the image
  // holds it when they differ only by escape bytes and 0xFF, which the
  // image reads as a space: a name with a double quote is looked up, and
  // one with a link-split byte leads to another file, by the name's bytes
  // made whole.
  static FileBytes link_bytes(const ImageName& held) {
    return held.image->file_bytes(held.start, held.end);
  }
  static bool in_place(const ImageName& held) {
    return !TopicTable::holds_quote(held) &&
           find_byte(*held.image, held.start, held.end, kLinkSplit) == held.end;
  }

  // The link's text, and the end of its element.
  void write_shown(BodyLink& link, bool leads) {
    HtmlText& text = markup_.text();
    link.shown_text([&](FileBytes run) {
      text.write_text(std::span(run.data(), run.size()));
    });
    text.end_run();
    markup_.close(leads ? kA : kSpan);
  }

  Markup& markup_;
  const PageTopics& topics_;
  FarTarget& far_;
  std::size_t body_end_;
  Emphasis emphasis_;
  std::string copy_;  // a target's name where escape bytes stand in it
  LinkTarget link_;   // where a link leads, its room kept
};

}  // namespace

void Emphasis::ask(std::uint8_t letter) {
  if (letter == kEscapePlain) {
    wanted_size_ = 0;
    return;
  }
  const Tag tag = letter == kEscapeBold ? kB : kU;
  for (std::size_t k = 0; k < wanted_size_; ++k) {
    if (wanted_[k] == tag) return;
  }
  wanted_[wanted_size_++] = tag;
}

void Emphasis::show() {
  std::size_t same = 0;
  while (same < open_size_ && same < wanted_size_ &&
         open_[same] == wanted_[same]) {
    ++same;
  }
  if (same == open_size_ && same == wanted_size_) return;
  markup_.text().end_run();
  while (open_size_ > same) markup_.close(open_[--open_size_]);
  while (open_size_ < wanted_size_) {
    open_[open_size_] = wanted_[open_size_];
    markup_.open(open_[open_size_++]);
  }
}

void Emphasis::close_all() {
  wanted_size_ = 0;
  show();
}

std::size_t write_topic_text(Markup& markup, const PageTopics& topics,
                             FarSplits& far_splits, FarTarget& far_target,
                             std::size_t k) {
  const TopicSpan body = topics.body(k);
  TopicReader reader(markup, topics, far_target, body.end);
  const std::size_t walked =
      walk_written_body(topics.image(), body, reader, &far_splits);
  reader.finish();
  return walked;
}

}  // namespace quillet::html
