// The passes of a conversion, in their fixed order.

#include "driver/conversion.h"

#include "listing/contents_pass.h"
#include "listing/index_table.h"
#include "listing/listing_stream.h"
#include "source/help_image.h"
#include "source/topic_index.h"

namespace quillet {

std::array<bool, kListingCount> convert(
    std::span<std::uint8_t> data,
    const std::array<ByteSink*, kListingCount>& listings, ByteSink& console) {
  encode_quotes(data);
  const HelpImage image(data);
  const TopicIndex topics(image);
  ListingStream contents(*listings[kContents]);
  ListingStream text(*listings[kText]);
  ListingStream index(*listings[kIndex]);
  IndexTable index_table;
  ConversionRun run{.image = image,
                    .topics = topics,
                    .contents = contents,
                    .text = text,
                    .index = index,
                    .index_table = index_table,
                    .console = console,
                    .page = 0,
                    .page_string = {}};

  build_contents(run);
  sort_index(index_table, console);
  write_index(index_table, index);
  return {contents.flush(), text.flush(), index.flush()};
}

}  // namespace quillet
