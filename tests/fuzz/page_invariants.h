// What every page of quillet-html must keep, whatever bytes it is given: the
// checks of the fuzz target beside those of the listings, shared with the
// test that replays its corpus. Header only.
//
// The page is read back by a small parser that knows only what the writer
// may write: the doctype, elements of the writer's tag table with quoted
// attributes, the stylesheet, and text in which '&' starts one of the four
// references the writer uses and '<' and '>' stand nowhere. It must find
// every element closed in order, ids that are unique, and every link's
// target among them. Then the text of each page's topic, in a single-byte
// code page, must be the text of its page in the text listing, as the model
// of reference_model.h writes it, decoded and with its line ends as an HTML
// parser reads them.

#ifndef QUILLET_TESTS_FUZZ_PAGE_INVARIANTS_H_
#define QUILLET_TESTS_FUZZ_PAGE_INVARIANTS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/html_page.h"
#include "html/html_text.h"
#include "html/markup.h"
#include "output/byte_sink.h"
#include "source/code_page.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "tests/fuzz/reference_model.h"

namespace quillet::fuzz {

namespace page_detail {

// What the parser reads off a page.
struct ReadPage {
  std::string error;  // empty when the page is well formed
  std::set<std::string> ids;
  std::vector<std::string> targets;  // every href, '#' dropped
  // The text of each section's <pre>, by the section's id.
  std::map<std::string, std::string> texts;
  // For each link of the contents, in order: its target, or nothing for a
  // link shown as missing.
  std::vector<std::optional<std::string>> contents_links;
  std::string contents_id;  // of the contents section, where it has one
};

// The text of `raw` with the writer's four references replaced; false for
// any other '&', or a '<' or '>'.
inline bool unescape(std::string_view raw, std::string& out) {
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '<' || raw[i] == '>') return false;
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    bool known = false;
    for (const auto& [reference, c] : kReferences) {
      if (raw.substr(i).starts_with(reference)) {
        out += c;
        i += reference.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

inline ReadPage read_page(std::string_view page) {
  ReadPage read;
  auto fail = [&](std::string error) {
    read.error = std::move(error);
    return read;
  };
  constexpr std::string_view kDoctype = "<!DOCTYPE html>\n";
  if (!page.starts_with(kDoctype)) return fail("no doctype first");
  struct Open {
    std::string name;
    std::map<std::string, std::string> attributes;
  };
  std::vector<Open> stack;
  std::string section;  // the id of the innermost section with one
  bool in_contents = false;
  bool pre_start = false;  // right after <pre>, whose first LF is dropped
  std::size_t i = kDoctype.size();
  while (i < page.size()) {
    const std::size_t lt = std::min(page.find('<', i), page.size());
    std::string text;
    if (!unescape(page.substr(i, lt - i), text)) return fail("raw text");
    const bool in_pre =
        !stack.empty() &&
        std::any_of(stack.begin(), stack.end(),
                    [](const Open& o) { return o.name == "pre"; });
    if (in_pre && !text.empty()) {
      if (pre_start && text[0] == '\n') text.erase(0, 1);
      if (!section.empty()) read.texts[section] += text;
    }
    if (lt == page.size()) break;
    const std::size_t gt = page.find('>', lt);
    if (gt == std::string_view::npos) return fail("a tag not closed");
    std::string_view tag = page.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    pre_start = false;
    if (tag.starts_with("/")) {
      tag.remove_prefix(1);
      if (stack.empty() || stack.back().name != tag) {
        return fail("</" + std::string(tag) + "> closes another element");
      }
      if (tag == "section") {
        section.clear();
        in_contents = false;
      }
      stack.pop_back();
      continue;
    }
    Open open;
    const std::size_t name_end = std::min(tag.find(' '), tag.size());
    open.name = tag.substr(0, name_end);
    if (std::find(html::kElements.begin(), html::kElements.end(), open.name) ==
        html::kElements.end()) {
      return fail("element " + open.name + " is not the writer's");
    }
    std::string_view rest = tag.substr(name_end);
    while (!rest.empty()) {
      // ' name="value"'
      const std::size_t eq = rest.find("=\"");
      if (rest[0] != ' ' || eq == std::string_view::npos) {
        return fail("attribute form");
      }
      const std::string name(rest.substr(1, eq - 1));
      const std::size_t close = rest.find('"', eq + 2);
      if (close == std::string_view::npos) return fail("attribute value");
      std::string value;
      if (!unescape(rest.substr(eq + 2, close - eq - 2), value)) {
        return fail("raw text in an attribute");
      }
      if (!open.attributes.emplace(name, value).second) {
        return fail("attribute twice");
      }
      rest.remove_prefix(close + 1);
    }
    if (const auto id = open.attributes.find("id");
        id != open.attributes.end()) {
      if (!read.ids.insert(id->second).second) return fail("id twice");
      if (open.name == "section") section = id->second;
    }
    if (open.name == "section" && open.attributes["class"] == "contents") {
      in_contents = true;
      read.contents_id = open.attributes["id"];
    }
    // The contents' links are those of its text; its heading's permalink
    // and its navigation bar stand outside the text.
    const bool in_contents_text =
        in_contents &&
        std::any_of(stack.begin(), stack.end(),
                    [](const Open& o) { return o.name == "pre"; });
    if (const auto href = open.attributes.find("href");
        href != open.attributes.end()) {
      if (!href->second.starts_with("#")) return fail("a link out of the page");
      read.targets.push_back(href->second.substr(1));
      if (in_contents_text) {
        read.contents_links.push_back(href->second.substr(1));
      }
    } else if (in_contents_text && open.name == "span" &&
               open.attributes["class"] == "missing") {
      read.contents_links.push_back(std::nullopt);
    }
    if (open.name == "pre") pre_start = true;
    if (open.name == "style") {
      // The stylesheet is the writer's own and holds '>'.
      const std::size_t end = page.find("</style>", i);
      if (end == std::string_view::npos) return fail("style not closed");
      i = end;
    }
    if (std::find(html::kVoidElements.begin(), html::kVoidElements.end(),
                  open.name) == html::kVoidElements.end()) {
      stack.push_back(std::move(open));
    }
  }
  if (!stack.empty()) return fail("<" + stack.back().name + "> not closed");
  for (const std::string& target : read.targets) {
    if (!read.ids.contains(target)) return fail("a link to no id: " + target);
  }
  return read;
}

// The UTF-8 of listing bytes in `page`, shown as HtmlText shows them, line
// ends as an HTML parser reads them.
inline std::string decoded(std::string_view bytes, CodePage page) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == '\r') {
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    const char32_t c = html::visible_character(code_page_character(page, b));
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
  return out;
}

// Whether the file is in the form that the listings read, where the page
// reads what they read: CR LF line ends alone, no line that starts with a
// word and a colon (a preamble line), and no escape byte before u, before
// an escape byte or before a link-open byte, which the page reads as
// emphasis or as the byte itself.
inline bool in_listing_form(const HelpImage& image) {
  const FileBytes bytes = image.file_bytes(0, image.end());
  const std::uint8_t* b = bytes.data();
  const std::size_t n = bytes.size();
  auto letter = [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] == '\r' && (i + 1 == n || b[i + 1] != '\n')) return false;
    if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) return false;
    if (b[i] == kEscape && i + 1 < n &&
        (b[i + 1] == 'u' || b[i + 1] == kEscape || b[i + 1] == kLinkOpen)) {
      return false;
    }
    if (i == 0 || b[i - 1] == '\n') {
      std::size_t w = i;
      while (w < n && letter(b[w])) ++w;
      if (w > i && w < n && b[w] == ':') return false;
    }
  }
  return true;
}

