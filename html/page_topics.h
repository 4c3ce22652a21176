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

#include "html/markup.h"
#include "html/page_names.h"
#include "html/topic_lookup.h"
#include "html/written_topics.h"
#include "source/help_image.h"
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
  // Topic k's name (held as in the image), body and id.
  std::string_view name(std::size_t k) const { return names_[k]; }
  TopicSpan body(std::size_t k) const { return bodies_[k]; }
  std::string_view id(std::size_t k) const { return ids_[k]; }

  // Where a link to topic k leads, and one to the index: on this page, or,
  // once the topics are placed on pages of their own, on theirs.
  LinkTarget link(std::size_t k) const;
  LinkTarget index_link() const;
  // Gives each topic a page of its own (page_names.h), `start`'s being the
  // start page. Before any link is written.
  void place_on_pages(std::optional<std::size_t> start);
  bool on_pages() const { return pages_.has_value(); }
  // The file of topic k's page, after place_on_pages().
  std::string page(std::size_t k) const { return pages_->page(k, id(k)); }

  // Topic k's line of buttons, an empty span when it has no block.
  TopicSpan buttons(std::size_t k) const;
  // The preamble's lines.
  const Preamble& preamble() const { return preamble_; }

  // The topic that a link to `name` reaches; from any thread.
  std::optional<std::size_t> reached(std::string_view name) const;

  // Frees the names and bodies once the last section is written: the index
  // needs the ids alone.
  void forget_texts();

 private:
  // Names kept end to end in one string: a few bytes a name beyond its own,
  // where a string each takes its header and often a block of its own.
  class NameList {
   public:
    void reserve(std::size_t names) { ends_.reserve(names); }
    void push_back(std::string_view name);
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t k) const;
    // Frees every name.
    void release();

   private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
  };

  const HelpImage& image_;
  Preamble preamble_;
  NameList names_;
  std::vector<TopicSpan> bodies_;
  // The topics that have a button block, in order, with their lines.
  std::vector<std::pair<std::size_t, TopicSpan>> buttons_;
  // What a name that the table finds among the preamble's headers reaches:
  // the first topic of that very name, if any. Empty without a preamble.
  std::unordered_map<std::string, std::optional<std::size_t>> preamble_names_;
  NameList ids_;
  std::optional<PageNames> pages_;
  std::mutex quoted_;
  // Its lookups learn, safely from any thread.
  mutable TopicLookup lookup_;  // after quoted_, which it takes
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_PAGE_TOPICS_H_
