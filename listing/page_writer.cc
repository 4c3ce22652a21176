// The page writer.

#include "listing/page_writer.h"

#include <string>

#include "outline/index_table.h"

namespace quillet {

PageWriter::PageWriter(ConversionRun& run)
    : run_(run),
      renderer_(run.image, run.spill),
      pages_(renderer_, run.text, run.page_threads, run.image.end()) {}

void PageWriter::write_page(const ContentsPage& made) {
  // The console shows the name as held: a double quote appears as kQuote.
  // Made in room kept from page to page, so that a run of long names
  // allocates for the longest alone.
  const std::string_view name = made.target;
  progress_.assign(1, '\n');
  progress_ += made.page.digits;
  progress_ += ": ";
  progress_ += name;
  run_.console.write(progress_);

  // Recorded before the lookup, so a missing topic keeps its entry.
  add_index_entry(run_.index_table, made);
  pages_.add(name, made.page, run_.topics.locate_topic(name));
}

}  // namespace quillet
