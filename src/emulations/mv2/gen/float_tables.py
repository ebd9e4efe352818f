"""MV2's inline programs on float memory, written from their program tables (imported by mv2_listings.py).

Reads tables/*.txt and writes, for each file, one C++ header of straight-line float program bodies
(src/emulations/mv2/generated/float_<file>.h) and the index generated/float_tables.h: every program's
modulated reads in order, and `table_program<P>` for the float dispatch.

Table format (UTF-8; the tables are written as the programs' own tables are, so ×, −, – and the ASCII
forms *, - are all read):

    # a comment, to the end of the line
    network "Delay programs 70 to 89"          a network: the programs, symbols and steps that follow
    program 70 "70. 35 Msec"                   a program that runs this network
    slots 2                                    modulated reads per device sample, every program (checked)
    in place 2, 4                              steps whose modulated read the program makes itself rather
                                               than through one of the unit's tap instances (same value)
    in place program 33: 65, 71                the same for one program of the network only

    | Program | Choice text | N |              symbols, one program a row (the choice text is checked)
    | 70 | "70. 35 Msec" | 2344 |
    | Symbol | Role | Program 2 | Program 3 |  or one symbol a row, a column per program; other columns
    | F1 | damping word of loop 1 | 7272 | 4950 |   (roles, steps) are notes
    | Step | Target | Value |                  the program table: one row per step, in execution order
    | 1 | W(0) | x |
    steps of program 33                        the step table that follows belongs to that program only
                                               (its steps continue the shared ones)

A symbol stands for its value wherever its name appears: an offset, a length, an LFO output, a gain or a
whole read. A cell may belong to some programs only: "program 24 only: W(2024)" (the step is absent from
the others), or "program 24: R(2024, 2); program 26: R(0, 2)".

Values: x, R(B), R(B, N), M(B, N, k), (n) for the value of step n, decimal constants, unary −, ×, /, +
and −, and parentheses. × and / bind tighter than + and −; operators of one level group from the left.
Every constant must be exact in single precision. The C++ keeps the grouping as written: a value is the
single-precision result of exactly that tree, and −v flips the sign bit (a zero sum is stored as −0.0).
Modulated reads are made in their order of appearance, which fixes the allpass slots.
"""

import os
import re
from fractions import Fraction
import struct

WORDS = 32768


class TableError(Exception):
    pass


def normalise(text):
    return (text.replace('−', '-').replace('×', '*').replace('–', '-').replace('—', '-')
            .replace('\u00a0', ' ').strip())


TOKEN = re.compile(r'\s*(?:(\d+\.\d+|\d+)|([A-Za-z_][A-Za-z0-9_]*)|(.))')
RESERVED = {'x', 'R', 'M', 'W', 'left', 'right'}


def tokens(text):
    out = []
    pos = 0
    text = normalise(text)
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            break
        pos = m.end()
        number, name, other = m.groups()
        if number:
            out.append(('num', number))
        elif name:
            out.append(('name', name))
        elif other and not other.isspace():
            out.append(('op', other))
    return out


def substitute(toks, symbols, where):
    out = []
    for kind, value in toks:
        if kind == 'name' and value not in RESERVED:
            if value not in symbols:
                raise TableError(f'{where}: no symbol {value!r} for this program')
            out.extend(symbols[value])
        else:
            out.append((kind, value))
    return out


def single(value):
    """value (a Fraction) as the nearest single-precision float, as a Fraction."""
    return Fraction(struct.unpack('<f', struct.pack('<f', float(value)))[0])


