"""What a reader should find in the HTML page of a help file, worked out
from the help file's bytes alone, for the browser test (follow_links.py).

A plain model of the markup, for the help files that this folder's tests
make (the sample, the benchmark's generator, make_odd_inputs.py): their
topic markers, ":h" and ":eh" tokens and link bytes carry no escape bytes
among them, so plain searches find what the converter's escape-transparent
ones find. Topics are read as the page reads them
(html/written_topics.h): a preamble of WORD::::"..." lines, a header
line, an optional button block, LF or CR LF line ends. Bytes are decoded as code page 437 shows them on a DOS screen: 0x01
to 0x1F and 0x7F as pictures, except tab, CR and LF, which stay line
layout; NUL, which has no picture, comes out as None (any visible
replacement will do).
"""

import re

ESCAPE = 0x1B
LINK_OPEN = 0xE0
LINK_SPLIT = 0xE8
# Escape codes of two bytes: bold, underline, plain, none; an escape byte
# before any other byte stands for that byte, as the page reads it.
CODE_LETTERS = b"bupw"
MARKER = b"::::"
HEADER_END = b":eh"
BUTTONS_START = b":h"
LINE_END = b"\r\n"
LF = b"\n"
CR = 0x0D
CONTENTS = b"Table of Contents"
# The rels of the buttons that lead to the topics before, after and above.
BUTTON_RELS = {b"<<<<": "prev", b">>>>": "next", b"Up": "up"}
_MARKUP = re.compile(b"[\x1b\xe0]")

# The pictures that code page 437 draws for the bytes 0x01 to 0x1F.
_LOW_GLYPHS = (
    "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642"
    "\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac"
    "\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
)
_KEPT = {0x09: "\t", 0x0A: "\n", 0x0D: "\r"}


def decode_byte(b):
    """The character that byte b shows as, or None for NUL."""
    if b == 0:
        return None
    if b in _KEPT:
        return _KEPT[b]
    if b < 0x20:
        return _LOW_GLYPHS[b - 1]
    if b == 0x7F:
        return "\u2302"
    return bytes([b]).decode("cp437")


# Byte k read as latin-1 is U+00k, which this table maps to what k shows.
_TABLE = {k: decode_byte(k) or "\0" for k in range(256)}


def decode(data):
    """Text of data as shown; NUL as U+0000, which the comparisons below
    take as a wildcard for one visible character."""
    return data.decode("latin-1").translate(_TABLE)


