// The page writer.

#include "listing/page_writer.h"

#include <string>

#include "listing/body_walk.h"
#include "listing/listing_layout.h"
#include "source/byte_search.h"

namespace quillet {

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
  out.put_byte(kSpace);
  out.pad_to_column(header_column(page.number));
  out.write_text("Page ");
  out.write_text(page.digits);
  out.write_text("\r\n");
  out.write_text(kRule);
  out.write_text("\r\n\r\n");

  const HelpImage& image = run.image;
  const std::size_t end = image.end();
  walk_body(image, body, out, [&](std::size_t open) {
    // The text runs to the first split byte, wherever it lies; without one
    // it runs to the data end. A NUL in it ends what is written, not the
    // text: the split byte is searched for on from there.
    std::size_t split =
        open + 1 + out.put_link_text(image.bytes(open + 1, end));
    if (split < end && image[split] != kLinkSplit) {
      split = find_byte(image, split, end, kLinkSplit);
    }
    // With no split or no closing byte this lands past the data end, and so
    // past the body end: the walk ends.
    return find_byte(image, split + 1, end, kLinkOpen) + 1;
  });
  out.write_text("\r\n\r\n\r\n");
}

}  // namespace quillet