// Whether the header whose marker starts at `header`, with the body
// `listed` in the listings, has that body in the page too: the listings'
// ":eh" on the header line, at the start of the next, or after a next line
// ":h", and that body starting before the next topic marker.
inline bool header_read_alike(const HelpImage& image,
                              const model::VisibleText& visible,
                              std::size_t header, TopicSpan listed) {
  const std::size_t next_marker = visible.find(header + 1, kTopicMarker);
  if (listed.start > image.end() || listed.start > next_marker) return false;
  const std::size_t header_end = visible.find(header, kHeaderEnd);
  const std::size_t line_end = model::find_byte(image, header, kLineFeed);
  if (header_end < line_end || header_end == line_end + 1) return true;
  const FileBytes next_line =
      image.file_bytes(std::min(line_end + 1, image.end()), image.end());
  return std::string_view(reinterpret_cast<const char*>(next_line.data()),
                          next_line.size())
      .starts_with(":h\r\n");
}

// Each page of the contents: its name and its body as the text listing
// shows it, by the model; nothing for a page whose topic is missing, and
// nothing at all past the model's work bound, or for a file that the page
// reads otherwise than the listings (in_listing_form, header_read_alike).
inline std::optional<std::vector<std::optional<std::string>>> model_pages(
    const HelpImage& image) {
  using namespace model;
  const VisibleText visible(image);
  std::size_t work = 0;
  std::map<std::string, std::optional<std::string>> bodies;
  std::vector<std::optional<std::string>> pages;
  bool gave_up = false;
  bool alike = in_listing_form(image);
  const TopicSpan toc = visible.locate(make_topic_pattern(kContentsTopic));
  const std::size_t toc_header =
      visible.find(0, make_topic_pattern(kContentsTopic));
  if (toc_header < image.end()) {
    alike = alike && header_read_alike(image, visible, toc_header, toc);
  }
  Stream ignored;
  walk(image, toc, ignored, [&](std::size_t open) -> std::size_t {
    const std::size_t split = find_byte(image, open + 1, kLinkSplit);
    if (split == image.end()) return image.end() + 1;
    const std::size_t close = find_byte(image, split + 1, kLinkOpen);
    std::string name = unescaped(image, split + 1, close);
    name.resize(std::min(name.find('\0'), name.size()));
    auto [body, fresh] = bodies.try_emplace(name);
    if (fresh) {
      work += visible.size() + image.end();
      const std::size_t header = visible.find(0, make_topic_pattern(name));
      if (header < image.end()) {
        const TopicSpan listed = visible.locate(make_topic_pattern(name));
        alike = alike && header_read_alike(image, visible, header, listed);
        Stream out;
        walk(image, listed, out, [&](std::size_t link) {
          const std::size_t text_end = find_byte(image, link + 1, kLinkSplit);
          out.write(unescaped(image, link + 1, text_end));
          return find_byte(image, text_end + 1, kLinkOpen) + 1;
        });
        body->second = std::move(out.bytes);
      }
    }
    pages.push_back(body->second);
    gave_up = gave_up || work > kModelWork;
    return gave_up ? image.end() + 1 : close + 1;
  });
  if (gave_up || !alike) return std::nullopt;
  return pages;
}

}  // namespace page_detail

