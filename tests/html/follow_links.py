#!/usr/bin/python3
"""Opens pages of quillet-html in headless Chromium, as a reader would, and
checks them against their help files (help_model.py):

- every link of the page goes to an element of the page, and clicking it
  shows that topic: the link's target becomes the fragment's :target, its
  heading names the topic that the link names in the help file, and it
  stands in the window;
- the topics stand in order, each name's first topic once: the contents
  topic, the contents links' topics, then the others in file order;
- each topic's preformatted text is its text as the text listing writes it,
  decoded from code page 437; the contents topic shows each link's target,
  without the listing's page number; a link to a topic that is not in the
  file is text in an element of its own, not a link, and one to a topic of
  another help file shows that file's name after its text;
- every section's bar leads to the sections before and after it, up to the
  contents and to the index, with its rel, or, for a topic with a button
  block, is its buttons, each linked to the topic it names (<<<<, >>>> and
  Up with rel prev, next and up) or unavailable; rel next walks the whole
  book from the contents to the last topic and rel prev walks it back (the
  books here chain their buttons in the page's order), rel up and the
  Contents link of every topic lead where its bar says; each heading's
  permalink leads to its own section, each initial to its heading;
- the page's heading is the help file's DESCRIPTION where it has one;
- the index has the index listing's entries, ordered with numbers by value
  (help_model.value_groups) and grouped by initial, every number one.

Then, with --axe, on each of the small pages, as a reader with each of
three screens sees it (desktop, phone, dark mode):

- axe-core finds no violation;
- no text but one laid out in columns is wider than its block, nor the
  page than the screen, and a block that scrolls takes the keyboard's
  focus and has a name; every permalink shows; the index is one column;
- printed, the navigation is hidden, every section is kept on one sheet
  where it fits, and every text wraps.

Usage: follow_links.py [--screenshot PNG] [--axe AXE_JS] HELP PAGE
INDEX_LISTING ... (one triple for each page, INDEX_LISTING - for a help
file that the listings read otherwise than the page; the screenshots are of the
first page, taken before any link is visited: PNG on the desktop, and
beside it PNG's name with -phone and -dark). A page of up to EVERY_LINK_UP_TO links has
each one clicked; a larger one each distinct href. Exits 1 and names each
failure when a check fails.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time
from urllib.parse import unquote

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

import help_model

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Width of the screenshot, in CSS pixels: a laptop's window, wide enough
# for the 79 columns of the contents lines.
SHOT_WIDTH = 1000

# The heading of a section or a heading element, as a reader reads it.
HEADING_OF = r"""
function headingOf(el) {
  if (el === null) return null;
  const h = /^H[1-6]$/.test(el.tagName) ? el : el.querySelector('h1,h2,h3,h4,h5,h6');
  if (h === null) return null;
  // The heading's text, without its permalink and the space before it.
  const mark = h.querySelector('.permalink');
  if (mark === null) return h.textContent;
  const text = h.textContent;
  return text.slice(0, text.length - mark.textContent.length - 1);
}
"""

# The page's structure as the browser sees it, read in one script: each
# topic's preformatted text (its element, the id of the element that holds
# it, that element's heading), every link, and each link's place. A link
# inside a preformatted text belongs to its topic; one in a list is the
# index's, whose groups are its lists; the others lead to the page's parts.
READ_PAGE = HEADING_OF + r"""
const pres = Array.from(document.querySelectorAll('pre'));
const topics = pres.map(pre => {
  const holder = pre.parentElement.closest('[id]');
  const marked = Array.from(pre.querySelectorAll('*'))
      .filter(e => e.tagName !== 'A').map(e => e.textContent);
  // A link to another help file: its text, and what is shown after it.
  const others = Array.from(pre.querySelectorAll('.other-file')).map(e =>
      [e.textContent, getComputedStyle(e, '::after').content]);
  return {id: holder ? holder.id : null, name: headingOf(holder),
          text: pre.textContent, marked: marked, others: others};
});
const preNumber = new Map(pres.map((pre, k) => [pre, k]));
const groupNumber = new Map(Array.from(document.querySelectorAll('ul,ol,dl'))
                                .map((list, k) => [list, k]));
