// The pages of the text listing on worker threads.

#include "listing/text_pages.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "output/byte_sink.h"

namespace quillet {

namespace {

// Help files from this size on have their pages rendered on worker
// threads. Below it, starting the threads and handing the pages over costs
// what it saves: the whole run on the benchmark's files (medians of
// alternating runs, workers against none) took 0.98 times as long at
// 1 MiB, 0.86 to 0.89 times at 5 MiB, 0.70 to 0.80 at 20 MiB and 0.73 to
// 0.93 at 100 MiB, the higher figures with the listings flushed to the disk.
constexpr std::size_t kThreadsFrom = std::size_t{2} << 20;

// The most workers that help. The calling thread does the rest of the run
// (the contents pass, the lookups, the index, handing every byte to the
// listing), and past two or three workers it is what the run waits for:
// three took 0.73 and 0.86 times as long as none on the 100 MiB and 5 MiB
// files, two 0.75 and 0.89.
constexpr unsigned kMostWorkers = 3;

// A machine of two cores has one left for a worker, and it shares that
// with the kernel writing the listings back: one worker on two cores took
// 1.08 to 1.11 times as long as none on the 5 MiB file, 0.95 to 1.06 times
// on the 20 MiB one and 0.85 to 1.03 times on the 100 MiB one. So a lone
// worker starts only from this size.
constexpr std::size_t kLoneWorkerFrom = std::size_t{32} << 20;

// A batch goes to the workers once its pages would write about a sixteenth
// of the help file's bytes per worker, as estimated from their names and
// bodies, within these bounds: large enough that a batch costs far more to
// render than to hand over and that workers are woken seldom (each wake
// took the calling thread's core for a while: on the 100 MiB file, batches
// of 256 KiB gained nothing, of 1 MiB a quarter, and of 512 KiB as much as
// 1 MiB with 4 MiB less at the peak), small enough that a few batches keep
// the workers busy on a file of a few MiB, and that the batches in flight
// take little memory.
constexpr std::size_t kLeastBatch = std::size_t{64} * 1024;
constexpr std::size_t kMostBatch = std::size_t{512} * 1024;

// What one batch may write at the most. A body writes at most its own
// bytes, and once the text of a link that runs past its end: a page that
// writes more than this is rendered again by the calling thread, straight
// into the listing, and so is every page after it in its batch. A page whose
// estimate alone is over half of it is not handed to a worker at all.
constexpr std::size_t kBatchLimit = 2 * kMostBatch;

// The bytes a page writes besides its name, its digits and its body: one
// fill space, the fill to column 71 at the most, "Page ", two line ends, the
// rule, its empty line and the trailer.
constexpr std::size_t kPageFrame = 1 + 71 + 5 + 2 + 79 + 4 + 6;

// Batches in flight per worker: one being rendered, one waiting, so that no
// worker waits while the calling thread writes.
constexpr std::size_t kInFlightPerWorker = 2;

std::size_t estimate(std::string_view name, const Page& page, TopicSpan body) {
  const std::size_t body_bytes = body.empty() ? 0 : body.end - body.start;
  return name.size() + page.digits.size() + kPageFrame + body_bytes;
}

// Where a worker's stream hands its bytes: the batch being rendered, up to
// kBatchLimit bytes.
class BatchSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (size > kBatchLimit - bytes->size()) return false;
    bytes->append(data, size);
    return true;
  }

  std::string* bytes = nullptr;
};

}  // namespace

unsigned page_threads_for(std::size_t file_bytes, unsigned cores) {
  if (file_bytes < kThreadsFrom || cores < 2) return 0;
  const unsigned workers = std::min(cores - 1, kMostWorkers);
  return workers == 1 && file_bytes < kLoneWorkerFrom ? 0 : workers;
}

struct TextPages::Batch {
  std::vector<Job> jobs;
  std::size_t estimate = 0;
  std::string bytes;         // the pages rendered, in order
  std::size_t rendered = 0;  // how many of jobs are in bytes
  std::exception_ptr error;  // what rendering threw
  bool done = false;         // rendered, or failed

  void clear() {
    jobs.clear();
    estimate = 0;
    bytes.clear();
    rendered = 0;
    error = nullptr;
    done = false;
  }
};