// Empty when the pages of `input` keep every invariant, else what broke.
inline std::string check_page(std::span<const std::uint8_t> input) {
  using namespace page_detail;
  const HelpImage image(input);
  const auto pages = model_pages(image);
  for (const CodePage code_page :
       {CodePage::kCp437, CodePage::kCp1252, CodePage::kUtf8}) {
    html::HelpPage help(input);
    StringSink sink;
    if (!help.write({.code_page = code_page, .title = "t"}, sink)) {
      return "a sink that takes everything reported loss";
    }
    // A page this large comes of a body that many topics show (headers
    // that share one body, links that read on through the bodies after
    // them): its size goes as the square of such an input, which is the
    // format's own rule. It has been written under the sanitizers; reading
    // it, three times over, would take the fuzzer's time for one input.
    constexpr std::size_t kMostRead = std::size_t{8} << 20;
    if (sink.bytes.size() > kMostRead) return {};
    const ReadPage read = read_page(sink.bytes);
    if (!read.error.empty()) return "page: " + read.error;
    if (!pages || code_page == CodePage::kUtf8) continue;
    if (read.contents_links.size() != pages->size()) {
      return "page: not one contents link per page";
    }
    for (std::size_t k = 0; k < pages->size(); ++k) {
      const std::optional<std::string>& body = (*pages)[k];
      const std::optional<std::string>& link = read.contents_links[k];
      if (body.has_value() != link.has_value()) {
        return "page: a contents link missing or not, against the listing";
      }
      if (!body) continue;
      // Every topic stands once: a contents that links to itself reaches
      // its own section, which shows it as the contents listing does.
      if (*link == read.contents_id) continue;
      const auto text = read.texts.find(*link);
      if (text == read.texts.end()) return "page: a link to no section";
      if (text->second != decoded(*body, code_page)) {
        return "page: the text of page " + std::to_string(k + 1) +
               " is not that of the text listing";
      }
    }
  }
  return "";
}

}  // namespace quillet::fuzz

#endif  // QUILLET_TESTS_FUZZ_PAGE_INVARIANTS_H_
