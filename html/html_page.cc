// The page writer: markup from one tag table, text through HtmlText alone,
// ids from IdMaker alone. The contents, the pages' text and the index come
// from the walks of the listings, so the page shows what they show.

#include "html/html_page.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "html/html_ids.h"
#include "html/html_out.h"
#include "html/html_text.h"
#include "outline/contents_pages.h"
#include "outline/index_table.h"
#include "outline/page.h"
#include "outline/reading_order.h"
#include "output/ordered_pool.h"
#include "source/body_walk.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

// Positions in kElements.
enum Tag : std::size_t {
  kHtml,
  kHead,
  kMeta,
  kTitle,
  kStyle,
  kBody,
  kHeader,
  kH1,
  kNav,
  kMain,
  kSection,
  kH2,
  kP,
  kPre,
  kUl,
  kLi,
  kA,
  kSpan,
};
static_assert(kSpan + 1 == kElements.size(), "a Tag for every element");

// Small, and the same on a phone, a wide screen and paper: the text keeps
// its monospaced lines (boxes and tables stay aligned) and scrolls sideways
// where the screen is narrower than they are; print wraps them instead and
// leaves out what only a screen needs.
constexpr std::string_view kStyleSheet = R"(:root { color-scheme: light dark; }
body { margin: 0 auto; max-width: 54rem; padding: 0 1rem 2rem;
  font-family: system-ui, sans-serif; line-height: 1.4; }
header { border-bottom: 2px solid; margin-bottom: 1rem; }
header nav a { margin-right: 1rem; }
h1 { font-size: 1.6rem; margin: 1rem 0 0.5rem; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 0.5rem; }
section { border-top: 1px solid #8888; }
pre { font-family: ui-monospace, "DejaVu Sans Mono", Consolas, monospace;
  font-size: 0.9rem; line-height: 1.25; margin: 0; overflow-x: auto; }
.page { opacity: 0.7; }
.missing { color: #b00; text-decoration: underline dotted; }
.unlisted { font-style: italic; }
.index ul { list-style: none; padding: 0; columns: 18rem; }
:target > h2 { background: #fd48; }
@media (max-width: 36rem) { pre { font-size: 0.75rem; } }
@media print {
  body { max-width: none; padding: 0; }
  header nav { display: none; }
  a { color: inherit; text-decoration: none; }
  pre { white-space: pre-wrap; overflow: visible; }
  h2 { break-after: avoid; }
}
)";

constexpr std::string_view kIndexId = "index";

// How many threads write the sections (worker_threads()), the work being
// the bytes of the bodies they show. The calling thread only hands the runs
// out and writes them, so it keeps no CPU, and a lone worker would only
// move the work to another thread; below threads_from the threads cost
// more than they save, so the sizes that people have stay on one thread.
constexpr ThreadTuning kSectionThreads = {
    .threads_from = std::size_t{4} << 20,
    .most_workers = 8,
    .cpus_kept = 0,
    .lone_worker_from = std::numeric_limits<std::size_t>::max(),
};
// Each worker's task: sections of about this many bytes of bodies.
constexpr std::size_t kRunBodyBytes = std::size_t{256} << 10;
constexpr std::string_view kFallbackTitle = "Help";

// Held text as it is written: kQuote as the double quote it stands for.
std::string as_written(std::string_view held) {
  std::string text(held);
  std::replace(text.begin(), text.end(), static_cast<char>(kQuote),
               static_cast<char>(kDoubleQuote));
  return text;
}

std::size_t body_size(TopicSpan body) {
  return body.empty() ? 0 : body.end - body.start;
}

bool has_visible(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  });
}

