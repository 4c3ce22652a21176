// The page renderer.

#include "listing/page_render.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "listing/listing_layout.h"
#include "output/byte_sink.h"
#include "source/body_walk.h"

namespace quillet {

namespace {

// A body whose page writes less than 1/kKeepRatio of the bytes its walk
// reads is kept. Walking markup costs several times what copying text
// does, so that at 2 a page costs a small constant times what it writes
// (bench/README.md has the figures). Every page writes its header and
// trailer, 170 bytes at the least, so only bodies whose walk reads over 340
// bytes are ever kept.
constexpr std::uint64_t kKeepRatio = 2;
// What a kept body's entry costs beside its bytes (its nodes in kept_ and
// by_saving_, and the shared string's own): charged on the budget, so that
// bodies that write nothing cannot pile up entries.
constexpr std::uint64_t kEntryCost = 192;
// The scale of Kept::saving, which is walked * kSavingScale / charge.
constexpr std::uint64_t kSavingScale = 16;

// What the candidates and kept bodies may hold: a quarter of the input,
// and never more than kKeepCap, so that a run stays within the input and a
// fixed margin however large the file (the output buffers and the tables of
// pages and headers take the rest of that margin; bench/README.md has the
// peaks).
//
// What a body that is not kept costs once the budget is full: the budget
// holds the bodies that save the most walked bytes per byte charged (a
// body takes the place of candidates, of kept ones that no page has been
// written from yet, and of the others that save less), so a body walked
// again for each of its pages saves at most s, what the least of the kept
// ones that pages are written from saves, and those fill all but its own
// charge. Its page writes its body's bytes and the
// 170 or more of its header and trailer, about one entry's cost, so each
// page walks at most about s bytes per byte it writes. Kept bodies that
// are distinct stretches of the file, read within their own bytes, walk
// the input at most once together, so s is at most the input over the
// budget: 4 for every file of up to four times kKeepCap, as before the
// cap, and the input over kKeepCap beyond it. So a file of more than
// 64 MiB made to fill the budget with bodies that each save much, and
// then to show one that saves a little less on many pages, costs up to
// input / 16 MiB walked bytes per byte written: linear in the pages and
// the output, by a factor that grows with the input alone. A link text
// that runs on past its body end is read again per page as it is written
// again (far searches are answered once per stretch).
constexpr std::uint64_t kKeepCap = std::uint64_t{16} << 20;

std::uint64_t keep_budget_of(std::size_t input) {
  return std::min<std::uint64_t>(input / 4, kKeepCap);
}

// Writes a page's body: its text, and of each link the text shown.
class PageReader : public TextToListing {
 public:
  using TextToListing::TextToListing;

