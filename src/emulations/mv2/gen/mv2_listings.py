#!/usr/bin/env python3
"""MV2's inline programs on 16-bit memory, written from their listings, and on float memory, written from
their program tables.

Reads the listings in listings/*.txt and writes, for each file, one C++ header of straight-line program
bodies (src/emulations/mv2/generated/<file>.h) and the index generated/listings.h: every program's
modulated reads in order (N, B, k, inverted), and `listing_program<P>` for the dispatch. The float tables
in tables/*.txt become generated/float_<file>.h and generated/float_tables.h in the same way (their format
is described in float_tables.py).

    mv2_listings.py              write the headers
    mv2_listings.py --check      write them into a temporary folder and fail on any difference from the
                                 checked-in ones; then run the line check
    mv2_listings.py --line-check only the line check

The line check: at size 25 % and 200 %, no read R(B, N) or T(B, N, k) may reach a word that another
line last wrote, that is, no other write base may lie in [B - L(N), B) modulo 32768.

Listing format (UTF-8; the ASCII forms <-, - and * are read as well):

    # a comment, to the end of the line
    program 24 "24. Large Dark 2.2 Sec"          a listing: its rows follow
    slots 20                                     its modulated reads per device sample (checked)
    1 | W(0) ← in                                row 1
    ...
    program 26 "26. Large Bright 2.4 Sec" like 24   program 24's rows with the changes below
    9 | s8 ← R(0, 2)                             a row given here replaces (or adds) that row, as written
    drop 8, 10                                   rows the program does not have
    base 24654 -> 27052                          every base 24654 of an R, T or W row becomes 27052
    reads 23, 26: T(27912, 2470, ~1) -> T(29910, 2070, ~1)   that read in those rows, as given
    tap T(29332, 690, ~1) -> T(29332, 2418, 0)   that read in every row not given here, as given

Reads and rows that a change gives are final: a base change does not touch them. Bases may be written
0 to 32767, as offsets -32767 to 0 or as any signed offset; they are reduced modulo 32768.

Row notation: in, sN, R(B), R(B, N), T(B, N, k) and T(B, N, ~k) (output k inverted), sat(x), x·p/q,
x/q, x >> n, unary −, + and −, parentheses; targets sN, W(B), W(B, N), OutL and OutR. A row holds at
most one T.
"""

import argparse
import difflib
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache beside the checked-in sources
import float_tables  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LISTINGS = os.path.join(HERE, 'listings')
TABLES = os.path.join(HERE, 'tables')
OUT = os.path.normpath(os.path.join(HERE, '..', 'generated'))
WORDS = 32768
SIZES = {'25 %': 8192, '200 %': 65536}


class ListingError(Exception):
    pass


# ---------------------------------------------------------------------------------------------------------
# Rows

def normalise(text):
    return (text.replace('←', '<-').replace('−', '-').replace('·', '*').replace('–', '-')
            .replace('\u00a0', ' ').strip())


TOKEN = re.compile(r'\s*(?:(<-)|(>>)|(\d+)|(s\d+|in|OutL|OutR|sat|R|T|W)|(.))')


def tokens(text):
    out = []
    pos = 0
    text = normalise(text)
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            break
        pos = m.end()
        arrow, shift, number, name, other = m.groups()
        if arrow:
            out.append(('op', '<-'))
        elif shift:
            out.append(('op', '>>'))
        elif number:
            out.append(('num', int(number)))
        elif name:
            out.append(('name', name))
        elif other and not other.isspace():
            out.append(('op', other))
    return out