// Names kept end to end in one string: a few bytes a name beyond its own,
// where a string each takes its header and often a block of its own.
class NameList {
 public:
  std::size_t size() const { return ends_.size(); }
  void reserve(std::size_t names) { ends_.reserve(names); }
  void push_back(std::string_view name) {
    bytes_ += name;
    ends_.push_back(bytes_.size());
  }
  std::string_view operator[](std::size_t k) const {
    const std::size_t start = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(bytes_).substr(start, ends_[k] - start);
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// What every section is made from, read alike by the threads that write
// sections: the image, the topics in file order with their ids, and the
// lookup of link targets.
struct Tables {
  Tables(const HelpImage& image_in, TopicTable& topics_in)
      : image(image_in), topics(topics_in) {}

  const HelpImage& image;
  TopicTable& topics;
  // Per topic, in file order: its name, its body and its id.
  NameList names;
  std::vector<TopicSpan> bodies;
  NameList ids;

  // The topic that a link target reaches. A name without kQuote is looked
  // up by the table's read-only path, at once on every thread; the lookup of
  // one with kQuote keeps what it learns, one thread at a time.
  std::optional<std::size_t> reached(std::string_view name) {
    if (name.find(static_cast<char>(kQuote)) == std::string_view::npos) {
      return topics.locate_plain_header(name);
    }
    {
      const std::shared_lock<std::shared_mutex> lock(quoted);
      std::optional<std::size_t> found;
      if (topics.locate_known_header(name, found)) return found;
    }
    const std::unique_lock<std::shared_mutex> lock(quoted);
    return topics.locate_header(name);
  }
  std::shared_mutex quoted;
};

// The markup of the page into one output, and the sections of topics. A
// section's bytes depend on its topic and the tables alone, so that the
// sections of a large file can be written on several threads, each with its
// own Markup, and joined in order.
class Markup {
 public:
  // `tables` may be constructed later, before the first section; `image`
  // is the one it reads.
  Markup(Tables& tables, const HelpImage& image, CodePage code_page,
         ByteSink& sink)
      : tables_(tables),
        out_(sink),
        text_(code_page, TextForm::kFile, out_),
        names_(code_page, TextForm::kPlain, out_),
        far_splits_(image) {}

  // `attributes` are the writer's own, each with a space before it.
  void open(Tag tag, std::string_view attributes = {});
  void close(Tag tag);
  // <tag class="kind" id="id">
  void open_with_id(Tag tag, std::string_view kind, std::string_view id);
  void open_link(std::size_t topic);
  void open_link(std::string_view id);
  // Plain text marked as a link whose topic is not in the file.
  void open_missing(std::string_view target, bool has_target);
  // A name held as in the image, shown in the help file's code page.
  void name(std::string_view held);

  // The section of topic k, after the note that the topics not linked from
  // the contents begin when `first_unlisted`.
  void write_topic(std::size_t k, bool first_unlisted);

  // Hands every byte so far to the sink.
  bool flush() { return out_.flush(); }

 protected:
  Tables& tables_;
  HtmlOut out_;
  HtmlText text_;   // the text of the pre blocks
  HtmlText names_;  // headings, link titles, index names
  // Each body is walked once, but a link's search for its split byte may
  // run on through the bodies after it.
  FarSplits far_splits_;

  friend class TopicReader;
};

// A run of sections, order[first] up to order[end], written by a worker
// into `bytes`.
struct SectionRun {
  std::size_t first = 0;
  std::size_t end = 0;
  std::string bytes;
};

// What writes runs of sections on one thread: a Markup of its own, into
// bytes of its own, which it hands over whole.
class SectionWorker {
 public:
  SectionWorker(Tables& tables, const PageOptions& options,
                const std::vector<std::size_t>& order, std::size_t listed)
      : markup_(tables, tables.image, options.code_page, kept_),
        order_(order),
        listed_(listed) {}

  void operator()(SectionRun& run) {
    kept_.bytes.clear();
    for (std::size_t i = run.first; i < run.end; ++i) {
      markup_.write_topic(order_[i], i == listed_);
    }
    markup_.flush();
    run.bytes.swap(kept_.bytes);
  }

 private:
  StringSink kept_;  // before markup_, which writes into it
  Markup markup_;
  const std::vector<std::size_t>& order_;
  std::size_t listed_;
};

class Writer : public Markup {
 public:
  Writer(const HelpImage& image, TopicTable& topics, const PageOptions& options,
         ByteSink& sink)
      : Markup(tables_of_page_, image, options.code_page, sink),
        tables_of_page_(image, topics),
        options_(options),
        title_(CodePage::kUtf8, TextForm::kPlain, out_) {}

  bool write();

 private:
  // The topic that page `page` reaches, if any.
  std::optional<std::size_t> topic_of(std::size_t page) const {
    const std::size_t topic = page_topics_[page - 1];
    if (topic == kNoTopic) return std::nullopt;
    return topic;
  }

  void write_head();
  void write_contents(std::optional<std::size_t> contents);
  // The sections of `order`, topics in file order; the first `listed` are
  // those the contents links to.
  void write_topics(const std::vector<std::size_t>& order, std::size_t listed);
  void write_topics_on_threads(const std::vector<std::size_t>& order,
                               std::size_t listed, std::size_t threads);
  void write_index();

  // Constructed after Markup, which only keeps its address.
  Tables tables_of_page_;
  const PageOptions& options_;
  HtmlText title_;  // the title from the command line, in UTF-8

  // The contents' pages: the index of their targets, and the topic that
  // each page reaches, kNoTopic where none is.
  IndexTable index_;
  std::vector<std::size_t> page_topics_;

  friend class ContentsReader;
};

// The contents topic's text, and each link that makes a page as the
// contents listing shows it: the target's name, spaces up to the page
// number's column, the page number; linked to the target's topic. The
// column counts the bytes shown, as the contents listing counts them.
class ContentsReader {
 public:
  explicit ContentsReader(Writer& writer) : writer_(writer) {}

  void text(FileBytes run) {
    show(std::string_view(reinterpret_cast<const char*>(run.data()),
                          run.size()));
  }

  void link(BodyLink& link) {
    const std::optional<ContentsPage> made = pages_.next(link);
    if (!made) return;
    writer_.text_.end_run();
    const std::optional<std::size_t> topic =
        writer_.tables_.reached(made->target);
    add_index_entry(writer_.index_, made->target, made->page);
    writer_.page_topics_.push_back(topic.value_or(kNoTopic));
    if (topic) {
      writer_.open_link(*topic);
    } else {
      writer_.open_missing(made->target, true);
    }
    show(as_written(made->target));
    writer_.text_.end_run();
    writer_.close(topic ? kA : kSpan);
    show(std::string(contents_fill(column_, made->page), kFill));
    writer_.text_.end_run();
    writer_.open(kSpan, " class=\"page\"");
    show(made->page.digits);
    writer_.text_.end_run();
    writer_.close(kSpan);
  }

 private:
  // Text as the contents listing holds it (a 0xFF of the file still to be
  // shown as a space, which counts one column all the same).
  void show(std::string_view bytes) {
    writer_.text_.write_text(bytes);
    column_ = column_after(column_, bytes);
  }

  Writer& writer_;
  ContentsPages pages_;
  std::int64_t column_ = 0;
};

// A topic's text as its page in the text listing has it, each link's
// shown text linked to the topic its target names. The text goes straight
// to the page's text writer, which reads a 0xFF of the file as a space.
class TopicReader {
 public:
  explicit TopicReader(Markup& markup) : markup_(markup) {}

  template <typename Rule>
  std::size_t copy_text(FileBytes bytes) {
    static_assert(std::is_same_v<Rule, TopicText>);
    return markup_.text_.write_topic_text(bytes);
  }

  void link(BodyLink& link) {
    const std::optional<std::string_view> target = link.target_view(copy_);
    const std::optional<std::size_t> topic =
        target ? markup_.tables_.reached(*target) : std::nullopt;
    markup_.text_.end_run();
    if (topic) {
      markup_.open_link(*topic);
    } else {
      markup_.open_missing(target.value_or(""), target.has_value());
    }
    link.shown_text([this](FileBytes run) {
      markup_.text_.write_text(std::span(run.data(), run.size()));
    });
    markup_.text_.end_run();
    markup_.close(topic ? kA : kSpan);
  }

 private:
  Markup& markup_;
  std::string copy_;  // a target's name where escape bytes stand in it
};

void Markup::open(Tag tag, std::string_view attributes) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(attributes);
  out_.markup(">");
}

void Markup::close(Tag tag) {
  out_.markup("</");
  out_.markup(kElements[tag]);
  out_.markup(">");
}

void Markup::open_with_id(Tag tag, std::string_view kind, std::string_view id) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(" class=\"");
  out_.markup(kind);
  out_.markup("\" id=\"");
  out_.markup(id);
  out_.markup("\">");
}