// The sections of the contents and the topics, in the page's order.
const sections = Array.from(document.querySelectorAll('section.contents, section.topic'));
const sectionNumber = new Map(sections.map((s, k) => [s, k]));
const links = Array.from(document.querySelectorAll('a')).map(a => {
  const pre = a.closest('pre');
  const group = a.closest('ul,ol,dl');
  const bar = a.closest('.topic-nav');
  const section = a.closest('section');
  return {href: a.getAttribute('href'), text: a.textContent,
          topic: pre ? preNumber.get(pre) : -1,
          group: group ? groupNumber.get(group) : -1,
          bar: bar ? sectionNumber.get(bar.closest('section')) : -1,
          rel: a.getAttribute('rel'),
          permalink: a.classList.contains('permalink'),
          initials: a.closest('.initials') !== null,
          section: section ? section.id : null};
});
// Each section's bars, each place a link or an unavailable label.
const bars = sections.map(s =>
  Array.from(s.querySelectorAll(':scope > .topic-nav')).map(bar =>
    Array.from(bar.children).map(c =>
      [c.tagName, c.textContent, c.getAttribute('rel'), c.getAttribute('href')])));
const h1 = document.querySelector('header h1');
// What would make the page run code or load another file.
const loads = Array.from(document.querySelectorAll('*')).filter(e =>
    /^(SCRIPT|IFRAME|OBJECT|EMBED|IMG|LINK|BASE|FORM)$/.test(e.tagName) ||
    Array.from(e.attributes).some(at => /^on|^src$/i.test(at.name)))
    .map(e => e.tagName);
const linkAttributes = Array.from(new Set(Array.from(document.querySelectorAll('a'))
    .flatMap(a => Array.from(a.attributes).map(at => at.name))));
return {topics: topics, links: links, loads: loads, charset: document.characterSet,
        linkAttributes: linkAttributes, sections: sections.map(s => s.id || null),
        bars: bars, heading: h1 === null ? null : h1.textContent};