class Parser:
    """Expressions as tuples: ('in',), ('s', i), ('R', B, N or None), ('T', N, B, k, inverted),
    ('neg', e), ('add', [(sign, e), ...]), ('scale', e, p, q), ('shift', e, n), ('sat', e)."""

    def __init__(self, text):
        self.text = text
        self.t = tokens(text)
        self.i = 0

    def fail(self, what):
        raise ListingError(f'{what} in "{self.text}"')

    def peek(self, *values):
        if self.i < len(self.t) and self.t[self.i][1] in values:
            return self.t[self.i][1]
        return None

    def take(self, value=None):
        if self.i >= len(self.t):
            self.fail('unexpected end')
        tok = self.t[self.i]
        if value is not None and tok[1] != value:
            self.fail(f'expected {value!r}, found {tok[1]!r}')
        self.i += 1
        return tok

    def number(self, signed=False):
        sign = 1
        if signed and self.peek('-'):
            self.take('-')
            sign = -1
        kind, value = self.take()
        if kind != 'num':
            self.fail(f'expected a number, found {value!r}')
        return sign * value

    def statement(self):
        kind, name = self.take()
        if name in ('OutL', 'OutR'):
            target = (name,)
        elif name == 'W':
            self.take('(')
            base = self.number(signed=True) % WORDS
            n = None
            if self.peek(','):
                self.take(',')
                n = self.number()
            self.take(')')
            target = ('W', base, n)
        elif kind == 'name' and name.startswith('s') and name[1:].isdigit():
            target = ('s', int(name[1:]))
        else:
            self.fail(f'no target {name!r}')
        self.take('<-')
        e = self.sum()
        if self.i != len(self.t):
            self.fail('trailing text')
        return target, e

    def sum(self):
        terms = [(1, self.unary())]
        while self.peek('+', '-'):
            sign = 1 if self.take()[1] == '+' else -1
            terms.append((sign, self.unary()))
        return terms[0][1] if len(terms) == 1 and terms[0][0] == 1 else ('add', terms)

    def unary(self):
        if self.peek('-'):
            self.take('-')
            return ('neg', self.unary())
        return self.postfix()

    def postfix(self):
        e = self.primary()
        while True:
            if self.peek('*'):
                self.take('*')
                p = self.number()
                self.take('/')
                e = ('scale', e, p, self.number())
            elif self.peek('/'):
                self.take('/')
                e = ('scale', e, 1, self.number())
            elif self.peek('>>'):
                self.take('>>')
                e = ('shift', e, self.number())
            else:
                return e

    def primary(self):
        kind, name = self.take()
        if name == '(':
            e = self.sum()
            self.take(')')
            return e
        if name == 'in':
            return ('in',)
        if kind == 'name' and name.startswith('s') and name[1:].isdigit():
            return ('s', int(name[1:]))
        if name == 'sat':
            self.take('(')
            e = self.sum()
            self.take(')')
            return ('sat', e)
        if name == 'R':
            self.take('(')
            base = self.number(signed=True) % WORDS
            n = None
            if self.peek(','):
                self.take(',')
                n = self.number()
            self.take(')')
            return ('R', base, n)
        if name == 'T':
            return self.tap_rest()
        self.fail(f'unexpected {name!r}')

    def tap_rest(self):
        self.take('(')
        base = self.number(signed=True) % WORDS
        self.take(',')
        n = self.number()
        self.take(',')
        inverted = False
        if self.peek('~'):
            self.take('~')
            inverted = True
        k = self.number()
        self.take(')')
        if not 0 <= k <= 3 or n <= 0:
            self.fail('no such tap')
        return ('T', n, base, k, inverted)


def parse_tap(text):
    p = Parser(text)
    kind, name = p.take()
    if name != 'T':
        p.fail('expected a T read')
    t = p.tap_rest()
    if p.i != len(p.t):
        p.fail('trailing text')
    return t


def walk(e, fn):
    """e with fn applied bottom-up; fn(node) returns a replacement or None."""
    kind = e[0]
    if kind == 'neg' or kind == 'sat':
        e = (kind, walk(e[1], fn))
    elif kind == 'scale' or kind == 'shift':
        e = (kind, walk(e[1], fn)) + e[2:]
    elif kind == 'add':
        e = ('add', [(s, walk(x, fn)) for s, x in e[1]])
    r = fn(e)
    return e if r is None else r


def reads_of(e, out):
    walk(e, lambda node: out.append(node) if node[0] in ('R', 'T') else None)
    return out


# ---------------------------------------------------------------------------------------------------------
# Listings

class Program:
    def __init__(self, number, name, like, source):
        self.number = number
        self.name = name
        self.like = like
        self.source = source
        self.rows = {}        # row -> (target, expression), as written
        self.drops = set()
        self.bases = {}       # old -> new
        self.row_taps = []    # (rows, old T, new T)
        self.taps = []        # (old T, new T)
        self.slots = None
        self.resolved = None  # [(row, target, expression)] in row order


