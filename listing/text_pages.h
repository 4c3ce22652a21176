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
// Whatever a worker throws (std::bad_alloc) is thrown again on the calling
// thread, from add() or finish(); the workers are stopped and joined before
// the pages are destroyed, however the run ends.

#ifndef QUILLET_LISTING_TEXT_PAGES_H_
#define QUILLET_LISTING_TEXT_PAGES_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "listing/listing_stream.h"
#include "listing/page_render.h"
#include "outline/page.h"
#include "source/topic_span.h"

namespace quillet {

// How many worker threads render the pages of a help file of `file_bytes`
// bytes on a machine that runs `cores` threads at once (0 when not known):
// none for a small file or a single core, and on two cores none below a
// larger size.
unsigned page_threads_for(std::size_t file_bytes, unsigned cores);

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
  void add(std::string_view name, const Page& page, TopicSpan body);

  // Writes every page added and not yet written. Call once, after the last
  // add().
  void finish();

  // How many workers render pages (fewer than asked for when the system
  // could not start them all).
  std::size_t workers() const { return workers_.size(); }

 private:
  struct Job {
    std::string name;
    Page page;
    TopicSpan body;
  };
  struct Batch;
  class Worker;

  // Hands the batch being gathered to the workers.
  void submit();
  // Writes the oldest batch in flight, waiting for it if need be.
  void write_oldest();
  // Renders `job` on this thread, straight into the listing.
  void render_here(const Job& job);

  PageRenderer& renderer_;
  ListingStream& text_;
  PageRenderer::Scratch scratch_;  // this thread's
  std::unique_ptr<Batch> gathering_;
  std::size_t max_in_flight_ = 0;
  std::size_t batch_bytes_ = 0;  // a batch is handed on from this estimate

  std::mutex mutex_;                    // guards what follows
  std::condition_variable work_ready_;  // a batch to render, or stopping_
  std::condition_variable batch_done_;  // a batch rendered
  std::deque<std::unique_ptr<Batch>> in_flight_;  // oldest first
  std::deque<Batch*> pending_;                    // not yet taken
  std::vector<std::unique_ptr<Batch>> spare_;     // written, to reuse
  bool stopping_ = false;

  std::vector<std::thread> workers_;  // last: started once all is ready
};

}  // namespace quillet

#endif  // QUILLET_LISTING_TEXT_PAGES_H_