"""

# Clicks links in turn, in the page itself (a round trip to the driver for
# each would take minutes on a large page), and reports where each one
# landed: the fragment, the :target element's id and heading, and whether
# the target's top stands in the window. Each navigation costs Chromium
# about 5 ms whatever the page, so on a large page (arguments[0] false)
# the first link of each href is clicked and the others, which can only
# land where it did, share its report.
FOLLOW_LINKS = HEADING_OF + r"""
const every = arguments[0];
const landed = new Map();
const out = [];
for (const a of document.querySelectorAll('a')) {
  const href = a.getAttribute('href');
  if (!every && landed.has(href)) {
    out.push(landed.get(href));
    continue;
  }
  a.click();
  const t = document.querySelector(':target');
  const top = t === null ? NaN : t.getBoundingClientRect().top;
  const report = [location.hash, t === null ? null : t.id, headingOf(t),
                  top >= -1 && top < window.innerHeight];
  landed.set(href, report);
  out.push(report);
}
return out;
"""

# The links that the page adds, to its parts, by their text, and the
# heading of the part that each one leads to.
def page_parts(model):
    return {"Contents": model.contents or help_model.CONTENTS, "Index": b"Index"}


# The heading of a topic whose name is empty.
EMPTY_NAME = "(no name)"

# Pages with more links than this have each href followed once.
EVERY_LINK_UP_TO = 2000
# axe-core takes seconds on a page of thousands of elements: the pages made
# for each case are small, and the large ones are checked by the rules
# above.
AXE_UP_TO = 1 << 20


class Failures:
    def __init__(self, page):
        self.page = page
        self.count = 0

    def check(self, ok, what):
        if not ok:
            self.count += 1
            if self.count <= 40:
                print("%s: %s" % (self.page, what), file=sys.stderr)
        return ok


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--hide-scrollbars", "--user-data-dir=" + profile,
                 # Past 200 navigations in 10 s Chromium ignores the next
                 # ones, which a page of thousands of links needs.
                 "--disable-ipc-flooding-protection"):
        options.add_argument(flag)
    # Chromium's sandbox refuses to start as root; as anyone else it stays.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_script_timeout(600)
    driver.set_page_load_timeout(300)
    return driver


def names_text(name):
    return help_model.as_shown_in_html(help_model.decode(name))


def heading_of(name):
    """The heading of the topic called name: its name, or a stand-in for
    an empty name."""
    return names_text(name) if name else EMPTY_NAME


def check_page(driver, help_path, page_path, index_path):
    with open(help_path, "rb") as f:
        model = help_model.HelpFile(f.read())
    index_listing = None
    if index_path != "-":
        with open(index_path, "rb") as f:
            index_listing = f.read()
    fail = Failures(os.path.basename(page_path))
    started = time.monotonic()
    driver.get("file://" + os.path.abspath(page_path))
    page = driver.execute_script(READ_PAGE)
    topics, links = page["topics"], page["links"]
    fail.check(page["charset"] == "UTF-8", "the page reads as %s" % page["charset"])
    fail.check(not page["loads"], "elements that run code or load files: %s" % page["loads"][:10])
    # A target, download or ping attribute would make a click do more than
    # move within the page.
    fail.check(set(page["linkAttributes"]) <= {"href", "class", "id", "title", "rel",
                                               "aria-label"},
               "links with the attributes %s" % page["linkAttributes"])

    # Which topics stand, in which order, each once.
    pages = model.pages()
    expected_order = []
    fail.check(model.description is None or page["heading"] == names_text(model.description),
               "the page's heading is %r, not the DESCRIPTION" % page["heading"])
    contents = [model.contents] if model.contents is not None else []
    others = [name for name, _ in model.topic_names()]
    for name in contents + pages + others:
        if model.has_topic(name) and name not in expected_order:
            expected_order.append(name)
    fail.check(all(t["id"] for t in topics),
               "a preformatted text outside an element with an id")
    listed = [heading_of(n) for n in expected_order]
    # Topics whose header names hold double quotes are known only through
    # links: they are checked where a link reaches them. A later topic of a
    # name already shown may stand or not.
    known = []
    for topic in topics:
        if topic["name"] in listed and topic["name"] not in known:
            known.append(topic["name"])
    if known != listed:
        at = next(k for k in range(len(listed)) if k >= len(known) or known[k] != listed[k])
        fail.check(False, "topic %d is %r, not %r: topics out of order or missing"
                   % (at + 1, known[at] if at < len(known) else None, listed[at]))

    # Each topic's text and the links in it; of two topics of one name,
    # links reach the first.
    name_bytes = {heading_of(n): n for n in list(model.headers) + pages}
    by_name = {}
    topic_of_id = {}  # a section's id -> (name, occurrence) of its topic
    link_of_topic = {}
    for k, link in enumerate(links):
        link_of_topic.setdefault(link["topic"], []).append(k)
    expected_target = {}  # link number -> name of the topic it must show
    navigation = set()  # the numbers of the links to the page's parts
    for k, topic in enumerate(topics):
        name = name_bytes.get(topic["name"])
        if not fail.check(name is not None and model.has_topic(name),
                          "a topic not in the file: %r" % topic["name"]):
            continue
        occurrence = len(by_name.setdefault(topic["name"], []))
        by_name[topic["name"]].append(k)
        body_links = model.links(name, occurrence)
        reached = [target for _, target in body_links if model.has_topic(target)]
        anchors = link_of_topic.get(k, [])
        if not fail.check(len(anchors) == len(reached),
                          "%r has %d links, not %d" % (topic["name"], len(anchors), len(reached))):
            continue
        for a, target in zip(anchors, reached):
            expected_target[a] = target
        is_contents = name == model.contents and occurrence == 0
        topic_of_id[topic["id"]] = (name, occurrence)
        shown_texts = [names_text(text) for text, target in body_links
                       if model.has_topic(target)]
        for a, want in zip(anchors, shown_texts):
            # A contents link may show its target's name, as the contents
            # listing does.
            fail.check(help_model.same_text(want, links[a]["text"]) or
                       (is_contents and links[a]["text"] == heading_of(expected_target[a])),
                       "a link of %r shows %r, not %r" % (topic["name"], links[a]["text"], want))
        for text, target in body_links:
            if not model.has_topic(target):
                want = [names_text(text), names_text(target)]
                fail.check(any(help_model.same_text(w, m) for m in topic["marked"] for w in want),
                           "the link to the missing topic %r in %r is not marked"
                           % (target, topic["name"]))
            if bytes([help_model.LINK_SPLIT]) in target:
                # A topic of another help file: its text, then that file's
                # name in brackets.
                file = target.split(bytes([help_model.LINK_SPLIT]), 1)[1]
                want = [names_text(text), '" (%s)"' % names_text(file)]
                fail.check(want in topic["others"], "the link to %r in %r shows %r, not %r"
                           % (target, topic["name"], topic["others"], want))
        if is_contents:
            check_contents(fail, model, topic["text"])
        else:
            want = help_model.as_shown_in_html(help_model.decode(
                model.page_text(name, occurrence)))
            # Line ends after the last line show nothing.
            if not help_model.same_text(want.rstrip("\n"), topic["text"].rstrip("\n")):
                fail.check(False, "the text of %r differs from its page: %s"
                           % (topic["name"], first_difference(want, topic["text"])))

    # The links to the page's parts, outside its texts and lists: each bar's
    # to its section's neighbours, the contents and the index; each
    # permalink to its own section; each initial to its heading; the
    # header's to the part they name.
    sections = page["sections"]
    def id_of(name):
        """The id of the first topic called name, or None."""
        first = by_name.get(heading_of(name))
        return topics[first[0]]["id"] if first else None

    bars = check_bars(fail, model, sections, page["bars"], topic_of_id, id_of)
    expected_id = {}  # link number -> the id it must show
    for k, link in enumerate(links):
        if link["topic"] >= 0 or link["group"] >= 0:
            continue
        navigation.add(k)
        if link["bar"] >= 0:
            expected_id[k] = link["href"][1:]  # check_bars checked the href
        elif link["permalink"]:
            fail.check(link["href"] == "#%s" % link["section"],
                       "the permalink of %r is %r" % (link["section"], link["href"]))
            expected_id[k] = link["section"]
        elif link["initials"]:
            expected_target[k] = link["text"]
        else:
            part = page_parts(model).get(link["text"])
            if fail.check(part is not None, "a link to no part: %r" % link["text"]):
                expected_target[k] = part

    # The index: every link in a list.
    index_links = [k for k, link in enumerate(links) if link["topic"] < 0 and link["group"] >= 0]
    # The page orders the index by value, not as the listing does; it holds
    # the listing's entries, one for each page.
    if index_listing is not None:
        listed = sorted(p for g in help_model.index_groups(index_listing, pages) for p in g)
        fail.check(listed == list(range(1, len(pages) + 1)),
                   "the index listing does not hold each page once")
    groups = help_model.value_groups(pages)
    want_groups = [[pages[p - 1] for p in g if model.has_topic(pages[p - 1])] for g in groups]
    want_groups = [g for g in want_groups if g]
    got_groups = []
    for k in index_links:
        if not got_groups or links[got_groups[-1][-1]]["group"] != links[k]["group"]:
            got_groups.append([])
        got_groups[-1].append(k)
    fail.check([len(g) for g in got_groups] == [len(g) for g in want_groups],
               "index groups of %s entries, not %s" % ([len(g) for g in got_groups][:20],
                                                        [len(g) for g in want_groups][:20]))
    flat = [name for g in want_groups for name in g]
    if fail.check(len(index_links) == len(flat),
                  "the index has %d links, not %d" % (len(index_links), len(flat))):
        for k, name in zip(index_links, flat):
            expected_target[k] = name
            fail.check(links[k]["text"] == heading_of(name),
                       "index entry %r in the place of %r" % (links[k]["text"], names_text(name)))
    fail.check(len(expected_target) + len(expected_id) == len(links),
               "%d links of the page are neither in a topic nor in the index"
               % (len(links) - len(expected_target) - len(expected_id)))

    # Following every link.
    landed = driver.execute_script(FOLLOW_LINKS, len(links) <= EVERY_LINK_UP_TO)
    for k, (link, (fragment, target_id, heading, in_view)) in enumerate(zip(links, landed)):
        href = link["href"] or ""
        if not fail.check(href.startswith("#") and fragment == href,
                          "link %r (%r) led to %r" % (link["text"], href, fragment)):
            continue
        # The fragment is the id, percent-encoded where the id needs it.
        fail.check(target_id is not None and target_id == unquote(href[1:]),
                   "link %r: no element with the id of %r" % (link["text"], href))
        if k in expected_id:
            fail.check(target_id == expected_id[k], "link %r of %r leads to %r, not %r"
                       % (link["text"], link["section"], target_id, expected_id[k]))
        elif k in expected_target:
            want = expected_target[k] if link["initials"] else heading_of(expected_target[k])
            fail.check(heading == want, "link %r shows the topic %r, not %r"
                       % (link["text"], heading, want))
            first = None if k in navigation else by_name.get(want, [None])[0]

            fail.check(first is None or topics[first]["id"] == target_id,
                       "link %r leads to a later topic of the name %r" % (link["text"], want))
        fail.check(in_view, "link %r: its topic is not in the window" % link["text"])
    steps = walk_book(fail, driver, sections, bars)
    print("%s: %d topics, %d links followed, %d steps by the bars, %d index entries "
          "in %d groups, %.1f s" % (fail.page, len(topics), len(landed), steps,
                                    len(index_links), len(got_groups),
                                    time.monotonic() - started))
    return fail.count


# The bar's four places: their labels and rels, in order.
BAR = [("Previous", "prev"), ("Next", "next"), ("Contents", "up"), ("Index", None)]


def check_bars(fail, model, sections, bars, topic_of_id, id_of):
    """Every section's bar: a topic's button block where it has one, each
    button a link to the topic it names where that is in the file, else
    unavailable; the contents' block is followed by a bar of the page's
    order at its end. A bar of the page's order leads to the sections
    before and after its own, up to the contents (from a topic) and to the
    index; a place that leads nowhere is an unavailable label, not a link.
    Answers each section's first bar as expected."""
    contents = sections[0] if sections and sections[0] else None
    expected = []
    for k, got in enumerate(bars):
        targets = [sections[k - 1] if k > 0 else None,
                   sections[k + 1] if k + 1 < len(sections) else None,
                   contents if k > 0 else None, "index"]
        order_bar = [("A", label, rel, "#" + target) if target else ("SPAN", label, None, None)
                     for (label, rel), target in zip(BAR, targets)]
        topic = topic_of_id.get(sections[k])
        buttons = model.buttons(*topic) if topic else None
        want = [order_bar]
        if buttons:
            button_bar = []
            for label, target in buttons:
                to = id_of(target) if target is not None and model.has_topic(target) else None
                button_bar.append(("A", names_text(label), help_model.BUTTON_RELS.get(label),
                                   "#" + to) if to else ("SPAN", names_text(label), None, None))
            want = [button_bar, order_bar] if k == 0 and contents else [button_bar]
        got = [[tuple(place) for place in bar] for bar in got]
        fail.check(got == want, "the bars of %r are %r, not %r" % (sections[k], got, want))
        expected.append(want[0])
    return expected


