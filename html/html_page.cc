// The page writer: markup from one tag table, text through HtmlText alone,
// ids from IdMaker alone. The contents, the pages' text and the index come
// from the walks of the listings, so the page shows what they show.

#include "html/html_page.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "html/html_ids.h"
#include "html/html_out.h"
#include "html/html_text.h"
#include "listing/index_table.h"
#include "listing/listing_layout.h"
#include "listing/listing_stream.h"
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
constexpr std::string_view kFallbackTitle = "Help";

// Held text as it is written: kQuote as the double quote it stands for.
std::string as_written(std::string_view held) {
  std::string text(held);
  std::replace(text.begin(), text.end(), static_cast<char>(kQuote),
               static_cast<char>(kDoubleQuote));
  return text;
}

bool has_visible(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  });
}

// The topic that each link target reaches, with its id: the topic table's
// answers kept by name in one flat table. Bodies link to the same names over
// and over, and the table's answer reads the header's name where it stands
// in the image, which on a large file is far from anything read lately; a
// probe here reads two places, the slot and its name and id side by side.
class LinkTargets {
 public:
  LinkTargets(TopicTable& topics, const std::vector<std::string>& ids)
      : topics_(topics), ids_(ids), slots_(kFirstSize) {}

  struct Target {
    std::optional<std::size_t> topic;
    std::string_view id;  // empty without a topic
  };

  Target find(std::string_view name) {
    const std::uint64_t hash = hash_of(name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash & mask;
    for (; slots_[s].at != kEmpty; s = (s + 1) & mask) {
      if (slots_[s].hash != hash) continue;
      const Entry entry = entry_at(slots_[s].at);
      if (entry.name == name) return entry.target;
    }
    // A new name: asked of the table once.
    const std::size_t at = entries_.size();
    slots_[s] = {.hash = hash, .at = at};
    const std::optional<std::size_t> topic = topics_.locate_header(name);
    const std::string_view id = topic ? ids_[*topic] : std::string_view();
    const std::array<std::size_t, 3> head = {name.size(), id.size(),
                                             topic ? *topic + 1 : 0};
    entries_.append(reinterpret_cast<const char*>(head.data()), sizeof head);
    entries_ += name;
    entries_ += id;
    // Growing moves the slots: `s` names none of them after it.
    if (++used_ * 2 > slots_.size()) grow();
    return entry_at(at).target;
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  static constexpr std::size_t kFirstSize = 1024;  // a power of two

  // Small, so that more of the table stays in the cache: what a name
  // reaches is kept beside the name, where a match reads anyway.
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t at = kEmpty;  // the entry in entries_
  };
  struct Entry {
    std::string_view name;
    Target target;
  };

  // An entry is its name's size, its id's size and its topic + 1 (0 for
  // none), then the name and the id.
  Entry entry_at(std::size_t at) const {
    std::array<std::size_t, 3> head{};
    std::memcpy(head.data(), entries_.data() + at, sizeof head);
    const std::string_view rest =
        std::string_view(entries_).substr(at + sizeof head);
    Entry entry{.name = rest.substr(0, head[0]), .target = {}};
    if (head[2] != 0) {
      entry.target = {head[2] - 1, rest.substr(head[0], head[1])};
    }
    return entry;
  }

  static std::uint64_t hash_of(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char c : name) {
      h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    }
    return h;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.at == kEmpty) continue;
      std::size_t s = slot.hash & mask;
      while (slots_[s].at != kEmpty) s = (s + 1) & mask;
      slots_[s] = slot;
    }
  }

  TopicTable& topics_;
  const std::vector<std::string>& ids_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::string entries_;
};

class Writer {
 public:
  Writer(const HelpImage& image, TopicTable& topics, const PageOptions& options,
         ByteSink& sink)
      : image_(image),
        topics_(topics),
        options_(options),
        out_(sink),
        text_(options.code_page, TextForm::kFile, out_),
        names_(options.code_page, TextForm::kPlain, out_),
        title_(CodePage::kUtf8, TextForm::kPlain, out_),
        stream_(text_),
        targets_(topics, ids_) {}

  bool write();

