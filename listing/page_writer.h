// The page writer: one topic as one numbered page of the text listing, with
// its progress line on the console and its index entry.
//
// A topic's body writes the same bytes on every page that shows it: they
// depend on its span alone, for the column is 0 where a body starts (after
// the header's empty line). Where a body writes little for the bytes its
// walk reads (markup that writes nothing, a link whose split or closing byte
// lies far on), the writer keeps the body's bytes from the second page of
// that span on, so that no page costs more than a constant times what it
// writes: a page that writes under an eighth of the bytes it walks has its
// body kept, and the kept bodies hold at most a quarter of the input.

#ifndef QUILLET_LISTING_PAGE_WRITER_H_
#define QUILLET_LISTING_PAGE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "listing/conversion_run.h"
#include "source/topic_span.h"

namespace quillet {

class PageWriter {
 public:
  // `run` must outlive the writer.
  explicit PageWriter(ConversionRun& run);
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;
  ~PageWriter();

  // Writes `page` for the topic called `name` (held as in the image, no
  // NUL), with its progress line and its index entry. A topic missing from
  // the image gives a page without body. Does not touch the contents
  // listing.
  void write_page(std::string_view name, const Page& page);

 private:
  struct SpanHash {
    std::size_t operator()(const TopicSpan& span) const;
  };
  // A body whose bytes are worth keeping; empty until its second page.
  struct Kept {
    bool rendered = false;
    std::string bytes;
  };
  struct Capture;

  // Writes the body of `span` to the text listing; answers the bytes the
  // walk looked at, 0 when the body's kept bytes were written instead.
  std::size_t write_body(TopicSpan span);

  ConversionRun& run_;
  std::unordered_map<TopicSpan, Kept, SpanHash> kept_;
  std::uint64_t kept_bytes_ = 0;      // the bodies kept or to be, in all
  std::uint64_t keep_budget_;         // at most so many
  std::unique_ptr<Capture> capture_;  // where kept bodies are rendered
};

}  // namespace quillet

#endif  // QUILLET_LISTING_PAGE_WRITER_H_
