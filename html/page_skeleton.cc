// The head, the stylesheet and the header of the page.

#include "html/page_skeleton.h"

#include <algorithm>
#include <string>

#include "html/html_text.h"
#include "html/index_section.h"
#include "html/page_names.h"

namespace quillet::html {

namespace {

// Small, and the same on a phone, a wide screen and paper. Text wraps its
// long lines; a text laid out in columns (boxes, tables) keeps its lines and
// scrolls sideways within its block where the screen is narrower, and print
// wraps it too. Every colour of text stands at 4.5:1 or more against the
// background of its scheme, light or dark. Print leaves out what only a
// screen needs, the navigation, and keeps a topic that fits on one sheet on
// one sheet.
constexpr std::string_view kStyleSheet = R"(:root { color-scheme: light dark;
  --missing: #b00000; --off: #595959; --mark: #fff3b0; --rule: #8888; }
@media (prefers-color-scheme: dark) {
  :root { background: #121212; color: #e8e8e8;
    --missing: #ff8a80; --off: #a6a6a6; --mark: #403500; }
  a:link { color: #8ab4f8; }
  a:visited { color: #c58af9; }
}
body { margin: 0 auto; max-width: 54rem; padding: 0 1rem 2rem;
  font-family: system-ui, sans-serif; line-height: 1.4;
  overflow-wrap: anywhere; }
header { border-bottom: 2px solid; margin-bottom: 1rem; }
header nav a, .topic-nav > * { margin-right: 1rem; }
h1 { font-size: 1.6rem; margin: 1rem 0 0.5rem; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 0.25rem; }
h3 { font-size: 1rem; margin: 1rem 0 0.25rem; }
.permalink { font-weight: normal; text-decoration: none; }
section { border-top: 1px solid var(--rule); padding-bottom: 0.5rem; }
main > section:first-child { border-top: none; }
.topic-nav { font-size: 0.9rem; margin: 0 0 0.5rem; }
.off { color: var(--off); }
pre { font-family: ui-monospace, "DejaVu Sans Mono", Consolas, monospace;
  font-size: 0.9rem; line-height: 1.25; margin: 0; white-space: pre-wrap; }
pre.laid-out { white-space: pre; overflow-wrap: normal; overflow-x: auto; }
.missing { color: var(--missing); text-decoration: underline dotted; }
.other-file { text-decoration: underline dotted; }
.other-file::after { content: ' (' attr(data-file) ')'; font-size: 0.8em; }
.unlisted { font-style: italic; }
.index ul { list-style: none; padding: 0; }
.initials a { display: inline-block; padding: 0.25em 0.6em 0.25em 0; }
:target > h2, h3:target { background: var(--mark); }
@media (max-width: 36rem) { body { padding: 0 0.5rem 2rem; }
  pre { font-size: 0.8rem; } }
@media print {
  body { max-width: none; padding: 0; }
  nav, .topic-nav, .permalink { display: none; }
  a { color: inherit; text-decoration: none; }
  pre, pre.laid-out { white-space: pre-wrap; overflow-wrap: anywhere;
    overflow: visible; }
  section { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
}
)";

constexpr std::string_view kFallbackTitle = "Help";

bool has_visible(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  });
}

}  // namespace

std::string_view style_sheet() { return kStyleSheet; }

void write_page_start(Markup& markup, const PageHead& head) {
  // The title from the command line, in UTF-8, through the one text writer.
  HtmlText title_text(CodePage::kUtf8, TextForm::kPlain, markup.out());
  const std::string_view shown =
      has_visible(head.title) ? head.title : kFallbackTitle;

  markup.write("<!DOCTYPE html>\n");
  markup.open(kHtml, " lang=\"" + std::string(head.lang) + "\"");
  markup.write("\n");
  markup.open(kHead);
  markup.write("\n");
  markup.open(kMeta, " charset=\"utf-8\"");
  markup.write("\n");
  markup.open(
      kMeta,
      " name=\"viewport\" content=\"width=device-width, initial-scale=1\"");
  markup.write("\n");
  markup.open(kTitle);
  if (head.topic) {
    if (head.topic->empty()) {
      markup.write(kNoName);
    } else {
      markup.name(*head.topic);
    }
    markup.write(" \u2013 ");  // EN DASH
  }
  title_text.write_text(shown);
  title_text.end_text();
  markup.close(kTitle);
  markup.write("\n");
  if (head.linked_style) {
    markup.open(kLink,
                " rel=\"stylesheet\" href=\"" + std::string(kStyleFile) + "\"");
  } else {
    markup.open(kStyle);
    markup.write("\n");
    markup.write(kStyleSheet);
    markup.close(kStyle);
  }
  markup.write("\n");
  markup.close(kHead);
  markup.write("\n");

  markup.open(kBody);
  markup.write("\n");
  markup.open(kHeader);
  markup.open(kH1);
  title_text.write_text(shown);
  title_text.end_text();
  markup.close(kH1);
  markup.write("\n");
  markup.open(kNav);
  if (head.contents) {
    markup.open_link(*head.contents);
    markup.write("Contents");
    markup.close(kA);
    markup.write(" ");
  }
  markup.open_link(head.index);
  markup.write("Index");
  markup.close(kA);
  markup.close(kNav);
  markup.write("\n");
  markup.close(kHeader);
  markup.write("\n");
  markup.open(kMain);
  markup.write("\n");
}

void write_page_end(Markup& markup) {
  markup.close(kMain);
  markup.write("\n");
  markup.close(kBody);
  markup.write("\n");
  markup.close(kHtml);
  markup.write("\n");
}

}  // namespace quillet::html