void Markup::open_link(std::size_t topic) { open_link(tables_.ids[topic]); }

void Markup::open_link(std::string_view id) {
  out_.markup("<a href=\"#");
  out_.markup(id);
  out_.markup("\">");
}

void Markup::open_missing(std::string_view target, bool has_target) {
  out_.markup("<span class=\"missing\" title=\"");
  if (has_target) {
    out_.markup("not in this help file: ");
    name(target);
  } else {
    out_.markup("a link without a target");
  }
  out_.markup("\">");
}

void Markup::name(std::string_view held) {
  names_.write_text(as_written(held));
  names_.end_text();
}

bool Writer::write() {
  Tables& tables = tables_of_page_;
  const std::size_t topic_count = tables.topics.topic_count();
  tables.names.reserve(topic_count);
  tables.bodies.reserve(topic_count);
  tables.ids.reserve(topic_count);
  {
    // Its table of the ids taken is of no use once every id is made.
    IdMaker ids;
    ids.reserve(kIndexId);
    for (std::size_t k = 0; k < topic_count; ++k) {
      const TopicTable::Topic topic = tables.topics.topic(k);
      tables.names.push_back(topic.name);
      tables.bodies.push_back(topic.body);
      tables.ids.push_back(ids.make(topic.name));
    }
  }
  // A contents that links to itself reaches its own section: every topic
  // stands once, and the contents topic's section is the contents.
  const std::optional<std::size_t> contents = tables.reached(kContentsTopic);

  out_.markup("<!DOCTYPE html>\n");
  open(kHtml, " lang=\"en\"");
  out_.markup("\n");
  write_head();
  open(kBody);
  out_.markup("\n");
  open(kHeader);
  open(kH1);
  title_.write_text(has_visible(options_.title) ? options_.title
                                                : kFallbackTitle);
  title_.end_text();
  close(kH1);
  out_.markup("\n");
  open(kNav);
  if (contents) {
    open_link(*contents);
    out_.markup("Contents");
    close(kA);
    out_.markup(" ");
  }
  out_.markup("<a href=\"#");
  out_.markup(kIndexId);
  out_.markup("\">Index");
  close(kA);
  close(kNav);
  out_.markup("\n");
  close(kHeader);
  out_.markup("\n");
  open(kMain);
  out_.markup("\n");

  write_contents(contents);
  {
    const ReadingOrder order =
        reading_order(page_topics_, topic_count, contents);
    write_topics(order.topics, order.listed);
  }
  // The index links to ids alone: the names and bodies make room for it.
  tables.names = {};
  tables.bodies = {};
  write_index();

  close(kMain);
  out_.markup("\n");
  close(kBody);
  out_.markup("\n");
  close(kHtml);
  out_.markup("\n");
  return out_.flush();
}

