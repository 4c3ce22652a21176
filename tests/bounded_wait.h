// Work that may hang, waited for a bounded time, so that a deadlock fails
// its test instead of holding the test program until its timeout: the work
// runs on a thread of its own, joined when it finishes in time and left
// behind, blocked where it hangs, when it does not. What it uses must then
// be its own: `work` is kept with the thread, so a lambda that owns its
// objects (by value, or by std::shared_ptr) is safe.

#ifndef QUILLET_TESTS_BOUNDED_WAIT_H_
#define QUILLET_TESTS_BOUNDED_WAIT_H_

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quillet::testing {

// Whether `work` finished within `limit`. What it threw is thrown again
// here when it finished.
inline bool finishes_within(std::chrono::milliseconds limit,
                            std::function<void()> work) {
  struct State {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
  };
  auto state = std::make_shared<State>();
  state->work = std::move(work);
  std::thread thread([state] {
    try {
      state->work();
    } catch (...) {
      state->error = std::current_exception();
    }
    const std::scoped_lock lock(state->mutex);
    state->done = true;
    state->finished.notify_all();
  });
  bool done = false;
  {
    std::unique_lock lock(state->mutex);
    done = state->finished.wait_for(lock, limit, [&] { return state->done; });
  }
  if (!done) {
    thread.detach();
    return false;
  }
  thread.join();
  if (state->error) std::rethrow_exception(state->error);
  return true;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_BOUNDED_WAIT_H_