# A reader's walk through the book by the bars alone: rel next from the
# first section to the last, rel prev back to the first, and rel up and the
# Contents link from each topic. Each step clicks the first bar's link and
# takes the :target it lands on, which must stand in the window.
WALK_BOOK = r"""
const sections = Array.from(document.querySelectorAll('section.contents, section.topic'));
function step(from, pick) {
  const bar = from.querySelector(':scope > .topic-nav');
  const a = bar === null ? null : Array.from(bar.querySelectorAll('a')).find(pick);
  if (a === undefined || a === null) return null;
  a.click();
  const t = document.querySelector(':target');
  if (t === null) return 'nothing';
  const top = t.getBoundingClientRect().top;
  return (top >= -1 && top < window.innerHeight) ? t : 'out of the window';
}
const byRel = rel => a => a.getAttribute('rel') === rel;
function walk(from, rel) {
  const seen = [];
  for (let at = from; at instanceof Element && seen.length <= sections.length;
       at = step(at, byRel(rel))) {
    seen.push(at.id || null);
  }
  return seen;
}
function landed(t) { return t instanceof Element ? t.id : t; }
if (sections.length === 0) return {forward: [], back: [], up: [], contents: []};
return {forward: walk(sections[0], 'next'),
        back: walk(sections[sections.length - 1], 'prev'),
        up: sections.slice(1).map(s => landed(step(s, byRel('up')))),
        contents: sections.slice(1).map(s =>
            landed(step(s, a => a.textContent === 'Contents')))};
"""