def parse_file(path):
    programs = []
    current = None
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            where = f'{os.path.basename(path)}:{number}'
            try:
                m = re.fullmatch(r'program\s+(\d+)\s+"([^"]+)"(?:\s+like\s+(\d+))?', line)
                if m:
                    current = Program(int(m.group(1)), m.group(2), int(m.group(3)) if m.group(3) else None, where)
                    programs.append(current)
                    continue
                if current is None:
                    raise ListingError('a row before any program')
                m = re.fullmatch(r'(\d+)\s*\|\s*(.+)', line)
                if m:
                    row = int(m.group(1))
                    if row in current.rows:
                        raise ListingError(f'row {row} twice')
                    current.rows[row] = Parser(m.group(2)).statement()
                    continue
                m = re.fullmatch(r'slots\s+(\d+)', line)
                if m:
                    current.slots = int(m.group(1))
                    continue
                m = re.fullmatch(r'drop\s+([\d,\s]+)', line)
                if m:
                    current.drops.update(int(x) for x in m.group(1).replace(',', ' ').split())
                    continue
                m = re.fullmatch(r'base\s+(-?\d+)\s*->\s*(-?\d+)', normalise(line))
                if m:
                    current.bases[int(m.group(1)) % WORDS] = int(m.group(2)) % WORDS
                    continue
                m = re.fullmatch(r'reads\s+([\d,\s]+):\s*(T\(.*?\))\s*->\s*(T\(.*?\))', normalise(line))
                if m:
                    rows = {int(x) for x in m.group(1).replace(',', ' ').split()}
                    current.row_taps.append((rows, parse_tap(m.group(2)), parse_tap(m.group(3))))
                    continue
                m = re.fullmatch(r'tap\s+(T\(.*?\))\s*->\s*(T\(.*?\))', normalise(line))
                if m:
                    current.taps.append((parse_tap(m.group(1)), parse_tap(m.group(2))))
                    continue
                raise ListingError(f'cannot read "{line}"')
            except ListingError as error:
                raise ListingError(f'{where}: {error}') from None
    return programs


FINAL = 'final'


def rebase(node, bases):
    kind = node[0]
    if kind == 'R':
        return ('R', bases.get(node[1], node[1]), node[2])
    if kind == 'T':
        return ('T', node[1], bases.get(node[2], node[2]), node[3], node[4])
    return None


def resolve(program, by_number, stack=()):
    if program.resolved is not None:
        return program.resolved
    if program.number in stack:
        raise ListingError(f'{program.source}: program {program.number} derives from itself')
    if program.like is None:
        if program.drops or program.bases or program.row_taps or program.taps:
            raise ListingError(f'{program.source}: changes without "like"')
        rows = [(r, t, e) for r, (t, e) in sorted(program.rows.items())]
    else:
        if program.like not in by_number:
            raise ListingError(f'{program.source}: no program {program.like} to derive from')
        parent = resolve(by_number[program.like], by_number, stack + (program.number,))
        used = [False] * len(program.row_taps)
        used_taps = [False] * len(program.taps)
        rows = []
        for r, target, e in parent:
            if r in program.drops or r in program.rows:
                continue

            def change(node, r=r):
                if node[0] != 'T':
                    return None
                for i, (in_rows, old, new) in enumerate(program.row_taps):
                    if r in in_rows and node == old:
                        used[i] = True
                        return (FINAL,) + new
                for i, (old, new) in enumerate(program.taps):
                    if node == old:
                        used_taps[i] = True
                        return (FINAL,) + new
                return None

            e = walk(e, change)
            e = walk(e, lambda node: rebase(node, program.bases))
            e = walk(e, lambda node: node[1:] if node[0] == FINAL else None)
            if target[0] == 'W':
                target = ('W', program.bases.get(target[1], target[1]), target[2])
            rows.append((r, target, e))
        for r, (target, e) in program.rows.items():
            rows.append((r, target, e))
        rows.sort(key=lambda row: row[0])
        missing = program.drops - {r for r, _, _ in parent}
        if missing:
            raise ListingError(f'{program.source}: drops rows {sorted(missing)} that program {program.like} lacks')
        for i, ok in enumerate(used):
            if not ok:
                raise ListingError(f'{program.source}: a "reads" change meets no read')
        for i, ok in enumerate(used_taps):
            if not ok:
                raise ListingError(f'{program.source}: a "tap" change meets no read')
    for r, target, e in rows:
        taps = [x for x in reads_of(e, []) if x[0] == 'T']
        if len(taps) > 1:
            raise ListingError(f'{program.source}: row {r} of program {program.number} holds {len(taps)} T reads')
    program.resolved = rows
    return rows