def as_shown_in_html(text):
    """An HTML parser turns CR LF and a lone CR into LF."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def same_text(expected, actual):
    """Whether actual is expected with each NUL shown as one character
    that is neither NUL nor a line end."""
    if len(expected) != len(actual):
        return False
    if "\0" not in expected:
        return expected == actual
    for want, got in zip(expected, actual):
        if want == "\0":
            if got in "\0\n\r\t ":
                return False
        elif want != got:
            return False
    return True


class HelpFile:
    """The topics, links and buttons of one help file, as the page reads
    them; for a file in the listings' form (CR LF, no preamble, each header
    with its ":eh"), as the listings read them but for the escape codes."""

    def __init__(self, data):
        # A 0xFF of the file reads as a space; double quotes stay as they
        # are here, since no name is looked up through a quote byte.
        self.data = data.replace(b"\xff", b" ")
        # Where each name's headers stand: a header "::::"NAME" matches the
        # pattern of every NAME that ends before one of the double quotes
        # of its line, in file order. The preamble's lines, the first
        # headers whose marker follows a word of letters that starts a
        # line, are none: their first values by word in self.preamble.
        self.headers = {}
        self.header_order = []
        self.preamble = {}
        in_preamble = True
        opening = MARKER + b'"'
        at = self.data.find(opening)
        while at >= 0:
            start = at + len(opening)
            line = self.data.find(LF, start)
            line = len(self.data) if line < 0 else line
            end = self.data.find(b'"', start, line)
            word = re.search(rb"(?:^|\n)([A-Za-z]+)\Z", self.data[max(0, at - 64):at])
            in_preamble = in_preamble and word is not None
            if in_preamble:
                if end >= 0:
                    self.preamble.setdefault(word.group(1), self.data[start:end])
                at = self.data.find(opening, start)
                continue
            if end >= 0:
                self.header_order.append((at, start, end, line))
            while end >= 0:
                self.headers.setdefault(self.data[start:end], []).append(at)
                end = self.data.find(b'"', end + 1, line)
            at = self.data.find(opening, start)
        # The contents: the topic of that name, else the one DEFTOPIC names.
        default = self.preamble.get(b"DEFTOPIC")
        self.contents = (CONTENTS if CONTENTS in self.headers else
                         default if default in self.headers else None)
        self.description = self.preamble.get(b"DESCRIPTION")

    def _written_start(self, name, limit):
        """Where the body of the header whose name starts at name starts,
        and its line of buttons as (start, end) or None, each search
        bounded by limit; None when the header line has no end before it."""
        data = self.data
        line_end = data.find(LF, name, limit)
        if line_end < 0:
            return None
        after_header = (line_end + 1, None)
        if data.find(HEADER_END, name, line_end + len(HEADER_END) - 1) >= 0:
            return after_header
        following = line_end + 1
        if following < limit and data.startswith(HEADER_END, following):
            end = data.find(LF, following, limit)
            return None if end < 0 else (end + 1, None)
        p = following + len(BUTTONS_START)
        if p > limit or not data.startswith(BUTTONS_START, following):
            return after_header
        if p < limit and data[p] == CR:
            p += 1
        if p >= limit or data[p] != LF[0]:
            return after_header
        buttons = p + 1
        header_end = data.find(HEADER_END, buttons, limit + len(HEADER_END) - 1)
        if header_end < 0:
            return after_header
        # The line of ":eh" ends at its line end or at the data end.
        end = data.find(LF, header_end, limit)
        if end >= 0:
            return end + 1, (buttons, header_end)
        if limit == len(data):
            return limit, (buttons, header_end)
        return after_header

    def _topic(self, name, occurrence):
        """The body of a topic called name as (start, end), and its line of
        buttons, or None."""
        places = self.headers.get(name, [])
        if occurrence >= len(places):
            return None
        data = self.data
        h = places[occurrence]
        name_at = h + len(MARKER) + 1
        next_marker = data.find(MARKER, name_at)
        next_marker = len(data) if next_marker < 0 else next_marker
        written = self._written_start(name_at, next_marker)
        if written is not None:
            return (written[0], next_marker), written[1]
        # A header that the next one follows on its line: the body after the
        # ":eh" that they share, as the listings read it.
        e = data.find(HEADER_END, h)
        c = data.find(LINE_END, e) if e >= 0 else -1
        if c < 0:
            return (len(data), len(data)), None
        end = data.find(MARKER, c + 2)
        return (c + 2, end if end >= 0 else len(data)), None

    def has_topic(self, name):
        return name in self.headers

    def body(self, name, occurrence=0):
        """The body bytes of a topic called name, the first one or a later
        one, or None."""
        topic = self._topic(name, occurrence)
        return None if topic is None else self.data[topic[0][0]:topic[0][1]]

    def buttons(self, name, occurrence=0):
        """The buttons of a topic called name, in order, each (label, target)
        with target None for a label alone; None for a topic without a
        block. Labels are runs between spaces, tabs and line ends; an escape
        byte before b, u, p or w is dropped with its letter, before another
        byte stands for that byte; in a link, escape bytes are dropped."""
        topic = self._topic(name, occurrence)
        if topic is None or topic[1] is None:
            return None
        line = self.data[topic[1][0]:topic[1][1]]
        buttons = []
        label = b""
        i = 0
        while i < len(line):
            b = line[i]
            if b == ESCAPE:
                if i + 1 < len(line) and line[i + 1] not in CODE_LETTERS:
                    label += line[i + 1:i + 2]
                i += 2
            elif b == LINK_OPEN:
                if label:
                    buttons.append((label, None))
                label = b""
                split = line.find(bytes([LINK_SPLIT]), i + 1)
                split = len(line) if split < 0 else split
                text = line[i + 1:split].replace(bytes([ESCAPE]), b"")
                target = None
                i = split
                if split < len(line):
                    close = line.find(bytes([LINK_OPEN]), split + 1)
                    close = len(line) if close < 0 else close
                    if close < len(line):
                        target = line[split + 1:close].replace(bytes([ESCAPE]), b"")
                    i = close + 1
                if text or target is not None:
                    buttons.append((text, target))
            elif b in b" \t\r\n":
                if label:
                    buttons.append((label, None))
                label = b""
                i += 1
            else:
                label += bytes([b])
                i += 1
        if label:
            buttons.append((label, None))
        return buttons or None

    def walk(self, name, occurrence=0):
        """The body of topic name as a list of pieces: bytes of text, or
        (link text, link target) for each link."""
        body = self.body(name, occurrence)
        pieces = []
        if body is None:
            return pieces
        i = 0
        while True:
            m = _MARKUP.search(body, i)
            if m is None:
                break
            if m.start() > i:
                pieces.append(body[i : m.start()])
            i = m.start()
            if body[i] == ESCAPE:
                if i + 1 < len(body) and body[i + 1] not in CODE_LETTERS:
                    pieces.append(body[i + 1 : i + 2])
                i += 2
                continue
            split = body.find(bytes([LINK_SPLIT]), i + 1)
            close = body.find(bytes([LINK_OPEN]), split + 1)
            assert split > 0 and close > 0, "a link cut off by the body end"
            link_text = body[i + 1 : split].replace(bytes([ESCAPE]), b"")
            target = body[split + 1 : close].replace(bytes([ESCAPE]), b"")
            pieces.append((link_text, target))
            i = close + 1
        if i < len(body):
            pieces.append(body[i:])
        return pieces

    def links(self, name, occurrence=0):
        return [p for p in self.walk(name, occurrence) if isinstance(p, tuple)]

    def page_text(self, name, occurrence=0):
        """The text of topic name as its text-listing page shows it."""
        return b"".join(p if isinstance(p, bytes) else p[0]
                        for p in self.walk(name, occurrence))

    def pages(self):
        """The contents links' targets, page 1 first."""
        if self.contents is None:
            return []
        return [target for _, target in self.links(self.contents)]

    def topic_names(self):
        """The names of the headers whose name holds no double quote (the
        only ones whose name a header alone tells), in file order, with the
        number of headers of that name before each."""
        names = []
        seen = {}
        for _, start, end, line in self.header_order:
            if self.data.find(b'"', end + 1, line) < 0:
                name = self.data[start:end]
                names.append((name, seen.get(name, 0)))
                seen[name] = seen.get(name, 0) + 1
        return names


