// The contents' section.

#include "html/contents_section.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "html/topic_buttons.h"
#include "html/topic_text.h"
#include "html/written_walk.h"
#include "outline/contents_pages.h"
#include "outline/page.h"
#include "outline/reading_order.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

// The contents topic's text, and each link that makes a page as the
// contents listing shows it. The column counts the bytes shown, as the
// contents listing counts them, so that the fill is the listing's.
class ContentsReader {
 public:
  ContentsReader(Markup& markup, const PageTopics& topics,
                 ContentsPagesMade& made)
      : markup_(markup), topics_(topics), made_(made), emphasis_(markup) {}

  void text(FileBytes run) {
    emphasis_.show();
    show(std::string_view(reinterpret_cast<const char*>(run.data()),
                          run.size()));
  }

  void emphasis(std::uint8_t letter) { emphasis_.ask(letter); }
  void finish() { emphasis_.close_all(); }

  void link(BodyLink& link) {
    const std::optional<ContentsPage> page = pages_.next(link);
    if (!page) return;
    emphasis_.show();
    HtmlText& text = markup_.text();
    text.end_run();
    const std::optional<std::size_t> topic = topics_.reached(page->target);
    add_index_entry(made_.index, page->target, page->page);
    made_.reached.push_back(topic.value_or(kNoTopic));
    if (topic) {
      markup_.open_link(topics_.id(*topic));
    } else {
      markup_.open_missing(page->target, true);
    }
    show(as_written(page->target));
    text.end_run();
    markup_.close(topic ? kA : kSpan);
    show(std::string(contents_fill(column_, page->page), kFill));
    text.end_run();
    markup_.open(kSpan, " class=\"page\"");
    show(page->page.digits);
    text.end_run();
    markup_.close(kSpan);
  }

 private:
  // Text as the contents listing holds it, but for a 0xFF of the file,
  // which the text writer shows as the space it is read as: one column
  // either way.
  void show(std::string_view bytes) {
    markup_.text().write_text(bytes);
    column_ = column_after(column_, bytes);
  }

  Markup& markup_;
  const PageTopics& topics_;
  ContentsPagesMade& made_;
  ContentsPages pages_;
  std::int64_t column_ = 0;
  Emphasis emphasis_;
};

}  // namespace

ContentsPagesMade write_contents(Markup& markup, const PageTopics& topics,
                                 FarSplits& far_splits,
                                 std::optional<std::size_t> contents) {
  ContentsPagesMade made;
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
    markup.close(kSection);
    markup.write("\n");
    return made;
  }
  markup.open_with_id(kSection, "contents", topics.id(*contents));
  markup.write("\n");
  markup.open(kH2);
  markup.name(topics.name(*contents));
  markup.close(kH2);
  markup.write("\n");
  static_cast<void>(write_button_bar(markup, topics, *contents));
  // The parser drops a line end right after <pre>: this one, not the text's.
  markup.open(kPre);
  markup.write("\n");
  markup.text().end_text();
  ContentsReader reader(markup, topics, made);
  walk_written_body(topics.image(), topics.body(*contents), reader,
                    &far_splits);
  reader.finish();
  markup.text().end_text();
  markup.close(kPre);
  markup.write("\n");
  markup.close(kSection);
  markup.write("\n");
  return made;
}

}  // namespace quillet::html