def modulated_reads(program):
    out = []
    for _, _, e in program.resolved:
        out.extend(x[1:] for x in reads_of(e, []) if x[0] == 'T')
    return out


def load(folder):
    files = []
    by_number = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.txt'):
            continue
        programs = parse_file(os.path.join(folder, name))
        for p in programs:
            if p.number in by_number:
                raise ListingError(f'{p.source}: program {p.number} also at {by_number[p.number].source}')
            by_number[p.number] = p
        files.append((name[:-4], programs))
    for p in by_number.values():
        resolve(p, by_number)
        count = len(modulated_reads(p))
        if p.slots is not None and p.slots != count:
            raise ListingError(f'{p.source}: program {p.number} makes {count} modulated reads, not {p.slots}')
        check_values(p)
    return files, by_number


def check_values(p):
    """Every s value is set once before it is used, and both outputs are set."""
    known = set()
    outputs = set()
    for r, target, e in p.resolved:
        def use(node, r=r):
            if node[0] == 's' and node[1] not in known:
                raise ListingError(f'{p.source}: program {p.number} row {r} uses s{node[1]} before it is set')
        walk(e, use)
        if target[0] == 's':
            if target[1] in known:
                raise ListingError(f'{p.source}: program {p.number} row {r} sets s{target[1]} again')
            known.add(target[1])
        elif target[0] in ('OutL', 'OutR'):
            outputs.add(target[0])
    if outputs != {'OutL', 'OutR'}:
        raise ListingError(f'{p.source}: program {p.number} does not set both outputs')


# ---------------------------------------------------------------------------------------------------------
# The line check

def line_length(size, n):
    return max(1, (size * n) >> 16)


def line_check(by_number):
    faults = []
    for number in sorted(by_number):
        p = by_number[number]
        for label, size in SIZES.items():
            writes = set()
            for _, target, _ in p.resolved:
                if target[0] == 'W':
                    base = target[1] if target[2] is None else (target[1] - line_length(size, target[2])) % WORDS
                    writes.add(base)
            for r, _, e in p.resolved:
                for node in reads_of(e, []):
                    if node[0] == 'R':
                        base, n = node[1], node[2]
                        if n is None:
                            continue
                        text = f'R({base}, {n})'
                    else:
                        n, base = node[1], node[2]
                        text = f'T({base}, {n}, {"~" if node[4] else ""}{node[3]})'
                    length = line_length(size, n)
                    for c in sorted(writes):
                        if 0 < (base - c) % WORDS <= length:
                            faults.append(f'program {number} row {r} at {label}: {text} reaches back to {c}, '
                                          f'a word that line {c} writes')
    return faults


# ---------------------------------------------------------------------------------------------------------
# C++

PRECEDENCE = {'add': 1, 'neg': 2}


def cpp(e, outer=0):
    kind = e[0]
    if kind == 'in':
        return 'in'
    if kind == 's':
        return f's{e[1]}'
    if kind == 'R':
        return f'm[{e[1]}]' if e[2] is None else f'm.behind({e[1]}, {e[2]})'
    if kind == 'T':
        n, base, k, inverted = e[1:]
        return f'read<instance({{{n}, {base}, {k}, {"true" if inverted else "false"}}})>(m, reader)'
    if kind == 'sat':
        return f'sat({cpp(e[1])})'
    if kind == 'scale':
        _, x, p, q = e
        return f'div<{q}>({cpp(x)})' if p == 1 else f'mul_div<{p}, {q}>({cpp(x)})'
    if kind == 'shift':
        return f'floor_div<{1 << e[2]}>({cpp(e[1])})'
    if kind == 'neg':
        text = '-' + cpp(e[1], PRECEDENCE['neg'])
        return f'({text})' if outer > PRECEDENCE['neg'] else text
    if kind == 'add':
        parts = []
        for i, (sign, x) in enumerate(e[1]):
            term = cpp(x, PRECEDENCE['add'] + 1)
            if i == 0:
                parts.append(term if sign > 0 else '-' + cpp(x, PRECEDENCE['neg']))
            else:
                parts.append(('+ ' if sign > 0 else '- ') + term)
        text = ' '.join(parts)
        return f'({text})' if outer > PRECEDENCE['add'] else text
    raise ListingError(f'no C++ for {kind}')


