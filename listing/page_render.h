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
// quarter of the input and at most 16 MiB of memory, each counted with what
// its entry costs. Kept bytes that do not fit there go to the run's scratch
// file (output/scratch_file.h), written once and read back by each page
// that shows them, and cost the memory of their entry alone; page_render.cc
// says what a body then costs. When the entries fill the budget, candidates
// and the kept bodies that no page has been written from yet are let go
// first, the oldest first (most are never shown again), then the others,
// but only for one that saves more per byte of memory (walks more for each
// byte it holds there): a body that pages were written from is moved to
// the scratch file rather than let go, while the file takes it (one of
// fewer bytes than an entry costs excepted). Without a
// scratch file, or once it has failed, bodies that do not fit are let go
// and walked again for their pages: the bytes are the same either way.

#ifndef QUILLET_LISTING_PAGE_RENDER_H_
#define QUILLET_LISTING_PAGE_RENDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "listing/listing_stream.h"
#include "outline/page.h"
#include "output/scratch_file.h"
#include "source/help_image.h"
#include "source/image_name.h"
#include "source/topic_span.h"

namespace quillet {

// A page's name as held (quote-encoded, no NUL): its bytes, or where the
// image holds them when its bytes in the file are not the name's (a
// contents link's target with escape bytes), read from there a piece at a
// time so that a long name is not copied.
struct PageName {
  PageName(std::string_view held) : text(held) {}  // NOLINT: a name is one
  PageName(const char* held) : text(held) {}       // NOLINT: and so is this
  explicit PageName(const ImageName& in_image)
      : where(in_image), in_image(true) {}

  std::size_t size() const { return in_image ? where.size : text.size(); }
  // Hands `write` the name's bytes, in one piece or several.
  template <typename Write>
  void write(Write&& write) const {
    if (in_image) {
      write_held(where, write);
    } else if (!text.empty()) {
      write(text);
    }
  }

