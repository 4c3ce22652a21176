// The page writer.

#include "listing/page_writer.h"

#include <functional>
#include <string>

#include "listing/byte_sink.h"
#include "listing/listing_layout.h"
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
struct PageWriter::Capture {
  StringSink sink;
  ListingStream stream{sink};
};

std::size_t PageWriter::SpanHash::operator()(const TopicSpan& span) const {
  const std::hash<std::size_t> hash;
  return hash(span.start) ^ (hash(span.end) * 0x9E3779B97F4A7C15ULL);
}

PageWriter::PageWriter(ConversionRun& run)
    : run_(run), keep_budget_(run.image.end() / 4) {}

PageWriter::~PageWriter() = default;

void PageWriter::write_page(std::string_view name, const Page& page) {
  // The console shows the name as held: a double quote appears as kQuote.
  std::string progress = "\n";
  progress += page.digits;
  progress += ": ";
  progress += name;
  run_.console.write(progress);

  // Recorded before the lookup, so a missing topic keeps its entry.
  add_index_entry(run_.index_table, name, page);
  const TopicSpan body = run_.topics.locate_topic(name);

  ListingStream& out = run_.text;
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
  const std::size_t walked = write_body(body);
  const std::uint64_t body_bytes = out.written() - body_start;
  out.write_text(kPageTrailer);

  const std::uint64_t page_bytes = out.written() - page_start;
  if (walked > kKeepRatio * page_bytes &&
      kept_bytes_ + body_bytes <= keep_budget_) {
    kept_.try_emplace(body);
    kept_bytes_ += body_bytes;
  }
}

std::size_t PageWriter::write_body(TopicSpan span) {
  const auto kept = kept_.find(span);
  if (kept == kept_.end()) {
    PageReader reader(run_.text);
    return walk_body(run_.image, span, reader);
  }
  if (!kept->second.rendered) {
    if (!capture_) capture_ = std::make_unique<Capture>();
    PageReader reader(capture_->stream);
    walk_body(run_.image, span, reader);
    capture_->stream.flush();
    kept->second.bytes = std::move(capture_->sink.bytes);
    kept->second.rendered = true;
    capture_->sink.bytes.clear();
  }
  run_.text.put_listing_bytes(kept->second.bytes);
  return 0;
}

}  // namespace quillet
