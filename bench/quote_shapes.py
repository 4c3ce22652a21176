#!/usr/bin/env python3
"""Help files that load the lookup of names holding a double quote, the rows
of "The quote index's memory" in bench/README.md: each is converted by
`quillet` and `quillet-html` and measured with /usr/bin/time -v (peak RSS
and processor time), and the listings and page compared byte for byte with
those of another build.

  quotes MIB     a link to A and (MIB MiB / 30 + 70,000) double quotes,
                 more than a table of one key may read over five headers A,
                 so that the sorted header texts answer it; then a body of
                 MIB MiB of double quotes
  index-names N  N links to distinct names q"k, and 1,000 headers
                 q"(3,000 y)"k, whose texts a table of one key cannot take
  long-names N L N links to distinct names q" and L bytes, missing, and
                 1,000 headers q"k
  same-long N L  the same with one name, N times
  empty-headers  2^19 headers of the empty name after eight links to a name
                 of 20,000 double quotes
  six-byte-headers  the same links, then 2^21 headers of the empty name
                 back to back
  periodic       2^17 headers x back to back, and a link to a name of half
                 their text
  escape-runs N R  N links to distinct names k"n, and 65,536 headers k
                 whose texts hold a run of R escape bytes
  escaped-key MIB  one header whose name is MIB MiB of k with one escape
                 byte in its middle, and a body line
  escaped-link MIB  a contents link to a name of MIB MiB of a with an escape
                 byte and w in its middle, and that topic's header
  escape-run-key N MIB  N links to ab, and one header a, MIB MiB of escape
                 bytes, b

Usage: python3 bench/quote_shapes.py SHAPE OUT [ARGUMENTS]
"""

import sys

OPEN = b"\xe0"
SPLIT = b"\xe8"
ESCAPE = b"\x1b"


def header(name):
    return b'::::"' + name + b'"\r\n:eh\r\n'


def link(target):
    return OPEN + SPLIT + target + OPEN


def contents(targets, line_end=b"\r\n"):
    return header(b"Table of Contents") + b"".join(
        link(t) + line_end for t in targets)


def numbered(n, step=1):
    return (str(step * k).encode() for k in range(n))


def shape(name, args):
    if name == "quotes":
        mib = int(args[0])
        quotes = (mib << 20) // 30 + 70000
        return (contents([b"A" + b'"' * quotes]) +
                (header(b"A") + b"x\r\n") * 5 + b'"' * (mib << 20))
    if name == "index-names":
        return contents(b'q"' + k for k in numbered(int(args[0]))) + b"".join(
            b'::::"q"' + b"y" * 3000 + b'"' + k + b'":eh\r\nb\r\n'
            for k in numbered(1000, 10))
    if name in ("long-names", "same-long"):
        n, size = int(args[0]), int(args[1])
        names = (b'q"' + (k if name == "long-names" else b"").rjust(size, b"z")
                 for k in numbered(n))
        return contents(names) + b"".join(
            b'::::"q"' + k + b'":eh\r\nb\r\n' for k in numbered(1000, 10))
    if name == "empty-headers":
        return contents([b'"' * 20000] * 8, b"") + header(b"") * (1 << 19)
    if name == "six-byte-headers":
        return contents([b'"' * 20000] * 8, b"") + b'::::""' * (1 << 21)
    if name == "periodic":
        half = 1 << 16
        return (contents([b"x", b"x" + b'"::::"x' * half], b"") +
                b'::::"x"' * (2 * half) + b":eh\r\nend\r\n")
    if name == "escape-runs":
        n, run = int(args[0]), int(args[1])
        return contents(b'k"' + k for k in numbered(n)) + (
            b'::::"k"' + ESCAPE * run + b":eh\r\nb\r\n") * 65536
    if name == "escaped-key":
        half = int(args[0]) << 19
        return header(b"k" * half + ESCAPE + b"k" * half) + b"x\r\n"
    if name == "escaped-link":
        half = int(args[0]) << 19
        key = b"a" * half + ESCAPE + b"w" + b"a" * half
        return contents([key]) + header(key) + b"body\r\n"
    if name == "escape-run-key":
        n, mib = int(args[0]), int(args[1])
        return contents([b"ab"] * n) + header(
            b"a" + ESCAPE * (mib << 20) + b"b") + b"x\r\n"
    sys.exit("unknown shape: " + name)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(shape(sys.argv[1], sys.argv[3:]))


if __name__ == "__main__":
    main()
