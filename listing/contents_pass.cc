// The contents pass, which drives the whole conversion.

#include "listing/contents_pass.h"

#include <cstdint>

#include "listing/listing_layout.h"
#include "listing/page_writer.h"
#include "source/body_walk.h"

namespace quillet {

namespace {

// Copies the contents topic's text and puts, for each link that makes a
// page, its target and page number in its place, and writes that page.
class ContentsReader : public TextToListing {
 public:
  explicit ContentsReader(ConversionRun& run)
      : TextToListing(run.contents), pages_(run) {}

  void link(BodyLink& link) {
    const auto target = page_target(link);
    if (!target) return;
    const Page page(next_page_++);
    out_.write_text(*target);
    out_.put_byte(kFill);
    out_.pad_to_column(fill_threshold(page.number));
    out_.write_text(page.digits);
    pages_.write_page(*target, page);
  }

  // Writes the pages not yet in the text listing.
  void finish() { pages_.finish(); }

 private:
  PageWriter pages_;
  std::int64_t next_page_ = 1;
};

}  // namespace

void build_contents(ConversionRun& run) {
  const TopicSpan body = run.topics.locate_topic(kContentsTopic);
  run.contents.write_text(kContentsHeader);
  run.contents.write_text(kRule);
  run.contents.write_text(kHeadEnd);
  ContentsReader reader(run);
  walk_body(run.image, body, reader);
  reader.finish();
  run.console.write("\n\n");
}

}  // namespace quillet
