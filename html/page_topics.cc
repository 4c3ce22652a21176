// The topics of the page.

#include "html/page_topics.h"

#include "html/html_ids.h"

namespace quillet::html {

void PageTopics::NameList::push_back(std::string_view name) {
  bytes_ += name;
  ends_.push_back(bytes_.size());
}

std::string_view PageTopics::NameList::operator[](std::size_t k) const {
  const std::size_t start = k == 0 ? 0 : ends_[k - 1];
  return std::string_view(bytes_).substr(start, ends_[k] - start);
}

PageTopics::PageTopics(const HelpImage& image, TopicTable& topics,
                       std::string_view reserved)
    : image_(image), lookup_(topics, quoted_) {
  const std::size_t count = topics.topic_count();
  names_.reserve(count);
  bodies_.reserve(count);
  ids_.reserve(count);
  // Its table of the ids taken is of no use once every id is made.
  IdMaker ids;
  ids.reserve(reserved);
  for (std::size_t k = 0; k < count; ++k) {
    const TopicTable::Topic topic = topics.topic(k);
    names_.push_back(topic.name);
    bodies_.push_back(topic.body);
    ids_.push_back(ids.make(topic.name));
  }
}

void PageTopics::NameList::release() {
  std::string().swap(bytes_);
  std::vector<std::size_t>().swap(ends_);
}

void PageTopics::forget_texts() {
  names_.release();
  std::vector<TopicSpan>().swap(bodies_);
}

}  // namespace quillet::html
