"""Finding and reading benchmark instances, for every driver in bench/.

Instances are taken as published: comment lines anywhere, plain or
compressed with gzip, xz/lzma or bzip2 (recognised by their first bytes, as
zelkor recognises them). A run that cannot find or read its instances stops
before it starts, with a message and exit status 2; a parse error that a
program reports during a run is an error of the benchmark too, never an
unsolved instance (ERRORS below).
"""

import bz2
import gzip
import lzma
import os
import re
import sys

COMPRESSED = (".gz", ".xz", ".lzma", ".bz2")
# Exit status of a driver whose instances are missing, unreadable or
# rejected by the reader.
INPUT_ERROR = 2
# Exit statuses of zelkor, zelkor-sat and zelkor-parse that say the run did
# not get a formula: 1 the file could not be opened (or a command-line
# error), 3 a syntax error or an input that could not be read to its end.
ERRORS = {1: "could not open the input or bad command line (exit 1)", 3: "parse error (exit 3)"}


def fail(message):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
    sys.exit(INPUT_ERROR)


def suffixes(kinds):
    """File-name endings of instances of the given kinds (".cnf", ...):
    plain and every compressed form."""
    return tuple(k + c for k in kinds for c in ("",) + COMPRESSED)


def strip_compression(name):
    for c in COMPRESSED:
        if name.endswith(c):
            return name[: -len(c)]
    return name


def open_instance(path):
    """The decompressed bytes of an instance, as a binary stream."""
    with open(path, "rb") as f:
        head = f.read(6)
    if head.startswith(b"\x1f\x8b"):
        return gzip.open(path, "rb")
    if head.startswith(b"BZh"):
        return bz2.open(path, "rb")
    if head.startswith(b"\xfd7zXZ\x00") or head.startswith(b"\x5d\x00\x00"):
        return lzma.open(path, "rb")
    return open(path, "rb")


def listing(directory, kinds, what):
    """Sorted paths of the instances of `kinds` in `directory`. An empty
    name means no directory; one that does not exist ends the run."""
    if not directory:
        return []
    if not os.path.isdir(directory):
        fail(f"{what} directory {directory} does not exist")
    ends = suffixes(kinds)
    return sorted(os.path.join(directory, f) for f in os.listdir(directory) if f.endswith(ends))


def unreadable(path):
    """Why `path` cannot be read to its end, or None."""
    try:
        with open_instance(path) as f:
            while f.read(1 << 20):
                pass
    except (OSError, EOFError, lzma.LZMAError) as e:
        return str(e) or type(e).__name__
    return None


def select(files, pattern, dirs):
    """The files whose names match `pattern`, each readable to its end;
    otherwise the run ends here, saying how many could not be read."""
    chosen = [f for f in files if re.search(pattern, os.path.basename(f))]
    if not chosen:
        where = ", ".join(d for d in dirs if d)
        fail(f"no instance in {where or 'no directory'}" + (f" matches --filter {pattern!r}" if pattern else ""))
    bad = [(f, why) for f in chosen for why in [unreadable(f)] if why]
    if bad:
        print(f"{len(bad)} of {len(chosen)} instances cannot be read:", file=sys.stderr)
        for f, why in bad:
            print(f"  {f}: {why}", file=sys.stderr)
        sys.exit(INPUT_ERROR)
    return chosen


def report_errors(errors, total):
    """Prints the runs that ended in a reader error ((instance, who, status)
    triples) and returns the driver's exit status for them."""
    if not errors:
        return 0
    names = sorted({e[0] for e in errors})
    print(f"\nERROR: {len(names)} of {total} instances could not be read by the program under test "
          f"({len(errors)} runs); not counted as unsolved:")
    for name, who, status in errors:
        # Only zelkor's own programs give their statuses these meanings.
        why = ERRORS.get(status) if who != "picomus" else None
        print(f"  {name} ({who}): {why or f'exit {status}'}")
    return INPUT_ERROR