def notation(e, outer=0):
    """A row as the listing writes it, in ASCII, for the comments."""
    kind = e[0]
    if kind == 'in':
        return 'in'
    if kind == 's':
        return f's{e[1]}'
    if kind == 'R':
        return f'R({e[1]})' if e[2] is None else f'R({e[1]}, {e[2]})'
    if kind == 'T':
        n, base, k, inverted = e[1:]
        return f'T({base}, {n}, {"~" if inverted else ""}{k})'
    if kind == 'sat':
        return f'sat({notation(e[1])})'
    if kind == 'scale':
        _, x, p, q = e
        inner = notation(x, 3)
        return f'{inner}/{q}' if p == 1 else f'{inner}*{p}/{q}'
    if kind == 'shift':
        return f'{notation(e[1], 3)} >> {e[2]}'
    if kind == 'neg':
        text = '-' + notation(e[1], 2)
        return f'({text})' if outer > 2 else text
    if kind == 'add':
        parts = []
        for i, (sign, x) in enumerate(e[1]):
            term = notation(x, 2)
            parts.append(term if i == 0 and sign > 0 else ('-' + term if i == 0 else ('+ ' if sign > 0 else '- ') + term))
        text = ' '.join(parts)
        return f'({text})' if outer > 1 else text


def target_notation(target):
    if target[0] == 's':
        return f's{target[1]}'
    if target[0] == 'W':
        return f'W({target[1]})' if target[2] is None else f'W({target[1]}, {target[2]})'
    return target[0]


HEADER = '''#pragma once

// Generated by emulations/mv2/gen/mv2_listings.py from gen/listings/{name}.txt. Do not edit: change the
// listing and run the generator again (a test fails while the two differ).
//
// One device sample of each program, on either engine, row by row as its listing writes it (each row's
// number and text in the comment after it). Every modulated read goes through one of the unit's tap
// instances and takes the next allpass slot in the allpass kind.

#include "emulations/program_inline.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cstdint>

namespace qelm::sarvek::mv2 {{
'''