class Parser:
    """Expressions as tuples: ('x',), ('step', n), ('R', B, N or None), ('M', B, N, k), ('const', Fraction),
    ('neg', e), ('bin', op, a, b) with op in '+-*/'."""

    def __init__(self, toks, where):
        self.t = toks
        self.i = 0
        self.where = where

    def fail(self, what):
        text = ' '.join(v for _, v in self.t)
        raise TableError(f'{self.where}: {what} in "{text}"')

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

    def done(self):
        if self.i != len(self.t):
            self.fail('trailing text')

    def integer(self):
        sign = 1
        while self.peek('-'):
            self.take('-')
            sign = -sign
        kind, value = self.take()
        if kind != 'num' or '.' in value:
            self.fail(f'expected a whole number, found {value!r}')
        return sign * int(value)

    def target(self):
        kind, name = self.take()
        if name == '-':
            t = ('keep',)
        elif name in ('left', 'right'):
            t = (name,)
        elif name == 'W':
            self.take('(')
            t = ('W', self.integer() % WORDS)
            self.take(')')
        else:
            self.fail(f'no target {name!r}')
        self.done()
        return t

    def value(self):
        e = self.sum()
        self.done()
        return e

    def sum(self):
        e = self.product()
        while self.peek('+', '-'):
            op = self.take()[1]
            e = ('bin', op, e, self.product())
        return e

    def product(self):
        e = self.unary()
        while self.peek('*', '/'):
            op = self.take()[1]
            e = ('bin', op, e, self.unary())
        return e

    def unary(self):
        if self.peek('-'):
            self.take('-')
            e = self.unary()
            return ('const', -e[1]) if e[0] == 'const' else ('neg', e)
        return self.primary()

    def primary(self):
        kind, name = self.take()
        if name == '(':
            if (self.i + 1 < len(self.t) and self.t[self.i][0] == 'num' and '.' not in self.t[self.i][1]
                    and self.t[self.i + 1][1] == ')'):
                n = int(self.take()[1])
                self.take(')')
                return ('step', n)
            e = self.sum()
            self.take(')')
            return e
        if kind == 'num':
            value = Fraction(name)
            if single(value) != value:
                self.fail(f'the constant {name} is not exact in single precision')
            return ('const', value)
        if name == 'x':
            return ('x',)
        if name == 'R':
            self.take('(')
            base = self.integer() % WORDS
            n = None
            if self.peek(','):
                self.take(',')
                n = self.integer()
                if n <= 0:
                    self.fail('a length of 0')
            self.take(')')
            return ('R', base, n)
        if name == 'M':
            self.take('(')
            base = self.integer() % WORDS
            self.take(',')
            n = self.integer()
            self.take(',')
            k = self.integer()
            self.take(')')
            if not 0 <= k <= 3 or n <= 0:
                self.fail('no such modulated read')
            return ('M', base, n, k)
        self.fail(f'unexpected {name!r}')


def walk(e, out):
    """The nodes of e, left to right, parents after their operands."""
    kind = e[0]
    if kind == 'neg':
        walk(e[1], out)
    elif kind == 'bin':
        walk(e[2], out)
        walk(e[3], out)
    out.append(e)
    return out


# ---------------------------------------------------------------------------------------------------------
# Tables

class Network:
    def __init__(self, name, source):
        self.name = name
        self.source = source
        self.programs = []     # [(number, choice text)]
        self.symbols = {}      # program -> {symbol: tokens}
        self.rows = []         # [(step, target cell, value cell, where, owner or None)]
        self.slots = None
        self.in_place = set()
        self.in_place_of = {}  # program -> steps read in place by that program only


class Program:
    def __init__(self, number, name, network):
        self.number = number
        self.name = name
        self.network = network
        self.rows = []         # [(step, target, expression)]
        self.reads = []        # [(N, B, k)] in order
        self.slots = network.slots
        self.in_place = network.in_place | network.in_place_of.get(number, set())


def cells(line):
    parts = [c.strip() for c in line.strip().strip('|').split('|')]
    return parts


def per_program(cell, numbers, where):
    """{program: text or None (absent)} from a cell that may name programs."""
    text = normalise(cell)
    m = re.fullmatch(r'programs?\s+([\d,\sand]+?)\s+only:\s*(.+)', text)
    if m:
        only = {int(x) for x in re.findall(r'\d+', m.group(1))}
        return {p: (m.group(2) if p in only else None) for p in numbers}
    if re.match(r'programs?\s+\d+\s*:', text):
        out = {}
        for part in text.split(';'):
            pm = re.fullmatch(r'\s*programs?\s+([\d,\sand]+?)\s*:\s*(.+?)\s*', part)
            if not pm:
                raise TableError(f'{where}: cannot read "{part}"')
            for p in (int(x) for x in re.findall(r'\d+', pm.group(1))):
                out[p] = pm.group(2)
        missing = set(numbers) - set(out)
        if missing:
            raise TableError(f'{where}: no value for programs {sorted(missing)}')
        return out
    return {p: text for p in numbers}


