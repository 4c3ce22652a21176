// The passes of a conversion, in their fixed order.

#include "listing/conversion.h"

#include "listing/contents_pass.h"
#include "listing/index_listing.h"
#include "listing/listing_stream.h"
#include "listing/text_pages.h"

namespace quillet {

// The members are initialised in declaration order, so image_ must stay declared before topics_,
// which is built over it.
Conversion::Conversion(std::span<const std::uint8_t> file)
    : image_(file), topics_(image_) {}

PerListing<bool> Conversion::write(const PerListing<ByteSink*>& listings,
                                   ByteSink& console, unsigned cpus,
                                   ScratchFile* spill) {
  ListingStream contents(*listings[kContents]);
  ListingStream text(*listings[kText]);
  ListingStream index(*listings[kIndex]);
  const FileBytes file = image_.file_bytes(0, image_.end());
  IndexTable index_table(std::span(file.data(), file.size()));
  // The run only refers to the streams and the index table, so these locals must outlive every
  // pass below.
  ConversionRun run{
      .image = image_,
      .topics = topics_,
      .contents = contents,
      .text = text,
      .index_table = index_table,
      .console = console,
      .page_threads = worker_threads(kPageThreads, image_.end(), cpus),
      .spill = spill};

  // Fills the index table as it writes the pages, so it must come before the sort.
  build_contents(run);
  // With three entries the console gets N = 1, then 0; with fewer than two, nothing.
  sort_index(index_table, console);
  // Writes entries in table order, hence after the sort.
  write_index(index_table, index);
  // A brace list, so flushed in this order.
  return {contents.flush(), text.flush(), index.flush()};
}

PerListing<bool> convert(std::span<const std::uint8_t> file,
                         const PerListing<ByteSink*>& listings,
                         ByteSink& console, unsigned cpus) {
  // The temporary lives until write returns. No spill is passed, so kept bodies that do not fit in
  // memory are walked again for each of their pages.
  return Conversion(file).write(listings, console, cpus);
}

}  // namespace quillet