def walk_book(fail, driver, sections, bars):
    walked = driver.execute_script(WALK_BOOK)
    fail.check(walked["forward"] == sections,
               "Next from the first section walks %s, not %s"
               % (walked["forward"][:8], sections[:8]))
    # Without a contents topic the contents' section has no id, and the
    # first topic's Previous leads nowhere.
    want_back = list(reversed(sections))
    if len(sections) > 1 and not sections[0]:
        want_back.pop()
    fail.check(walked["back"] == want_back,
               "Previous from the last section walks %s, not %s"
               % (walked["back"][:8], want_back[:8]))

    def lands(bar, pick):
        place = next((p for p in bar if p[0] == "A" and pick(p)), None)
        return place[3][1:] if place else "no link"

    def got(steps):
        return [u if u is not None else "no link" for u in steps]

    want_up = [lands(bar, lambda p: p[2] == "up") for bar in bars[1:]]
    fail.check(got(walked["up"]) == want_up, "rel up from the topics leads to %s, not %s"
               % (got(walked["up"])[:8], want_up[:8]))
    contents = sections[0] if sections and sections[0] else "no link"
    want_contents = [contents] * (len(sections) - 1)
    fail.check(got(walked["contents"]) == want_contents,
               "Contents from the topics leads to %s" % sorted(set(map(str, got(walked["contents"])))))
    return sum(len(walked[w]) for w in ("forward", "back", "up", "contents"))


