// The bytes of one page of the text listing: the header with the name and
// the page number, the topic's body, the trailer. They depend on the name,
// the number and the body's span alone, for every page starts at column 0
// (the trailer before it ends in a line end) and so does every body (after
// the header's empty line): pages can be made apart from each other, on
// several threads at once, and joined in their order.
//
// A topic's body writes the same bytes on every page that shows it. Where a
// body writes little for the bytes its walk reads (markup that writes
// nothing, a link whose text runs far on over escape bytes), the renderer
// keeps the body's bytes from the second page of that span on, so that no
// page costs more than a constant times what it writes and a kept body is
// walked twice in all, however many pages show it: a page that writes under
// half of the bytes it walks has its body kept. The kept bodies hold at
// most a quarter of the input, each counted with what its entry costs; when
// they fill that, a body that saves more per byte kept (walks more for each
// byte it writes) takes the place of those that save less.

#ifndef QUILLET_LISTING_PAGE_RENDER_H_
#define QUILLET_LISTING_PAGE_RENDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "listing/listing_stream.h"
#include "outline/page.h"
#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet {

class PageRenderer {
 public:
  // What one thread needs of its own to render pages; made empty.
  class Scratch {
   public:
    Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch();

   private:
    friend class PageRenderer;
    struct Capture;
    std::unique_ptr<Capture> capture_;  // where kept bodies are rendered
  };

  // `image` must outlive the renderer.
  explicit PageRenderer(const HelpImage& image);
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;
  // Virtual for the tests, which make a page fail; one call a page costs
  // nothing beside the page.
  virtual ~PageRenderer() = default;

  // Writes the page `page` of the topic called `name` (held as in the
  // image, no NUL) whose body is `body` (empty for a missing topic) to
  // `out`, whose column must be 0. May be called from several threads at
  // once, each with a Scratch and a stream of its own.
  virtual void render(std::string_view name, const Page& page, TopicSpan body,
                      ListingStream& out, Scratch& scratch);

 private:
  struct SpanHash {
    std::size_t operator()(const TopicSpan& span) const;
  };
  // A body whose bytes are worth keeping: chosen on one page, rendered
  // aside by the next page that shows it (claimed, so that no two threads
  // render it), then written from `bytes` by every later page. `bytes` is
  // never changed once set; a page that writes it holds its own reference,
  // so that the body can be let go meanwhile.
  struct Kept {
    bool claimed = false;
    std::shared_ptr<const std::string> bytes;  // null until rendered
    std::uint64_t charge = 0;  // its bytes and its entry's, on the budget
    std::uint64_t saving = 0;  // bytes walked per byte charged, scaled
  };
  // The kept bodies by what they save, least first: (saving, start, end).
  using BySaving =
      std::set<std::tuple<std::uint64_t, std::size_t, std::size_t>>;

  // Writes the body of `span` to `out`; answers the bytes the walk looked
  // at, 0 when the body's kept bytes were written instead.
  std::size_t write_body(TopicSpan span, ListingStream& out, Scratch& scratch);
  // Keeps `span`, which walks `walked` bytes and writes `bytes`, if the
  // budget has room, letting go of bodies that save less where it has not.
  // Called under mutex_.
  void keep(TopicSpan span, std::uint64_t walked, std::uint64_t bytes);

  const HelpImage& image_;
  std::mutex mutex_;  // guards kept_, by_saving_, kept_bytes_ and each Kept
  std::unordered_map<TopicSpan, Kept, SpanHash> kept_;
  BySaving by_saving_;
  std::uint64_t kept_bytes_ = 0;  // the charges of kept_, in all
  std::uint64_t keep_budget_;     // at most so many
};

}  // namespace quillet

#endif  // QUILLET_LISTING_PAGE_RENDER_H_