 private:
  // A page of the contents: its target, and the topic that it reaches.
  struct ContentsPage {
    std::string target;
    std::optional<std::size_t> topic;
  };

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
  // Ends what the text stream holds at an element boundary.
  void end_run();

  std::optional<std::size_t> reached(std::string_view target);

  void write_head();
  void write_contents(std::optional<std::size_t> contents);
  void write_topic(std::size_t k);
  void write_index();

  const HelpImage& image_;
  TopicTable& topics_;
  const PageOptions& options_;
  HtmlOut out_;
  HtmlText text_;         // the text of the pre blocks
  HtmlText names_;        // headings, link titles, index names
  HtmlText title_;        // the title from the command line, in UTF-8
  ListingStream stream_;  // into text_, with the listings' rules

  std::vector<TopicTable::Topic> topics_in_file_;
  std::vector<std::string> ids_;  // per topic, in file order
  std::vector<ContentsPage> pages_;
  // The topic that each link target reaches.
  LinkTargets targets_;

  friend class ContentsReader;
  friend class TopicReader;
};

// The contents topic's text, and each link that makes a page as the
// contents listing shows it: the target's name, spaces up to the page
// number's column, the page number; linked to the target's topic.
class ContentsReader : public TextToListing {
 public:
  explicit ContentsReader(Writer& writer)
      : TextToListing(writer.stream_), writer_(writer) {}

  void link(BodyLink& link) {
    const std::optional<std::string> target = page_target(link);
    if (!target) return;
    const Page page(next_page_++);
    writer_.end_run();
    const std::optional<std::size_t> topic = writer_.reached(*target);
    writer_.pages_.push_back({*target, topic});
    if (topic) {
      writer_.open_link(*topic);
    } else {
      writer_.open_missing(*target, true);
    }
    out_.write_text(*target);
    writer_.end_run();
    writer_.close(topic ? kA : kSpan);
    out_.put_byte(kFill);
    out_.pad_to_column(fill_threshold(page.number));
    writer_.end_run();
    writer_.open(kSpan, " class=\"page\"");
    out_.write_text(page.digits);
    writer_.end_run();
    writer_.close(kSpan);
  }

 private:
  Writer& writer_;
  std::int64_t next_page_ = 1;
};

// A topic's text as its page in the text listing has it, each link's
// shown text linked to the topic its target names. The text goes straight
// to the page's text writer, which reads a 0xFF of the file as a space.
class TopicReader {
 public:
  explicit TopicReader(Writer& writer) : writer_(writer) {}

  template <typename Rule>
  std::size_t copy_text(FileBytes bytes) {
    static_assert(std::is_same_v<Rule, TopicText>);
    return writer_.text_.write_topic_text(bytes);
  }

  void link(BodyLink& link) {
    const std::optional<std::string> target = link.target();
    const LinkTargets::Target to =
        target ? writer_.targets_.find(*target) : LinkTargets::Target{};
    writer_.text_.end_run();
    if (to.topic) {
      writer_.open_link(to.id);
    } else {
      writer_.open_missing(target.value_or(""), target.has_value());
    }
    link.shown_text([this](FileBytes run) {
      writer_.text_.write_text(std::span(run.data(), run.size()));
    });
    writer_.text_.end_run();
    writer_.close(to.topic ? kA : kSpan);
  }

 private:
  Writer& writer_;
};

void Writer::open(Tag tag, std::string_view attributes) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(attributes);
  out_.markup(">");
}

void Writer::close(Tag tag) {
  out_.markup("</");
  out_.markup(kElements[tag]);
  out_.markup(">");
}

void Writer::open_with_id(Tag tag, std::string_view kind, std::string_view id) {
  out_.markup("<");
  out_.markup(kElements[tag]);
  out_.markup(" class=\"");
  out_.markup(kind);
  out_.markup("\" id=\"");
  out_.markup(id);
  out_.markup("\">");
}

void Writer::open_link(std::size_t topic) { open_link(ids_[topic]); }

void Writer::open_link(std::string_view id) {
  out_.markup("<a href=\"#");
  out_.markup(id);
  out_.markup("\">");
}

void Writer::open_missing(std::string_view target, bool has_target) {
  out_.markup("<span class=\"missing\" title=\"");
  if (has_target) {
    out_.markup("not in this help file: ");
    name(target);
  } else {
    out_.markup("a link without a target");
  }
  out_.markup("\">");
}

