// The head, the stylesheet and the header of the page.

#include "html/page_skeleton.h"

#include <algorithm>

#include "html/html_text.h"
#include "html/index_section.h"

namespace quillet::html {

namespace {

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
.other-file { text-decoration: underline dotted; }
.other-file::after { content: ' (' attr(data-file) ')'; font-size: 0.8em; }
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

constexpr std::string_view kFallbackTitle = "Help";

bool has_visible(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  });
}

}  // namespace

void write_page_start(Markup& markup, std::string_view title,
                      std::optional<std::string_view> contents_id) {
  // The title from the command line, in UTF-8, through the one text writer.
  HtmlText title_text(CodePage::kUtf8, TextForm::kPlain, markup.out());
  const std::string_view shown = has_visible(title) ? title : kFallbackTitle;

  markup.write("<!DOCTYPE html>\n");
  markup.open(kHtml, " lang=\"en\"");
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
  title_text.write_text(shown);
  title_text.end_text();
  markup.close(kTitle);
  markup.write("\n");
  markup.open(kStyle);
  markup.write("\n");
  markup.write(kStyleSheet);
  markup.close(kStyle);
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
  if (contents_id) {
    markup.open_link(*contents_id);
    markup.write("Contents");
    markup.close(kA);
    markup.write(" ");
  }
  markup.open_link(kIndexId);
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
