#!/usr/bin/env python3
"""Chained collisions of 64-bit FNV-1a, the unkeyed hash that the topic
lookup's tables once used: COUNT pairs of blocks of LENGTH letters and
digits, each pair taking FNV-1a from the state that the pairs before it
leave to one state, so that the 2^COUNT names made of one block of each pair
share one hash. The shapes' test (tests/listing/linear_shapes_test.cc)
holds thirteen pairs of twelve made by this script, as help-file names that
would crowd one run of a table's slots.

How: FNV-1a's step is h -> (h xor b) * P mod 2^64. The xor changes only the
state's low byte, so it adds some d in [-low, 255 - low], and the low byte
of the next state depends on the low byte alone. Two blocks from one state
end equal when the sum of (d_i - d'_i) * P^(n - i + 1) is 0 mod 2^64: a
short vector of a lattice, which LLL finds; its entries are then met byte
by byte, each block's bytes chosen among letters and digits.

Usage: python3 bench/fnv_collisions.py [LENGTH [COUNT]]  (default 12 13)
Plain Python, exact integers; it takes about ten seconds.
"""

import random
import sys
from fractions import Fraction

MODULUS = 1 << 64
PRIME = 0x100000001B3
OFFSET_BASIS = 0xCBF29CE484222325
ALLOWED = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def fnv1a(state, data):
    for b in data:
        state = ((state ^ b) * PRIME) % MODULUS
    return state


def lll(basis, delta=Fraction(3, 4)):
    """The textbook LLL reduction, in exact rationals."""
    b = [list(row) for row in basis]
    n = len(b)

    def dot(u, v):
        return sum(x * y for x, y in zip(u, v))

    def gram_schmidt():
        ortho, mu = [], [[Fraction(0)] * n for _ in range(n)]
        for i in range(n):
            v = [Fraction(x) for x in b[i]]
            for j in range(i):
                mu[i][j] = Fraction(dot(b[i], ortho[j])) / dot(ortho[j], ortho[j])
                v = [x - mu[i][j] * y for x, y in zip(v, ortho[j])]
            ortho.append(v)
        return ortho, mu

    ortho, mu = gram_schmidt()
    k = 1
    while k < n:
        for j in range(k - 1, -1, -1):
            q = round(mu[k][j])
            if q:
                b[k] = [x - q * y for x, y in zip(b[k], b[j])]
                ortho, mu = gram_schmidt()
        if dot(ortho[k], ortho[k]) >= (delta - mu[k][k - 1] ** 2) * dot(
            ortho[k - 1], ortho[k - 1]
        ):
            k += 1
        else:
            b[k], b[k - 1] = b[k - 1], b[k]
            ortho, mu = gram_schmidt()
            k = max(k - 1, 1)
    return b


def short_differences(length):
    """Vectors (d_i - d'_i) that take two blocks from one state to one."""
    weight = 1 << 20
    rows = []
    for i in range(length):
        row = [0] * (length + 1)
        row[i] = 1
        row[length] = weight * pow(PRIME, length - i, MODULUS)
        rows.append(row)
    rows.append([0] * length + [weight * MODULUS])
    found = [r[:length] for r in lll(rows) if r[length] == 0 and any(r[:length])]
    return sorted(found, key=lambda v: max(map(abs, v)))


def blocks_for(state, differences, rng):
    """Two blocks of allowed bytes whose additions differ by `differences`."""
    allowed = set(ALLOWED)

    def extend(i, a_state, b_state, a, b):
        if i == len(differences):
            return (bytes(a), bytes(b)) if a_state == b_state else None
        a_low, b_low = a_state & 0xFF, b_state & 0xFF
        choices = []
        for a_byte in ALLOWED:
            a_low_after = a_low ^ a_byte
            b_low_after = a_low_after - differences[i] - a_low + b_low
            if 0 <= b_low_after <= 255 and (b_low ^ b_low_after) in allowed:
                choices.append((a_byte, b_low ^ b_low_after))
        rng.shuffle(choices)
        for a_byte, b_byte in choices[:4]:
            pair = extend(
                i + 1,
                ((a_state ^ a_byte) * PRIME) % MODULUS,
                ((b_state ^ b_byte) * PRIME) % MODULUS,
                a + [a_byte],
                b + [b_byte],
            )
            if pair:
                return pair
        return None

    return extend(0, state, state, [], [])


def main():
    length = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 13
    rng = random.Random(27)
    differences = short_differences(length)
    state = OFFSET_BASIS
    for _ in range(count):
        pair = None
        for vector in differences:
            for sign in (1, -1):
                pair = blocks_for(state, [sign * x for x in vector], rng)
                if pair and pair[0] != pair[1]:
                    break
                pair = None
            if pair:
                break
        if pair is None:
            sys.exit("fnv_collisions: no pair found; try a longer block")
        assert fnv1a(state, pair[0]) == fnv1a(state, pair[1])
        state = fnv1a(state, pair[0])
        print(pair[0].decode(), pair[1].decode())


if __name__ == "__main__":
    main()
