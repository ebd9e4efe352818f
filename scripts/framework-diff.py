#!/usr/bin/env python3
"""Makes, applies and checks our diffs of framework files (cmake/framework_patches/, its README).

A diff is the one `git diff --no-index --patience` gives between the installed file, read without its
carriage returns, and our changed copy, less git's own two header lines, with the narrowed hunks
below cut to their context. The same two files always give the same diff, byte for byte, so that a
diff carried over to a new framework release, or changed, is made by this script and by nothing else.

    scripts/framework-diff.py apply PATH [--into FOLDER]   # the installed file with our diff applied,
                                                           # as FOLDER/PATH (default /tmp/carry/PATH);
                                                           # the hunks that failed in FOLDER/PATH.rej
    scripts/framework-diff.py make PATH [--from FOLDER]    # cmake/framework_patches/PATH.diff made anew
                                                           # from FOLDER/PATH (default /tmp/carry/PATH)
    scripts/framework-diff.py check                        # each diff made anew from the installed file
                                                           # with the diff applied: it must be the one
                                                           # in the tree, byte for byte

PATH is the file's path under the modules folder. Exits 1 when a diff does not apply, or `check` finds
a diff that is not the one the script makes.
"""
import argparse
import difflib
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
PATCHES = ROOT / 'cmake' / 'framework_patches'
MODULES = pathlib.Path('/usr/share/juce/modules')

# Hunks given less context than git gives, each found by a line it takes out of the framework's file:
# (path, that line as it stands there, the lines of context kept on each side).
NARROWED = [
    # The two lines under setState's head are the framework's comment, a wording this tree does not
    # carry. Both sides alike: patch reads a hunk whose context is shorter on one side as one at the
    # start or the end of the file.
    ('juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp',
     '    tresult PLUGIN_API setState (IBStream* state) override', 1),
]

HUNK_HEADER = re.compile(r'^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@(.*)$')


def framework_text(modules: pathlib.Path, path: str) -> bytes:
    """The installed file's bytes without their carriage returns, as the diffs are written against."""
    return (modules / path).read_bytes().replace(b'\r', b'')


def narrowed(path: str, diff: str) -> str:
    """The diff with each hunk NARROWED names cut to its context."""
    cuts = [(line, kept) for narrowed_path, line, kept in NARROWED if narrowed_path == path]
    if not cuts:
        return diff
    lines = diff.split('\n')
    out = []
    k = 0
    while k < len(lines):
        header = HUNK_HEADER.match(lines[k])
        if header is None:
            out.append(lines[k])
            k += 1
            continue
        end = k + 1
        while end < len(lines) and lines[end][:1] in (' ', '-', '+', '\\'):
            end += 1
        body = lines[k + 1:end]
        kept = next((n for line, n in cuts if '-' + line in body), None)
        if kept is not None:
            leading = next((i for i, line in enumerate(body) if not line.startswith(' ')), len(body))
            trailing = next((i for i, line in enumerate(reversed(body)) if not line.startswith(' ')), len(body))
            cut_leading = max(0, leading - kept)
            cut_trailing = max(0, trailing - kept)
            body = body[cut_leading:len(body) - cut_trailing]
            old_start, old_count, new_start, new_count, where = header.groups()
            old_count = int(old_count if old_count is not None else 1) - cut_leading - cut_trailing
            new_count = int(new_count if new_count is not None else 1) - cut_leading - cut_trailing
            lines[k] = (f'@@ -{int(old_start) + cut_leading},{old_count} '
                        f'+{int(new_start) + cut_leading},{new_count} @@{where}')
        out.append(lines[k])
        out.extend(body)
        k = end
    return '\n'.join(out)


def make_diff(path: str, framework: bytes, changed: bytes, git: str) -> str:
    """Our diff of `path` from the framework's text to the changed one."""
    with tempfile.TemporaryDirectory() as folder:
        for side, text in (('a', framework), ('b', changed)):
            file = pathlib.Path(folder, side, path)
            file.parent.mkdir(parents=True)
            file.write_bytes(text)
        # Whatever the user's or the system's git configuration says: no colour, no other prefix,
        # no other tool, the context git gives by default.
        environment = dict(os.environ, GIT_CONFIG_NOSYSTEM='1', GIT_CONFIG_GLOBAL=os.devnull, LC_ALL='C')
        result = subprocess.run(
            [git, 'diff', '--no-index', '--no-prefix', '--patience', '--indent-heuristic', '--no-color',
             '--no-ext-diff', '--no-textconv', '--unified=3', f'a/{path}', f'b/{path}'],
            cwd=folder, env=environment, capture_output=True, text=True)
        if result.returncode not in (0, 1):
            raise RuntimeError(f'git diff failed: {result.stderr.strip()}')
    lines = result.stdout.split('\n')
    start = next((i for i, line in enumerate(lines) if line.startswith('--- ')), len(lines))
    return narrowed(path, '\n'.join(lines[start:]))