def check_contents(fail, model, shown):
    """Each contents link shows its target's name, as in the contents
    listing, without the listing's fill and page number."""
    pattern = []
    for piece in model.walk(model.contents):
        if isinstance(piece, bytes):
            text_shown = help_model.as_shown_in_html(help_model.decode(piece))
            # A NUL stands for any one visible character.
            pattern.append("[^\\s\\0]".join(map(re.escape, text_shown.split("\0"))))
        else:
            # The target's name alone: the listing's page number is left out.
            pattern.append(re.escape(heading_of(piece[1])))
    # Line ends after the last line show nothing.
    regex = "".join(pattern)
    regex = re.sub(r"(\\\n)+$", "", regex)
    fail.check(re.fullmatch(regex, shown.rstrip("\n")) is not None,
               "the contents topic does not show each link's target and page: %s"
               % shown[:200].encode("unicode_escape").decode())


def first_difference(want, got):
    for k, (a, b) in enumerate(zip(want, got)):
        if a != b:
            return "at %d: %r against %r" % (k, want[max(0, k - 20):k + 20], got[max(0, k - 20):k + 20])
    return "lengths %d and %d" % (len(want), len(got))


# The screens a reader has: a laptop's window, a phone's (390 CSS pixels
# wide, as many phones are) and the laptop's in dark mode.
DESKTOP = {"width": SHOT_WIDTH, "height": 800, "deviceScaleFactor": 1, "mobile": False}
PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True}
SCREENS = [("desktop", DESKTOP, "light"), ("phone", PHONE, "light"),
           ("dark", DESKTOP, "dark")]


def set_screen(driver, metrics, scheme, media=""):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "media": media,
        "features": [{"name": "prefers-color-scheme", "value": scheme}]})


def reset_screen(driver):
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})


def screenshot(driver, page_path, png, metrics, scheme):
    """The whole page, on the screen of metrics in scheme."""
    set_screen(driver, metrics, scheme)
    driver.get("file://" + os.path.abspath(page_path))
    height = driver.execute_script("return document.documentElement.scrollHeight")
    set_screen(driver, dict(metrics, height=height), scheme)
    if not driver.save_screenshot(png):
        raise RuntimeError("no screenshot written to " + png)
    reset_screen(driver)
    print("screenshot: %s, %d x %d" % (png, metrics["width"], height))


# What a screen shows of the page's layout: whether the page or any text
# block must be panned sideways, whether a block that scrolls can take the
# keyboard's focus and has a name, whether every permalink shows, whether
# the index stands in one column.
READ_LAYOUT = r"""
const pres = Array.from(document.querySelectorAll('pre')).map(p => ({
  laidOut: p.classList.contains('laid-out'), over: p.scrollWidth - p.clientWidth,
  tab: p.tabIndex, label: p.getAttribute('aria-label')}));
const marks = Array.from(document.querySelectorAll('.permalink')).filter(a => {
  const r = a.getBoundingClientRect();
  const st = getComputedStyle(a);
  return !(r.width > 0 && r.height > 0 && st.visibility === 'visible' && st.opacity !== '0');
}).length;
const lefts = new Set(Array.from(document.querySelectorAll('.index li'))
                          .map(li => Math.round(li.getBoundingClientRect().left)));
return {over: document.documentElement.scrollWidth - window.innerWidth, pres: pres,
        hiddenMarks: marks, columns: lefts.size};
"""

