// The page, part by part: the skeleton around the sections, the contents,
// the topics' sections and the index, each written by its own unit; markup
// from one tag table (markup.h), text through HtmlText alone, ids from
// IdMaker alone (page_topics.h).

#include "html/html_page.h"

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "html/contents_section.h"
#include "html/index_section.h"
#include "html/language_tag.h"
#include "html/markup.h"
#include "html/page_names.h"
#include "html/page_skeleton.h"
#include "html/page_topics.h"
#include "html/topic_sections.h"
#include "outline/index_by_value.h"
#include "outline/reading_order.h"
#include "source/body_walk.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A held name in UTF-8: decoded from a single-byte page; in UTF-8 as it
// is, for the page's text writer to mend.
std::string utf8_of(std::string_view held, CodePage code_page) {
  const std::string written = as_written(held);
  if (code_page == CodePage::kUtf8) return written;
  std::string out;
  for (const char c : written) {
    append_utf8(code_page_character(code_page, static_cast<std::uint8_t>(c)),
                out);
  }
  return out;
}

// Whether `body` shows anything but spaces and line ends: escape codes
// without text are no text, a link is.
bool holds_text(const HelpImage& image, TopicSpan body) {
  for (std::size_t p = body.start; p < body.end; ++p) {
    const std::uint8_t b = image[p];
    if (b == kEscape) {
      if (p + 1 < body.end && (is_escape_letter(image[p + 1]) ||
                               image[p + 1] == kEscapeUnderline)) {
        ++p;
      }
      continue;
    }
    if (b != kSpace && b != '\t' && b != kCarriageReturn && b != kLineFeed) {
      return true;
    }
  }
  return false;
}

// What the reader should be told of a book that shows nothing, or has no
// contents; empty for a book with both.
std::string book_note(const PageTopics& topics,
                      std::optional<std::size_t> contents, CodePage code_page) {
  bool any_text = false;
  for (std::size_t k = 0; k < topics.size() && !any_text; ++k) {
    any_text = holds_text(topics.image(), topics.body(k));
  }
  if (!any_text) {
    return topics.size() == 0 ? "holds no topic; the page is empty"
                              : "no topic holds any text; the page shows none";
  }
  if (contents) return "";
  const std::optional<std::string>& named = topics.preamble().default_topic;
  std::string note = "has no contents: no topic is named \"";
  note += kContentsTopic;
  if (!named) return note + "\" and DEFTOPIC names none";
  return note + "\" nor \"" + utf8_of(*named, code_page) +
         "\", which DEFTOPIC names";
}

}  // namespace

HelpPage::HelpPage(std::span<const std::uint8_t> file)
    : image_(file), topics_(image_) {}

std::optional<std::size_t> HelpPage::find_contents(const PageTopics& topics,
                                                   const PageOptions& options) {
  // A contents that links to itself reaches its own section: every topic
  // stands once, and the contents topic's section is the contents.
  const Preamble& preamble = topics.preamble();
  std::optional<std::size_t> contents = topics.reached(kContentsTopic);
  if (!contents && preamble.default_topic) {
    contents = topics.reached(*preamble.default_topic);
  }
  note_ = book_note(topics, contents, options.code_page);
  return contents;
}

std::string HelpPage::book_title(const PageTopics& topics,
                                 const PageOptions& options) {
  // A DESCRIPTION of spaces alone names nothing: the file's name does.
  const Preamble& preamble = topics.preamble();
  if (options.title) return *options.title;
  if (preamble.description &&
      preamble.description->find_first_not_of(" \t") != std::string::npos) {
    return utf8_of(*preamble.description, options.code_page);
  }
  return options.file_title;
}