def parse_file(path):
    networks = []
    net = None
    table = None   # ('steps', owner) | ('by program', columns) | ('by symbol', columns)
    owner = None   # the program that the next step table belongs to alone
    base = os.path.basename(path)
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].strip()
            where = f'{base}:{number}'
            if not line:
                table = None
                continue
            m = re.fullmatch(r'network\s+"([^"]+)"', line)
            if m:
                net = Network(m.group(1), where)
                networks.append(net)
                table = None
                continue
            if net is None:
                raise TableError(f'{where}: text before any network')
            m = re.fullmatch(r'program\s+(\d+)\s+"([^"]+)"', line)
            if m:
                net.programs.append((int(m.group(1)), m.group(2)))
                net.symbols[int(m.group(1))] = {}
                continue
            m = re.fullmatch(r'steps of program\s+(\d+)', line)
            if m:
                owner = int(m.group(1))
                if owner not in net.symbols:
                    raise TableError(f'{where}: program {owner} is not one of this network')
                continue
            m = re.fullmatch(r'slots\s+(\d+)', line)
            if m:
                net.slots = int(m.group(1))
                continue
            m = re.fullmatch(r'in place\s+(?:program\s+(\d+)\s*:\s*)?([\d,\s]+)', line)
            if m:
                steps = {int(x) for x in m.group(2).replace(',', ' ').split()}
                if m.group(1) is None:
                    net.in_place.update(steps)
                elif int(m.group(1)) not in net.symbols:
                    raise TableError(f'{where}: program {m.group(1)} is not one of this network')
                else:
                    net.in_place_of.setdefault(int(m.group(1)), set()).update(steps)
                continue
            if not line.startswith('|'):
                raise TableError(f'{where}: cannot read "{line}"')
            row = cells(line)
            if all(re.fullmatch(r':?-+:?', c) for c in row):
                continue
            if table is None:
                head = [normalise(c) for c in row]
                if head[:3] == ['Step', 'Target', 'Value']:
                    table = ('steps', owner)
                    owner = None
                elif head[0] == 'Program':
                    table = ('by program', head)
                elif any(re.fullmatch(r'Program \d+', h) for h in head):
                    table = ('by symbol', head)
                else:
                    raise TableError(f'{where}: a table of no known kind')
                continue
            if table[0] == 'steps':
                if len(row) != 3:
                    raise TableError(f'{where}: a step needs three cells')
                net.rows.append((int(row[0]), row[1], row[2], where, table[1]))
            elif table[0] == 'by program':
                head = table[1]
                p = int(row[0])
                if p not in net.symbols:
                    raise TableError(f'{where}: program {p} is not one of this network')
                for h, c in zip(head[1:], row[1:]):
                    if h == 'Choice text':
                        if c.strip('"') != dict(net.programs)[p]:
                            raise TableError(f'{where}: program {p} is named "{dict(net.programs)[p]}"')
                        continue
                    net.symbols[p][h] = tokens(c)
            else:
                head = table[1]
                for h, c in zip(head[1:], row[1:]):
                    m = re.fullmatch(r'Program (\d+)', h)
                    if not m:
                        continue
                    p = int(m.group(1))
                    if p not in net.symbols:
                        raise TableError(f'{where}: program {p} is not one of this network')
                    net.symbols[p][normalise(row[0])] = tokens(c)
    return networks


def resolve(net):
    numbers = [p for p, _ in net.programs]
    if not numbers:
        raise TableError(f'{net.source}: a network without programs')
    programs = {p: Program(p, name, net) for p, name in net.programs}
    for p in numbers:
        steps = [r[0] for r in net.rows if r[4] in (None, p)]
        if steps != sorted(set(steps)):
            raise TableError(f'{net.source}: steps of program {p} out of order or repeated')
    for step, target_cell, value_cell, where, owner in net.rows:
        targets = per_program(target_cell, numbers, where)
        values = per_program(value_cell, numbers, where)
        for p in numbers:
            # A step that one of its cells gives to other programs only is absent from this one.
            if owner not in (None, p) or targets[p] is None or values[p] is None:
                continue
            symbols = net.symbols[p]
            target = Parser(substitute(tokens(targets[p]), symbols, where), where).target()
            value = Parser(substitute(tokens(values[p]), symbols, where), where).value()
            programs[p].rows.append((step, target, value))
    for p in programs.values():
        check(p)
    return list(programs.values())


def check(p):
    """Every (n) names an earlier step of the program, both outputs are set once, and the slot count holds."""
    known = set()
    outputs = []
    for step, target, e in p.rows:
        for node in walk(e, []):
            if node[0] == 'step' and node[1] not in known:
                raise TableError(f'{p.network.source}: program {p.number} step {step} uses ({node[1]}) '
                                 'before it is set')
            if node[0] == 'M':
                p.reads.append(node[1:])
        known.add(step)
        if target[0] in ('left', 'right'):
            outputs.append(target[0])
    if sorted(outputs) != ['left', 'right']:
        raise TableError(f'{p.network.source}: program {p.number} does not set each output once')
    if p.slots is not None and p.slots != len(p.reads):
        raise TableError(f'{p.network.source}: program {p.number} makes {len(p.reads)} modulated reads, '
                         f'not {p.slots}')


