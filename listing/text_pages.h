// The pages of the text listing, written in their order, rendered on a few
// threads when the help file is large enough for threads to pay.
//
// The contents pass stays on the calling thread, and with it everything
// whose order shows: the contents listing, the progress lines, the index
// entries and the topic lookups. Only the rendering of each page's bytes
// (PageRenderer) moves to the workers. The pages are gathered in batches
// of a few hundred KiB; each batch is rendered by one worker into bytes of
// its own, and the calling thread hands the batches to the text listing in
// their order, so the listing is byte for byte what one thread writes.
// At most a few batches are in flight at once: memory stays within a few
// MiB whatever the size of the file. A page that would not fit a batch is
// rendered by the calling thread straight into the listing, in its turn.
//
// The workers are an OrderedPool (output/ordered_pool.h): whatever a worker
// throws (std::bad_alloc) is thrown again on the calling thread, from add()
// or finish(), and the workers are stopped and joined before the pages are
// destroyed, however the run ends.

#ifndef QUILLET_LISTING_TEXT_PAGES_H_
#define QUILLET_LISTING_TEXT_PAGES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_stream.h"
#include "listing/page_render.h"
#include "outline/page.h"
#include "output/ordered_pool.h"
#include "source/image_name.h"
#include "source/topic_span.h"

namespace quillet {

// How many workers render the pages (worker_threads()), the work being the
// help file's bytes. The calling thread keeps the contents pass, the
// lookups, the index and every write to the listing, so it keeps a CPU of
// its own, and past a few workers it is what the run waits for. Below
// threads_from, starting the threads and handing the pages over costs what
// it saves; a lone worker (two CPUs) shares its CPU with the kernel writing
// the listings back and gains only on large files.
inline constexpr ThreadTuning kPageThreads = {
    .threads_from = std::size_t{2} << 20,
    .most_workers = 3,
    .cpus_kept = 1,
    .lone_worker_from = std::size_t{32} << 20,
};

class TextPages {
 public:
  // Writes the pages to `text` with `renderer`, on `workers` threads (the
  // calling thread alone for 0), for a help file of `file_bytes` bytes;
  // `renderer` and `text` must outlive the pages. Threads that the system
  // cannot start are done without.
  TextPages(PageRenderer& renderer, ListingStream& text, unsigned workers,
            std::size_t file_bytes);
  TextPages(const TextPages&) = delete;
  TextPages& operator=(const TextPages&) = delete;
  ~TextPages();

  // The next page: of the topic called `name` (held as in the image, no
  // NUL), numbered `page`, whose body is `body`. May write earlier pages to
  // the listing, and wait while the batches in flight are full.
  void add(const PageName& name, const Page& page, TopicSpan body);

  // Writes every page added and not yet written. Call once, after the last
  // add().
  void finish();

  // How many workers render pages (fewer than asked for when the system
  // could not start them all).
  std::size_t workers() const { return pool_.workers(); }

 private:
  struct Job {
    // The name's bytes, or where the image holds them.
    std::string name;
    std::optional<ImageName> where;
    Page page;
    TopicSpan body;
  };
  // The pages of one task: gathered by the calling thread, rendered by a
  // worker, written by the calling thread.
  struct Batch {
    std::vector<Job> jobs;
    std::size_t estimate = 0;  // of the bytes the jobs write
    std::string bytes;         // the pages rendered, in order
    std::size_t rendered = 0;  // how many of jobs are in bytes

    void clear() {
      jobs.clear();
      estimate = 0;
      bytes.clear();
      rendered = 0;
    }
  };
  class Worker;

  // Hands the batch being gathered to the workers.
  void submit();
  // Writes the oldest batch in flight, waiting for it if need be.
  void write_oldest();

  PageRenderer& renderer_;
  ListingStream& text_;
  PageRenderer::Scratch scratch_;  // this thread's
  std::size_t batch_bytes_ = 0;    // a batch is handed on from this estimate
  // The batch being gathered is the pool's next().
  OrderedPool<Batch, Worker> pool_;  // last: its workers use the rest
};

}  // namespace quillet

#endif  // QUILLET_LISTING_TEXT_PAGES_H_
