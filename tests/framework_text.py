#!/usr/bin/env python3
"""Fails when a file of ours holds the framework's own text.

The framework's files stay where Debian's package puts them; a change to one is a diff of ours in
cmake/framework_patches/, applied at configure (its README). This check finds what slips back: any
run of six or more significant lines of a file under src/, tests/, bench/ or cmake/ (the diffs
aside, whose context is the framework's by nature) that stands, in the same order, in a file of the
installed framework. A significant line is one with more than braces, brackets and punctuation on it,
and no comment alone: a licence block or a run of closing braces says nothing of whose code it is.
Lines are compared without their ends (the framework's end in CR LF) and with their spaces
collapsed, so that a copy re-indented is still found.

The framework's lines are indexed by the hashes of their runs of six, once, so that a check of the
whole tree reads the framework once and each of our lines a few times.
"""
import argparse
import pathlib
import re
import sys

RUN = 6
OUR_FOLDERS = ('src', 'tests', 'bench', 'cmake')
FRAMEWORK = pathlib.Path('/usr/share/juce/modules')
SKIPPED_SUFFIXES = {'.diff', '.png', '.jpg', '.wav', '.bin', '.gz', '.zip', '.pdf', '.ttf', '.otf'}
TRIVIAL = re.compile(r'^[\s{}()\[\];,.:]*$')
COMMENT = re.compile(r'^(//|/\*|\*|#(?!\s*(include|define|if|ifdef|ifndef|elif|else|endif|pragma|undef)\b))')
SPACES = re.compile(r'\s+')


def significant_lines(path: pathlib.Path):
    """(line number, text) of each significant line of the file, or nothing for a file not of text."""
    try:
        data = path.read_bytes()
    except OSError:
        return []
    if b'\0' in data[:8192]:
        return []
    return significant_lines_of(data.decode('utf-8', errors='replace'))


def significant_lines_of(text: str):
    lines = []
    for number, line in enumerate(text.splitlines(), start=1):
        text = SPACES.sub(' ', line.strip())
        if not text or TRIVIAL.match(text) or COMMENT.match(text):
            continue
        lines.append((number, text))
    return lines


def run_hashes(lines):
    hashes = [hash(text) for _, text in lines]
    return [hash(tuple(hashes[i:i + RUN])) for i in range(len(hashes) - RUN + 1)]


def index_framework(root: pathlib.Path):
    """Each hash of a run of six significant lines in the framework, with one file it stands in."""
    index = {}
    for path in sorted(root.rglob('*')):
        if not path.is_file() or path.suffix.lower() in SKIPPED_SUFFIXES:
            continue
        lines = significant_lines(path)
        for position, value in enumerate(run_hashes(lines)):
            index.setdefault(value, (path, lines[position][0]))
    return index


def runs_found(lines, index):
    """[first index, last index, framework file, its line] of each run of `lines` in the index, merged."""
    runs = []
    for position, value in enumerate(run_hashes(lines)):
        found = index.get(value)
        if found is None:
            continue
        if runs and position <= runs[-1][1] + 1:
            runs[-1][1] = position + RUN - 1
        else:
            runs.append([position, position + RUN - 1, found[0], found[1]])
    return runs


def our_files(root: pathlib.Path):
    for folder in OUR_FOLDERS:
        for path in sorted((root / folder).rglob('*')):
            if path.is_file() and path.suffix.lower() not in SKIPPED_SUFFIXES and '__pycache__' not in path.parts:
                yield path


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--framework', type=pathlib.Path, default=FRAMEWORK,
                        help='the installed modules folder (default: %(default)s)')
    parser.add_argument('--root', type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent,
                        help='the source tree (default: the one this script lies in)')
    arguments = parser.parse_args()
    if not arguments.framework.is_dir():
        print(f'framework_text.py: no framework at {arguments.framework}', file=sys.stderr)
        return 1

    index = index_framework(arguments.framework)
    # A positive control: a framework file with LF line ends and re-indented, as a copy of it might be,
    # is found whole.
    control = arguments.framework / 'juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp'
    if control.is_file():
        text = control.read_bytes().decode('utf-8', errors='replace').replace('\r\n', '\n')
        copy = significant_lines_of('\n'.join('    ' + line for line in text.split('\n')))
        runs = runs_found(copy, index)
        if len(copy) < RUN or not runs or runs[0][0] != 0 or runs[-1][1] != len(copy) - 1:
            print(f'framework_text.py: a re-indented copy of {control} is not found whole', file=sys.stderr)
            return 1
    elif not index:
        print(f'framework_text.py: found no lines in {arguments.framework}', file=sys.stderr)
        return 1

    faults = []
    checked = 0
    for path in our_files(arguments.root):
        checked += 1
        lines = significant_lines(path)
        for first, last, framework_file, framework_line in runs_found(lines, index):
            faults.append(f'{path.relative_to(arguments.root)}:{lines[first][0]}-{lines[last][0]}: '
                          f'{last - first + 1} significant lines as in {framework_file}:{framework_line}')

    for fault in faults:
        print(fault)
    print(f'{len(faults)} runs of {RUN} or more framework lines found in {checked} files; '
          f'{len(index)} runs of the framework indexed')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
