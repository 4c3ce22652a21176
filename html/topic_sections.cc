// The topics' sections, on this thread or in runs on several.

#include "html/topic_sections.h"

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "html/index_section.h"
#include "html/text_layout.h"
#include "html/topic_buttons.h"
#include "html/topic_nav.h"
#include "html/topic_text.h"
#include "output/byte_sink.h"
#include "source/topic_span.h"

namespace quillet::html {

namespace {

// Each worker's task: sections of about this many bytes of bodies.
constexpr std::size_t kRunBodyBytes = std::size_t{256} << 10;

std::size_t body_size(TopicSpan body) {
  return body.empty() ? 0 : body.end - body.start;
}

// The bar of the section at order.topics[i]: the sections before and after
// it in the page's order (the contents' section before the first), the
// contents above it, and the index.
NavTargets nav_targets(const PageTopics& topics, const ReadingOrder& order,
                       std::size_t i) {
  NavTargets targets;
  if (order.contents) targets.up = topics.id(*order.contents);
  targets.previous = i == 0 ? targets.up : topics.id(order.topics[i - 1]);
  if (i + 1 < order.topics.size())
    targets.next = topics.id(order.topics[i + 1]);
  targets.index = kIndexId;
  return targets;
}

// The section of order.topics[i], after the note that the topics not linked
// from the contents begin when it is the first of them.
void write_section(Markup& markup, const PageTopics& topics,
                   FarSplits& far_splits, const ReadingOrder& order,
                   std::size_t i) {
  const std::size_t k = order.topics[i];
  if (i == order.listed) {
    markup.open(kP, " class=\"unlisted\"");
    markup.write(
        "The topics below are not linked from the contents; they follow "
        "in the order of the help file.");
    markup.close(kP);
    markup.write("\n");
  }
  const std::string_view topic_name = topics.name(k);
  markup.open_with_id(kSection, "topic", topics.id(k));
  markup.write("\n");
  markup.open(kH2);
  if (topic_name.empty()) {
    markup.write(kNoName);
  } else {
    markup.name(topic_name);
  }
  markup.write(" ");
  markup.permalink(topics.id(k));
  markup.close(kH2);
  markup.write("\n");
  // A topic's own button block is its bar; a topic without one gets a bar
  // from the page's order.
  if (!write_button_bar(markup, topics, k)) {
    write_nav_bar(markup, nav_targets(topics, order, i));
  }
  const TopicSpan body = topics.body(k);
  markup.open_pre(is_laid_out(topics.image(), body, markup.code_page()),
                  topic_name);
  markup.write("\n");
  markup.text().end_text();
  write_topic_text(markup, topics, far_splits, k);
  markup.text().end_text();
  markup.close(kPre);
  markup.write("\n");
  markup.close(kSection);
  markup.write("\n");
}

// The sections of order.topics[first] up to order.topics[end], written by
// a worker into `bytes`.
struct SectionRun {
  std::size_t first = 0;
  std::size_t end = 0;
  std::string bytes;
};

// What writes runs of sections on one thread: a Markup of its own into
// bytes of its own, which it hands over whole, and its own memory of the
// searches past a body's end.
class SectionWorker {
 public:
  SectionWorker(const PageTopics& topics, const ReadingOrder& order,
                const CodePage& code_page)
      : markup_(code_page, kept_),
        far_splits_(topics.image()),
        topics_(topics),
        order_(order) {}

  void operator()(SectionRun& run) {
    kept_.bytes.clear();
    for (std::size_t i = run.first; i < run.end; ++i) {
      write_section(markup_, topics_, far_splits_, order_, i);
    }
    markup_.flush();
    run.bytes.swap(kept_.bytes);
  }

 private:
  StringSink kept_;  // before markup_, which writes into it
  Markup markup_;
  FarSplits far_splits_;
  const PageTopics& topics_;
  const ReadingOrder& order_;
};

void write_here(Markup& markup, const PageTopics& topics, FarSplits& far_splits,
                const ReadingOrder& order) {
  for (std::size_t i = 0; i < order.topics.size(); ++i) {
    write_section(markup, topics, far_splits, order, i);
  }
}

}  // namespace

void write_topic_sections(Markup& markup, const PageTopics& topics,
                          FarSplits& far_splits, const ReadingOrder& order,
                          CodePage code_page, SectionThreads threads) {
  std::size_t count = threads.threads;
  if (count == 0) {
    std::size_t body_bytes = 0;
    for (const std::size_t k : order.topics)
      body_bytes += body_size(topics.body(k));
    count = worker_threads(kSectionThreads, body_bytes, threads.cpus);
  }
  if (count < 2) {
    write_here(markup, topics, far_splits, order);
    return;
  }

  OrderedPool<SectionRun, SectionWorker> pool(static_cast<unsigned>(count),
                                              topics, order, code_page);
  if (pool.workers() == 0) {
    // No thread could be started: this one writes every section.
    write_here(markup, topics, far_splits, order);
    return;
  }
  const auto write_oldest = [&] {
    pool.take_oldest([&](SectionRun& run) {
      markup.out().write_through(run.bytes);
      // Freed now, not kept for the slot's next run: each run's bytes are
      // made whole by a worker, and the runs out at once would otherwise
      // hold a buffer each for the whole page.
      std::string().swap(run.bytes);
    });
  };
  std::size_t first = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < order.topics.size(); ++i) {
    bytes += body_size(topics.body(order.topics[i]));
    if (bytes < kRunBodyBytes && i + 1 < order.topics.size()) continue;
    while (pool.full()) write_oldest();
    SectionRun& run = pool.next();
    run.first = first;
    run.end = i + 1;
    pool.submit();
    first = i + 1;
    bytes = 0;
  }
  while (!pool.empty()) write_oldest();
}

}  // namespace quillet::html
