// What every section of the page is made from, read alike by the threads
// that write sections: the image, the topics in file order with their
// names, bodies, button lines and ids, read as the file is written
// (written_topics.h: the preamble's headers are no topics), and the lookup
// of link targets.

#ifndef QUILLET_HTML_PAGE_TOPICS_H_
#define QUILLET_HTML_PAGE_TOPICS_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "html/html_ids.h"
#include "html/markup.h"
#include "html/page_names.h"
#include "html/topic_lookup.h"
#include "html/written_topics.h"
#include "source/help_image.h"
#include "source/image_name.h"
#include "source/number_list.h"
#include "source/topic_span.h"
#include "source/topic_table.h"

namespace quillet::html {

class PageTopics {
 public:
  // The topics of `topics`, over `image`, with their ids, none of which is
  // one of `reserved` (the writer's own). Both must outlive the
  // PageTopics.
  PageTopics(const HelpImage& image, TopicTable& topics,
             std::string_view reserved);
  PageTopics(const PageTopics&) = delete;
  PageTopics& operator=(const PageTopics&) = delete;

  const HelpImage& image() const { return image_; }
  std::size_t size() const { return ids_.size(); }
  // Topic k's name, where the image holds it (its end found in the topic
  // table at each call), for a writer that shows it from there.
  ImageName held_name(std::size_t k) const {
    const TopicTable::HeldName held = table_.held_name(preamble_.headers + k);
    return {.image = &image_,
            .start = held.start,
            .end = held.end,
            .size = held.size};
  }
  // Topic k's body.
  TopicSpan body(std::size_t k) const {
    return {body_starts_[k], body_ends_[k]};
  }
  // Topic k's id, made anew from its name at each call (html_ids.h): what
  // holds a view of it holds the string too.
  std::string topic_id(std::size_t k) const { return ids_.id(k); }
  // The same in place of what `out` held, in its room.
  void topic_id_into(std::size_t k, std::string& out) const {
    ids_.id_into(k, out);
  }
  // The same as its parts, a view of what the ids keep: no string made.
  IdText topic_id_text(std::size_t k) const { return ids_.text(k); }

  // Where a link to topic k leads, and one to the index: on this page, or,
  // once the topics are placed on pages of their own, on theirs.
  LinkTarget link(std::size_t k) const;
  // The same in place of what `out` held, in its room: a writer of many
  // links allocates for few.
  void link_into(std::size_t k, LinkTarget& out) const;
  LinkTarget index_link() const;
  // Gives each topic a page of its own (page_names.h), `start`'s being the
  // start page. Before any link is written.
  void place_on_pages(std::optional<std::size_t> start);
  bool on_pages() const { return pages_.has_value(); }
  // The file of topic k's page, after place_on_pages().
  std::string page(std::size_t k) const { return pages_->page(k, page_id(k)); }

  // Topic k's line of buttons, an empty span when it has no block.
  TopicSpan buttons(std::size_t k) const;
  // The preamble's lines.
  const Preamble& preamble() const { return preamble_; }

  // The topic that a link to `name` reaches; from any thread.
  std::optional<std::size_t> reached(std::string_view name) const;
  // The same of a name where the image holds it: one without kQuote is
  // looked up where it stands, with no copy; one with kQuote, and one that
  // the table finds among the preamble's headers, is made whole in
  // `scratch`, whose room the caller keeps from link to link.
  std::optional<std::size_t> reached(const ImageName& name,
                                     std::string& scratch) const;

  // Frees the bodies and button lines once the last section is written:
  // the index needs the ids alone, which are made from the names.
  void forget_texts();

 private:
  // Topic k's id cut to the kMaxPageKey bytes that its page's name is made
  // from (page_names.h): the pages are named, and sorted by their names,
  // with no copy of a long id.
  std::string page_id(std::size_t k) const;
  // The topic that the table's header `header`, found for `name`, reaches.
  std::optional<std::size_t> topic_of(std::optional<std::size_t> header,
                                      std::string_view name) const;

  const HelpImage& image_;
  const TopicTable& table_;
  Preamble preamble_;
  // The ids, and the bodies' ends, in four bytes each where they fit: a
  // file of short headers costs a few bytes a header beyond the topic
  // table's.
  IdMaker ids_;
  NumberList body_starts_;
  NumberList body_ends_;
  // The topics that have a button block, in order, with their lines.
  std::vector<std::pair<std::size_t, TopicSpan>> buttons_;
  // What a name that the table finds among the preamble's headers reaches:
  // the first topic of that very name, if any. Empty without a preamble.
  std::unordered_map<std::string, std::optional<std::size_t>> preamble_names_;
  std::optional<PageNames> pages_;
  std::mutex quoted_;
  // Its lookups learn, safely from any thread.
  mutable TopicLookup lookup_;  // after quoted_, which it takes
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_PAGE_TOPICS_H_
