#!/usr/bin/env python3
"""Compares the kernel instances compiled into an nvcc library with a grid.

usage: kernel_instances.py GRID ARCHIVE

ARCHIVE is the static library of the nvcc build; its defined symbols are read
with `nm -C`. GRID lists the expected instances, one template per line:

  template=NAME args=A1,A2,... unit=REGEX KEY=VALUES ...

`args` names the template's arguments by position ("-" for one that is not
compared); each KEY is one of those names with its values, comma-separated,
or FIRST:LAST:STEP for integers. The line expands to the product of its
values. Every expected instance must be defined exactly once, in an object
whose name matches `unit`, and the archive must define no other instance of
the template with as many template arguments. Lines starting with '#' are
comments.
"""
import itertools
import re
import subprocess
import sys


def split_top_level(text):
    """Splits a template argument list at commas outside brackets."""
    parts, depth, current = [], 0, ''
    for ch in text:
        if ch in '<(':
            depth += 1
        elif ch in '>)':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(current.strip())
            current = ''
        else:
            current += ch
    parts.append(current.strip())
    return parts


def normalise(value):
    """One spelling per type: no spaces, thrust's versioned namespace and
    default arguments dropped (counting_iterator<int>)."""
    value = value.replace(' ', '')
    if 'counting_iterator<int' in value:
        return 'counting_iterator<int>'
    return re.sub(r'^trelvik::', '', value)


def expand(values):
    if re.fullmatch(r'-?\d+:-?\d+:\d+', values):
        first, last, step = (int(v) for v in values.split(':'))
        return [str(v) for v in range(first, last + 1, step)]
    return [normalise(v) for v in values.split(',')]


def read_grid(path):
    grid = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            fields = dict(field.split('=', 1) for field in line.split())
            name = fields.pop('template')
            args = fields.pop('args').split(',')
            unit = re.compile(fields.pop('unit'))
            keys = [a for a in args if a != '-']
            if sorted(keys) != sorted(fields):
                sys.exit(f'{path}:{number}: values for {sorted(keys)} expected, got {sorted(fields)}')
            entry = grid.setdefault(name, {'args': args, 'expected': {}})
            if entry['args'] != args:
                sys.exit(f'{path}:{number}: {name} listed with other arguments before')
            for combo in itertools.product(*(expand(fields[k]) for k in keys)):
                entry['expected'][combo] = unit
    return grid


def defined_instances(archive, names):
    out = subprocess.run(['nm', '-C', '--defined-only', '-A', archive], capture_output=True, text=True,
                         check=True).stdout
    found = {}
    for line in out.splitlines():
        # archive:member.o: address type symbol
        m = re.match(r'[^:]*:([^:]+):\s*\S*\s+\S\s+(.*)$', line)
        if not m:
            continue
        member, symbol = m.groups()
        if '[clone' in symbol:
            continue
        if symbol.startswith('void '):
            symbol = symbol[len('void '):]
        for name in names:
            prefix = name + '<'
            if not symbol.startswith(prefix):
                continue
            depth, end = 1, len(prefix)
            while depth > 0 and end < len(symbol):
                depth += {'<': 1, '>': -1}.get(symbol[end], 0)
                end += 1
            # Only the function itself, not its local statics or guards.
            if not symbol[end:].startswith('(') or not symbol.endswith(')'):
                continue
            args = [normalise(a) for a in split_top_level(symbol[len(prefix):end - 1])]
            found.setdefault(name, []).append((tuple(args), member))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    grid = read_grid(sys.argv[1])
    found = defined_instances(sys.argv[2], list(grid))
    problems = []
    total = 0
    for name, entry in grid.items():
        positions = [i for i, a in enumerate(entry['args']) if a != '-']
        seen = {}
        for args, member in found.get(name, []):
            if len(args) != len(entry['args']):
                continue  # another overload of the name (a dispatcher)
            key = tuple(args[i] for i in positions)
            seen.setdefault(key, []).append(member)
        for key, unit in entry['expected'].items():
            members = seen.pop(key, [])
            label = f'{name} ({", ".join(key)})'
            if not members:
                problems.append(f'missing: {label}')
            elif len(members) > 1:
                problems.append(f'defined {len(members)} times: {label} in {", ".join(members)}')
            elif not unit.search(members[0]):
                problems.append(f'in the wrong unit: {label} in {members[0]}')
        for key, members in seen.items():
            problems.append(f'not in the grid: {name} ({", ".join(key)}) in {", ".join(members)}')
        total += len(entry['expected'])
        print(f'{name}: {len(entry["expected"])} instances expected')
    for p in problems:
        print(p)
    if problems:
        sys.exit(f'{len(problems)} problems')
    print(f'all {total} instances present, each once')


if __name__ == '__main__':
    main()