def apply_diff(diff: pathlib.Path, file: pathlib.Path, patch: str) -> subprocess.CompletedProcess:
    """Applies `diff` to `file` in place as configure does: no fuzz, never backwards."""
    return subprocess.run(
        [patch, '--forward', '--fuzz=0', '--no-backup-if-mismatch', '--reject-format=unified',
         f'--reject-file={file}.rej', f'--input={diff}', str(file)],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, env=dict(os.environ, LC_ALL='C'))


def check(modules: pathlib.Path, git: str, patch: str) -> int:
    diffs = sorted(PATCHES.rglob('*.diff'))
    if not diffs:
        print(f'framework-diff.py: no diffs in {PATCHES}', file=sys.stderr)
        return 1
    faults = 0
    with tempfile.TemporaryDirectory() as folder:
        for diff in diffs:
            path = diff.relative_to(PATCHES).as_posix()[:-len('.diff')]
            framework = framework_text(modules, path)
            file = pathlib.Path(folder, path)
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(framework)
            applied = apply_diff(diff, file, patch)
            if applied.returncode != 0:
                print(f'{diff.relative_to(ROOT)}: does not apply to {modules / path}:\n{applied.stdout}{applied.stderr}')
                faults += 1
                continue
            changed = file.read_bytes()
            committed = diff.read_text()
            made = make_diff(path, framework, changed, git)
            if made != committed:
                print(f'{diff.relative_to(ROOT)}: not the diff the script makes from {modules / path} and the '
                      f'file it gives; the script\'s, against the one in the tree:')
                sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), made.splitlines(True),
                                                           'in the tree', 'made'))
                faults += 1
            # The comparison's positive control: one line more in the changed file makes another diff.
            if make_diff(path, framework, changed + b'// one line more\n', git) == committed:
                print(f'{diff.relative_to(ROOT)}: a file changed further gives the same diff')
                faults += 1
    print(f'{len(diffs) - faults} of {len(diffs)} diffs made anew as they are in the tree')
    return 1 if faults else 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--modules', type=pathlib.Path, default=MODULES,
                        help='the installed modules folder (default: %(default)s)')
    parser.add_argument('--git', default='git', help='the git to run (default: %(default)s)')
    parser.add_argument('--patch', default='patch', help='the GNU patch to run (default: %(default)s)')
    commands = parser.add_subparsers(dest='command', required=True)
    apply_command = commands.add_parser('apply', help='the installed file with our diff applied')
    apply_command.add_argument('path')
    apply_command.add_argument('--into', type=pathlib.Path, default=pathlib.Path('/tmp/carry'))
    make_command = commands.add_parser('make', help='our diff made anew from a changed copy')
    make_command.add_argument('path')
    make_command.add_argument('--from', dest='source', type=pathlib.Path, default=pathlib.Path('/tmp/carry'))
    commands.add_parser('check', help='each diff in the tree is the one the script makes')
    arguments = parser.parse_args()

    if arguments.command == 'check':
        return check(arguments.modules, arguments.git, arguments.patch)
    path = pathlib.PurePosixPath(arguments.path).as_posix()
    diff = PATCHES / (path + '.diff')
    if arguments.command == 'apply':
        file = arguments.into / path
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_bytes(framework_text(arguments.modules, path))
        if not diff.is_file():
            print(f'{file}: the installed file; there is no diff {diff.relative_to(ROOT)} yet')
            return 0
        applied = apply_diff(diff, file, arguments.patch)
        sys.stdout.write(applied.stdout + applied.stderr)
        print(f'{file}: the installed file with {diff.relative_to(ROOT)} applied' +
              ('' if applied.returncode == 0 else f'; the hunks that failed are in {file}.rej'))
        return applied.returncode
    made = make_diff(path, framework_text(arguments.modules, path), (arguments.source / path).read_bytes(),
                     arguments.git)
    diff.parent.mkdir(parents=True, exist_ok=True)
    diff.write_text(made)
    print(f'{diff.relative_to(ROOT)} made from {arguments.source / path}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