def load(folder):
    files = []
    by_number = {}
    if not os.path.isdir(folder):
        return files, by_number
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.txt'):
            continue
        programs = []
        for net in parse_file(os.path.join(folder, name)):
            programs.extend(resolve(net))
        for p in programs:
            if p.number in by_number:
                raise TableError(f'{p.network.source}: program {p.number} also in {by_number[p.number].network.source}')
            by_number[p.number] = p
        files.append((name[:-4], sorted(programs, key=lambda q: q.number)))
    return files, by_number


def line_length(size, n):
    return max(1, (size * n) >> 16)


def line_check(by_number, sizes):
    """No read R(B, N) or M(B, N, k) may reach a word that another line of its program writes."""
    faults = []
    for number in sorted(by_number):
        p = by_number[number]
        writes = {t[1] for _, t, _ in p.rows if t[0] == 'W'}
        for label, size in sizes.items():
            for step, _, e in p.rows:
                for node in walk(e, []):
                    if node[0] == 'R' and node[2] is not None:
                        base, n, text = node[1], node[2], f'R({node[1]}, {node[2]})'
                    elif node[0] == 'M':
                        base, n, text = node[1], node[2], f'M({node[1]}, {node[2]}, {node[3]})'
                    else:
                        continue
                    length = line_length(size, n)
                    for c in sorted(writes):
                        if 0 < (base - c) % WORDS <= length:
                            faults.append(f'float program {number} step {step} at {label}: {text} reaches '
                                          f'back to {c}, a word that line {c} writes')
    return faults


# ---------------------------------------------------------------------------------------------------------
# C++

LEVEL = {'+': 1, '-': 1, '*': 2, '/': 2}


def literal(value):
    text = repr(float(value))
    if 'e' in text or 'inf' in text:
        raise TableError(f'no literal for {value}')
    return f'{text}f'


def signed_base(base):
    return base - WORDS if base >= WORDS // 2 else base


def read_text(node, in_place):
    _, base, n, k = node
    inverted = 'true' if k in (1, 3) else 'false'
    tap = f'{{{n}, {base}, {k}, {inverted}}}'
    return f'read<program_tap{tap}>(m, reader)' if in_place else f'read<instance({tap})>(m, reader)'


def cpp(e, names, outer=0, right=False):
    """C++ for e; `names` maps step numbers and hoisted reads to their variables."""
    kind = e[0]
    if kind == 'x':
        return 'x'
    if kind == 'step':
        return names[('step', e[1])]
    if kind == 'R':
        return f'm[{signed_base(e[1])}]' if e[2] is None else f'm.behind({signed_base(e[1])}, {e[2]})'
    if kind == 'M':
        return names[id(e)]
    if kind == 'const':
        text = literal(e[1])
        return f'({text})' if e[1] < 0 and outer > 0 else text
    if kind == 'neg':
        return '-' + cpp(e[1], names, 3)
    if kind == 'bin':
        _, op, a, b = e
        level = LEVEL[op]
        text = f'{cpp(a, names, level)} {op} {cpp(b, names, level, right=True)}'
        if outer > level or (right and outer == level):
            return f'({text})'
        return text
    raise TableError(f'no C++ for {kind}')


def notation(e, outer=0, right=False):
    """A value as the table writes it, in ASCII, for the comments."""
    kind = e[0]
    if kind == 'x':
        return 'x'
    if kind == 'step':
        return f'({e[1]})'
    if kind == 'R':
        return f'R({signed_base(e[1])})' if e[2] is None else f'R({signed_base(e[1])}, {e[2]})'
    if kind == 'M':
        return f'M({signed_base(e[1])}, {e[2]}, {e[3]})'
    if kind == 'const':
        return str(float(e[1])) if e[1].denominator != 1 else str(e[1].numerator)
    if kind == 'neg':
        return '-' + notation(e[1], 3)
    _, op, a, b = e
    level = LEVEL[op]
    text = f'{notation(a, level)} {op} {notation(b, level, right=True)}'
    return f'({text})' if outer > level or (right and outer == level) else text


def target_notation(target):
    return {'keep': '-', 'left': 'left', 'right': 'right'}.get(target[0]) or f'W({signed_base(target[1])})'


HEADER = '''#pragma once

// Generated by emulations/mv2/gen/mv2_listings.py from gen/tables/{name}.txt. Do not edit: change the
// table and run the generator again (a test fails while the two differ).
//
// One device sample of each program on float memory, step by step as its table writes it (each step's
// number and value in the comment before it). Every value is the single-precision result of the grouping
// shown; a negation flips the sign bit. Modulated reads are made in the table's order, each taking the next
// allpass slot in the allpass kind.

#include "emulations/program_inline.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cstdint>

namespace qelm::sarvek::mv2 {{
'''


