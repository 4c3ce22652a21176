// Tests of the lookup that the page's sections make from several threads:
// every answer is the topic table's, and the lock is taken where the table
// may learn. A name with a double quote is looked up by the table's path
// that keeps what it learns, so two such lookups at once are a data race:
// the locking is checked here directly, by holding the lock and seeing which
// lookups wait for it, so that a lookup made without it fails the test on
// every run and not only under ThreadSanitizer (.ci/sanitize runs these
// too); and many threads' first lookups of quoted names at once, which
// showed a reader-writer lock of mingw-w64 letting a thread read an answer
// still being found.

#include "html/topic_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "source/help_image.h"
#include "source/topic_table.h"
#include "tests/failing_allocations.h"
#include "tests/test_bytes.h"

namespace quillet::html {
namespace {

using testing::kHeldQuote;

std::string topic(const std::string& name) {
  return "::::\"" + name + "\" 0 0\r\n:eh\r\n";
}

// A lookup on a thread of its own, and whether it has answered.
class Lookup {
 public:
  Lookup(TopicLookup& lookup, std::string name)
      : thread_([this, &lookup, name] {
          answer_ = lookup.reached(name);
          done_ = true;
        }) {}
  ~Lookup() { thread_.join(); }

  // Whether it answers within `wait`.
  bool answers_within(std::chrono::milliseconds wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done_;
  }
  // Requires answers_within() to have been true.
  std::optional<std::size_t> answer() const { return answer_; }

 private:
  std::optional<std::size_t> answer_;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: it uses the rest
};

constexpr std::chrono::milliseconds kBlocked(200);
constexpr std::chrono::seconds kAnswered(20);

struct Help {
  Help()
      : text(topic("Plain") + "p\r\n" + topic("Q\"x\"") + "q\r\n" +
             topic("R\"y\"") + "r\r\n"),
        bytes(text.begin(), text.end()) {}
  std::string text;
  std::vector<std::uint8_t> bytes;
  HelpImage image{bytes};
  TopicTable table{image};
  std::mutex quoted;
  TopicLookup lookup{table, quoted};
};

const std::string kQuotedQ = "Q" + kHeldQuote + "x";
const std::string kQuotedR = "R" + kHeldQuote + "y";

TEST(TopicLookup, AnswersAsTheTopicTable) {
  // More quoted names than the first table of published answers holds.
  Help help;
  EXPECT_EQ(help.lookup.reached("Plain"), 0U);
  EXPECT_EQ(help.lookup.reached(kQuotedQ), 1U);
  EXPECT_EQ(help.lookup.reached(kQuotedQ), 1U);  // as published
  EXPECT_EQ(help.lookup.reached(kQuotedR), 2U);
  EXPECT_EQ(help.lookup.reached("None"), std::nullopt);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 100; ++k) {
      const std::string name = "N" + kHeldQuote + std::to_string(k);
      ASSERT_EQ(help.lookup.reached(name), std::nullopt) << name;
    }
    EXPECT_EQ(help.lookup.reached(kQuotedQ), 1U);
    EXPECT_EQ(help.lookup.reached(kQuotedR), 2U);
  }
}

TEST(TopicLookup, LongQuotedNamesArePublishedUpToABoundInBytes) {
  // 100 names of Q, a quote and 100,000 bytes, looked up twice: their
  // answers are published up to 4 MiB of names, and kept once, not by the
  // table as well.
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  constexpr std::size_t kLong = 100000;
  Help help;
  const std::size_t before = testing::bytes_allocated();
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 100; ++k) {
      std::string name(kLong + 5, 'z');
      name.resize(2 + kLong);
      name[0] = 'Q';
      name[1] = static_cast<char>(testing::kQuoteByte);
      name += std::to_string(k);
      ASSERT_EQ(help.lookup.reached(name), std::nullopt) << k;
    }
  }
  // The names made here, and a little more for the rest.
  EXPECT_LE(testing::bytes_allocated() - before,
            200 * (kLong + 5) + (std::size_t{5} << 20));
}

TEST(TopicLookup, AQuotedNameWaitsForTheLock) {
  // While the lock is held, a lookup of a plain name answers, and so does
  // one of a quoted name answered before; one of a quoted name not yet
  // answered waits.
  Help help;
  ASSERT_EQ(help.lookup.reached(kQuotedQ), 1U);
  std::unique_lock held(help.quoted);
  Lookup plain(help.lookup, "Plain");
  Lookup known(help.lookup, kQuotedQ);
  Lookup fresh(help.lookup, kQuotedR);
  // No ASSERT while the lock is held: the lookups' threads must be able to
  // finish before they are joined.
  EXPECT_TRUE(plain.answers_within(kAnswered));
  EXPECT_TRUE(known.answers_within(kAnswered));
  EXPECT_FALSE(fresh.answers_within(kBlocked));
  held.unlock();
  for (const Lookup* lookup : {&plain, &known, &fresh}) {
    ASSERT_TRUE(lookup->answers_within(kAnswered));
  }
  EXPECT_EQ(plain.answer(), 0U);
  EXPECT_EQ(known.answer(), 1U);
  EXPECT_EQ(fresh.answer(), 2U);
}

TEST(TopicLookup, QuotedNamesFromManyThreadsAtOnce) {
  // Lookups that learn and that read, of plain and quoted names, from eight
  // threads started at once, each round on a table that knows no quoted
  // name yet: every thread gets the table's answer, also the ones that wait
  // while another learns it. (ThreadSanitizer sees any access that the
  // lock does not order.)
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Help help;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    std::latch start(8);
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int k = 0; k < 20; ++k) {
          const std::string suffix = std::to_string((k + t) % 10);
          if (help.lookup.reached(kQuotedQ) != 1U) ++wrong;
          if (help.lookup.reached("Q" + kHeldQuote + suffix) != std::nullopt) {
            ++wrong;
          }
          if (help.lookup.reached(kQuotedR) != 2U) ++wrong;
          if (help.lookup.reached("Plain") != 0U) ++wrong;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(wrong.load(), 0);
  }
}

}  // namespace
}  // namespace quillet::html
