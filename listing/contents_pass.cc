// The contents pass, which drives the whole conversion.

#include "listing/contents_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "listing/body_walk.h"
#include "listing/listing_layout.h"
#include "listing/page_writer.h"
#include "source/byte_search.h"

namespace quillet {

void build_contents(ConversionRun& run) {
  const TopicSpan body = run.topics.locate_topic(kContentsTopic);
  std::int64_t next_page = 1;

  ListingStream& out = run.contents;
  out.write_text(kContentsHeader);
  out.write_text(kRule);
  out.write_text("\n\n");

  std::string target;
  walk_body(run.image, body, out, [&](std::size_t open) {
    // A link is read whole, bounded by the data end and not by the body end:
    // its split and closing bytes may lie in the next topic.
    const std::size_t split =
        find_byte(run.image, open + 1, run.image.end(), kLinkSplit);
    if (split == run.image.end()) return split;  // no target: no page

    target.clear();
    const std::size_t close =
        collect_link_part(run.image, split + 1, kLinkOpen, target);
    // The target is a C string from here on: a NUL ends it for every use.
    target.resize(std::min(target.find('\0'), target.size()));

    const Page page(next_page++);
    out.write_text(target);
    out.put_byte(kSpace);
    out.pad_to_column(fill_threshold(page.number));
    out.write_text(page.digits);
    write_page(run, target, page);
    // Past the data end when the link has no closing byte: the walk ends.
    return close + 1;
  });
  run.console.write("\n\n");
}

}  // namespace quillet
