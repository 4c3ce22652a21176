// Tests of the ordered worker pool: tasks come back in the order handed out
// with what their worker made of them, never more out at once than the
// bound, and none handed to a worker while the caller holds its slot (a
// worker that fills a held slot loses a task, and the caller then waits for
// it forever: each run is under a bounded wait); what a task or a worker's
// making throws is thrown when that task is taken; and the one thread
// policy. ThreadSanitizer runs these (.ci/sanitize).

#include "output/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/bounded_wait.h"

namespace quillet {
namespace {

struct Task {
  std::size_t number = 0;  // filled by the caller
  std::string made;        // by the worker
};

// What the workers and the caller share: how many tasks the caller has
// taken back, and what the workers saw of the bound.
struct Seen {
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> most_out{0};
  std::atomic<int> workers_made{0};
  std::atomic<bool> made_on_the_caller{false};
  std::thread::id caller;
  std::size_t failing = static_cast<std::size_t>(-1);  // task that throws
};

class Worker {
 public:
  explicit Worker(Seen& seen) : seen_(seen) {
    ++seen_.workers_made;
    if (std::this_thread::get_id() == seen_.caller) {
      seen_.made_on_the_caller = true;
    }
  }

  void operator()(Task& task) {
    // Task n is out, and so is every one after the last taken up to it.
    const std::size_t out = task.number + 1 - seen_.taken.load();
    std::size_t most = seen_.most_out.load();
    while (out > most && !seen_.most_out.compare_exchange_weak(most, out)) {
    }
    if (task.number == seen_.failing) throw std::bad_alloc();
    // Now and then long enough for the others to get ahead.
    if (task.number % 7 == 3) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    task.made = "made " + std::to_string(task.number);
  }

 private:
  Seen& seen_;
};

using Pool = OrderedPool<Task, Worker>;

// Hands out `count` tasks and takes each back, checking it; what the run
// found wrong, "" when nothing.
std::string run_tasks(unsigned threads, std::size_t count, Seen& seen) {
  Pool pool(threads, seen);
  if (pool.workers() != threads) return "workers not started";
  std::string wrong;
  std::size_t next_taken = 0;
  const auto take = [&] {
    pool.take_oldest([&](Task& task) {
      const std::string expected = "made " + std::to_string(next_taken);
      if (task.number != next_taken || task.made != expected) {
        wrong = "task " + std::to_string(next_taken) + " came back as " +
                std::to_string(task.number) + ", " + task.made;
      }
      // Held a while: no worker may touch it meanwhile.
      if (next_taken % 5 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (task.made != expected) wrong = "a held task changed";
      }
      task.made.clear();
    });
    ++next_taken;
    ++seen.taken;
  };
  for (std::size_t n = 0; n < count && wrong.empty(); ++n) {
    // Filled first, as a writer gathers its next task while the workers
    // are busy: the slot of next() is the caller's even when all are out.
    pool.next().number = n;
    while (pool.full()) take();
    pool.submit();
  }
  while (!pool.empty() && wrong.empty()) take();
  return wrong;
}

TEST(OrderedPool, TasksComeBackInOrderAndNoneIsHandedOutWhileHeld) {
  for (const unsigned threads : {1U, 2U, 3U, 8U}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    const auto seen = std::make_shared<Seen>();
    seen->caller = std::this_thread::get_id();
    const auto wrong = std::make_shared<std::string>();
    ASSERT_TRUE(testing::finishes_within(std::chrono::seconds(20), [=] {
      *wrong = run_tasks(threads, 3000, *seen);
    }));
    EXPECT_EQ(*wrong, "");
    EXPECT_LE(seen->most_out.load(), kInFlightPerWorker * threads);
    EXPECT_EQ(seen->workers_made.load(), static_cast<int>(threads));
    EXPECT_FALSE(seen->made_on_the_caller.load());
  }
}

TEST(OrderedPool, WhatATaskThrowsIsThrownWhenItIsTaken) {
  const auto seen = std::make_shared<Seen>();
  seen->failing = 40;
  const auto taken = std::make_shared<std::size_t>(0);
  const auto threw = std::make_shared<bool>(false);
  // The pool stops and joins its workers when the throw leaves it.
  ASSERT_TRUE(testing::finishes_within(std::chrono::seconds(20), [=] {
    try {
      run_tasks(3, 100, *seen);
    } catch (const std::bad_alloc&) {
      *threw = true;
    }
    *taken = seen->taken.load();
  }));
  EXPECT_TRUE(*threw);
  EXPECT_EQ(*taken, 40U);  // every task before it, in order
}

// A worker that cannot be made: each of its tasks fails as if memory had
// run out while it was made.
class Unmade {
 public:
  explicit Unmade(int& /*unused*/) { throw std::bad_alloc(); }
  void operator()(Task& /*task*/) {}
};

TEST(OrderedPool, AWorkerThatCannotBeMadeFailsItsTask) {
  int unused = 0;
  OrderedPool<Task, Unmade> pool(2, unused);
  ASSERT_EQ(pool.workers(), 2U);
  pool.next().number = 0;
  pool.submit();
  EXPECT_THROW(pool.take_oldest([](Task&) {}), std::bad_alloc);
  EXPECT_TRUE(pool.empty());
}

TEST(OrderedPool, WithoutWorkersNothingIsHandedOut) {
  Seen seen;
  Pool pool(0, seen);
  EXPECT_EQ(pool.workers(), 0U);
  EXPECT_TRUE(pool.empty());
  EXPECT_TRUE(pool.full());
}

TEST(OrderedPool, OnePolicyOfWorkersForTheWorkAndTheCpus) {
  constexpr ThreadTuning kTuning = {.threads_from = 1000,
                                    .most_workers = 4,
                                    .cpus_kept = 1,
                                    .lone_worker_from = 5000};
  constexpr ThreadTuning kKeepsNone = {.threads_from = 1000,
                                       .most_workers = 4,
                                       .cpus_kept = 0,
                                       .lone_worker_from = 1000};
  struct Row {
    const ThreadTuning* tuning;
    std::size_t work;
    unsigned cpus;
    unsigned workers;
  } rows[] = {
      {&kTuning, 999, 16, 0},   // too little work
      {&kTuning, 1000, 16, 4},  // at most most_workers
      {&kTuning, 1000, 4, 3},   // one CPU kept for the caller
      {&kTuning, 1000, 3, 2},
      {&kTuning, 4999, 2, 0},  // a lone worker only from lone_worker_from
      {&kTuning, 5000, 2, 1},
      {&kTuning, 5000, 1, 0},
      {&kTuning, 5000, 0, 0},  // not known
      {&kKeepsNone, 1000, 1, 1},
      {&kKeepsNone, 1000, 2, 2},
      {&kKeepsNone, 1000, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.work) + " bytes on " +
                 std::to_string(row.cpus) + " CPUs, keeping " +
                 std::to_string(row.tuning->cpus_kept));
    EXPECT_EQ(worker_threads(*row.tuning, row.work, row.cpus), row.workers);
  }
}

}  // namespace
}  // namespace quillet
