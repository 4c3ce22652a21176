// The page renderer.

#include "listing/page_render.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "listing/listing_layout.h"
#include "output/byte_sink.h"
#include "output/scratch_file.h"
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
// What a kept body's entry costs beside its bytes, charged on the budget so
// that bodies that write nothing cannot pile up entries: its node in kept_
// (96 bytes as glibc's malloc hands them out: the span, the Kept, the link;
// SpanHash is noexcept, so no hash is stored beside), its slot in kept_'s
// buckets (8 bytes, up to 16 as the table doubles), its node in by_rank_
// (64, the rank one number and the span), the block of the shared string
// (64: the counts and the string), and a string's own block beyond its size
// (its header and rounding, up to 24, none for one of 15 bytes or fewer).
// Counted with malloc's own tally on 87,381 entries: 224 bytes an entry but
// the buckets' and the strings' blocks. A candidate holds no string, 176
// bytes, and is charged the same.
constexpr std::uint64_t kEntryCost = 264;
// The scale of Kept::saving, which is walked * kSavingScale / charge.
constexpr std::uint64_t kSavingScale = 16;
// A body of fewer bytes than an entry costs is never spilled: moving it
// out frees less memory than its entry keeps, for a write and a read per
// page, so it stays or goes as without a scratch file.
constexpr std::uint64_t kLeastSpilled = kEntryCost;
// Spilled bytes are read back and written a piece of this size at a time,
// so that no page holds a whole large body for it.
constexpr std::size_t kSpillPiece = std::size_t{64} << 10;

// What the candidates and kept bodies may hold in memory: a quarter of the
// input, and never more than kKeepCap, so that a run stays within the input
// and a fixed margin however large the file (the output buffers and the
// tables of pages and headers take the rest of that margin; bench/README.md
// has the peaks).
//
// What a body costs once the budget is full. A body whose bytes do not fit
// in memory, or that pages were written from and is moved out to make room
// for one that saves more, goes to the scratch file: written there once,
// read back for each page that shows it, about a copy per byte written, and
// in memory its entry alone. The file holds at most what the pages that
// rendered its bodies aside wrote, so no more than the text listing. What
// is left walked for each of its pages is a body that finds no room for
// its entry: the entries then hold the bodies that save the most walked
// bytes per byte of memory (a spilled body's entry, kEntryCost, is all it
// holds there), so such a body saves at most s, what the least of those
// that pages were written from saves, and those fill all but its entry.
// Its page writes its body's bytes and the 170 or more of its header and
// trailer, about one entry's cost, so each page walks at most about s
// bytes per byte it writes. Kept bodies that are distinct stretches of the
// file, read within their own bytes, walk the input at most once together,
// so s is at most the input over the budget: at most 4 up to four times
// kKeepCap, and beyond that the input over kKeepCap, as before the scratch
// file. What changed is what fills the budget: a spilled body's entry
// alone, where before its bytes too. To leave a body walked for each of its
// pages, a file must now hold more than kKeepCap / kEntryCost (63,550)
// bodies shown again that each save more than it, whatever they write;
// bodies of many bytes no longer crowd it out, and are read back at about
// a copy per byte written (bench/README.md, "Kept bodies
// beyond the memory budget"). A body of fewer than kLeastSpilled bytes
// stays in memory or is let go, as before. A link text that runs on past
// its body end is read again per page as it is written again (far searches
// are answered once per stretch). The entries are what the two tables
// need and no more (kEntryCost): a flat table of them could hold perhaps
// twice as many in the cap, but a body that finds no room is walked for
// each of its pages within the bound above either way (a constant factor
// of what those pages write), so the tables stay as they are.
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

// Hands what a stream writes on to `out` but for its first `skip` bytes:
// the rest of a body whose first part was written from the scratch file.
class SkippingSink final : public ByteSink {
 public:
  SkippingSink(ListingStream& out, std::uint64_t skip)
      : out_(out), skip_(skip) {}

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (skip_ >= size) {
      skip_ -= size;
      return true;
    }
    const auto skipped = static_cast<std::size_t>(skip_);
    skip_ = 0;
    out_.put_listing_bytes(std::string_view(data + skipped, size - skipped));
    return true;
  }

 private:
  ListingStream& out_;
  std::uint64_t skip_;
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

std::size_t PageRenderer::SpanHash::operator()(
    const TopicSpan& span) const noexcept {
  const std::hash<std::size_t> hash;
  return hash(span.start) ^ (hash(span.end) * 0x9E3779B97F4A7C15ULL);
}

PageRenderer::PageRenderer(const HelpImage& image, ScratchFile* spill)
    : PageRenderer(image, spill, keep_budget_of(image.end())) {}

PageRenderer::PageRenderer(const HelpImage& image, ScratchFile* spill,
                           std::uint64_t keep_budget)
    : image_(image), spill_(spill), keep_budget_(keep_budget) {}

void PageRenderer::render(const PageName& name, const Page& page,
                          TopicSpan body, ListingStream& out,
                          Scratch& scratch) {
  const std::uint64_t page_start = out.written();
  name.write([&](std::string_view piece) { out.write_text(piece); });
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
  if (!kept.used) return {kept.order, span.start, span.end};
  return {kUsedRank | kept.saving, span.start, span.end};
}

void PageRenderer::let_go(Entry entry) {
  by_rank_.erase(rank_of(entry->first, entry->second));
  kept_bytes_ -= entry->second.charge;
  kept_.erase(entry);
}

std::optional<std::uint64_t> PageRenderer::put_aside(const std::string& bytes) {
  const std::optional<std::uint64_t> at = spill_->append(bytes);
  if (!at) spill_failed_ = true;
  return at;
}

