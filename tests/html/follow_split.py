#!/usr/bin/python3
"""Opens the split edition of quillet-html (--split DIR) in headless
Chromium, as a reader would, and checks it against the one-page edition of
the same help file, which follow_links.py checks against the help file:

- the folder holds pages, one stylesheet and the edition's mark, no
  subfolder and no script; every page is reached from index.html;
- every page shows the shared stylesheet: its body has the computed style
  that the one-page edition's own stylesheet gives;
- every link of every page, clicked, loads its target from file:// with
  the fragment's element there, and the browser's Back then returns to the
  page it came from;
- each section's links, in order, those of its text, its bars and its
  permalink, show the texts and lead to the sections that they do in the
  one-page edition; the index's entries lead to the topics that the
  one-page edition's do; a link to a missing topic or to another
  help file is marked as the one-page edition marks it;

then, with --axe, axe-core and the layout checks of follow_links.py on the
start page, one topic page and the index page.

Usage: follow_split.py [--axe AXE_JS] DIR ONE_PAGE [DIR ONE_PAGE ...]
(DIR the split edition, ONE_PAGE the one-page edition of the same file).
Exits 1 and names each failure when a check fails.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
from urllib.parse import unquote, urldefrag

from selenium.webdriver.support.ui import WebDriverWait

import follow_links
from follow_links import HEADING_OF, Failures

# The edition's mark, which lets a later run replace the folder.
MARK = ".quillet-edition"
# Seconds a click or Back may take to show its page.
NAVIGATION_LIMIT = 20

# What a page shows: its sections (id, class, heading, the marks of links
# that lead to no topic of the file), every link (where it stands), the
# stylesheets it loaded, its body's computed style and what would run code.
# A section's marks are the missing topics and other help files' links.
READ = HEADING_OF + r"""
const sections = Array.from(document.querySelectorAll('section[id]')).map(s => ({
  id: s.id, kind: s.className, heading: headingOf(s),
  marks: Array.from(s.querySelectorAll('.missing, .other-file')).map(e => e.outerHTML)}));
const links = Array.from(document.querySelectorAll('a')).map(a => {
  const section = a.closest('section[id]');
  return {href: a.getAttribute('href'), url: a.href, text: a.textContent,
          section: section ? section.id : null};
});
const style = getComputedStyle(document.body);
const code = Array.from(document.querySelectorAll('*')).filter(e =>
    /^(SCRIPT|IFRAME|OBJECT|EMBED)$/.test(e.tagName) ||
    Array.from(e.attributes).some(at => /^on/i.test(at.name))).map(e => e.tagName);
return {url: location.href, sections: sections, links: links,
        sheets: Array.from(document.styleSheets).map(s => s.href).filter(h => h),
        style: [style.maxWidth, style.fontFamily, style.lineHeight], code: code};
"""

# Where a click or Back landed: the page's address, whether it loaded from
# the disk, the fragment's element (null for none, false where the page
# has no element of that id) and the heading of the section it is in, or
# of the page's first section where the address has no fragment.
LANDED = HEADING_OF + r"""
const id = location.hash ? decodeURIComponent(location.hash.slice(1)) : null;
const target = id === null ? null : document.getElementById(id);
const holder = target === null ? (id === null ? document.querySelector('section[id]') : null)
                               : (target.closest('section[id]') || target);
return {url: location.href, file: location.protocol === 'file:', ready: document.readyState,
        fresh: window.quilletVisited === undefined,
        target: id === null ? null : target !== null,
        kind: holder ? holder.className : null, heading: holder ? headingOf(holder) : null};
