// The pages of the text listing on worker threads.

#include "listing/text_pages.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "output/byte_sink.h"

namespace quillet {

namespace {

// A batch goes to the workers once its pages would write about a sixteenth
// of the help file's bytes per worker, as estimated from their names and
// bodies, within these bounds: large enough that a batch costs far more to
// render than to hand over and that workers are woken seldom (each wake
// takes the calling thread's CPU for a while), small enough that a few
// batches keep the workers busy on a file of a few MiB, and that the
// batches in flight take little memory.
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

std::size_t estimate(const PageName& name, const Page& page, TopicSpan body) {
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

// What one worker thread renders with: its own stream and scratch.
class TextPages::Worker {
 public:
  explicit Worker(TextPages& pages) : pages_(pages) {}

  // Renders the pages of `batch` in order, until one does not fit.
  void operator()(Batch& batch) {
    sink_.bytes = &batch.bytes;
    for (const Job& job : batch.jobs) {
      const std::size_t before = batch.bytes.size();
      if (!stream_) stream_.emplace(sink_);
      pages_.renderer_.render(
          job.where ? PageName(*job.where) : PageName(job.name), job.page,
          job.body, *stream_, scratch_);
      // Each page handed on whole, so that the batch holds whole pages.
      if (!stream_->flush()) {
        batch.bytes.resize(before);
        stream_.reset();  // it refuses everything once refused
        return;
      }
      ++batch.rendered;
    }
  }

 private:
  TextPages& pages_;
  BatchSink sink_;
  std::optional<ListingStream> stream_;  // made on the first page
  PageRenderer::Scratch scratch_;
};

TextPages::TextPages(PageRenderer& renderer, ListingStream& text,
                     unsigned workers, std::size_t file_bytes)
    : renderer_(renderer), text_(text), pool_(workers, *this) {
  if (pool_.workers() > 0) {
    batch_bytes_ =
        std::clamp(file_bytes / 16 / pool_.workers(), kLeastBatch, kMostBatch);
  }
}

TextPages::~TextPages() = default;

void TextPages::add(const PageName& name, const Page& page, TopicSpan body) {
  if (pool_.workers() == 0) {
    renderer_.render(name, page, body, text_, scratch_);
    return;
  }
  const std::size_t bytes = estimate(name, page, body);
  if (bytes > kBatchLimit / 2) {
    // Too large for a batch: written here, after every page before it.
    submit();
    while (!pool_.empty()) write_oldest();
    renderer_.render(name, page, body, text_, scratch_);
    return;
  }
  Batch& gathering = pool_.next();
  if (name.in_image) {
    gathering.jobs.push_back(Job{{}, name.where, page, body});
  } else {
    gathering.jobs.push_back(Job{std::string(name.text), {}, page, body});
  }
  gathering.estimate += bytes;
  if (gathering.estimate >= batch_bytes_) submit();
}

void TextPages::finish() {
  submit();
  while (!pool_.empty()) write_oldest();
}

void TextPages::submit() {
  if (pool_.workers() == 0 || pool_.next().jobs.empty()) return;
  while (pool_.full()) write_oldest();
  pool_.submit();
}

void TextPages::write_oldest() {
  pool_.take_oldest([this](Batch& batch) {
    text_.put_listing_bytes(batch.bytes);
    for (std::size_t k = batch.rendered; k < batch.jobs.size(); ++k) {
      const Job& job = batch.jobs[k];
      renderer_.render(job.where ? PageName(*job.where) : PageName(job.name),
                       job.page, job.body, text_, scratch_);
    }
    // Its buffers are kept for the batch that takes its slot next.
    batch.clear();
  });
}

}  // namespace quillet