def program_body(p):
    head = f'[[QELM_PROGRAM_INLINE]] inline output_pair<float> table_program_{p.number}('
    count = len(p.reads)
    lines = [f'// "{p.name}": {count} modulated read{"" if count == 1 else "s"}.',
             'template <class Reader, class Context>',
             f'{head}Reader& reader, Context& context,',
             f'{" " * len(head)}std::uint32_t write_pos, float x) noexcept',
             '{',
             '    program_memory const m{context, write_pos};',
             '    output_pair<float> out;']
    used = set()
    for _, _, e in p.rows:
        used.update(node[1] for node in walk(e, []) if node[0] == 'step')
    names = {}
    for step, target, e in p.rows:
        lines.append(f'    // {step}: {target_notation(target)} <- {notation(e)}')
        # A value's modulated reads are made one statement each, in order: C++ leaves the order of a sum's
        # operands open, and the order assigns the allpass slots.
        reads = [node for node in walk(e, []) if node[0] == 'M']
        in_place = step in p.in_place
        if len(reads) == 1 and reads[0] is e:
            names[id(e)] = f'v{step}'
            value = read_text(e, in_place)
        else:
            for i, node in enumerate(reads):
                name = f'v{step}_{chr(ord("a") + i)}'
                names[id(node)] = name
                lines.append(f'    float const {name} = {read_text(node, in_place)};')
            value = cpp(e, names)
        if target[0] == 'keep' or step in used:
            lines.append(f'    float const v{step} = {value};')
            names[('step', step)] = f'v{step}'
            value = f'v{step}'
        if target[0] == 'W':
            lines.append(f'    m.store({signed_base(target[1])}, {value});')
        elif target[0] in ('left', 'right'):
            lines.append(f'    out.{target[0]} = {value};')
    lines.append('    return out;')
    lines.append('}')
    return '\n'.join(lines) + '\n'


def reads_table(p):
    out = [f'inline constexpr tap table_program_{p.number}_reads[] = {{']
    for b, n, k in p.reads:
        out.append(f'    {{{n}, {b}, {k}, {"true" if k in (1, 3) else "false"}}},')
    if not p.reads:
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
    by_number = {p.number: p for _, programs in files for p in programs}
    numbers = sorted(by_number)
    out = ['#pragma once', '',
           '// Generated by emulations/mv2/gen/mv2_listings.py. Do not edit: change the tables and run it again.',
           '//',
           "// Every program with a float table: its modulated reads in the order one device sample makes them,",
           '// and `table_program<P>`, the body of program P for the float dispatch.', '']
    for name, _ in files:
        out.append(f'#include "emulations/mv2/generated/float_{name}.h"')
    out += ['', '#include "emulations/modulated_tap_read.h"', '#include "emulations/program_inline.h"', '', '#include <cstdint>', '#include <span>', '',
            'namespace qelm::sarvek::mv2 {', '']
    for number in numbers:
        out.append(reads_table(by_number[number]).rstrip('\n'))
        out.append('')
    out += ['// The programs that have a float table.',
            '[[nodiscard]] constexpr bool has_table(int program) noexcept',
            '{',
            '    switch (program) {']
    out += [f'    case {number}:' for number in numbers]
    out += ['        return true;', '    default:', '        return false;', '    }', '}', '',
            "// A program's modulated reads on float memory, in order; empty for one without a table.",
            '[[nodiscard]] constexpr std::span<tap const> table_reads(int program) noexcept',
            '{',
            '    switch (program) {']
    for number in numbers:
        out.append(f'    case {number}:')
        out.append(f'        return {{table_program_{number}_reads, {len(by_number[number].reads)}}};')
    out += ['    default:', '        return {};', '    }', '}', '',
            'template <int Program, class Reader, class Context>',
            '[[QELM_PROGRAM_INLINE]] inline output_pair<float> table_program(Reader& reader, Context& context,',
            '                                                            std::uint32_t write_pos, float x) noexcept',
            '{',
            '    static_assert(has_table(Program));']
    for i, number in enumerate(numbers):
        keyword = 'if constexpr' if i == 0 else '} else if constexpr'
        out.append(f'    {keyword} (Program == {number}) {{')
        out.append(f'        return table_program_{number}(reader, context, write_pos, x);')
    out += ['    }', '}', '', '} // namespace qelm::sarvek::mv2']
    return '\n'.join(out) + '\n'


def render(files):
    out = {}
    for name, programs in files:
        out[f'float_{name}.h'] = group_header(name, programs)
    out['float_tables.h'] = index_header(files)
    return out
