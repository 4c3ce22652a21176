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
  // A target whose file bytes are not its own is read where the image
  // holds it, for the console, the lookup and the page alike.
  const bool in_image = made.target.empty() && !made.where.empty();
  const PageName name = in_image ? PageName(made.where) : PageName(made.target);
  progress_.assign(1, '\n');
  progress_ += made.page.digits;
  progress_ += ": ";
  if (name.size() <= kMostProgressCopied) {
    name.write([&](std::string_view piece) { progress_ += piece; });
    run_.console.write(progress_);
  } else {
    run_.console.write(progress_);
    name.write([&](std::string_view piece) { run_.console.write(piece); });
  }

  // Recorded before the lookup, so a missing topic keeps its entry.
  add_index_entry(run_.index_table, made);
  const TopicSpan body = in_image
                             ? run_.topics.locate_topic(made.where, scratch_)
                             : run_.topics.locate_topic(made.target);
  pages_.add(name, made.page, body);
}

}  // namespace quillet
