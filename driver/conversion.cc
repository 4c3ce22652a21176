// The passes of a conversion, in their fixed order.

#include "driver/conversion.h"

#include "listing/contents_pass.h"
#include "listing/index_table.h"
#include "listing/listing_stream.h"

namespace quillet {

namespace {

// Quote encoding must come before the topic table is built over the data.
std::span<const std::uint8_t> encoded(std::span<std::uint8_t> data) {
  encode_quotes(data);
  return data;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here, so
// image_ must be declared before topics_, which is built from it.
Conversion::Conversion(std::span<std::uint8_t> data)
    : image_(encoded(data)), topics_(image_) {}

std::array<bool, kListingCount> Conversion::write(
    const std::array<ByteSink*, kListingCount>& listings, ByteSink& console) {
  ListingStream contents(*listings[kContents]);
  ListingStream text(*listings[kText]);
  ListingStream index(*listings[kIndex]);
  IndexTable index_table;
  ConversionRun run{.image = image_,
                    .topics = topics_,
                    .contents = contents,
                    .text = text,
                    .index_table = index_table,
                    .console = console};

  // The order is fixed: the table starts empty and goes to the contents pass through run, is
  // sorted next, and only then is written to the index listing.
  build_contents(run);
  sort_index(index_table, console);
  write_index(index_table, index);
  // All three are flushed whatever the others answer, in the order of the Listing enum, so kText
  // picks the second result.
  return {contents.flush(), text.flush(), index.flush()};
}

std::array<bool, kListingCount> convert(
    std::span<std::uint8_t> data,
    const std::array<ByteSink*, kListingCount>& listings, ByteSink& console) {
  return Conversion(data).write(listings, console);
}

}  // namespace quillet
