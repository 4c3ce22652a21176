// The passes of a conversion, in their fixed order.

#include "listing/conversion.h"

#include <thread>

#include "listing/contents_pass.h"
#include "listing/index_listing.h"
#include "listing/listing_stream.h"
#include "listing/text_pages.h"

namespace quillet {

Conversion::Conversion(std::span<const std::uint8_t> file)
    : image_(file), topics_(image_) {}

PerListing<bool> Conversion::write(const PerListing<ByteSink*>& listings,
                                   ByteSink& console) {
  ListingStream contents(*listings[kContents]);
  ListingStream text(*listings[kText]);
  ListingStream index(*listings[kIndex]);
  IndexTable index_table;
  ConversionRun run{.image = image_,
                    .topics = topics_,
                    .contents = contents,
                    .text = text,
                    .index_table = index_table,
                    .console = console,
                    .page_threads = page_threads_for(
                        image_.end(), std::thread::hardware_concurrency())};

  build_contents(run);
  sort_index(index_table, console);
  write_index(index_table, index);
  // A brace list, so flushed in this order.
  return {contents.flush(), text.flush(), index.flush()};
}

PerListing<bool> convert(std::span<const std::uint8_t> file,
                         const PerListing<ByteSink*>& listings,
                         ByteSink& console) {
  return Conversion(file).write(listings, console);
}

}  // namespace quillet
