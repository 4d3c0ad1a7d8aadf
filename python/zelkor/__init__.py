"""Minimal unsatisfiable subsets (MUSes) of CNF formulas, in-process.

A formula is a list of clauses, each a list (or tuple) of nonzero DIMACS
literals (v or -v for variable v >= 1), as PySAT's CNF.clauses or
WCNF.soft hold them, or the path of a DIMACS CNF, GCNF or WCNF file (plain
or gzip/xz/lzma/bzip2-compressed). Every clause is a group of its own,
numbered from 1 in the order given; `groups` gives each clause a group
number instead (a group formula: the groups are what a MUS is made of),
and the clauses of `hard` are always kept (group 0).

    >>> import zelkor
    >>> r = zelkor.mus([[1], [-1, 2], [-2], [3]])
    >>> r.status, r.groups
    ('minimal', [1, 2, 3])
    >>> zelkor.check([[1], [-1, 2], [-2], [3]], r.groups).is_mus
    True
    >>> [f.groups for f in zelkor.enumerate([[1], [-1], [2], [-2], [1, 2]])]
    [[1, 2], [3, 4], [2, 4, 5]]

Options are keywords: the common ones by name (algorithm, backend,
first_core, witnesses, cpu_limit, conflict_limit, enumeration,
report_mcses, verbosity) and every other option of the program
(`zelkor --help`) by its name with '_' for '-': cs_heuristic=2 is
-cs-heuristic=2, mr=False is -mr=off.

Searches run with the GIL released, so threads with separate problems run
in parallel. Ctrl-C (SIGINT, or any signal whose Python handler raises)
stops a search within a fraction of a second and raises the handler's
exception (KeyboardInterrupt) with the partial Result as its attribute
`result`.

Failures raise zelkor.InputError (a formula that cannot be read or held:
a literal 0, a malformed file), zelkor.UsageError (options that cannot be
run, an unknown option) - both ValueErrors - or zelkor.Error, their base
(a file that cannot be opened); str() is the library's message and
`status` the exit status the program gives the same failure.
"""

import os as _os

from . import _zelkor
from ._zelkor import (
    CheckResult,
    Error,
    Found,
    InputError,
    Options,
    Problem,
    Result,
    Stats,
    UsageError,
    Witness,
    version,
)

__all__ = [
    "mus",
    "enumerate",
    "check",
    "Enumeration",
    "Problem",
    "Options",
    "Result",
    "Found",
    "Witness",
    "Stats",
    "CheckResult",
    "Error",
    "InputError",
    "UsageError",
    "version",
]

__version__ = version()

# The fields of Options; every other keyword goes through Options.set().
_NAMED = frozenset(
    (
        "algorithm",
        "backend",
        "first_core",
        "witnesses",
        "cpu_limit",
        "conflict_limit",
        "enumeration",
        "report_mcses",
        "verbosity",
    )
)


def _text(name, value):
    # bool before int: True is an int too.
    if isinstance(value, bool):
        return "on" if value else "off"
    if isinstance(value, (int, float, str)):
        return str(value)
    raise TypeError("option %s: %r is not a bool, int, float or str" % (name, value))


def _options(options):
    o = Options()
    for name, value in options.items():
        if name in _NAMED:
            setattr(o, name, value)
        else:
            o.set(name.replace("_", "-"), _text(name, value))
    return o


def _problem(clauses, groups, hard):
    if isinstance(clauses, Problem):
        if groups is not None or hard:
            raise TypeError("groups and hard come with clauses, not with a Problem")
        return clauses
    if isinstance(clauses, (str, bytes, _os.PathLike)):
        if groups is not None or hard:
            raise TypeError("groups and hard come with clauses, not with a file")
        return Problem.read(_os.fsdecode(clauses))
    return Problem(clauses, groups, hard)


