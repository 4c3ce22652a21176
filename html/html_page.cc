// The page, part by part: the skeleton around the sections, the contents,
// the topics' sections and the index, each written by its own unit; markup
// from one tag table (markup.h), text through HtmlText alone, ids from
// IdMaker alone (page_topics.h).

#include "html/html_page.h"

#include <cassert>
#include <optional>
#include <string_view>

#include "html/contents_section.h"
#include "html/index_section.h"
#include "html/language_tag.h"
#include "html/markup.h"
#include "html/page_skeleton.h"
#include "html/page_topics.h"
#include "html/topic_sections.h"
#include "outline/reading_order.h"
#include "source/body_walk.h"
#include "source/help_format.h"

namespace quillet::html {

HelpPage::HelpPage(std::span<const std::uint8_t> file)
    : image_(file), topics_(image_) {}

bool HelpPage::write(const PageOptions& options, ByteSink& out) {
  PageTopics topics(image_, topics_, kIndexId);
  Markup markup(options.code_page, out);
  // Each body is walked once, but a link's search for its split byte may
  // run on through the bodies after it.
  FarSplits far_splits(image_);

  // A contents that links to itself reaches its own section: every topic
  // stands once, and the contents topic's section is the contents.
  const std::optional<std::size_t> contents = topics.reached(kContentsTopic);
  std::optional<std::string_view> contents_id;
  if (contents) contents_id = topics.id(*contents);

  assert(is_language_tag(options.lang));
  write_page_start(markup, options.title, options.lang, contents_id);
  ContentsPagesMade pages =
      write_contents(markup, topics, far_splits, contents);
  const ReadingOrder order =
      reading_order(pages.reached, topics.size(), contents);
  end_contents(markup, topics, order);
  write_topic_sections(markup, topics, far_splits, order, options.code_page,
                       {.threads = options.threads, .cpus = options.cpus});
  topics.forget_texts();
  write_index(markup, topics, pages.index, pages.reached);
  write_page_end(markup);
  return markup.flush();
}

}  // namespace quillet::html
