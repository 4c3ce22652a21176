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
#include "html/page_skeleton.h"
#include "html/page_topics.h"
#include "html/topic_sections.h"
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

bool HelpPage::write(const PageOptions& options, ByteSink& out) {
  PageTopics topics(image_, topics_, kIndexId);
  Markup markup(options.code_page, out);
  // Each body is walked once, but a link's search for its split byte may
  // run on through the bodies after it.
  FarSplits far_splits(image_);

  // A contents that links to itself reaches its own section: every topic
  // stands once, and the contents topic's section is the contents.
  const Preamble& preamble = topics.preamble();
  std::optional<std::size_t> contents = topics.reached(kContentsTopic);
  if (!contents && preamble.default_topic) {
    contents = topics.reached(*preamble.default_topic);
  }
  std::optional<std::string> contents_id;
  if (contents) contents_id = topics.topic_id(*contents);
  note_ = book_note(topics, contents, options.code_page);

  // A DESCRIPTION of spaces alone names nothing: the file's name does.
  std::string title = options.file_title;
  if (options.title) {
    title = *options.title;
  } else if (preamble.description && preamble.description->find_first_not_of(
                                         " \t") != std::string::npos) {
    title = utf8_of(*preamble.description, options.code_page);
  }
  assert(is_language_tag(options.lang));
  write_page_start(markup, title, options.lang, contents_id);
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

}  // namespace quillet::html