  std::string_view text;
  ImageName where;
  bool in_image = false;
};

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
    std::unique_ptr<char[]> piece_;     // where spilled bytes are read
  };

  // `image`, and `spill` where not null, must outlive the renderer. Kept
  // bodies hold a quarter of the input's size and 16 MiB at the most, or
  // `keep_budget` bytes where given (for the tests).
  explicit PageRenderer(const HelpImage& image, ScratchFile* spill = nullptr);
  PageRenderer(const HelpImage& image, ScratchFile* spill,
               std::uint64_t keep_budget);
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;
  // Virtual for the tests, which make a page fail; one call a page costs
  // nothing beside the page.
  virtual ~PageRenderer() = default;

  // Writes the page `page` of the topic called `name` (held as in the
  // image, no NUL) whose body is `body` (empty for a missing topic) to
  // `out`, whose column must be 0. May be called from several threads at
  // once, each with a Scratch and a stream of its own.
  virtual void render(const PageName& name, const Page& page, TopicSpan body,
                      ListingStream& out, Scratch& scratch);

 private:
  struct SpanHash {
    // noexcept, so that kept_'s nodes hold no copy of the hash.
    std::size_t operator()(const TopicSpan& span) const noexcept;
  };
  // A body whose bytes are worth keeping: a candidate once one page chose
  // it, rendered aside by the next page that shows it (claimed, so that no
  // two threads render it), then written from `bytes`, or from the scratch
  // file once spilled there, by every later page. `bytes` is never changed
  // once set but to be spilled; a page that writes it holds its own
  // reference, so that the body can be let go or spilled meanwhile. Spilled
  // bytes are never written over either.
  struct Kept {
    std::shared_ptr<const std::string> bytes;  // null unless in memory
    std::uint64_t at = 0;      // where the spilled bytes start in the file
    std::uint64_t size = 0;    // how many they are there
    std::uint64_t charge = 0;  // on the budget: the entry, the bytes in memory
    std::uint64_t saving = 0;  // bytes walked per byte charged, scaled
    std::uint64_t order = 0;   // when chosen, or kept
    bool claimed = false;
    bool spilled = false;  // the bytes are in the scratch file instead
    bool used = false;     // whether a page was written from the bytes
  };
  // Every entry of kept_, those let go first first: when chosen or kept
  // for a candidate and for a kept body that no page has been written from
  // yet, kUsedRank + saving for one that has; then start and end. A body
  // kept on its second page and never shown again (the most common kind,
  // a topic shown twice) thus makes room for a candidate as a candidate
  // does, where ranked by its saving it would hold its room for good. The
  // two kinds share one number, so that by_rank_'s node is 16 bytes
  // smaller (page_render.cc, kEntryCost): the order and the saving stay
  // below 2^63, for neither reaches the bytes of the image.
  using Rank = std::tuple<std::uint64_t, std::size_t, std::size_t>;
  static constexpr std::uint64_t kUsedRank = std::uint64_t{1} << 63;
  static Rank rank_of(TopicSpan span, const Kept& kept);
  // The rank below which entries make room for one that saves `saving`.
  static Rank used_rank(std::uint64_t saving) {
    return {kUsedRank | saving, 0, 0};
  }

  // Writes the body of `span` to `out`; answers the bytes the walk looked
  // at, 0 when the body's kept bytes were written instead.
  std::size_t write_body(TopicSpan span, ListingStream& out, Scratch& scratch);
  // Writes the `size` bytes of `span`'s body spilled at `at` to `out`, a
  // piece at a time; where a read fails, the rest of the body as a walk
  // writes it, the entry let go. Answers as write_body does.
  std::size_t write_spilled(TopicSpan span, std::uint64_t at,
                            std::uint64_t size, ListingStream& out,
                            Scratch& scratch);
  // Makes `span`, which walks `walked` bytes and writes `bytes`, a
  // candidate, letting go of older candidates if the budget has no room.
  // Called under mutex_.
  void choose(TopicSpan span, std::uint64_t walked, std::uint64_t bytes);
  // Keeps `bytes` for the candidate `span` if there is room for them, letting
  // go of candidates and of bodies that save less; else lets it go.
  // Called under mutex_.
  void keep(TopicSpan span, std::shared_ptr<const std::string> bytes);
  // Makes room for `charge` more, taking entries ranked lowest first, none
  // ranked at `above` or higher: a body with bytes in memory that a page was
  // written from is spilled, anything else let go. False if it does not fit
  // then. Called under mutex_.
  bool make_room(std::uint64_t charge, const Rank& above);
  using Entry = std::unordered_map<TopicSpan, Kept, SpanHash>::iterator;
  // Moves the bytes of `entry`, used and held in memory, to the scratch
  // file; false, and nothing changed, where they are not or cannot be.
  bool spill(Entry entry);
  // Appends `bytes` to the scratch file and answers where they start;
  // nothing, the file then failed for good, when they cannot be written.
  std::optional<std::uint64_t> put_aside(const std::string& bytes);
  void let_go(Entry entry);
  // Whether bytes may go to the scratch file: there is one, and it has not
  // failed. Called under mutex_.
  bool can_spill() const { return spill_ != nullptr && !spill_failed_; }

  const HelpImage& image_;
  ScratchFile* const spill_;  // null: none
  std::mutex mutex_;          // guards everything below
  std::unordered_map<TopicSpan, Kept, SpanHash> kept_;
  std::set<Rank> by_rank_;
  std::uint64_t chosen_ = 0;      // candidates chosen so far
  std::uint64_t kept_bytes_ = 0;  // the charges of kept_, in all
  std::uint64_t keep_budget_;     // at most so many
  bool spill_failed_ = false;     // an append or a read of spill_ failed
};

}  // namespace quillet

#endif  // QUILLET_LISTING_PAGE_RENDER_H_
