// The threads that write the page's sections, by the one policy of the
// writers (worker_threads): the calling thread keeps no CPU, for it only
// hands the runs out and writes them, and a lone worker never starts.

#include "html/topic_sections.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "output/ordered_pool.h"

namespace quillet::html {
namespace {

TEST(TopicSections, ThreadsForTheBodiesAndTheCpus) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Row {
    std::size_t body_bytes;
    unsigned cpus;
    unsigned threads;
  } rows[] = {
      {4 * kMiB - 1, 15, 0}, {4 * kMiB, 15, 8},  {100 * kMiB, 4, 4},
      {100 * kMiB, 2, 2},    {100 * kMiB, 1, 0}, {100 * kMiB, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.body_bytes) + " bytes, " +
                 std::to_string(row.cpus) + " CPUs");
    EXPECT_EQ(worker_threads(kSectionThreads, row.body_bytes, row.cpus),
              row.threads);
  }
}

}  // namespace
}  // namespace quillet::html
