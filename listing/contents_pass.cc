// The contents pass, which drives the whole conversion.

#include "listing/contents_pass.h"

#include <string>

#include "listing/listing_layout.h"
#include "listing/page_writer.h"
#include "outline/contents_pages.h"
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
    const std::optional<ContentsPage> made = pages_made_.next(link);
    if (!made) return;
    if (made->target.empty() && !made->where.empty()) {
      // A name whose file bytes are not its own, read where it stands.
      write_held(made->where,
                 [&](std::string_view piece) { out_.write_text(piece); });
    } else {
      out_.write_text(made->target);
    }
    out_.write_text(
        std::string(contents_fill(out_.column(), made->page), kFill));
    out_.write_text(made->page.digits);
    pages_.write_page(*made);
  }

  // Writes the pages not yet in the text listing.
  void finish() { pages_.finish(); }

 private:
  // Targets read where they stand: a long one is not copied.
  ContentsPages pages_made_{ContentsPages::Targets::kInPlace};
  PageWriter pages_;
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