def program_body(p):
    lines = [f'// "{p.name}": {len(modulated_reads(p))} modulated reads.',
             'template <class Reader, class Context, class Sample>',
             f'[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> program_{p.number}(Reader& reader, Context& context,',
             f'{" " * (len(f"[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> program_{p.number}("))}'
             'std::uint32_t write_pos, Sample in) noexcept',
             '{',
             '    program_memory const m{context, write_pos};',
             '    output_pair<Sample> out;']
    for r, target, e in p.resolved:
        comment = f'// {r}: {target_notation(target)} <- {notation(e)}'
        if target[0] == 's':
            code = f'Sample const s{target[1]} = {cpp(e)};'
        elif target[0] == 'W':
            if target[2] is None:
                code = f'm.store({target[1]}, {cpp(e)});'
            else:
                code = (f'm.store(static_cast<std::int32_t>({target[1]}u - m.length({target[2]})), {cpp(e)});')
        elif target[0] == 'OutL':
            code = f'out.left = {cpp(e)};'
        else:
            code = f'out.right = {cpp(e)};'
        lines.append(f'    {comment}')
        lines.append(f'    {code}')
    lines.append('    return out;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


def reads_table(p):
    reads = modulated_reads(p)
    out = [f'inline constexpr tap program_{p.number}_reads[] = {{']
    for n, base, k, inverted in reads:
        out.append(f'    {{{n}, {base}, {k}, {"true" if inverted else "false"}}},')
    if not reads:
        out.append('    {0, 0, 0, false}, // none: a placeholder, the count below is 0')
    out.append('};')
    return '\n'.join(out) + '\n'


def group_header(name, programs):
    parts = [HEADER.format(name=name)]
    for p in programs:
        parts.append('\n' + program_body(p))
    parts.append('\n} // namespace qelm::sarvek::mv2\n')
    return ''.join(parts)


def index_header(files):
    numbers = sorted(p.number for _, programs in files for p in programs)
    out = ['#pragma once', '',
           '// Generated by emulations/mv2/gen/mv2_listings.py. Do not edit: change the listings and run it again.',
           '//',
           "// Every listed program's modulated reads in the order one device sample makes them, and",
           '// `listing_program<P>`, the body of program P for the dispatch.', '']
    for name, _ in files:
        out.append(f'#include "emulations/mv2/generated/{name}.h"')
    out += ['', '#include "emulations/modulated_tap_read.h"', '#include "emulations/program_inline.h"', '', '#include <cstdint>', '#include <span>', '',
            'namespace qelm::sarvek::mv2 {', '']
    by_number = {p.number: p for _, programs in files for p in programs}
    for number in numbers:
        out.append(reads_table(by_number[number]).rstrip('\n'))
        out.append('')
    out.append('// The programs that have a listing.')
    out.append('[[nodiscard]] constexpr bool has_listing(int program) noexcept')
    out.append('{')
    out.append('    switch (program) {')
    for number in numbers:
        out.append(f'    case {number}:')
    out.append('        return true;')
    out.append('    default:')
    out.append('        return false;')
    out.append('    }')
    out.append('}')
    out.append('')
    out.append("// A listed program's modulated reads, in order; empty for any other.")
    out.append('[[nodiscard]] constexpr std::span<tap const> listing_reads(int program) noexcept')
    out.append('{')
    out.append('    switch (program) {')
    for number in numbers:
        count = len(modulated_reads(by_number[number]))
        out.append(f'    case {number}:')
        out.append(f'        return {{program_{number}_reads, {count}}};')
    out.append('    default:')
    out.append('        return {};')
    out.append('    }')
    out.append('}')
    out.append('')
    out.append('template <int Program, class Reader, class Context, class Sample>')
    out.append('[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> listing_program(Reader& reader, Context& context,')
    out.append('                                                               std::uint32_t write_pos, Sample in) noexcept')
    out.append('{')
    out.append('    static_assert(has_listing(Program));')
    for i, number in enumerate(numbers):
        keyword = 'if constexpr' if i == 0 else '} else if constexpr'
        out.append(f'    {keyword} (Program == {number}) {{')
        out.append(f'        return program_{number}(reader, context, write_pos, in);')
    out.append('    }')
    out.append('}')
    out.append('')
    out.append('} // namespace qelm::sarvek::mv2')
    return '\n'.join(out) + '\n'


def render(files):
    out = {}
    for name, programs in files:
        out[f'{name}.h'] = group_header(name, programs)
    out['listings.h'] = index_header(files)
    return out


def write(folder, rendered):
    os.makedirs(folder, exist_ok=True)
    for name, text in rendered.items():
        with open(os.path.join(folder, name), 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)


def compare(expected_folder, actual_folder):
    differences = []
    expected = sorted(n for n in os.listdir(expected_folder) if n.endswith('.h')) if os.path.isdir(expected_folder) else []
    actual = sorted(n for n in os.listdir(actual_folder) if n.endswith('.h'))
    for name in sorted(set(expected) | set(actual)):
        if name not in actual:
            differences.append(f'{name}: checked in, but the listings no longer write it')
            continue
        if name not in expected:
            differences.append(f'{name}: written by the listings, but not checked in')
            continue
        with open(os.path.join(expected_folder, name), encoding='utf-8') as f:
            a = f.read().splitlines()
        with open(os.path.join(actual_folder, name), encoding='utf-8') as f:
            b = f.read().splitlines()
        if a != b:
            diff = difflib.unified_diff(a, b, f'checked-in/{name}', f'generated/{name}', lineterm='', n=1)
            differences.append('\n'.join(list(diff)[:40]))
    return differences


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--listings', default=LISTINGS)
    parser.add_argument('--tables', default=TABLES)
    parser.add_argument('--out', default=OUT)
    parser.add_argument('--check', action='store_true')
    parser.add_argument('--line-check', action='store_true')
    args = parser.parse_args(argv)
    try:
        files, by_number = load(args.listings)
        table_files, tables = float_tables.load(args.tables)
        rendered = render(files)
        rendered.update(float_tables.render(table_files))
    except (ListingError, float_tables.TableError) as error:
        print(f'mv2_listings: {error}', file=sys.stderr)
        return 2
    failed = False
    if args.check:
        with tempfile.TemporaryDirectory() as temporary:
            write(temporary, rendered)
            differences = compare(args.out, temporary)
        for d in differences:
            print(d, file=sys.stderr)
        failed = bool(differences)
    if args.check or args.line_check:
        faults = line_check(by_number) + float_tables.line_check(tables, SIZES)
        for fault in faults:
            print(fault, file=sys.stderr)
        failed = failed or bool(faults)
        if not failed:
            print(f'{len(by_number)} listings and {len(tables)} float tables' +
                  (', as checked in,' if args.check else '') +
                  f' with no read reaching another line at {" or ".join(SIZES)}')
        return 1 if failed else 0
    write(args.out, rendered)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
