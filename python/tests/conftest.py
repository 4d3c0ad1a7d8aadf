"""Helpers of the module's tests: formulas built here, a brute-force ground
truth for small ones, and the cadical program as an outside oracle."""

import itertools
import os
import random
import subprocess

import pytest


def pigeonhole(pigeons, holes):
    """PHP(pigeons, holes): unsatisfiable when pigeons > holes, and hard for
    resolution long before it is large."""

    def x(i, j):
        return i * holes + j + 1

    clauses = [[x(i, j) for j in range(holes)] for i in range(pigeons)]
    for j in range(holes):
        for i in range(pigeons):
            for k in range(i + 1, pigeons):
                clauses.append([-x(i, j), -x(k, j)])
    return clauses


def random_cnf(rng, nvars, nclauses, width=3):
    out = []
    for _ in range(nclauses):
        vs = rng.sample(range(1, nvars + 1), width)
        out.append([v if rng.random() < 0.5 else -v for v in vs])
    return out


def unsat_cnf(rng, tmp_dir, nvars, nclauses):
    """A random 3-CNF that the cadical program finds unsatisfiable."""
    while True:
        clauses = random_cnf(rng, nvars, nclauses)
        if cadical_unsat(tmp_dir, clauses, "draw.cnf"):
            return clauses


def many_muses(n):
    """2^n MUSes: z_i follows from x_i and from y_i, and no z may hold all."""
    clauses = []
    for i in range(n):
        x, y, z = 3 * i + 1, 3 * i + 2, 3 * i + 3
        clauses += [[x], [y], [-x, z], [-y, z]]
    clauses.append([-(3 * i + 3) for i in range(n)])
    return clauses


class Truth:
    """Exhaustive answers for a formula with few variables and groups: every
    assignment that satisfies the hard clauses, as the set of groups it
    falsifies (a bit mask)."""

    def __init__(self, clauses, groups=None, hard=()):
        if groups is None:
            groups = list(range(1, len(clauses) + 1))
        self.group_ids = sorted(set(g for g in groups if g != 0))
        bit = {g: 1 << k for k, g in enumerate(self.group_ids)}
        nv = max([abs(l) for c in list(clauses) + list(hard) for l in c] + [0])
        assert nv <= 14, "too many variables for brute force"
        hard = list(hard) + [c for c, g in zip(clauses, groups) if g == 0]
        soft = [(c, bit[g]) for c, g in zip(clauses, groups) if g != 0]
        self.falsified = set()
        for bits in itertools.product((False, True), repeat=nv):
            val = lambda l: bits[abs(l) - 1] == (l > 0)  # noqa: E731
            if not all(any(val(l) for l in c) for c in hard):
                continue
            m = 0
            for c, b in soft:
                if not any(val(l) for l in c):
                    m |= b
            self.falsified.add(m)
        self.bit = bit

    def mask(self, groups):
        m = 0
        for g in groups:
            m |= self.bit[g]
        return m

    def satisfiable(self, groups):
        m = self.mask(groups)
        return any(f & m == 0 for f in self.falsified)

    def is_mus(self, groups):
        return not self.satisfiable(groups) and all(
            self.satisfiable([h for h in groups if h != g]) for g in groups
        )

    def all_muses(self):
        assert len(self.group_ids) <= 12
        out = []
        for r in range(len(self.group_ids) + 1):
            for s in itertools.combinations(self.group_ids, r):
                if self.is_mus(list(s)):
                    out.append(list(s))
        return sorted(out)


def write_dimacs(path, clauses, groups=None, hard=()):
    """A CNF file, or a GCNF one when there are groups or hard clauses."""
    nv = max([abs(l) for c in list(clauses) + list(hard) for l in c] + [0])
    with open(path, "w") as f:
        if groups is None and not hard:
            f.write("p cnf %d %d\n" % (nv, len(clauses)))
            for c in clauses:
                f.write(" ".join(map(str, c)) + " 0\n")
            return
        if groups is None:
            groups = list(range(1, len(clauses) + 1))
        f.write("p gcnf %d %d %d\n" % (nv, len(clauses) + len(hard), max(list(groups) + [0])))
        for c in hard:
            f.write("{0} " + " ".join(map(str, c)) + " 0\n")
        for c, g in zip(clauses, groups):
            f.write("{%d} " % g + " ".join(map(str, c)) + " 0\n")


def cadical_unsat(tmp_path, clauses, name="oracle.cnf"):
    """The cadical program's answer: True unsatisfiable, False satisfiable."""
    path = os.path.join(str(tmp_path), name)
    write_dimacs(path, clauses)
    rc = subprocess.run(["cadical", "-q", "-n", path], stdout=subprocess.DEVNULL).returncode
    assert rc in (10, 20), "cadical answered %d" % rc
    return rc == 20


def cadical_confirms_mus(tmp_path, clauses, groups, hard, mus):
    """The MUS is unsatisfiable with the hard clauses and each group is needed,
    by the cadical program (not the library's own check)."""
    by_group = {}
    for c, g in zip(clauses, groups):
        by_group.setdefault(g, []).append(c)
    base = list(hard) + by_group.get(0, [])
    if cadical_unsat(tmp_path, base + [c for g in mus for c in by_group[g]]) is not True:
        return False
    for g in mus:
        rest = base + [c for h in mus if h != g for c in by_group[h]]
        if cadical_unsat(tmp_path, rest):
            return False
    return True


@pytest.fixture
def rng():
    return random.Random(20260103)
