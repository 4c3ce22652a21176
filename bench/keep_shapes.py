#!/usr/bin/env python3
"""Help files that fill the keep budgets of both programs (the bodies kept
so that a body which writes little for its walk is walked twice however
many pages show it), as bench/README.md measures them.

PAIRS pairs of headers A<i> and B<i> share one body: CODES escape codes of
no effect (escape, w) and a letter, 1,024 times, which writes a letter for
every 2 * CODES + 1 bytes walked. The contents links to A<i> and B<i> (and to
A<i> again with --thrice), so that the listing shows each body on two or
three pages and the page in two sections. With --shown PAGES, one more body
of SHOWN_CODES codes a letter, 1,024 times, is shared by PAGES headers T<j>
and shown on PAGES pages (the contents links to T0 that many times).
With --bare, each body is its codes and a line end alone, which writes
fewer bytes than a kept body's entry costs: enough such pairs fill the
budget with entries.

Usage: python3 bench/keep_shapes.py OUT PAIRS CODES [--thrice] [--bare]
           [--shown PAGES SHOWN_CODES]
The README's rows: 37000 3 (267 MB); 13800 7 --shown 20000 6 (213 MB),
and the same with --thrice; 90000 3000 --thrice --bare --shown 50000 2990
(546 MB).
"""
import sys

ESCAPE, LINK_OPEN, LINK_SPLIT = b'\x1b', b'\xe0', b'\xe8'


def link(target):
    return LINK_OPEN + LINK_SPLIT + target + LINK_OPEN


def body(codes, bare=False):
    if bare:
        return (ESCAPE + b'w') * codes + b'\r\n'
    return ((ESCAPE + b'w') * codes + b'a') * 1024 + b'\r\n'


def main(argv):
    args = list(argv[1:])
    thrice = '--thrice' in args
    if thrice:
        args.remove('--thrice')
    bare = '--bare' in args
    if bare:
        args.remove('--bare')
    pages, shown_codes = 0, 0
    if '--shown' in args:
        at = args.index('--shown')
        pages, shown_codes = int(args[at + 1]), int(args[at + 2])
        del args[at:at + 3]
    out, pairs, codes = args[0], int(args[1]), int(args[2])
    contents = bytearray(b'::::"Table of Contents"\r\n:eh\r\n')
    for i in range(pairs):
        contents += link(b'A%d' % i) + link(b'B%d' % i)
        if thrice:
            contents += link(b'A%d' % i)
    contents += link(b'T0') * pages + b'\r\n'
    shared = body(codes, bare)
    with open(out, 'wb') as f:
        f.write(contents)
        for i in range(pairs):
            f.write(b'::::"A%d"\r\n::::"B%d"\r\n:eh\r\n' % (i, i) + shared)
        if pages:
            f.write(b''.join(b'::::"T%d"\r\n' % j for j in range(pages)))
            f.write(b':eh\r\n' + body(shown_codes, bare))


if __name__ == '__main__':
    main(sys.argv)
