#!/usr/bin/env python3
"""The float table notation as the generator reads and writes it: shared tables with per-program symbols
and one-program steps, the grouping as written, negations, exact constants, and reads in their order."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import float_tables  # noqa: E402

SHARED = '''network "two programs"
program 24 "24. Large Dark 2.2 Sec"
program 26 "26. Large Bright 2.4 Sec"

| Constant | Role | Program 24 | Program 26 |
|---|---|---|---|
| H1 | a line | −8114 | −5716 |
| t5 | a whole read | M(0, 2000, 1) | R(0, 2) |

| Step | Target | Value |
|---|---|---|
| 1 | W(0) | x |
| 2 | – | M(H1, 1134, 2) |
| 8 | – | program 24 only: M(0, 2000, 1) |
| 9 | program 24 only: W(2024) | program 24 only: ((8) + R(2024, 2)) × 0.5 |
| 10 | – | program 24: R(2024, 2); program 26: R(0, 2) |
| 11 | left | −((10) + t5 × −0.25) |
| 12 | right | (2) − ((10) − (1)) + (2) × 1.5 × 0.5 |
'''


def render(text):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, 't.txt'), 'w', encoding='utf-8') as f:
            f.write(text)
        files, by_number = float_tables.load(folder)
        return by_number, float_tables.render(files)['float_t.h']


def body(header, program):
    start = header.index(f'table_program_{program}(')
    return header[start:header.index('\n}\n', start)]


class Notation(unittest.TestCase):
    def test_symbols_and_one_program_steps(self):
        by_number, header = render(SHARED)
        self.assertEqual([s for s, _, _ in by_number[24].rows], [1, 2, 8, 9, 10, 11, 12])
        self.assertEqual([s for s, _, _ in by_number[26].rows], [1, 2, 10, 11, 12])
        self.assertEqual(by_number[24].reads, [(24654, 1134, 2), (0, 2000, 1), (0, 2000, 1)])
        self.assertEqual(by_number[26].reads, [(27052, 1134, 2)])
        self.assertIn('m.store(2024, (v8 + m.behind(2024, 2)) * 0.5f);', body(header, 24))
        self.assertNotIn('2024', body(header, 26))
        self.assertIn('float const v10 = m.behind(0, 2);', body(header, 26))

    def test_grouping_negation_and_read_order(self):
        _, header = render(SHARED)
        program_24 = body(header, 24)
        # A read inside a value is made before the value, one statement each.
        self.assertIn('float const v11_a = read<instance({2000, 0, 1, true})>(m, reader);', program_24)
        self.assertIn('out.left = -(v10 + v11_a * (-0.25f));', program_24)
        self.assertIn('out.right = v2 - (v10 - v1) + v2 * 1.5f * 0.5f;', program_24)

    def test_steps_and_in_place_reads_of_one_program(self):
        text = SHARED + '''
in place program 26: 13

steps of program 24

| Step | Target | Value |
|---|---|---|
| 13 | W(−8) | M(0, 600, 2) |

steps of program 26

| Step | Target | Value |
|---|---|---|
| 13 | W(−8) | M(0, 300, 1) × 0.5 |
| 14 | – | M(0, 300, 1) |
'''
        by_number, header = render(text)
        self.assertEqual([s for s, _, _ in by_number[24].rows], [1, 2, 8, 9, 10, 11, 12, 13])
        self.assertEqual([s for s, _, _ in by_number[26].rows], [1, 2, 10, 11, 12, 13, 14])
        self.assertIn('m.store(-8, read<instance({600, 0, 2, false})>(m, reader));', body(header, 24))
        # Only its own step 13 is read in place; step 14 goes through an instance.
        self.assertIn('float const v13_a = read<program_tap{300, 0, 1, true}>(m, reader);', body(header, 26))
        self.assertIn('float const v14 = read<instance({300, 0, 1, true})>(m, reader);', body(header, 26))

    def test_faults_are_refused(self):
        faults = {
            'inexact': SHARED.replace('× 0.5 |', '× 0.1 |'),
            'unknown step': SHARED.replace('(2) − ((10)', '(13) − ((10)'),
            'unknown symbol': SHARED.replace('M(H1, 1134, 2)', 'M(H9, 1134, 2)'),
            'slots': SHARED.replace('program 26 "26. Large Bright 2.4 Sec"\n',
                                    'program 26 "26. Large Bright 2.4 Sec"\nslots 2\n'),
            'no left': SHARED.replace('| 11 | left |', '| 11 | – |'),
            'a step twice for one program': SHARED + '\nsteps of program 26\n\n| Step | Target | Value |\n| 12 | – | x |\n',
            'steps of no program here': SHARED + '\nsteps of program 25\n',
            'in place for no program here': SHARED.replace('| Constant |', 'in place program 25: 2\n\n| Constant |'),
        }
        for name, text in faults.items():
            with self.subTest(name):
                with self.assertRaises(float_tables.TableError):
                    render(text)


if __name__ == '__main__':
    unittest.main()
