// The topics' sections, on this thread or in runs on several.

#include "html/topic_sections.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "html/index_section.h"
#include "html/text_layout.h"
#include "html/topic_buttons.h"
#include "html/topic_nav.h"
#include "html/topic_text.h"
#include "output/byte_sink.h"
#include "source/topic_span.h"

namespace quillet::html {

namespace {

// The bytes of bodies of all the runs out at once, kInFlightPerWorker of
// them a worker: shared out among the workers, so that the page's bytes in
// flight, which a run's buffer keeps once it has held them, stay the same
// however many threads write. Fewer bytes ahead of the writer and smaller
// runs cost time, more cost memory (bench/README.md has the figures). A run
// holds at most kRunBodyBytes of bodies, so that few workers still hand the
// page over in a few runs ahead, and at least kLeastRunBodyBytes, so that a
// run's hand-over stays small beside its sections.
constexpr std::size_t kInFlightBodyBytes = std::size_t{3} << 20;
constexpr std::size_t kRunBodyBytes = std::size_t{256} << 10;
constexpr std::size_t kLeastRunBodyBytes = std::size_t{64} << 10;
// What one run may hand over at the most. A body writes about its own
// bytes, but a link's text may run on past its body end, and the links of
// many small bodies over the same long stretch: a run whose sections would
// write more stops before the section that passes this, and the calling
// thread writes that section and the rest of the run itself, in its turn,
// straight to the page. So the runs out at once hold a few MiB at most.
constexpr std::size_t kRunLimit = std::size_t{1} << 20;
// A body larger than this would pass kRunLimit alone: its section is a run
// of its own, which no worker writes and the calling thread writes in its
// turn, while the workers go on with the runs after it.
constexpr std::size_t kLargeBody = kRunLimit / 2;

std::size_t body_size(TopicSpan body) {
  return body.empty() ? 0 : body.end - body.start;
}

// A body kept once its section writes under 1/kKeepRatio of what its walk
// reads, as the text listing keeps its pages' bodies: several topics may
// share one body (headers that share one ":eh"), and each shows it whole.
constexpr std::uint64_t kKeepRatio = 2;
// What a kept body's entry costs beside its bytes, on the budget: its nodes
// in SectionMemory's map and set.
constexpr std::uint64_t kEntryCost = 192;
// The scale of KeptBody::saving, which is walked * kSavingScale / charge.
constexpr std::uint64_t kSavingScale = 16;
// What the bodies kept by all the threads that write sections may hold at
// the most, beside a quarter of the input: as in the text listing
// (listing/page_render.cc says what a body that is not kept then costs).
constexpr std::uint64_t kKeepCap = std::uint64_t{16} << 20;

struct SpanHash {
  std::size_t operator()(const TopicSpan& span) const {
    const std::hash<std::size_t> hash;
    return hash(span.start) ^ (hash(span.end) * 0x9E3779B97F4A7C15ULL);
  }
};

// What one thread's sections remember between them: the searches past a
// body's end, the target of the last link whose split byte lay past its
// body (topic_text.h), and the bodies kept, within `keep_budget` bytes.
struct SectionMemory {
  SectionMemory(FarSplits& splits, CodePage code_page,
                std::uint64_t keep_budget)
      : far_splits(splits), code_page(code_page), keep_left(keep_budget) {}

  FarSplits& far_splits;
  CodePage code_page;
  FarTarget far_target;
  // Whether the body last shown is laid out in columns: the topics that
  // share a body stand side by side, and the body is looked at once.
  std::optional<std::pair<TopicSpan, bool>> laid_out;
  // A body chosen to keep: its bytes from its second section on.
  struct KeptBody {
    std::optional<std::string> bytes;
    std::uint64_t charge = 0;  // on the budget: the entry, and the bytes
    std::uint64_t saving = 0;  // bytes walked per byte charged, scaled
  };
  std::unordered_map<TopicSpan, KeptBody, SpanHash> kept;
  // The bodies of `kept`, those that save the least first.
  std::set<std::tuple<std::uint64_t, std::size_t, std::size_t>> by_saving;
  std::uint64_t keep_left;