void Writer::write_head() {
  open(kHead);
  out_.markup("\n");
  open(kMeta, " charset=\"utf-8\"");
  out_.markup("\n");
  open(kMeta,
       " name=\"viewport\" content=\"width=device-width, initial-scale=1\"");
  out_.markup("\n");
  open(kTitle);
  title_.write_text(has_visible(options_.title) ? options_.title
                                                : kFallbackTitle);
  title_.end_text();
  close(kTitle);
  out_.markup("\n");
  open(kStyle);
  out_.markup("\n");
  out_.markup(kStyleSheet);
  close(kStyle);
  out_.markup("\n");
  close(kHead);
  out_.markup("\n");
}

void Writer::write_contents(std::optional<std::size_t> contents) {
  if (!contents) {
    open(kSection, " class=\"contents\"");
    out_.markup("\n");
    open(kH2);
    name(kContentsTopic);
    close(kH2);
    out_.markup("\n");
    open(kP, " class=\"missing\"");
    out_.markup("This help file has no topic named ");
    name(kContentsTopic);
    out_.markup(".");
    close(kP);
    out_.markup("\n");
    close(kSection);
    out_.markup("\n");
    return;
  }
  open_with_id(kSection, "contents", tables_.ids[*contents]);
  out_.markup("\n");
  open(kH2);
  name(tables_.names[*contents]);
  close(kH2);
  out_.markup("\n");
  // The parser drops a line end right after <pre>: this one, not the text's.
  open(kPre);
  out_.markup("\n");
  text_.end_text();
  // Each link as the contents listing shows it: the target's name, spaces
  // up to the page number's column, the page number.
  ContentsReader reader(*this);
  walk_body(tables_.image, tables_.bodies[*contents], reader, &far_splits_);
  text_.end_text();
  close(kPre);
  out_.markup("\n");
  close(kSection);
  out_.markup("\n");
}

