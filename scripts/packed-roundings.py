#!/usr/bin/env python3
"""Lists the functions in which GCC packs round trips double -> float -> double into one vector.

GCC 12 folds such a packed pair of conversions away and keeps the doubles unrounded (see
src/effects/float_rounding.h), so every function listed computes something else than it says unless the
rounding there does not matter. The script configures a build folder of its own for the compile
commands, compiles each of our sources once more with the vectorisers' dumps and reads them; nothing is
linked. Exits 1 when it lists a function or a source does not compile.

    scripts/packed-roundings.py [--jobs N] [--build FOLDER] [--sources src,tests,bench]
"""
import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

NARROWED = re.compile(r'^\s*(\S+) = \((?:const )?vector\((\d+)\) float\) (\S+);')
WIDENED = re.compile(r'^\s*(\S+) = \((?:const )?vector\((\d+)\) double\) (\S+);')
FUNCTION = re.compile(r'^;; Function (.*?) \(')
DUMPS = ['-fdump-tree-vect', '-fdump-tree-slp1', '-fdump-tree-slp2']


def packed_round_trips(dump: pathlib.Path) -> set[str]:
    """The functions of one dump in which a vector narrowed to float is widened straight back."""
    found, function, narrowed = set(), None, set()
    for line in dump.read_text(errors='replace').splitlines():
        if m := FUNCTION.match(line):
            function, narrowed = m.group(1), set()
        elif m := NARROWED.match(line):
            narrowed.add(m.group(1))
        elif (m := WIDENED.match(line)) and m.group(3) in narrowed:
            found.add(function)
    return found


def compile_with_dumps(entry: dict, into: pathlib.Path) -> tuple[str, set[str] | None]:
    """The functions listed for one source, or None when it does not compile."""
    arguments = shlex.split(entry['command'])
    if '-o' in arguments:
        arguments[arguments.index('-o') + 1] = os.devnull
    prefix = into / re.sub(r'[^A-Za-z0-9_.]', '_', entry['file'])
    compiled = subprocess.run(arguments + DUMPS + ['-dumpdir', f'{prefix}-'], cwd=entry['directory'],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = set()
    for dump in into.glob(f'{prefix.name}-*'):
        found |= packed_round_trips(dump)
        dump.unlink()
    return entry['file'], found if compiled.returncode == 0 else None


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    parser.add_argument('--build', type=pathlib.Path, default=root / 'build' / 'roundings')
    parser.add_argument('--sources', default='src,tests,bench')
    options = parser.parse_args()

    subprocess.run(['cmake', '-S', str(root), '-B', str(options.build), '-DCMAKE_BUILD_TYPE=Release',
                    '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON'], check=True, stdout=subprocess.DEVNULL)
    folders = tuple(str(root / folder) + os.sep for folder in options.sources.split(','))
    entries = [e for e in json.loads((options.build / 'compile_commands.json').read_text())
               if e['file'].startswith(folders)]

    listed = collections.defaultdict(set)
    failed = []
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for source, found in pool.map(lambda e: compile_with_dumps(e, pathlib.Path(scratch)), entries):
            if found is None:
                failed.append(source)
            elif found:
                listed[source] |= found
    for source in sorted(listed):
        print(os.path.relpath(source, root))
        for function in sorted(listed[source]):
            print('   ', function)
    for source in sorted(failed):
        print(f'{os.path.relpath(source, root)}: does not compile; not searched', file=sys.stderr)
    return 1 if listed or failed else 0


if __name__ == '__main__':
    sys.exit(main())
