// Memory running out on the threads that a writer starts, as a failing
// allocator shows it: while a FailingAllocations stands, one allocation made
// by any thread but the one that made it throws std::bad_alloc, as the
// system's allocator does when memory runs out there. The replacement of
// operator new that does it is in failing_allocations_test.cc; outside a
// FailingAllocations it allocates as the library does. ThreadSanitizer's
// runtime brings an operator new of its own, which cannot be replaced: in
// its build nothing fails, and the tests that need it are skipped.

#ifndef QUILLET_TESTS_FAILING_ALLOCATIONS_H_
#define QUILLET_TESTS_FAILING_ALLOCATIONS_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>

namespace quillet::testing {

#if defined(__SANITIZE_THREAD__)
#define QUILLET_TESTS_ALLOCATIONS_CAN_FAIL 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLET_TESTS_ALLOCATIONS_CAN_FAIL 0
#endif
#endif
#ifndef QUILLET_TESTS_ALLOCATIONS_CAN_FAIL
#define QUILLET_TESTS_ALLOCATIONS_CAN_FAIL 1
#endif
inline constexpr bool kAllocationsCanFail = QUILLET_TESTS_ALLOCATIONS_CAN_FAIL;

class FailingAllocations {
 public:
  // The `nth` allocation (from 1) that another thread makes from now on
  // throws; the others do not.
  explicit FailingAllocations(std::size_t nth);
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations();

  // Whether the allocation has thrown.
  bool thrown() const;
};

// While a NoMemory stands, every allocation of every thread throws
// std::bad_alloc: memory that has run out for good, as for the clean-up of
// a run that stopped for want of it.
class NoMemory {
 public:
  NoMemory();
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
  ~NoMemory();
};

// The bytes that the throwing forms of operator new have handed out since
// the test program started, on every thread, none counted back when freed:
// what code allocates in all, and so at least the most it holds at once.
// Zero where allocations cannot fail (kAllocationsCanFail).
std::size_t bytes_allocated();

// For each of `nths`, runs `run()` with that allocation of another thread
// failing: when it fails, run() must throw std::bad_alloc, the failure of a
// file that does not fit in memory; when none fails (run() made fewer), it
// must not throw, and complete(what it answered) must hold. Answers how
// many of them failed. Where allocations cannot fail (kAllocationsCanFail),
// the test must skip.
template <typename Run, typename Complete>
int with_failing_allocations(std::initializer_list<std::size_t> nths, Run run,
                             Complete complete) {
  int failed = 0;
  for (const std::size_t nth : nths) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
    std::optional<decltype(run())> made;
    bool threw = false;
    {
      const FailingAllocations failing(nth);
      try {
        made.emplace(run());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      if (failing.thrown()) {
        ++failed;
        EXPECT_TRUE(threw);
        continue;
      }
    }
    EXPECT_FALSE(threw);
    if (made) complete(*made);
  }
  return failed;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_FAILING_ALLOCATIONS_H_