void Markup::write_topic(std::size_t k, bool first_unlisted) {
  if (first_unlisted) {
    open(kP, " class=\"unlisted\"");
    out_.markup(
        "The topics below are not linked from the contents; they follow "
        "in the order of the help file.");
    close(kP);
    out_.markup("\n");
  }
  const std::string_view topic_name = tables_.names[k];
  open_with_id(kSection, "topic", tables_.ids[k]);
  out_.markup("\n");
  open(kH2);
  if (topic_name.empty()) {
    out_.markup("(no name)");
  } else {
    name(topic_name);
  }
  close(kH2);
  out_.markup("\n");
  open(kPre);
  out_.markup("\n");
  text_.end_text();
  TopicReader reader(*this);
  walk_body(tables_.image, tables_.bodies[k], reader, &far_splits_);
  text_.end_text();
  close(kPre);
  out_.markup("\n");
  close(kSection);
  out_.markup("\n");
}

void Writer::write_topics(const std::vector<std::size_t>& order,
                          std::size_t listed) {
  std::size_t threads = options_.threads;
  if (threads == 0) {
    std::size_t body_bytes = 0;
    for (const std::size_t k : order) {
      body_bytes += body_size(tables_.bodies[k]);
    }
    threads = worker_threads(kSectionThreads, body_bytes, options_.cpus);
  }
  if (threads >= 2) {
    write_topics_on_threads(order, listed, threads);
    return;
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    write_topic(order[i], i == listed);
  }
}

void Writer::write_topics_on_threads(const std::vector<std::size_t>& order,
                                     std::size_t listed, std::size_t threads) {
  OrderedPool<SectionRun, SectionWorker> pool(static_cast<unsigned>(threads),
                                              tables_, options_, order, listed);
  if (pool.workers() == 0) {
    // No thread could be started: this one writes every section.
    for (std::size_t i = 0; i < order.size(); ++i) {
      write_topic(order[i], i == listed);
    }
    return;
  }
  const auto write_oldest = [&] {
    pool.take_oldest([&](SectionRun& run) {
      out_.write_through(run.bytes);
      // Freed now, not kept for the slot's next run: each run's bytes are
      // made whole by a worker, and the runs out at once would otherwise
      // hold a buffer each for the whole page.
      std::string().swap(run.bytes);
    });
  };
  // Runs of sections, each of about kRunBodyBytes of bodies.
  std::size_t first = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    bytes += body_size(tables_.bodies[order[i]]);
    if (bytes < kRunBodyBytes && i + 1 < order.size()) continue;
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

void Writer::write_index() {
  out_.markup("<section class=\"index\" id=\"");
  out_.markup(kIndexId);
  out_.markup("\">\n");
  open(kH2);
  out_.markup("Index");
  close(kH2);
  out_.markup("\n");
  // The entries as the index listing has them, one per page, in its order
  // and its groups.
  order_index(index_);
  for (const IndexGroup& group : index_.groups()) {
    open(kUl);
    out_.markup("\n");
    for (std::size_t k = group.first; k < group.end; ++k) {
      const std::size_t page = index_.page(k);
      const std::optional<std::size_t> topic = topic_of(page);
      open(kLi);
      if (topic) {
        open_link(*topic);
      } else {
        open_missing(index_.name(k), true);
      }
      name(index_.name(k));
      close(topic ? kA : kSpan);
      out_.markup(" ");
      open(kSpan, " class=\"page\"");
      out_.markup(format_page_number(static_cast<std::int64_t>(page)));
      close(kSpan);
      close(kLi);
      out_.markup("\n");
    }
    close(kUl);
    out_.markup("\n");
  }
  close(kSection);
  out_.markup("\n");
}

}  // namespace

HelpPage::HelpPage(std::span<const std::uint8_t> file)
    : image_(file), topics_(image_) {}

bool HelpPage::write(const PageOptions& options, ByteSink& out) {
  Writer writer(image_, topics_, options, out);
  return writer.write();
}

}  // namespace quillet::html