  // Keeps `body`, whose section walked `walked` bytes and writes `charge`
  // less the entry's cost, if the budget has room for it once the bodies
  // that save less per byte charged are let go: so the budget holds those
  // that save the most, and a body let go is walked again per section.
  void choose(TopicSpan body, std::uint64_t walked, std::uint64_t charge) {
    const std::uint64_t saving = walked * kSavingScale / charge;
    while (charge > keep_left && !by_saving.empty() &&
           std::get<0>(*by_saving.begin()) < saving) {
      const auto [least, start, end] = *by_saving.begin();
      by_saving.erase(by_saving.begin());
      const auto entry = kept.find(TopicSpan{start, end});
      keep_left += entry->second.charge;
      kept.erase(entry);
    }
    if (charge > keep_left) return;
    keep_left -= charge;
    kept.emplace(
        body,
        KeptBody{.bytes = std::nullopt, .charge = charge, .saving = saving});
    by_saving.emplace(saving, body.start, body.end);
  }
};

// Whether topic k shares its body with another: headers that share one
// ":eh" share its body, and they stand side by side in file order.
bool shares_its_body(const PageTopics& topics, std::size_t k) {
  const TopicSpan body = topics.body(k);
  return (k > 0 && topics.body(k - 1) == body) ||
         (k + 1 < topics.size() && topics.body(k + 1) == body);
}

// Writes the text of topic k's body to `markup`, from its kept bytes where
// it has them; its text writer has ended its text before and does after.
// Only a body that several topics share is kept: another is shown once.
void write_body(Markup& markup, const PageTopics& topics, SectionMemory& memory,
                std::size_t k) {
  const TopicSpan body = topics.body(k);
  const auto found = memory.kept.find(body);
  if (found != memory.kept.end()) {
    if (!found->second.bytes) {
      // The second section of a body chosen: rendered aside, by a Markup
      // whose text starts as this one's does.
      StringSink aside;
      {
        Markup capture(memory.code_page, aside);
        write_topic_text(capture, topics, memory.far_splits, memory.far_target,
                         k);
        capture.text().end_text();
        capture.flush();
      }
      found->second.bytes = std::move(aside.bytes);
    }
    markup.out().write_through(*found->second.bytes);
    return;
  }
  const std::uint64_t before = markup.out().written();
  const std::uint64_t walked =
      write_topic_text(markup, topics, memory.far_splits, memory.far_target, k);
  markup.text().end_text();
  const std::uint64_t bytes = markup.out().written() - before;
  const std::uint64_t charge = bytes + kEntryCost;
  if (walked > kKeepRatio * charge && shares_its_body(topics, k)) {
    memory.choose(body, walked, charge);
  }
}

// The bar of the section at order.topics[i]: the sections before and after
// it in the page's order (the contents' section before the first), the
// contents above it, and the index.
NavTargets nav_targets(const PageTopics& topics, const ReadingOrder& order,
                       std::size_t i) {
  NavTargets targets;
  if (order.contents) targets.up = topics.link(*order.contents);
  targets.previous = i == 0 ? targets.up : topics.link(order.topics[i - 1]);
  if (i + 1 < order.topics.size())
    targets.next = topics.link(order.topics[i + 1]);
  targets.index = topics.index_link();
  return targets;
}

// The section of order.topics[i], after the note that the topics not linked
// from the contents begin when it is the first of them.
void write_section(Markup& markup, const PageTopics& topics,
                   SectionMemory& memory, const ReadingOrder& order,
                   std::size_t i, const SectionPages* pages) {
  const std::size_t k = order.topics[i];
  // The name and the id are written from where the image and the ids hold
  // them: a name of many megabytes is held no further time.
  const ImageName topic_name = topics.held_name(k);
  if (pages != nullptr) {
    PageHead head = pages->head;
    head.topic = topic_name;
    write_page_start(markup, head);
  } else if (i == order.listed) {
    markup.open(kP, " class=\"unlisted\"");
    markup.write(
        "The topics below are not linked from the contents; they follow "
        "in the order of the help file.");
    markup.close(kP);
    markup.write("\n");
  }
  markup.open_with_id(kSection, "topic", topics.topic_id_text(k));
  markup.write("\n");
  markup.open(kH2);
  if (topic_name.empty()) {
    markup.write(kNoName);
  } else {
    markup.name(topic_name);
  }
  markup.write(" ");
  markup.permalink(topics.topic_id_text(k));
  markup.close(kH2);
  markup.write("\n");
  // A topic's own button block is its bar; a topic without one gets a bar
  // from the page's order.
  if (!write_button_bar(markup, topics, k)) {
    write_nav_bar(markup, nav_targets(topics, order, i));
  }
  const TopicSpan body = topics.body(k);
  if (!memory.laid_out || !(memory.laid_out->first == body)) {
    memory.laid_out.emplace(
        body, is_laid_out(topics.image(), body, markup.code_page()));
  }
  markup.open_pre(memory.laid_out->second, topic_name);
  markup.write("\n");
  markup.text().end_text();
  write_body(markup, topics, memory, k);
  markup.text().end_text();
  markup.close(kPre);
  markup.write("\n");
  markup.close(kSection);
  markup.write("\n");
  if (pages != nullptr) write_page_end(markup);
}

// Begins the page of order.topics[i], once every byte before it is in the
// page before. A page that cannot be begun fails the set, which then
// refuses every byte: the Markup's flush says so.
void begin_page(Markup& markup, const PageTopics& topics,
                const ReadingOrder& order, std::size_t i,
                const SectionPages* pages) {
  if (pages == nullptr) return;
  static_cast<void>(markup.flush());
  static_cast<void>(pages->files.start(topics.page(order.topics[i])));
}

// The sections of order.topics[first] up to order.topics[end], of which a
// worker wrote the first `written` into `bytes`; with pages, section j of
// them ends at ends[j] in `bytes`. A slot's run keeps its buffer, made at
// kRunLimit once, for the slot's next run: the runs then allocate nothing,
// and what the buffers hold is what the largest runs wrote, at most
// kRunLimit each, where buffers made per run and freed by the writer would
// leave each worker's heap holding a few of them.
struct SectionRun {
  std::size_t first = 0;
  std::size_t end = 0;
  std::size_t written = 0;
  std::string bytes;
  std::vector<std::size_t> ends;
};

// Where a worker's Markup hands its bytes: the run being written, whose
// bytes past kRunLimit are dropped. It never refuses, so the Markup goes on
// as it is after a run that stopped short.
class RunSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    bytes->append(data, std::min(size, kRunLimit - bytes->size()));
    return true;
  }

