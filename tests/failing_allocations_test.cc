// The replacement of operator new behind tests/failing_allocations.h, and a
// test that it fails the allocation it is told to and no other. Every
// operator new and delete of the test program comes here, but in the
// ThreadSanitizer build: outside a FailingAllocations they are malloc and
// free, as the library's own are.

#include "tests/failing_allocations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace quillet::testing {
namespace {

std::atomic<bool> no_memory{false};
std::atomic<bool> armed{false};
std::atomic<bool> fired{false};
std::atomic<std::size_t> countdown{0};
std::atomic<std::size_t> allocated{0};
// Written before `armed` is set, read only after it is seen set.
std::thread::id exempt;

#if QUILLET_TESTS_ALLOCATIONS_CAN_FAIL
void* allocate(std::size_t size) {
  if (no_memory.load(std::memory_order_acquire)) throw std::bad_alloc();
  if (armed.load(std::memory_order_acquire) &&
      std::this_thread::get_id() != exempt &&
      countdown.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    armed.store(false, std::memory_order_release);
    fired.store(true, std::memory_order_release);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    allocated.fetch_add(size, std::memory_order_relaxed);
    return p;
  }
  throw std::bad_alloc();
}

#endif

}  // namespace

FailingAllocations::FailingAllocations(std::size_t nth) {
  exempt = std::this_thread::get_id();
  fired.store(false, std::memory_order_release);
  countdown.store(nth, std::memory_order_release);
  armed.store(true, std::memory_order_release);
}

FailingAllocations::~FailingAllocations() {
  armed.store(false, std::memory_order_release);
}

bool FailingAllocations::thrown() const {
  return fired.load(std::memory_order_acquire);
}

std::size_t bytes_allocated() {
  return allocated.load(std::memory_order_relaxed);
}

NoMemory::NoMemory() { no_memory.store(true, std::memory_order_release); }

NoMemory::~NoMemory() { no_memory.store(false, std::memory_order_release); }

namespace {

TEST(FailingAllocations, FailsTheNthAllocationOfAnotherThreadOnce) {
  if (!kAllocationsCanFail) GTEST_SKIP() << "operator new is the runtime's";
  const auto allocations = [](int count) {
    int made = 0;
    try {
      for (; made < count; ++made) {
        const auto bytes = std::make_unique<char[]>(64);
        bytes[0] = 'x';
      }
    } catch (const std::bad_alloc&) {
    }
    return made;
  };
  const FailingAllocations failing(3);
  EXPECT_EQ(allocations(5), 5);  // this thread's are not counted
  int made = 0;
  std::thread([&] { made = allocations(5); }).join();
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(failing.thrown());
  std::thread([&] { made = allocations(5); }).join();
  EXPECT_EQ(made, 5);
}

}  // namespace
}  // namespace quillet::testing

#if QUILLET_TESTS_ALLOCATIONS_CAN_FAIL
// Every form of new and delete that is not over-aligned, so that each
// allocation and its release go through malloc and free alike, also where a
// sanitizer's runtime would tell its own forms apart; the over-aligned
// forms stay the runtime's, new and delete together. Only the throwing
// forms fail.
void* operator new(std::size_t size) {
  return quillet::testing::allocate(size);
}
void* operator new[](std::size_t size) {
  return quillet::testing::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#endif  // QUILLET_TESTS_ALLOCATIONS_CAN_FAIL
