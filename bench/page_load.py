#!/usr/bin/python3
"""How long headless Chromium takes to load pages from the disk: for each
PAGE, LOADS fresh loads (each after about:blank, so that none is a
same-document step), and the median of the navigation timing's
loadEventEnd, the time from the start of the navigation to the end of the
load event, in milliseconds. Prints "PAGE MEDIAN_MS MIN_MS MAX_MS", one
line a page. The browser is the one of the HTML tests
(tests/html/follow_links.py).

Usage: page_load.py [--loads N] PAGE...
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "tests", "html"))
import follow_links  # noqa: E402

LOAD_END = ("const n = performance.getEntriesByType('navigation')[0];"
            "return n ? n.loadEventEnd : null;")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="quillet-chromium-")
    driver = follow_links.start_browser(profile)
    try:
        for page in args.pages:
            url = "file://" + os.path.abspath(page)
            times = []
            for _ in range(args.loads):
                driver.get("about:blank")
                driver.get(url)
                end = driver.execute_script(LOAD_END)
                if not end:
                    print("page_load: %s: no navigation timing" % page, file=sys.stderr)
                    return 1
                times.append(end)
            print("%s %.1f %.1f %.1f" % (page, statistics.median(times), min(times),
                                         max(times)))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