  std::string* bytes = nullptr;
};

// What the bodies kept by all the threads that write sections may hold: a
// quarter of the input, at most kKeepCap, shared out among them.
std::uint64_t keep_budget(const PageTopics& topics, std::size_t threads) {
  return std::min<std::uint64_t>(topics.image().end() / 4, kKeepCap) / threads;
}

// What writes runs of sections on one thread: a Markup of its own into
// bytes of its own, which it hands over whole, and its own memory of the
// searches past a body's end and of the bodies it keeps.
class SectionWorker {
 public:
  SectionWorker(const PageTopics& topics, const ReadingOrder& order,
                const CodePage& code_page, std::uint64_t budget,
                const SectionPages* const& pages)
      : markup_(code_page, sink_),
        far_splits_(topics.image()),
        memory_(far_splits_, code_page, budget),
        topics_(topics),
        order_(order),
        pages_(pages) {}

  // Writes the sections of `run` in order, until one would end past
  // kRunLimit: the run then holds those before it, whole.
  void operator()(SectionRun& run) {
    run.bytes.clear();
    run.bytes.reserve(kRunLimit);  // once per slot: RunSink stops there
    run.ends.clear();
    run.written = 0;
    sink_.bytes = &run.bytes;
    const std::uint64_t start = markup_.out().written();
    for (std::size_t i = run.first; i < run.end; ++i) {
      if (body_size(topics_.body(order_.topics[i])) > kLargeBody) break;
      const std::uint64_t before = markup_.out().written();
      write_section(markup_, topics_, memory_, order_, i, pages_);
      const std::uint64_t end = markup_.out().written() - start;
      if (end > kRunLimit) {
        // The sink holds at least every byte before this section.
        markup_.flush();
        run.bytes.resize(static_cast<std::size_t>(before - start));
        return;
      }
      // Each section handed to the run as it ends, so that the Markup's
      // block holds at most a section, not a run, beside the runs out.
      markup_.flush();
      if (pages_ != nullptr) run.ends.push_back(static_cast<std::size_t>(end));
      ++run.written;
    }
  }

