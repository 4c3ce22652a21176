#!/usr/bin/python3
"""Writes the odd help files of the HTML tests into a folder, the same
bytes every time: names that HTML, URLs and ids must escape or keep apart,
control bytes, code page 437's box drawing, links to topics that are not in
the file, repeated names and files without a contents topic.

Usage: make_odd_inputs.py FOLDER   (writes FOLDER/*.ihp)
"""

import os
import sys

ESC = b"\x1b"
LINE_END = b"\r\n"


def topic(name):
    return b'::::"' + name + b'" 0 0' + LINE_END + b":eh" + LINE_END


def line(*parts):
    return b"".join(parts) + LINE_END


def link(text, target):
    return b"\xe0" + text + b"\xe8" + target + b"\xe0"


def contents(*targets):
    out = topic(b"Table of Contents") + line(ESC + b"bOdd cases" + ESC + b"p") + LINE_END
    for target in targets:
        out += line(b"  ", link(target, target))
    return out


# Names that must be escaped in text and in attributes, and names that a
# careless id would merge: case, spaces against underscores and hyphens,
# characters outside a URL fragment's, an empty name, the fixed names of
# the page's own parts.
ESCAPING_NAMES = [
    b'<b>bold</b> & "quoted"',
    b"'apostrophe' & <i>",
    b"100% #1 /a?b=c",
    b"a b",
    b"A B",
    b"a_b",
    b"a-b",
    b"a  b",
    b"caf\x82 cr\x88me",  # cafe creme with cp437's accents
    b"  leading and trailing  ",
    b"Index",
    b"index",
    b"contents",
    b"table of contents",
    b"-->",
    b"",
    b"1 starts with a digit",
    b"x" * 300,
]


def escaping():
    out = contents(*ESCAPING_NAMES)
    for name in ESCAPING_NAMES:
        out += topic(name)
        out += line(b"Text that HTML must escape: <script>alert(1)</script> &amp; &lt;")
        out += line(b"</pre></section><!-- a comment --> ]]> <![CDATA[ x ]]> '\"")
        out += line(b"A link back: ", link(b"<contents> & \"co\"", b"Table of Contents"), b".")
        out += line(b"A link to ", link(b"the next one", b"a_b" if name != b"a_b" else b"a-b"))
    return out


def controls():
    # Every byte below 0x20 but the escape byte, tab, CR and LF, each
    # between brackets, then DEL; a lone CR and a lone LF; a form feed.
    low = b"".join(b"[" + bytes([b]) + b"]" for b in range(0x20)
                   if b not in (0x09, 0x0A, 0x0D, 0x1B))
    bell = b"bell\x07 and heart\x03"
    out = contents(b"Control bytes", bell, b"Escape codes")
    out += topic(b"Control bytes")
    out += line(low)
    out += line(b"[\x7f] and NUL again: [\x00]")
    out += line(b"tab\tstop, lone CR\rhere, lone LF\nhere, form feed\x0chere")
    out += line(b"0xFF reads as a space: [\xff]")
    out += line(b"See ", link(b"the bell", bell), b".")
    out += topic(bell)
    out += line(b"A name with control bytes in it.")
    out += topic(b"Escape codes")
    out += line(ESC + b"bbold" + ESC + b"p, " + ESC + b"wwide" + ESC + b"p, " + ESC + b"x (x shown), [" + ESC + ESC + b"b] (an escape byte and b)")
    out += line(ESC + b"\"quoted after an escape\"" + ESC + b"p")
    out += line(b"An escaped link-open byte shows as itself: " + ESC + b"\xe0")
    out += line(b"Underlined: " + ESC + b"uunder" + ESC + b"p")
    out += line(b"Escapes in a link: ", link(b"the " + ESC + b"bbell", bell))
    return out


# Code page 437's single and double box drawing, shades and accents; the
# link-open and link-split bytes (0xE0, 0xE8) are markup, never text.
def boxes():
    width = 30  # inside the frame

    def row(side, *parts):
        # A link shows its text alone, which is what the padding counts.
        shown = sum(len(p[0]) if isinstance(p, tuple) else len(p) for p in parts)
        text = b"".join(link(*p) if isinstance(p, tuple) else p for p in parts)
        return line(side, text, b" " * (width - shown), side)

    out = contents(b"A box", b"\xda\xc4 Boxed name \xc4\xbf", b"Accents")
    out += topic(b"A box")
    out += line(b"\xda" + b"\xc4" * width + b"\xbf")
    out += row(b"\xb3", b" ", (b"Accents", b"Accents"), b" inside a box")
    out += row(b"\xb3", b" plain text inside the box")
    out += line(b"\xc0" + b"\xc4" * width + b"\xd9")
    out += line(b"\xc9" + b"\xcd" * width + b"\xbb")
    out += row(b"\xba", b" \xb0\xb0\xb1\xb1\xb2\xb2\xdb\xdb shades")
    out += line(b"\xc8" + b"\xcd" * width + b"\xbc")
    out += topic(b"\xda\xc4 Boxed name \xc4\xbf")
    out += line(b"A name drawn with box corners.")
    out += topic(b"Accents")
    out += line(b"caf\x82, \x9aber, na\x8bve, \x85 la, Stra\xe1e, \xab + \xac, 25\xf8C, \x9c5")
    return out


def missing():
    out = contents(b"Here", b"Not in the file", b"Here", b"Twice",
                   b"Table of Contents")
    out += topic(b"Here")
    out += line(b"A link to ", link(b"nowhere", b"Nowhere at all"), b" and one to ",
                link(b"itself", b"Here"), b";")
    out += line(link(b"one", b"Only from a body"), b" that no contents link reaches.")
    out += topic(b"Twice")
    out += line(b"The first topic of this name: links reach it.")
    out += topic(b"Not linked")
    out += line(b"No link reaches this topic; it still has its section.")
    out += topic(b"Twice")
    out += line(b"The second topic of this name, with a link to ", link(b"the first", b"Twice"), b".")
    out += topic(b"Only from a body")
    out += line(b"Reached from the contents topic's text, not by a page.")
    out += topic(b"Empty")
    out += topic(b"Last")
    out += b"The last topic's body ends at the data end, without a line end."
    return out


def no_contents():
    return (topic(b"Alone") + line(b"A file without a contents topic, with a ",
                                   link(b"link", b"Other"), b".")
            + topic(b"Other") + line(b"The other topic."))


# Names whose numbers a reader orders by value: "Chapter 2" before
# "Chapter 10", the numbers that begin names one group; a long line that
# wraps on a phone, and a table whose columns keep their lines and scroll.
def chapters():
    names = [b"Chapter %d" % n for n in (10, 1, 2, 11, 9, 20, 3)]
    names += [b"10 steps", b"2 steps", b"_1 underscored", b"chapter 007", b"~Tilde"]
    out = contents(*names)
    for name in names:
        out += topic(name)
        out += line(b"A long line of prose that a narrow screen wraps rather than scrolls: " * 2)
        out += line(b"Back to ", link(b"the contents", b"Table of Contents"), b".")
    out += topic(b"A table")
    out += line(b"Name          Page    Where it stands in the book, which is wide enough")
    out += line(b"Chapter 1        1    the start of the book, before every other chapter")
    return out


CASES = {
    "chapters": chapters,
    "escaping": escaping,
    "controls": controls,
    "boxes": boxes,
    "missing": missing,
    "no_contents": no_contents,
    "empty": lambda: b"",
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, make in CASES.items():
        with open(os.path.join(sys.argv[1], name + ".ihp"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
