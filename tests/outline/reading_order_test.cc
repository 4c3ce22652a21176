// Tests of the reading edition's order of topics: the contents' topics in
// the order of their first page, each once, then the rest in file order,
// the contents topic never.

#include "outline/reading_order.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace quillet {
namespace {

TEST(ReadingOrder, ContentsTopicsFirstThenTheRestInFileOrder) {
  struct Row {
    const char* label;
    std::vector<std::size_t> page_topics;
    std::size_t topic_count;
    std::optional<std::size_t> contents;
    std::vector<std::size_t> topics;
    std::size_t listed;
  } rows[] = {
      {"no contents", {}, 3, std::nullopt, {0, 1, 2}, 0},
      {"no topics", {kNoTopic}, 0, std::nullopt, {}, 0},
      {"first pages decide, missing ones reach nothing",
       {2, 0, 2, kNoTopic, 3},
       5,
       1,
       {2, 0, 3, 4},
       3},
      {"a contents that links to itself", {1, 1}, 2, 1, {0}, 0},
      {"every topic listed", {1, 0}, 2, std::nullopt, {1, 0}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ReadingOrder order =
        reading_order(row.page_topics, row.topic_count, row.contents);
    EXPECT_EQ(order.topics, row.topics);
    EXPECT_EQ(order.listed, row.listed);
  }
}

}  // namespace
}  // namespace quillet
