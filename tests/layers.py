#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own.

The folders of src/, from the top: a file may include its own folder and any folder after it in this
list, never one before it.
"""
import pathlib
import re
import sys

LAYERS = ['plugin', 'gui', 'mixer', 'turbozerb', 'emulations', 'effects', 'dsp', 'parameters', 'platform']
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/', re.M)


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / 'src'
    faults = []
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYERS:
            faults.append(f'{path.relative_to(src)}: folder {folder} has no place among the layers')
            continue
        for target in INCLUDE.findall(path.read_text(encoding='utf-8')):
            if target in LAYERS and LAYERS.index(target) < LAYERS.index(folder):
                faults.append(f'{path.relative_to(src)} includes {target}/, which stands above {folder}/')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