bool HelpPage::write(const PageOptions& options, ByteSink& out) {
  PageTopics topics(image_, topics_, kIndexId);
  Markup markup(options.code_page, out);
  // Each body is walked once, but a link's search for its split byte may
  // run on through the bodies after it.
  FarSplits far_splits(image_);

  const std::optional<std::size_t> contents = find_contents(topics, options);
  std::optional<LinkTarget> contents_link;
  if (contents) contents_link = topics.link(*contents);
  const std::string title = book_title(topics, options);
  assert(is_language_tag(options.lang));
  write_page_start(markup, {.title = title,
                            .lang = options.lang,
                            .contents = contents_link,
                            .index = topics.index_link(),
                            .linked_style = false,
                            .topic = {}});
  ContentsPagesMade pages =
      write_contents(markup, topics, far_splits, contents);
  const ReadingOrder order =
      reading_order(pages.reached, topics.size(), contents);
  end_contents(markup, topics, order);
  write_topic_sections(markup, topics, far_splits, order, options.code_page,
                       {.threads = options.threads, .cpus = options.cpus});
  topics.forget_texts();
  write_index(markup, topics, pages.index, pages.reached);
  write_page_end(markup);
  return markup.flush();
}

namespace {

// Counts what it is given, and keeps none of it.
class CountingSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char* /*data*/, std::size_t size) override {
    count += size;
    return true;
  }
  std::uint64_t count = 0;
};

// The index of the split edition: one page, or the page of its initials
// and a page per initial, by the one page's size.
void write_index_pages(Markup& markup, FileSet& files, const PageHead& head,
                       const IndexParts& one_page, std::uint64_t limit) {
  const auto write_page = [&](Markup& to, const IndexParts& parts,
                              std::optional<std::size_t> group) {
    write_page_start(to, head);
    write_index_start(to, parts);
    if (!parts.group_pages) {
      for (std::size_t g = 0; g < parts.order.groups.size(); ++g) {
        write_index_group(to, parts, g);
      }
    } else if (group) {
      write_index_group(to, parts, *group);
    }
    end_index(to);
    write_page_end(to);
  };
  CountingSink counted;
  {
    Markup counting(markup.code_page(), counted);
    write_page(counting, one_page, std::nullopt);
    counting.flush();
  }
  IndexParts parts = one_page;
  parts.group_pages = counted.count > limit;
  static_cast<void>(markup.flush());
  static_cast<void>(files.start(std::string(kIndexPage)));
  write_page(markup, parts, std::nullopt);
  if (!parts.group_pages) return;
  for (std::size_t g = 0; g < parts.order.groups.size(); ++g) {
    static_cast<void>(markup.flush());
    static_cast<void>(
        files.start(index_group_page(parts.order.groups[g].initial)));
    write_page(markup, parts, g);
  }
}

}  // namespace

bool HelpPage::write_split(const PageOptions& options, FileSet& files,
                           ByteSink& out) {
  PageTopics topics(image_, topics_, kIndexId);
  Markup markup(options.code_page, out);
  FarSplits far_splits(image_);

  const std::optional<std::size_t> contents = find_contents(topics, options);
  topics.place_on_pages(contents);
  std::optional<LinkTarget> contents_link;
  if (contents) contents_link = topics.link(*contents);
  const std::string title = book_title(topics, options);
  assert(is_language_tag(options.lang));
  const PageHead head{.title = title,
                      .lang = options.lang,
                      .contents = contents_link,
                      .index = topics.index_link(),
                      .linked_style = true,
                      .topic = {}};

  // A page that cannot be begun fails the set, which then refuses every
  // byte: the last flush says so.
  static_cast<void>(files.start(std::string(kStyleFile)));
  static_cast<void>(out.write(style_sheet()));
  static_cast<void>(files.start(std::string(kStartPage)));
  write_page_start(markup, head);
  ContentsPagesMade pages =
      write_contents(markup, topics, far_splits, contents);
  const ReadingOrder order =
      reading_order(pages.reached, topics.size(), contents);
  end_contents(markup, topics, order);
  write_page_end(markup);
  const SectionPages section_pages{.files = files, .head = head};
  write_topic_sections(markup, topics, far_splits, order, options.code_page,
                       {.threads = options.threads, .cpus = options.cpus},
                       &section_pages);
  topics.forget_texts();
  const ValueOrder index_order = order_by_value(pages.index);
  write_index_pages(markup, files, head,
                    {.topics = topics,
                     .index = pages.index,
                     .reached = pages.reached,
                     .order = index_order},
                    options.index_page_limit);
  return markup.flush();
}

}  // namespace quillet::html