def mus(clauses, groups=None, hard=(), **options):
    """One MUS: a set of groups that, with the hard clauses, is unsatisfiable,
    while dropping any one of them makes it satisfiable.

    clauses  a list of clauses (each a sequence of nonzero ints), a path
             (str or os.PathLike) of a CNF/GCNF/WCNF file, or a Problem.
    groups   the group number (>= 1; 0: hard) of each clause, parallel to
             clauses; without it clause i (from 0) is group i+1.
    hard     clauses that are always kept (group 0).
    options  algorithm='mishmash'|'delete', backend='glucose-simp'|'glucose'|
             'minisat-simp'|'minisat'|'cadical', first_core=True,
             witnesses=False (an assignment per group showing it critical),
             cpu_limit=0 (CPU seconds, 0: none), conflict_limit=0,
             verbosity=0, and any program option by name (cs_heuristic=2).

    Returns a Result: status 'minimal' with the MUS in groups (increasing);
    'satisfiable' (there is no MUS); 'incomplete' when a limit stopped the
    search (groups then unsatisfiable but maybe not minimal). Ctrl-C raises
    KeyboardInterrupt whose `result` is the partial Result.
    Raises InputError, UsageError (unknown option: ValueError) or Error.
    """
    problem = _problem(clauses, groups, hard)
    return _zelkor.mus(problem, _options(options))


def check(clauses, mus, groups=None, hard=()):
    """An independent verdict on a claimed MUS: the CaDiCaL library, not the
    engines that found the set, decides.

    clauses, groups, hard  the formula, as for mus() (or a path, or a Problem).
    mus                    the claimed group numbers (a list, or a Result or
                           Found whose groups are taken).

    Returns a CheckResult: is_mus, unsatisfiable, not_critical (claimed
    groups without which the rest stays unsatisfiable), unknown (numbers of
    no soft group), repeated.
    """
    problem = _problem(clauses, groups, hard)
    claimed = mus.groups if hasattr(mus, "groups") else mus
    return _zelkor.check(problem, [int(g) for g in claimed])


class Enumeration:
    """The MUSes (and MCSes) of a formula as an iterator of Found objects, each
    given as soon as the search finds it; the search pauses until the set is
    taken.

    Enumeration(clauses, groups=None, hard=(), all=True, mcses=False, **options)

    The arguments are those of enumerate(). close() (or leaving a `with`
    block, or dropping the last reference) stops the search and frees it.
    Once the iteration has ended, `result` is the final Result: status
    'complete' (every MUS was found), 'incomplete' (stopped: a limit, close()
    or Ctrl-C) or 'satisfiable', with the counts in result.stats; None
    before. Ctrl-C while waiting for the next set stops the search and
    raises KeyboardInterrupt (its `result`: the Result so far).
    """

    def __init__(self, clauses, groups=None, hard=(), all=True, mcses=False, **options):
        problem = _problem(clauses, groups, hard)
        o = _options(options)
        o.report_mcses = bool(mcses) or o.report_mcses
        self._it = _zelkor.Enumeration(problem, o, bool(all))

    def __iter__(self):
        return self

    def __next__(self):
        return next(self._it)

    def close(self):
        """Stops the search and frees it; the iteration ends."""
        self._it.close()

    @property
    def result(self):
        """The final Result once the iteration has ended; None before."""
        return self._it.result

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def enumerate(clauses, groups=None, hard=(), all=True, mcses=False, **options):
    """A generator of the MUSes of a formula, each a Found (kind 'mus',
    groups, minimal) yielded as the search finds it.

    clauses, groups, hard, options  as for mus(); enumeration='guided'|
                                    'unguided' picks the search.
    all    True: until every MUS is found; False: a partial enumeration
           that ends when its search does.
    mcses  also yield each minimal correction set found (kind 'mcs').

    Abandoning the generator (break, del, close()) stops the search at once
    and frees it; no thread is left running. The generator's return value
    (StopIteration.value, or `r = yield from zelkor.enumerate(...)`) is the
    final Result (status 'complete', 'incomplete' or 'satisfiable'; stats
    counts muses and mcses); use Enumeration to read it as an attribute.
    Options are checked at the call: unknown ones raise UsageError here.
    """
    return _drain(Enumeration(clauses, groups, hard, all, mcses, **options))


def _drain(it):
    try:
        for found in it:
            yield found
        return it.result
    finally:
        it.close()
