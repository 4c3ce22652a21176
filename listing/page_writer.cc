// The page writer.

#include "listing/page_writer.h"

#include <string>

#include "listing/body_walk.h"
#include "listing/listing_layout.h"
#include "source/byte_search.h"

namespace quillet {

namespace {

constexpr char kLinkOpenPattern[] = {static_cast<char>(kLinkOpen), '\0'};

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
  out.put_byte(kSpace);
  out.pad_to_column(header_column(page.number));
  out.write_text("Page ");
  out.write_text(page.digits);
  out.write_text("\r\n");
  out.write_text(kRule);
  out.write_text("\r\n\r\n");

  std::string link_text;
  walk_body(run.image, body, out, [&](std::size_t open) {
    // The text runs to the first split byte, wherever it lies; without one
    // it runs to the data end. A NUL in it ends what is written.
    link_text.clear();
    const std::size_t split =
        collect_link_part(run.image, open + 1, kLinkSplit, link_text);
    out.write_text(link_text);
    // With no split or no closing byte this lands past the data end, and so
    // past the body end: the walk ends.
    return find_marker(run.image, split + 1, kLinkOpenPattern) + 1;
  });
  out.write_text("\r\n\r\n\r\n");
}

}  // namespace quillet