  void link(BodyLink& link) {
    link.shown_text([this](FileBytes run) { out_.put_file_bytes(run); });
  }
};

}  // namespace

// A stream of its own, so that a kept body's bytes are those the text
// listing would get: made on the first body kept, its block reused after.
struct PageRenderer::Scratch::Capture {
  StringSink sink;
  ListingStream stream{sink};
};

PageRenderer::Scratch::Scratch() = default;
PageRenderer::Scratch::~Scratch() = default;

std::size_t PageRenderer::SpanHash::operator()(const TopicSpan& span) const {
  const std::hash<std::size_t> hash;
  return hash(span.start) ^ (hash(span.end) * 0x9E3779B97F4A7C15ULL);
}

PageRenderer::PageRenderer(const HelpImage& image)
    : image_(image), keep_budget_(keep_budget_of(image.end())) {}

void PageRenderer::render(std::string_view name, const Page& page,
                          TopicSpan body, ListingStream& out,
                          Scratch& scratch) {
  const std::uint64_t page_start = out.written();
  out.write_text(name);
  out.put_byte(kFill);
  out.pad_to_column(header_column(page.number));
  out.write_text(kPageLabel);
  out.write_text(page.digits);
  out.write_text(kListingLineEnd);
  out.write_text(kRule);
  out.write_text(kRuleEnd);
  const std::uint64_t body_start = out.written();
  const std::size_t walked = write_body(body, out, scratch);
  const std::uint64_t body_bytes = out.written() - body_start;
  out.write_text(kPageTrailer);

  const std::uint64_t page_bytes = out.written() - page_start;
  if (walked > kKeepRatio * page_bytes) {
    const std::scoped_lock lock(mutex_);
    choose(body, walked, body_bytes);
  }
}

PageRenderer::Rank PageRenderer::rank_of(TopicSpan span, const Kept& kept) {
  if (!kept.used) return {0, kept.order, span.start, span.end};
  return {1, kept.saving, span.start, span.end};
}

void PageRenderer::let_go(
    std::unordered_map<TopicSpan, Kept, SpanHash>::iterator entry) {
  by_rank_.erase(rank_of(entry->first, entry->second));
  kept_bytes_ -= entry->second.charge;
  kept_.erase(entry);
}

bool PageRenderer::make_room(std::uint64_t charge, const Rank& above) {
  if (charge > keep_budget_) return false;
  while (kept_bytes_ + charge > keep_budget_) {
    if (by_rank_.empty() || !(*by_rank_.begin() < above)) return false;
    const auto [kind, order, start, end] = *by_rank_.begin();
    let_go(kept_.find(TopicSpan{start, end}));
  }
  return true;
}

void PageRenderer::choose(TopicSpan span, std::uint64_t walked,
                          std::uint64_t bytes) {
  if (kept_.contains(span)) return;
  const std::uint64_t saving = walked * kSavingScale / (bytes + kEntryCost);
  // Candidates and unused bodies go first, the oldest first, then used
  // bodies that save less.
  if (!make_room(kEntryCost, Rank{1, saving, 0, 0})) return;
  const Kept entry{.claimed = false,
                   .bytes = nullptr,
                   .charge = kEntryCost,
                   .saving = saving,
                   .order = chosen_++};
  by_rank_.insert(rank_of(span, entry));
  kept_.emplace(span, entry);
  kept_bytes_ += kEntryCost;
}

void PageRenderer::keep(TopicSpan span,
                        std::shared_ptr<const std::string> bytes) {
  // Let go meanwhile, or rendered aside by another thread too after it
  // came back: the bytes first set stay.
  auto found = kept_.find(span);
  if (found == kept_.end() || found->second.bytes != nullptr) return;
  Kept entry = found->second;
  let_go(found);
  entry.bytes = std::move(bytes);
  entry.charge = entry.bytes->size() + kEntryCost;
  entry.order = chosen_++;
  // Candidates and unused bodies go first, then used ones that save less.
  if (!make_room(entry.charge, Rank{1, entry.saving, 0, 0})) return;
  by_rank_.insert(rank_of(span, entry));
  kept_bytes_ += entry.charge;
  kept_.emplace(span, std::move(entry));
}

std::size_t PageRenderer::write_body(TopicSpan span, ListingStream& out,
                                     Scratch& scratch) {
  std::shared_ptr<const std::string> ready;
  bool render_aside = false;
  {
    const std::scoped_lock lock(mutex_);
    const auto found = kept_.find(span);
    if (found != kept_.end()) {
      Kept& kept = found->second;
      ready = kept.bytes;
      render_aside = ready == nullptr && !kept.claimed;
      kept.claimed = true;
      if (ready != nullptr && !kept.used) {
        by_rank_.erase(rank_of(span, kept));
        kept.used = true;
        by_rank_.insert(rank_of(span, kept));
      }
    }
  }
  if (ready == nullptr && !render_aside) {
    // Not kept, or being rendered aside by another thread just now.
    PageReader reader(out);
    return walk_body(image_, span, reader);
  }
  if (render_aside) {
    if (!scratch.capture_) {
      scratch.capture_ = std::make_unique<Scratch::Capture>();
    }
    Scratch::Capture& capture = *scratch.capture_;
    PageReader reader(capture.stream);
    walk_body(image_, span, reader);
    capture.stream.flush();
    ready = std::make_shared<const std::string>(std::move(capture.sink.bytes));
    capture.sink.bytes.clear();
    const std::scoped_lock lock(mutex_);
    keep(span, ready);
  }
  out.put_listing_bytes(*ready);
  return 0;
}

}  // namespace quillet
