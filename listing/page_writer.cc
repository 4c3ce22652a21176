// The page writer.

#include "listing/page_writer.h"

#include <string>

#include "outline/index_table.h"

namespace quillet {

PageWriter::PageWriter(ConversionRun& run)
    : run_(run),
      renderer_(run.image, run.spill),
      pages_(renderer_, run.text, run.page_threads, run.image.end()) {}

void PageWriter::write_page(std::string_view name, const Page& page) {
  // The console shows the name as held: a double quote appears as kQuote.
  std::string progress = "\n";
  progress += page.digits;
  progress += ": ";
  progress += name;
  run_.console.write(progress);

  // Recorded before the lookup, so a missing topic keeps its entry.
  add_index_entry(run_.index_table, name, page);
  pages_.add(name, page, run_.topics.locate_topic(name));
}

}  // namespace quillet