 private:
  RunSink sink_;  // before markup_, which writes into it
  Markup markup_;
  FarSplits far_splits_;
  SectionMemory memory_;
  const PageTopics& topics_;
  const ReadingOrder& order_;
  const SectionPages* pages_;
};

void write_here(Markup& markup, const PageTopics& topics, FarSplits& far_splits,
                const ReadingOrder& order, CodePage code_page,
                const SectionPages* pages) {
  SectionMemory memory(far_splits, code_page, keep_budget(topics, 1));
  for (std::size_t i = 0; i < order.topics.size(); ++i) {
    begin_page(markup, topics, order, i, pages);
    write_section(markup, topics, memory, order, i, pages);
  }
}

// The bytes of the body of order.topics[i] that a thread walks, 0 when the
// topic before it in the order shows the same body: topics that share a
// body stand together, and it is walked once for them, or written from
// what was kept.
std::size_t new_body_bytes(const PageTopics& topics, const ReadingOrder& order,
                           std::size_t i) {
  const TopicSpan body = topics.body(order.topics[i]);
  if (i > 0 && topics.body(order.topics[i - 1]) == body) return 0;
  return body_size(body);
}

}  // namespace

void write_topic_sections(Markup& markup, const PageTopics& topics,
                          FarSplits& far_splits, const ReadingOrder& order,
                          CodePage code_page, SectionThreads threads,
                          const SectionPages* pages) {
  std::size_t count = threads.threads;
  if (count == 0) {
    std::size_t body_bytes = 0;
    for (std::size_t i = 0; i < order.topics.size(); ++i) {
      body_bytes += new_body_bytes(topics, order, i);
    }
    count = worker_threads(kSectionThreads, body_bytes, threads.cpus);
  }
  if (count < 2) {
    write_here(markup, topics, far_splits, order, code_page, pages);
    return;
  }

  const std::uint64_t budget = keep_budget(topics, count);
  OrderedPool<SectionRun, SectionWorker> pool(
      static_cast<unsigned>(count), topics, order, code_page, budget, pages);
  if (pool.workers() == 0) {
    // No thread could be started: this one writes every section.
    write_here(markup, topics, far_splits, order, code_page, pages);
    return;
  }
  // Each run's share of the bodies in flight.
  const std::size_t run_bytes =
      std::clamp(kInFlightBodyBytes / (kInFlightPerWorker * pool.workers()),
                 kLeastRunBodyBytes, kRunBodyBytes);
  // The sections that a run could not hold are written here.
  SectionMemory here(far_splits, code_page, keep_budget(topics, count));
  const auto write_oldest = [&] {
    pool.take_oldest([&](SectionRun& run) {
      if (pages == nullptr) {
        // Copied, so that the page reaches its sink in blocks however
        // small the runs: a write of each run, with runs of 128 KiB,
        // cost a fifth more system time at 1 GiB.
        markup.out().copy(run.bytes);
      } else {
        std::size_t from = 0;
        for (std::size_t j = 0; j < run.written; ++j) {
          begin_page(markup, topics, order, run.first + j, pages);
          markup.out().write_through(
              std::string_view(run.bytes).substr(from, run.ends[j] - from));
          from = run.ends[j];
        }
      }
      for (std::size_t i = run.first + run.written; i < run.end; ++i) {
        begin_page(markup, topics, order, i, pages);
        write_section(markup, topics, here, order, i, pages);
      }
    });
  };
  std::size_t first = 0;
  std::size_t bytes = 0;
  const auto submit = [&](std::size_t end) {
    while (pool.full()) write_oldest();
    SectionRun& run = pool.next();
    run.first = first;
    run.end = end;
    pool.submit();
    first = end;
    bytes = 0;
  };
  for (std::size_t i = 0; i < order.topics.size(); ++i) {
    if (first < i && body_size(topics.body(order.topics[i])) > kLargeBody) {
      submit(i);  // the large body's section on its own
    }
    bytes += new_body_bytes(topics, order, i);
    if (bytes < run_bytes && i + 1 < order.topics.size()) continue;
    submit(i + 1);
  }
  while (!pool.empty()) write_oldest();
}

}  // namespace quillet::html