"""


def read(driver, url):
    driver.get(url)
    return driver.execute_script(READ)


def follow(driver, fail, page, k, link):
    """Clicks link k of page, which the browser shows, and goes Back.
    Answers where the click landed, or None."""
    same_document = urldefrag(link["url"])[0] == urldefrag(page["url"])[0]
    driver.execute_script("window.quilletVisited = true;"
                          "document.querySelectorAll('a')[arguments[0]].click();", k)

    def landed(d):
        at = d.execute_script(LANDED)
        if same_document:
            return at if at["url"] == link["url"] else False
        return at if at["fresh"] and at["ready"] == "complete" else False

    what = "%s: link %r (%r)" % (os.path.basename(page["url"]), link["text"], link["href"])
    try:
        at = WebDriverWait(driver, NAVIGATION_LIMIT, poll_frequency=0.01).until(landed)
    except Exception:
        at = None
    if not fail.check(at is not None and at["url"] == link["url"],
                      "%s did not land on %s but on %s"
                      % (what, link["url"], driver.execute_script("return location.href"))):
        driver.get(page["url"])
        return None
    fail.check(at["file"], "%s did not load from the disk" % what)
    fail.check(at["target"] is not False, "%s: its page has no element of the fragment" % what)
    fail.check(at["heading"] is not None, "%s: its page shows no section" % what)
    driver.back()
    try:
        back = WebDriverWait(driver, NAVIGATION_LIMIT, poll_frequency=0.01).until(
            lambda d: d.execute_script(LANDED)["url"] == page["url"] or None)
    except Exception:
        back = False
    if not fail.check(back, "%s: Back led to %s, not back to the page"
                      % (what, driver.execute_script("return location.href"))):
        driver.get(page["url"])
    return at


def folder_files(fail, folder):
    """The folder's pages; checks that it holds nothing else but one
    stylesheet and the mark."""
    names = sorted(os.listdir(folder))
    pages = [n for n in names if n.endswith(".html")]
    sheets = [n for n in names if n.endswith(".css")]
    others = [n for n in names if n not in pages and n not in sheets and n != MARK]
    fail.check(MARK in names, "no %s in the folder" % MARK)
    fail.check(len(sheets) == 1, "stylesheets %s, not one" % sheets)
    fail.check(not others, "files that are neither pages nor the stylesheet: %s" % others[:10])
    fail.check(all(os.path.isfile(os.path.join(folder, n)) for n in names),
               "a subfolder or a special file in the folder")
    fail.check("index.html" in pages, "no index.html")
    return pages, sheets


def check_split(driver, folder, one_page_path, axe_source):
    fail = Failures(os.path.basename(os.path.normpath(folder)))
    started = time.monotonic()
    pages, sheets = folder_files(fail, folder)
    base = "file://" + os.path.abspath(folder) + "/"
    one = read(driver, "file://" + os.path.abspath(one_page_path))
    one_sections = {s["id"]: s for s in one["sections"]}
    one_heading = {s["id"]: s["heading"] for s in one["sections"]}
    fail.check(one["style"][0] != "none", "the one-page edition's body has no max-width")

    index_ids = {s["id"] for s in one["sections"] if "index" in s["kind"].split()}
    # The links of each section but the index's: where each leads in the
    # one page, by the heading of the section it reaches.
    one_links = {}
    for link in one["links"]:
        if link["section"] is not None and link["section"] not in index_ids:
            one_links.setdefault(link["section"], []).append(
                (link["text"], one_heading.get(unquote(link["href"][1:]))))
    want_index = sorted((link["text"], one_heading.get(unquote(link["href"][1:])))
                        for link in one["links"]
                        if link["section"] in index_ids
                        and one_heading.get(unquote(link["href"][1:])) is not None
                        and unquote(link["href"][1:]) not in index_ids)

    # Every page reached from the start page, each read once.
    queue = [base + "index.html"]
    seen = set(queue)
    shown_sections = {}
    got_links = {}
    got_index = []
    got_index_marks = []
    followed = 0
    axe_pages = {}
    while queue:
        url = queue.pop(0)
        page = read(driver, url)
        name = unquote(url[len(base):])
        fail.check(page["url"] == url, "%s did not load: %s" % (name, page["url"]))
        fail.check(not page["code"], "%s: elements that run code: %s" % (name, page["code"][:5]))
        fail.check([unquote(h[len(base):]) for h in page["sheets"]] == sheets,
                   "%s loads the stylesheets %s, not %s" % (name, page["sheets"], sheets))
        fail.check(page["style"] == one["style"],
                   "%s: the body's style is %s, not the stylesheet's %s"
                   % (name, page["style"], one["style"]))
        for section in page["sections"]:
            kind = section["kind"].split()
            fail.check(section["id"] not in shown_sections,
                       "section %r stands on %s and on %s"
                       % (section["id"], shown_sections.get(section["id"]), name))
            shown_sections[section["id"]] = name
            want = one_sections.get(section["id"])
            if "index" in kind:
                got_index_marks += section["marks"]
                continue
            if fail.check(want is not None, "%s: a section %r that the one-page edition "
                          "does not have" % (name, section["id"])):
                fail.check(section["heading"] == want["heading"], "%s: section %r is headed "
                           "%r, not %r" % (name, section["id"], section["heading"],
                                           want["heading"]))
                fail.check(section["marks"] == want["marks"], "%s: section %r marks %s, not %s"
                           % (name, section["id"], section["marks"][:4], want["marks"][:4]))
            if "topic" in kind:
                axe_pages.setdefault("topic", name)
        for section in page["sections"]:
            if "index" in section["kind"].split():
                axe_pages.setdefault("index", name)
        for k, link in enumerate(page["links"]):
            at = follow(driver, fail, page, k, link) or {"url": "", "kind": None,
                                                          "heading": None}
            followed += 1
            page_url = urldefrag(at["url"])[0]
            if page_url.startswith(base) and page_url not in seen:
                seen.add(page_url)
                queue.append(page_url)
            if link["section"] is not None and link["section"] not in index_ids:
                got_links.setdefault(link["section"], []).append((link["text"], at["heading"]))
            elif link["section"] in index_ids and at["kind"] and \
                    not {"index"} & set(at["kind"].split()):
                got_index.append((link["text"], at["heading"]))
    axe_pages["start"] = "index.html"

    unreached = sorted(set(pages) - {unquote(u[len(base):]) for u in seen})
    fail.check(not unreached, "pages that no link reaches: %s" % unreached[:10])
    for section, want in one_links.items():
        if section in shown_sections:
            got = got_links.get(section, [])
            fail.check(got == want, "the links of %r lead to %s, not %s"
                       % (section, got[:6], want[:6]))
    missing = sorted(set(one_sections) - set(shown_sections) - index_ids)
    fail.check(not missing, "sections of the one-page edition on no page: %s" % missing[:10])
    fail.check(sorted(got_index) == want_index, "the index's %d entries differ from the "
               "one-page edition's %d: %s" % (len(got_index), len(want_index),
                                            sorted(set(got_index) ^ set(want_index))[:6]))
    want_index_marks = sorted(m for s in one["sections"] if s["id"] in index_ids
                              for m in s["marks"])
    fail.check(sorted(got_index_marks) == want_index_marks,
               "the index marks %s, not %s" % (sorted(got_index_marks)[:4], want_index_marks[:4]))
    print("%s: %d pages, %d links followed and back, %d index entries, %.1f s"
          % (fail.page, len(seen), followed, len(got_index), time.monotonic() - started))
    if axe_source:
        for what in ("start", "topic", "index"):
            if fail.check(what in axe_pages, "no %s page for axe-core" % what):
                fail.count += follow_links.check_screens(
                    driver, os.path.join(folder, axe_pages[what]), axe_source)
    return fail.count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--axe", help="axe.min.js, run on the start page, a topic page "
                        "and the index page")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if len(args.files) % 2 != 0:
        parser.error("DIR ONE_PAGE, once for each split edition")
    axe_source = None
    if args.axe:
        with open(args.axe, encoding="utf-8") as f:
            axe_source = f.read()
    profile = tempfile.mkdtemp(prefix="quillet-chromium-")
    failures = 0
    driver = follow_links.start_browser(profile)
    try:
        for k in range(0, len(args.files), 2):
            failures += check_split(driver, args.files[k], args.files[k + 1], axe_source)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    if failures:
        print("follow_split: %d failures" % failures, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
