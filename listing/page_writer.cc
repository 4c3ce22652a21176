// The page writer.

#include "listing/page_writer.h"

#include <string>

#include "listing/listing_layout.h"
#include "source/body_walk.h"

namespace quillet {

namespace {

// Writes a page's body: its text, and of each link the text shown.
class PageReader : public TextToListing {
 public:
  using TextToListing::TextToListing;

  void link(BodyLink& link) {
    link.shown_text([this](FileBytes run) { out_.put_file_bytes(run); });
  }
};

}  // namespace

void write_page(ConversionRun& run, std::string_view name, const Page& page) {
  // The console shows the name as held: a double quote appears as kQuote.
  std::string progress = "\n";
  progress += page.digits;
  progress += ": ";
  progress += name;
  run.console.write(progress);

  // Recorded before the lookup, so a missing topic keeps its entry.
  add_index_entry(run.index_table, name, page);
  const TopicSpan body = run.topics.locate_topic(name);

  ListingStream& out = run.text;
  out.write_text(name);
  out.put_byte(kFill);
  out.pad_to_column(header_column(page.number));
  out.write_text(kPageLabel);
  out.write_text(page.digits);
  out.write_text(kListingLineEnd);
  out.write_text(kRule);
  out.write_text(kRuleEnd);
  PageReader reader(out);
  walk_body(run.image, body, reader);
  out.write_text(kPageTrailer);
}

}  // namespace quillet
