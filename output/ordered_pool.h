// Work done on a few threads and taken back in the order it was handed out,
// for the writers whose output is made in pieces apart from each other (the
// pages of the text listing, the sections of the page) and must reach the
// sink in order. The calling thread fills tasks and hands them out; workers
// do them; the calling thread takes each back, oldest first, and writes it.
//
// The tasks stand in a ring of slots made once, so that their buffers are
// reused from one task to the next: a slot is the caller's while it fills
// it (next()) and while it takes it back (take_oldest()), a worker's while
// it does its task, and no worker is handed a slot that the caller still
// holds. At most kInFlightPerWorker tasks per worker are out at once, so
// the memory held stays a few tasks' worth however much work there is.
//
// Whatever a worker's task throws (std::bad_alloc) is thrown again on the
// calling thread, by take_oldest() for that task; nothing escapes a worker
// thread. Threads that the system cannot start are done without: workers()
// may be fewer than asked for, and none at all leaves every task to the
// caller. The workers stop and are joined when the pool is destroyed,
// however the caller's work ends.

#ifndef QUILLET_OUTPUT_ORDERED_POOL_H_
#define QUILLET_OUTPUT_ORDERED_POOL_H_

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quillet {

// What decides how many workers a writer starts: the work it has, in bytes
// of input, and the CPUs that the process may run on at once (its affinity
// mask and quota, counted by the caller; 0 when not known).
struct ThreadTuning {
  // Less work than this stays on the calling thread: starting workers and
  // handing them the work would cost what they save.
  std::size_t threads_from;
  // Past this many, workers gain nothing: the calling thread's own part of
  // the work is what the run waits for.
  unsigned most_workers;
  // CPUs left to the calling thread: 1 where it has work of its own beside
  // handing tasks out and writing them, 0 where it only waits for them.
  unsigned cpus_kept;
  // A lone worker starts only from this much work: where it shares its CPU
  // with the calling thread's share of the system's work, it gains only on
  // large inputs.
  std::size_t lone_worker_from;
};

// How many workers to start for `work_bytes` of work on `cpus` CPUs: none
// below tuning.threads_from, else one per CPU beyond tuning.cpus_kept, up
// to tuning.most_workers, and a lone worker only from
// tuning.lone_worker_from.
unsigned worker_threads(const ThreadTuning& tuning, std::size_t work_bytes,
                        unsigned cpus);

// Tasks per worker that may be out at once: one being done, one waiting, so
// that no worker waits while the calling thread writes.
inline constexpr std::size_t kInFlightPerWorker = 2;

// `Task`: what one task is, default-constructible, reused slot by slot.
// `Worker`: what a worker thread does tasks with, made on that thread from
// the pool's arguments before its first task (Worker(args...)) and kept,
// with void operator()(Task&).
template <typename Task, typename Worker>
class OrderedPool {
 public:
  // Starts up to `threads` workers; `args` must outlive the pool.
  template <typename... Args>
  explicit OrderedPool(unsigned threads, Args&... args)
      : slots_(kInFlightPerWorker * threads + 1) {
    for (unsigned k = 0; k < threads; ++k) {
      try {
        threads_.emplace_back([this, &args...] { serve(args...); });
      } catch (const std::system_error&) {
        break;  // the system starts no more threads: the ones there do
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    most_in_flight_ = kInFlightPerWorker * threads_.size();
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  ~OrderedPool() {
    {
      const std::scoped_lock lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  std::size_t workers() const { return threads_.size(); }

  // Whether as many tasks are out as may be: take_oldest() before the next
  // submit(). Always true without workers, which can be handed nothing.
  bool full() const { return handed_ - taken_ >= most_in_flight_; }
  // Whether no task is out.
  bool empty() const { return handed_ == taken_; }

  // The task that submit() hands out next, to be filled first: as the last
  // task of its slot left it, so that its buffers are reused.
  Task& next() { return slots_[handed_ % slots_.size()].task; }

  // Hands the task of next() to the workers. Requires workers() > 0 and
  // !full().
  void submit() {
    assert(!threads_.empty() && !full());
    {
      const std::scoped_lock lock(mutex_);
      Slot& slot = slots_[handed_ % slots_.size()];
      slot.done = false;
      slot.error = nullptr;
      ++handed_;
    }
    work_ready_.notify_one();
  }

  // Waits for the oldest task out to be done, throws what its worker threw
  // or else calls take(task); its slot is free once take() has returned.
  // Requires !empty().
  template <typename Take>
  void take_oldest(Take&& take) {
    assert(!empty());
    Slot& slot = slots_[taken_ % slots_.size()];
    {
      std::unique_lock lock(mutex_);
      task_done_.wait(lock, [&] { return slot.done; });
    }
    if (slot.error) {
      const std::exception_ptr error = slot.error;
      ++taken_;
      std::rethrow_exception(error);
    }
    take(slot.task);
    ++taken_;
  }

 private:
  struct Slot {
    Task task;
    std::exception_ptr error;  // what doing it threw
    bool done = false;
  };

  template <typename... Args>
  void serve(Args&... args) {
    std::optional<Worker> worker;  // made on the first task, in its try
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return stopping_ || started_ < handed_; });
      if (stopping_) return;
      Slot& slot = slots_[started_++ % slots_.size()];
      lock.unlock();
      try {
        if (!worker) worker.emplace(args...);
        (*worker)(slot.task);
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slot.done = true;
      task_done_.notify_all();
    }
  }

  std::vector<Slot> slots_;  // the ring; slot of task s: s % slots_.size()
  std::size_t most_in_flight_ = 0;

  // Tasks counted in the order handed out: [taken_, handed_) are out, and
  // workers have started [taken_, started_). handed_ and taken_ change on
  // the calling thread alone, under mutex_ where workers read them.
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a task handed out, or stopping_
  std::condition_variable task_done_;
  std::size_t handed_ = 0;
  std::size_t started_ = 0;
  std::size_t taken_ = 0;
  bool stopping_ = false;

  std::vector<std::thread> threads_;  // last: started once all is ready
};

}  // namespace quillet

#endif  // QUILLET_OUTPUT_ORDERED_POOL_H_
