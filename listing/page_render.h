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
// half of the bytes it walks makes its body a candidate, and the next page
// that shows it keeps its bytes. Candidates and kept bodies hold at most a
// quarter of the input and at most 16 MiB (page_render.cc says what a body
// that is not kept then costs), each counted with what its entry costs.
// When they fill it, candidates and the kept bodies that no page has been
// written from yet are let go first, the oldest first (most are never
// shown again), then the others, but only for one that saves more per
// byte kept (walks more for each byte it writes).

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
  // A body whose bytes are worth keeping: a candidate once one page chose
  // it, rendered aside by the next page that shows it (claimed, so that no
  // two threads render it), then written from `bytes` by every later page.
  // `bytes` is never changed once set; a page that writes it holds its own
  // reference, so that the body can be let go meanwhile.
  struct Kept {
    bool claimed = false;
    std::shared_ptr<const std::string> bytes;  // null for a candidate
    bool used = false;         // whether a page was written from `bytes`
    std::uint64_t charge = 0;  // on the budget: the entry, and the bytes
    std::uint64_t saving = 0;  // bytes walked per byte charged, scaled
    std::uint64_t order = 0;   // when chosen, or kept
  };
  // Every entry of kept_, those let go first first: (0, when chosen or
  // kept) for a candidate and for a kept body that no page has been written
  // from yet, (1, saving) for one that has; then start and end. A body
  // kept on its second page and never shown again (the most common kind,
  // a topic shown twice) thus makes room for a candidate as a candidate
  // does, where ranked by its saving it would hold its room for good.
  using Rank = std::tuple<int, std::uint64_t, std::size_t, std::size_t>;
  static Rank rank_of(TopicSpan span, const Kept& kept);

  // Writes the body of `span` to `out`; answers the bytes the walk looked
  // at, 0 when the body's kept bytes were written instead.
  std::size_t write_body(TopicSpan span, ListingStream& out, Scratch& scratch);
  // Makes `span`, which walks `walked` bytes and writes `bytes`, a
  // candidate, letting go of older candidates if the budget has no room.
  // Called under mutex_.
  void choose(TopicSpan span, std::uint64_t walked, std::uint64_t bytes);
  // Keeps `bytes` for the candidate `span` if there is room for them, letting
  // go of candidates and of bodies that save less; else lets it go.
  // Called under mutex_.
  void keep(TopicSpan span, std::shared_ptr<const std::string> bytes);
  // Lets go of entries, those ranked lowest first, until `charge` more fits,
  // none ranked at `above` or higher; false if it does not fit then.
  bool make_room(std::uint64_t charge, const Rank& above);
  void let_go(std::unordered_map<TopicSpan, Kept, SpanHash>::iterator entry);

  const HelpImage& image_;
  std::mutex mutex_;  // guards everything below
  std::unordered_map<TopicSpan, Kept, SpanHash> kept_;
  std::set<Rank> by_rank_;
  std::uint64_t chosen_ = 0;      // candidates chosen so far
  std::uint64_t kept_bytes_ = 0;  // the charges of kept_, in all
  std::uint64_t keep_budget_;     // at most so many
};

}  // namespace quillet

#endif  // QUILLET_LISTING_PAGE_RENDER_H_