bool PageRenderer::spill(Entry entry) {
  Kept& kept = entry->second;
  if (!kept.used || kept.bytes == nullptr ||
      kept.bytes->size() < kLeastSpilled || !can_spill()) {
    return false;
  }
  const std::optional<std::uint64_t> at = put_aside(*kept.bytes);
  if (!at) return false;
  by_rank_.erase(rank_of(entry->first, kept));
  kept_bytes_ -= kept.charge;
  kept.spilled = true;
  kept.at = *at;
  kept.size = kept.bytes->size();
  kept.bytes = nullptr;
  kept.saving = kept.saving * kept.charge / kEntryCost;
  kept.charge = kEntryCost;
  kept_bytes_ += kept.charge;
  by_rank_.insert(rank_of(entry->first, kept));
  return true;
}

bool PageRenderer::make_room(std::uint64_t charge, const Rank& above) {
  if (charge > keep_budget_) return false;
  while (kept_bytes_ + charge > keep_budget_) {
    if (by_rank_.empty() || !(*by_rank_.begin() < above)) return false;
    const auto [rank, start, end] = *by_rank_.begin();
    // A spilled entry ranks higher than it did; if still lowest, it goes.
    const Entry entry = kept_.find(TopicSpan{start, end});
    if (!spill(entry)) let_go(entry);
  }
  return true;
}

void PageRenderer::choose(TopicSpan span, std::uint64_t walked,
                          std::uint64_t bytes) {
  if (kept_.contains(span)) return;
  const std::uint64_t saving = walked * kSavingScale / (bytes + kEntryCost);
  // Candidates and unused bodies go first, the oldest first, then used
  // bodies that save less for the memory this one may take: its entry
  // alone where its bytes can go to the scratch file.
  const std::uint64_t room_saving = can_spill() && bytes >= kLeastSpilled
                                        ? walked * kSavingScale / kEntryCost
                                        : saving;
  if (!make_room(kEntryCost, used_rank(room_saving))) return;
  const Kept entry{.bytes = nullptr,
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
  if (found == kept_.end() || found->second.bytes != nullptr ||
      found->second.spilled) {
    return;
  }
  Kept entry = found->second;
  let_go(found);
  entry.bytes = std::move(bytes);
  entry.charge = entry.bytes->size() + kEntryCost;
  entry.order = chosen_++;
  // Candidates and unused bodies go first, then used ones that save less.
  if (!make_room(entry.charge, used_rank(entry.saving))) {
    // No room in memory: in the scratch file, where the body holds its
    // entry alone, if there is room for that.
    if (!can_spill() || entry.bytes->size() < kLeastSpilled) return;
    // The same walk for the entry's cost alone.
    entry.saving = entry.saving * entry.charge / kEntryCost;
    entry.charge = kEntryCost;
    if (!make_room(entry.charge, used_rank(entry.saving))) return;
    const std::optional<std::uint64_t> at = put_aside(*entry.bytes);
    if (!at) return;
    entry.spilled = true;
    entry.at = *at;
    entry.size = entry.bytes->size();
    entry.bytes = nullptr;
  }
  by_rank_.insert(rank_of(span, entry));
  kept_bytes_ += entry.charge;
  kept_.emplace(span, std::move(entry));
}

std::size_t PageRenderer::write_body(TopicSpan span, ListingStream& out,
                                     Scratch& scratch) {
  std::shared_ptr<const std::string> ready;
  bool spilled = false;
  std::uint64_t at = 0;
  std::uint64_t size = 0;
  bool render_aside = false;
  {
    const std::scoped_lock lock(mutex_);
    const auto found = kept_.find(span);
    if (found != kept_.end()) {
      Kept& kept = found->second;
      ready = kept.bytes;
      spilled = kept.spilled;
      at = kept.at;
      size = kept.size;
      const bool has_bytes = ready != nullptr || spilled;
      render_aside = !has_bytes && !kept.claimed;
      kept.claimed = true;
      if (has_bytes && !kept.used) {
        by_rank_.erase(rank_of(span, kept));
        kept.used = true;
        by_rank_.insert(rank_of(span, kept));
      }
    }
  }
  if (spilled) return write_spilled(span, at, size, out, scratch);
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

std::size_t PageRenderer::write_spilled(TopicSpan span, std::uint64_t at,
                                        std::uint64_t size, ListingStream& out,
                                        Scratch& scratch) {
  if (!scratch.piece_) scratch.piece_ = std::make_unique<char[]>(kSpillPiece);
  char* const piece = scratch.piece_.get();
  std::uint64_t done = 0;
  while (done < size) {
    const auto ask = static_cast<std::size_t>(
        std::min<std::uint64_t>(size - done, kSpillPiece));
    if (!spill_->read(at + done, ask, piece)) break;
    out.put_listing_bytes(std::string_view(piece, ask));
    done += ask;
  }
  if (done == size) return 0;
  {
    // The file no longer answers: this body and any spilled after are
    // walked again (chosen again, kept in memory where there is room).
    const std::scoped_lock lock(mutex_);
    spill_failed_ = true;
    const auto found = kept_.find(span);
    if (found != kept_.end() && found->second.spilled &&
        found->second.at == at) {
      let_go(found);
    }
  }
  // The walk writes the body from its start; what was written already is
  // dropped, so the page holds the body once, whole.
  SkippingSink rest(out, done);
  ListingStream stream(rest);
  PageReader reader(stream);
  const std::size_t walked = walk_body(image_, span, reader);
  stream.flush();
  return walked;
}

}  // namespace quillet
