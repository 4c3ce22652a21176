// The contents' section.

#include "html/contents_section.h"

#include <string>
#include <string_view>

#include "html/index_section.h"
#include "html/text_layout.h"
#include "html/topic_buttons.h"
#include "html/topic_nav.h"
#include "html/topic_text.h"
#include "html/written_walk.h"
#include "outline/contents_pages.h"
#include "outline/page.h"
#include "outline/reading_order.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

// The contents topic's text, and each link that makes a page as the
// target's name, linked to its topic. The page number and the fill before
// it, which the contents listing writes for paper, are left out: the page
// has no pages.
class ContentsReader {
 public:
  ContentsReader(Markup& markup, const PageTopics& topics,
                 ContentsPagesMade& made)
      : markup_(markup),
        topics_(topics),
        made_(made),
        pages_(ContentsPages::Targets::kInPlace),
        emphasis_(markup) {}

  void text(FileBytes run) {
    emphasis_.show();
    markup_.text().write_text(std::string_view(
        reinterpret_cast<const char*>(run.data()), run.size()));
  }

  void emphasis(std::uint8_t letter) { emphasis_.ask(letter); }
  void finish() { emphasis_.close_all(); }

  void link(BodyLink& link) {
    const std::optional<ContentsPage> page = pages_.next(link);
    if (!page) return;
    emphasis_.show();
    HtmlText& text = markup_.text();
    text.end_run();
    const std::optional<std::size_t> topic =
        topics_.reached(page->where, copy_);
    add_index_entry(made_.index, *page);
    made_.reached.push_back(topic.value_or(kNoTopic));
    if (topic) {
      topics_.link_into(*topic, link_);
      markup_.open_link(link_);
    } else {
      markup_.open_missing(page->where);
    }
    // A name without a character would leave a link that no one can see
    // or follow: it shows as the heading of its topic does. Written from
    // where the image holds it, so that a long name is not copied for it.
    if (page->where.empty()) {
      markup_.write(kNoName);
    } else {
      write_as_written(page->where,
                       [&](std::string_view piece) { text.write_text(piece); });
      text.end_run();
    }
    markup_.close(topic ? kA : kSpan);
  }

 private:
  Markup& markup_;
  const PageTopics& topics_;
  ContentsPagesMade& made_;
  ContentsPages pages_;
  Emphasis emphasis_;
  LinkTarget link_;   // where a link leads, its room kept
  std::string copy_;  // a quoted target made whole for its lookup
};

}  // namespace

ContentsPagesMade write_contents(Markup& markup, const PageTopics& topics,
                                 FarSplits& far_splits,
                                 std::optional<std::size_t> contents) {
  const FileBytes file = topics.image().file_bytes(0, topics.image().end());
  ContentsPagesMade made{
      .index = IndexTable(std::span(file.data(), file.size())), .reached = {}};
  if (!contents) {
    markup.open(kSection, " class=\"contents\"");
    markup.write("\n");
    markup.open(kH2);
    markup.name(kContentsTopic);
    markup.close(kH2);
    markup.write("\n");
    markup.open(kP, " class=\"missing\"");
    markup.write("This help file has no topic named ");
    markup.name(kContentsTopic);
    markup.write(".");
    markup.close(kP);
    markup.write("\n");
    return made;
  }
  markup.open_with_id(kSection, "contents", topics.topic_id_text(*contents));
  markup.write("\n");
  markup.open(kH2);
  markup.name(topics.held_name(*contents));
  markup.write(" ");
  markup.permalink(topics.topic_id_text(*contents));
  markup.close(kH2);
  markup.write("\n");
  static_cast<void>(write_button_bar(markup, topics, *contents));
  // The parser drops a line end right after <pre>: this one, not the text's.
  const TopicSpan body = topics.body(*contents);
  markup.open_pre(is_laid_out(topics.image(), body, markup.code_page()),
                  topics.held_name(*contents));
  markup.write("\n");
  markup.text().end_text();
  ContentsReader reader(markup, topics, made);
  walk_written_body(topics.image(), body, reader, &far_splits);
  reader.finish();
  markup.text().end_text();
  markup.close(kPre);
  markup.write("\n");
  return made;
}

void end_contents(Markup& markup, const PageTopics& topics,
                  const ReadingOrder& order) {
  NavTargets targets;
  if (!order.topics.empty()) targets.next = topics.link(order.topics.front());
  targets.index = topics.index_link();
  write_nav_bar(markup, targets);
  markup.close(kSection);
  markup.write("\n");
}

}  // namespace quillet::html