void Writer::name(std::string_view held) {
  names_.write_text(as_written(held));
  names_.end_text();
}

void Writer::end_run() {
  stream_.flush();
  text_.end_run();
}

std::optional<std::size_t> Writer::reached(std::string_view target) {
  return targets_.find(target).topic;
}

bool Writer::write() {
  topics_in_file_ = topics_.topics();
  {
    // Its table of the ids taken is of no use once every id is made.
    IdMaker ids;
    ids.reserve(kIndexId);
    ids_.reserve(topics_in_file_.size());
    for (const TopicTable::Topic& topic : topics_in_file_) {
      ids_.push_back(ids.make(topic.name));
    }
  }
  const std::optional<std::size_t> contents = reached(kContentsTopic);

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
  // The topics that the contents links to, in the order of their first
  // link, then all others in file order; each once.
  std::vector<bool> shown(topics_in_file_.size(), false);
  if (contents) shown[*contents] = true;
  for (const ContentsPage& page : pages_) {
    if (!page.topic || shown[*page.topic]) continue;
    shown[*page.topic] = true;
    write_topic(*page.topic);
  }
  bool unlisted = false;
  for (std::size_t k = 0; k < topics_in_file_.size(); ++k) {
    if (shown[k]) continue;
    if (!unlisted) {
      open(kP, " class=\"unlisted\"");
      out_.markup(
          "The topics below are not linked from the contents; they follow "
          "in the order of the help file.");
      close(kP);
      out_.markup("\n");
      unlisted = true;
    }
    write_topic(k);
  }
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
  open_with_id(kSection, "contents", ids_[*contents]);
  out_.markup("\n");
  open(kH2);
  name(topics_in_file_[*contents].name);
  close(kH2);
  out_.markup("\n");
  // The parser drops a line end right after <pre>: this one, not the text's.
  open(kPre);
  out_.markup("\n");
  text_.end_text();
  // Each link as the contents listing shows it: the target's name, spaces
  // up to the page number's column, the page number.
  ContentsReader reader(*this);
  walk_body(image_, topics_in_file_[*contents].body, reader);
  end_run();
  text_.end_text();
  close(kPre);
  out_.markup("\n");
  close(kSection);
  out_.markup("\n");
}

void Writer::write_topic(std::size_t k) {
  const TopicTable::Topic& topic = topics_in_file_[k];
  open_with_id(kSection, "topic", ids_[k]);
  out_.markup("\n");
  open(kH2);
  if (topic.name.empty()) {
    out_.markup("(no name)");
  } else {
    name(topic.name);
  }
  close(kH2);
  out_.markup("\n");
  open(kPre);
  out_.markup("\n");
  text_.end_text();
  TopicReader reader(*this);
  walk_body(image_, topic.body, reader);
  end_run();
  text_.end_text();
  close(kPre);
  out_.markup("\n");
  close(kSection);
  out_.markup("\n");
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
  IndexTable table;
  for (std::size_t k = 0; k < pages_.size(); ++k) {
    add_index_entry(table, pages_[k].target,
                    Page(static_cast<std::int64_t>(k) + 1));
  }
  order_index(table);
  bool in_group = false;
  std::uint8_t previous = 0;
  for (std::size_t k = 0; k < table.size(); ++k) {
    const std::uint8_t initial = table.initial(k);
    if (!in_group || initial != previous) {
      if (in_group) {
        close(kUl);
        out_.markup("\n");
      }
      open(kUl);
      out_.markup("\n");
      in_group = true;
      previous = initial;
    }
    const std::size_t page_number = table.page(k);
    const ContentsPage& page = pages_[page_number - 1];
    open(kLi);
    if (page.topic) {
      open_link(*page.topic);
    } else {
      open_missing(page.target, true);
    }
    name(page.target);
    close(page.topic ? kA : kSpan);
    out_.markup(" ");
    open(kSpan, " class=\"page\"");
    out_.markup(format_page_number(static_cast<std::int64_t>(page_number)));
    close(kSpan);
    close(kLi);
    out_.markup("\n");
  }
  if (in_group) {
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
