// The page writer.

#include "listing/page_writer.h"

#include <string>

#include "outline/index_table.h"

namespace quillet {

namespace {

// The longest name copied into the console's line: one write a page for
// the names of most files, and no copy of a long name.
constexpr std::size_t kMostProgressCopied = 4096;

}  // namespace

PageWriter::PageWriter(ConversionRun& run)
    : run_(run),
      renderer_(run.image, run.spill),
      pages_(renderer_, run.text, run.page_threads, run.image.end()) {}

void PageWriter::write_page(const ContentsPage& made) {
  // The console shows the name as held: a double quote appears as kQuote.
  // Made in room kept from page to page, so that a run of names allocates
  // once; a long name is written after it rather than copied into it.
  const std::string_view name = made.target;
  progress_.assign(1, '\n');
  progress_ += made.page.digits;
  progress_ += ": ";
  if (name.size() <= kMostProgressCopied) {
    progress_ += name;
    run_.console.write(progress_);
  } else {
    run_.console.write(progress_);
    run_.console.write(name);
  }

  // Recorded before the lookup, so a missing topic keeps its entry.
  add_index_entry(run_.index_table, made);
  pages_.add(name, made.page, run_.topics.locate_topic(name));
}

}  // namespace quillet
