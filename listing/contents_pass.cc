// The contents pass, which drives the whole conversion.

#include "listing/contents_pass.h"

#include <algorithm>
#include <string>

#include "listing/body_walk.h"
#include "listing/listing_layout.h"
#include "listing/page_writer.h"
#include "source/byte_search.h"

namespace quillet {

namespace {

constexpr std::string_view kContentsHeader =
    "Table of Contents                                                     "
    "     Page\n";
static_assert(kContentsHeader.size() == 80, "Page ends in column 79");

constexpr char kLinkSplitPattern[] = {static_cast<char>(kLinkSplit), '\0'};

}  // namespace

void build_contents(ConversionRun& run) {
  run.page = 1;
  run.text.reset_column();
  run.contents.reset_column();
  const TopicSpan body = run.topics.locate(kContentsTopic);

  ListingStream& out = run.contents;
  out.write_text(kContentsHeader);
  out.write_text(kRule);
  out.write_text("\n\n");

  std::string target;
  walk_body(run.image, body, out, [&](std::size_t open) {
    // A link is read whole, bounded by the data end and not by the body end:
    // its split and closing bytes may lie in the next topic.
    const std::size_t split =
        find_marker(run.image, open + 1, kLinkSplitPattern);
    if (split == run.image.end()) return kEndWalk;  // no target: no page

    target.clear();
    const std::size_t close =
        collect_link_part(run.image, split + 1, kLinkOpen, target);
    // The target is a C string from here on: a NUL ends it for every use.
    target.resize(std::min(target.find('\0'), target.size()));

    out.write_text(target);
    out.put_byte(kSpace);
    out.pad_to_column(fill_threshold(run.page));
    run.page_string = format_page_number(run.page);
    out.write_text(run.page_string);
    write_page(run, target);
    ++run.page;
    // Past the data end when the link has no closing byte: the walk ends.
    return close + 1;
  });
  run.console.write("\n\n");
}

}  // namespace quillet