def index_groups(index_listing, pages):
    """The index listing's entries as groups of page numbers, each group an
    initial's, in the listing's order. pages are the page names, page 1
    first; each line is matched to the page whose line it is, rather than
    split at the fill, which a long name goes without."""
    # The header line and the rule end in LF alone, the entries in CR LF.
    lines = index_listing.split(b"\n", 2)[2].lstrip(b"\n").split(b"\r\n")
    by_line = {}
    for number, name in enumerate(pages, 1):
        width = 76 + (number < 100) + (number < 10)
        fill = max(0, width - len(name))
        by_line.setdefault(name + b" " * fill + str(number).encode(), number)
    groups = [[]]
    for line in lines:
        if line == b"":
            if groups[-1]:
                groups.append([])
            continue
        assert line in by_line, "index line of no page: %r" % line
        groups[-1].append(by_line[line])
    return [g for g in groups if g]


def _value_key(name):
    """The page's sort key of a name: one leading '~' or '_' dropped, A to Z
    lowered, a double quote as 0xFF, each run of digits one token compared
    by its value, and against any other byte as its digits are (all digits
    stand between 0x2F and 0x3A)."""
    key = name[1:] if name[:1] in (b"~", b"_") else name
    # A double quote of the file is held as the quote byte, 0xFF, and sorts
    # as it, after every other byte.
    key = bytes(0xFF if b == 0x22 else b + 32 if 0x41 <= b <= 0x5A else b for b in key)
    tokens = [(0x30, 1, int(run)) if run[:1].isdigit() else (run[0], 0, 0)
              for run in re.findall(rb"[0-9]+|[^0-9]", key, re.S)]
    return tokens, key


def _value_initial(name):
    tokens, _ = _value_key(name)
    if not tokens:
        return None
    return 0x30 if tokens[0][1] else tokens[0][0]


def value_groups(pages):
    """The page's index as groups of page numbers: ordered by _value_key,
    then the key's bytes, then the page; one group per initial, every
    number one."""
    order = sorted(range(1, len(pages) + 1),
                   key=lambda p: (_value_key(pages[p - 1]), p))
    groups = []
    last = object()
    for p in order:
        initial = _value_initial(pages[p - 1])
        if initial != last:
            groups.append([])
            last = initial
        groups[-1].append(p)
    return groups