# What print keeps: no navigation, each section kept on one sheet where it
# fits, every text wrapped.
READ_PRINT = r"""
const shown = Array.from(document.querySelectorAll('nav, .topic-nav, .permalink'))
    .filter(e => getComputedStyle(e).display !== 'none').length;
const split = Array.from(document.querySelectorAll('section'))
    .filter(s => getComputedStyle(s).breakInside !== 'avoid').length;
const unwrapped = Array.from(document.querySelectorAll('pre'))
    .filter(p => getComputedStyle(p).whiteSpace !== 'pre-wrap').length;
return {shown: shown, split: split, unwrapped: unwrapped};
"""

RUN_AXE = r"""
const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map(v =>
    [v.id, v.impact, v.nodes.length,
     v.nodes.slice(0, 3).map(n => n.target.join(' ') + ': ' + n.failureSummary)])))
  .catch(e => done([['axe failed', String(e), 0, []]]));
"""


def check_screens(driver, page_path, axe_source):
    """axe-core on each screen, with the first topic the fragment's target
    (its heading then marked), and the layout of each screen and of
    print."""
    fail = Failures(os.path.basename(page_path))
    url = "file://" + os.path.abspath(page_path)
    for name, metrics, scheme in SCREENS:
        set_screen(driver, metrics, scheme)
        driver.get(url)
        driver.execute_script(
            "const t = document.querySelector('section.topic');"
            "if (t !== null) location.hash = t.id;")
        layout = driver.execute_script(READ_LAYOUT)
        fail.check(layout["over"] <= 1, "%s: the page is %d px wider than the screen"
                   % (name, layout["over"]))
        for k, pre in enumerate(layout["pres"]):
            if pre["laidOut"]:
                fail.check(pre["over"] <= 1 or (pre["tab"] == 0 and pre["label"]),
                           "%s: text %d scrolls but the keyboard cannot reach it" % (name, k))
            else:
                fail.check(pre["over"] <= 1, "%s: text %d is not laid out but %d px too wide"
                           % (name, k, pre["over"]))
        fail.check(layout["hiddenMarks"] == 0, "%s: %d permalinks do not show"
                   % (name, layout["hiddenMarks"]))
        fail.check(layout["columns"] <= 1, "%s: the index stands in %d columns"
                   % (name, layout["columns"]))
        driver.execute_script(axe_source)
        violations = driver.execute_async_script(RUN_AXE)
        for rule, impact, count, nodes in violations:
            fail.check(False, "%s: axe-core %s (%s) on %d elements: %s"
                       % (name, rule, impact, count, "; ".join(nodes)))
    set_screen(driver, DESKTOP, "light", media="print")
    driver.get(url)
    printed = driver.execute_script(READ_PRINT)
    fail.check(printed["shown"] == 0, "print: %d navigation elements shown" % printed["shown"])
    fail.check(printed["split"] == 0, "print: %d sections may split" % printed["split"])
    fail.check(printed["unwrapped"] == 0, "print: %d texts do not wrap" % printed["unwrapped"])
    reset_screen(driver)
    print("%s: axe-core on %s, and print: %s" % (
        fail.page, ", ".join(n for n, _, _ in SCREENS),
        "no violation" if fail.count == 0 else "%d failures" % fail.count))
    return fail.count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshot")
    parser.add_argument("--axe", help="axe.min.js, run on every page of "
                        "at most AXE_UP_TO bytes")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if len(args.files) % 3 != 0:
        parser.error("HELP PAGE INDEX_LISTING, once for each page")
    profile = tempfile.mkdtemp(prefix="quillet-chromium-")
    failures = 0
    driver = start_browser(profile)
    try:
        # First, while no link of the page has been visited.
        if args.screenshot:
            stem, ext = os.path.splitext(args.screenshot)
            for name, metrics, scheme in SCREENS:
                png = args.screenshot if name == "desktop" else "%s-%s%s" % (stem, name, ext)
                screenshot(driver, args.files[1], png, metrics, scheme)
        axe_source = None
        if args.axe:
            with open(args.axe, encoding="utf-8") as f:
                axe_source = f.read()
        for k in range(0, len(args.files), 3):
            failures += check_page(driver, *args.files[k:k + 3])
            if axe_source and os.path.getsize(args.files[k + 1]) <= AXE_UP_TO:
                failures += check_screens(driver, args.files[k + 1], axe_source)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    if failures:
        print("follow_links: %d failures" % failures, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
