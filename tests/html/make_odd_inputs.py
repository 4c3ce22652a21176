#!/usr/bin/python3
"""Writes the odd help files of the HTML tests into a folder, the same
bytes every time: names that HTML, URLs and ids must escape or keep apart,
control bytes, code page 437's box drawing, links to topics that are not in
the file, repeated names and files without a contents topic; and small
books in the forms that help tools write: a preamble, button blocks, LF and
mixed line ends, every escape code, a link to another help file.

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


# Books as a help tool writes them. Each topic's buttons chain the topics in
# the page's order (the contents, its links' topics, then the others), so
# that >>>> walks the whole book and <<<< walks it back; a button that
# leads nowhere from its topic is its label in bold. The line ends are
# given per line: `ends` yields the end of each line in turn.
def bold(text):
    return ESC + b"b" + text + ESC + b"p"


class Book:
    def __init__(self, ends):
        self.ends = ends
        self.out = b""

    def line(self, *parts):
        self.out += b"".join(parts) + next(self.ends)

    def topic(self, name, *buttons, last=False):
        """A header and its block; the last topic's ":eh", without its line
        end, ends the data."""
        self.line(b'::::"' + name + b'" 0 0')
        if buttons:
            self.line(b":h")
            self.line(b" ".join(buttons))
            if last:
                self.out += b":eh"
            else:
                self.line(b":eh")


def lf_ends():
    while True:
        yield b"\n"


def mixed_ends():
    while True:
        yield b"\r\n"
        yield b"\n"
        yield b"\n"


def written():
    """LF alone, a preamble, a contents topic named as such, a topic
    without a block, Up to a parent that is not the contents."""
    book = Book(lf_ends())
    book.line(b'DEFTOPIC::::"Table of Contents"')
    book.line(b'DESCRIPTION::::"Small Test Book"')
    book.topic(b"Table of Contents", bold(b"Contents"), bold(b"<<<<"),
               link(b">>>>", b"Getting started"), bold(b"Up"))
    book.line(bold(b"Small Test Book"))
    book.line()
    for name in (b"Getting started", b"Emphasis", b"Plain topic", b"Elsewhere"):
        book.line(b"  ", link(name, name))
    book.topic(b"Getting started", link(b"Contents", b"Table of Contents"),
               link(b"<<<<", b"Table of Contents"), link(b">>>>", b"Emphasis"),
               link(b"Up", b"Table of Contents"))
    book.line(b"Read ", link(b"the emphasis topic", b"Emphasis"), b" next.")
    book.topic(b"Emphasis", link(b"Contents", b"Table of Contents"),
               bold(b"Keywords"), link(b"<<<<", b"Getting started"),
               link(b">>>>", b"Plain topic"), link(b"Up", b"Getting started"))
    book.line(bold(b"bold"), b", ", ESC + b"uunderlined" + ESC + b"p, ",
              ESC + b"wwide", ESC + b"p and plain.")
    book.line(b"Escaped: ", ESC + b'"', ESC + b"<", ESC + b">", ESC + b"{",
              ESC + b"}", ESC + b"\x1b", b" end.")
    book.line(b"Bold over a link: ", ESC + b"b", link(b"back", b"Getting started"),
              ESC + b"p.")
    # No block: the page gives it the bar of its order.
    book.topic(b"Plain topic")
    book.line(b"A topic whose body follows its header line.")
    book.topic(b"Elsewhere", link(b"Contents", b"Table of Contents"),
               link(b"<<<<", b"Plain topic"), bold(b">>>>"),
               link(b"Up", b"Table of Contents"), bold(b"Index"))
    book.line(b"See ", link(b"the other book", b"Its start\xe8other.ihp"), b".")
    return book.out


def written_mixed():
    """CR LF and LF in turn, line by line; no topic is named "Table of
    Contents", so the contents is the one DEFTOPIC names; topics that the
    contents does not link, reached by >>>> alone; the last one has a
    block and no body, and the data ends with its ":eh"."""
    book = Book(mixed_ends())
    book.line(b'DESCRIPTION::::"Mixed Book"')
    book.line(b'DEFTOPIC::::"Overview"')
    book.topic(b"Overview", bold(b"<<<<"), link(b">>>>", b"First"))
    book.line(bold(b"Mixed Book"))
    book.line(b"  ", link(b"First", b"First"))
    book.line(b"  ", link(b"Second", b"Second"))
    book.topic(b"First", link(b"Contents", b"Overview"), link(b"<<<<", b"Overview"),
               link(b">>>>", b"Second"), link(b"Up", b"Overview"))
    book.line(b"Line one,")
    book.line(b"line two,")
    book.line(ESC + b"uline three", ESC + b"p.")
    book.topic(b"Second")
    book.line(b"No block, with ", link(b"a link", b"First"), b".")
    book.line(b"The last line.")
    book.topic(b"Appendix", link(b"Contents", b"Overview"), link(b"<<<<", b"Second"),
               link(b">>>>", b"Last words"), link(b"Up", b"Overview"))
    book.line(b"Not linked from the contents.")
    book.topic(b"Last words", link(b"Contents", b"Overview"),
               link(b"<<<<", b"Appendix"), bold(b">>>>"), link(b"Up", b"Overview"),
               last=True)
    return book.out


CASES = {
    "written": written,
    "written_mixed": written_mixed,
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
