// The page renderer.

#include "listing/page_render.h"

#include <functional>
#include <string>
#include <utility>

#include "listing/listing_layout.h"
#include "output/byte_sink.h"
#include "source/body_walk.h"

namespace quillet {

namespace {

// A body whose page writes less than 1/kKeepRatio of the bytes its walk
// reads is kept. Every page writes its header and trailer, 170 bytes at the
// least, so only bodies of over 1,360 bytes are ever kept.
constexpr std::uint64_t kKeepRatio = 8;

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
    : image_(image), keep_budget_(image.end() / 4) {}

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
    if (kept_bytes_ + body_bytes <= keep_budget_ &&
        kept_.try_emplace(body).second) {
      kept_bytes_ += body_bytes;
    }
  }
}

std::size_t PageRenderer::write_body(TopicSpan span, ListingStream& out,
                                     Scratch& scratch) {
  Kept* kept = nullptr;
  bool render_aside = false;
  {
    const std::scoped_lock lock(mutex_);
    const auto found = kept_.find(span);
    if (found != kept_.end()) {
      kept = &found->second;  // a map's elements stay where they are
      render_aside = !kept->claimed;
      kept->claimed = true;
      if (!kept->ready && !render_aside) kept = nullptr;
    }
  }
  if (kept == nullptr) {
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
    std::string bytes = std::move(capture.sink.bytes);
    capture.sink.bytes.clear();
    const std::scoped_lock lock(mutex_);
    kept->bytes = std::move(bytes);
    kept->ready = true;
  }
  out.put_listing_bytes(kept->bytes);
  return 0;
}

}  // namespace quillet
