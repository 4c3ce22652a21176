// The sections of the help file's topics, each topic once, in the reading
// edition's order (outline/reading_order.h): each its text as its page in
// the text listing has it, every link's shown text linked to the topic its
// target reaches. A section's bytes depend on its topic and the page's
// topics alone, so the sections of a large file are written in runs on
// several threads, each with a Markup of its own, and joined in order.

#ifndef QUILLET_HTML_TOPIC_SECTIONS_H_
#define QUILLET_HTML_TOPIC_SECTIONS_H_

#include <cstddef>
#include <limits>

#include "html/markup.h"
#include "html/page_skeleton.h"
#include "html/page_topics.h"
#include "outline/reading_order.h"
#include "output/ordered_pool.h"
#include "output/writer.h"
#include "source/body_walk.h"
#include "source/code_page.h"

namespace quillet::html {

// How many threads write the sections (worker_threads()), the work being
// the bytes of the bodies they show. The calling thread only hands the runs
// out and writes them, so it keeps no CPU, and a lone worker would only
// move the work to another thread; below threads_from the threads cost
// more than they save, so the sizes that people have stay on one thread.
inline constexpr ThreadTuning kSectionThreads = {
    .threads_from = std::size_t{4} << 20,
    .most_workers = 8,
    .cpus_kept = 0,
    .lone_worker_from = std::numeric_limits<std::size_t>::max(),
};

// Who writes the sections: `threads` of them, 1 for the calling thread
// alone; 0 leaves it to kSectionThreads on `cpus` CPUs.
struct SectionThreads {
  std::size_t threads = 0;
  unsigned cpus = 1;
};

// The split edition's topic pages: each section a page of its own, begun in
// `files` (which is also the sink of the Markup the sections are written
// to) as the topic's page (PageTopics::page()), with `head` before it, its
// topic given, and the page's end after it.
struct SectionPages {
  FileSet& files;
  PageHead head;
};

// Writes the sections of order.topics to `markup`, the topics not linked
// from the contents after a note; or, with `pages`, each on its own page,
// without the note, which a page of one topic has no place for: the bars'
// Previous and Next lead from the contents' topics on to the others. The
// sections written on this thread walk their bodies with `far_splits`; those of
// other threads take their own Markup in `code_page`, the page's. Throws what
// any thread threw (std::bad_alloc), once the sections before its are written.
void write_topic_sections(Markup& markup, const PageTopics& topics,
                          FarSplits& far_splits, const ReadingOrder& order,
                          CodePage code_page, SectionThreads threads,
                          const SectionPages* pages = nullptr);

}  // namespace quillet::html

#endif  // QUILLET_HTML_TOPIC_SECTIONS_H_