// One worker thread's loop and what it renders with.
class TextPages::Worker {
 public:
  explicit Worker(TextPages& pages) : pages_(pages) {}

  void run() {
    std::unique_lock lock(pages_.mutex_);
    for (;;) {
      pages_.work_ready_.wait(
          lock, [&] { return pages_.stopping_ || !pages_.pending_.empty(); });
      if (pages_.stopping_) return;
      Batch& batch = *pages_.pending_.front();
      pages_.pending_.pop_front();
      lock.unlock();
      try {
        render(batch);
      } catch (...) {
        batch.error = std::current_exception();
      }
      lock.lock();
      batch.done = true;
      pages_.batch_done_.notify_one();
    }
  }

 private:
  // Renders the pages of `batch` in order, until one does not fit.
  void render(Batch& batch) {
    sink_.bytes = &batch.bytes;
    for (const Job& job : batch.jobs) {
      const std::size_t before = batch.bytes.size();
      if (!stream_) stream_.emplace(sink_);
      pages_.renderer_.render(job.name, job.page, job.body, *stream_, scratch_);
      // Each page handed on whole, so that the batch holds whole pages.
      if (!stream_->flush()) {
        batch.bytes.resize(before);
        stream_.reset();  // it refuses everything once refused
        return;
      }
      ++batch.rendered;
    }
  }

  TextPages& pages_;
  BatchSink sink_;
  std::optional<ListingStream> stream_;  // made on the first page
  PageRenderer::Scratch scratch_;
};

TextPages::TextPages(PageRenderer& renderer, ListingStream& text,
                     unsigned workers, std::size_t file_bytes)
    : renderer_(renderer), text_(text) {
  for (unsigned k = 0; k < workers; ++k) {
    try {
      workers_.emplace_back([this] { Worker(*this).run(); });
    } catch (const std::system_error&) {
      break;  // the system starts no more threads: the ones there do
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  max_in_flight_ = kInFlightPerWorker * workers_.size();
  if (!workers_.empty()) {
    batch_bytes_ =
        std::clamp(file_bytes / 16 / workers_.size(), kLeastBatch, kMostBatch);
  }
}

TextPages::~TextPages() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TextPages::add(std::string_view name, const Page& page, TopicSpan body) {
  if (workers_.empty()) {
    renderer_.render(name, page, body, text_, scratch_);
    return;
  }
  const std::size_t bytes = estimate(name, page, body);
  if (bytes > kBatchLimit / 2) {
    // Too large for a batch: written here, after every page before it.
    submit();
    while (!in_flight_.empty()) write_oldest();
    renderer_.render(name, page, body, text_, scratch_);
    return;
  }
  if (!gathering_) {
    if (spare_.empty()) {
      gathering_ = std::make_unique<Batch>();
    } else {
      gathering_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  gathering_->jobs.push_back(Job{std::string(name), page, body});
  gathering_->estimate += bytes;
  if (gathering_->estimate >= batch_bytes_) submit();
}

void TextPages::finish() {
  submit();
  while (!in_flight_.empty()) write_oldest();
}

void TextPages::submit() {
  if (!gathering_ || gathering_->jobs.empty()) return;
  while (in_flight_.size() >= max_in_flight_) write_oldest();
  {
    const std::scoped_lock lock(mutex_);
    pending_.push_back(gathering_.get());
    in_flight_.push_back(std::move(gathering_));
  }
  work_ready_.notify_one();
}

void TextPages::write_oldest() {
  std::unique_ptr<Batch> batch;
  {
    std::unique_lock lock(mutex_);
    batch_done_.wait(lock, [&] { return in_flight_.front()->done; });
    batch = std::move(in_flight_.front());
    in_flight_.pop_front();
  }
  if (batch->error) std::rethrow_exception(batch->error);
  text_.put_listing_bytes(batch->bytes);
  for (std::size_t k = batch->rendered; k < batch->jobs.size(); ++k) {
    const Job& job = batch->jobs[k];
    renderer_.render(job.name, job.page, job.body, text_, scratch_);
  }
  batch->clear();
  spare_.push_back(std::move(batch));
}

}  // namespace quillet
