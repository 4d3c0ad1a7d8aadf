"""zelkor.enumerate and zelkor.Enumeration: every MUS against brute force,
and a consumer that stops early leaves no search behind."""

import gc
import os
import threading
import time

import pytest

import zelkor
from conftest import Truth, many_muses, random_cnf

_zelkor = zelkor._zelkor


def os_threads():
    return len(os.listdir("/proc/self/task"))


def small_group_formulas(rng, count):
    out = [
        ([[1], [-1], [2], [-2], [1, 2]], None, ()),
        ([[1], [-1, 2], [-2], [3]], None, ()),
        ([[1], [2], [3]], None, ()),  # satisfiable: no MUS
        ([[1], [1], [-1]], None, ()),  # two MUSes that share a clause
        ([[1], [-1], [2], [-2]], [3, 3, 9, 9], [[5]]),
        ([[1, 2], [-1], [-2]], None, [[]]),  # a hard empty clause: the empty set is the MUS
    ]
    for k in range(count):
        nv = rng.randint(2, 5)
        clauses = random_cnf(rng, nv, rng.randint(5, 11), width=rng.choice([1, 2, 2, 3]))
        groups = [rng.randint(1, 7) for _ in clauses] if k % 2 else None
        hard = random_cnf(rng, nv, 1, width=2) if k % 3 == 0 else ()
        out.append((clauses, groups, hard))
    return out


@pytest.mark.parametrize("enumeration", ["guided", "unguided"])
def test_all_muses_equal_brute_force(rng, enumeration):
    nonempty = 0
    for clauses, groups, hard in small_group_formulas(rng, 30):
        truth = Truth(clauses, groups, hard)
        expected = truth.all_muses()
        got = []
        gen = zelkor.enumerate(clauses, groups, hard, enumeration=enumeration)
        while True:
            try:
                f = next(gen)
            except StopIteration as stop:
                final = stop.value
                break
            assert f.kind == "mus" and f.minimal and f.groups == sorted(f.groups)
            got.append(f.groups)
        assert sorted(got) == expected, (clauses, groups, hard)
        assert len(set(map(tuple, got))) == len(got), "a MUS given twice"
        if expected:
            assert final.status == "complete"
            nonempty += 1
        else:
            assert final.status == "satisfiable"
        assert final.stats.muses == len(expected)
    assert nonempty > 15


def test_mcses_are_correction_sets(rng):
    kinds = {"mus": 0, "mcs": 0}
    for clauses, groups, hard in small_group_formulas(rng, 20):
        truth = Truth(clauses, groups, hard)
        muses = []
        for f in zelkor.enumerate(clauses, groups, hard, mcses=True):
            kinds[f.kind] += 1
            if f.kind == "mus":
                muses.append(f.groups)
                continue
            # Only the correction sets the search proved minimal are handed
            # over, so each must be one.
            assert f.minimal, (clauses, groups, f)
            rest = [g for g in truth.group_ids if g not in f.groups]
            assert truth.satisfiable(rest), (clauses, groups, f)
            for g in f.groups:
                assert not truth.satisfiable(rest + [g]), (clauses, groups, f)
        assert sorted(muses) == truth.all_muses()
    assert kinds["mcs"] > 10


def test_partial_enumeration_gives_true_muses(rng):
    clauses = many_muses(4)
    truth = Truth(clauses)
    it = zelkor.Enumeration(clauses, all=False)
    found = [f.groups for f in it]
    assert found and all(truth.is_mus(g) for g in found)
    assert it.result.status in ("complete", "incomplete")
    assert it.result.stats.muses == len(found)


def test_a_complete_run_on_many_muses():
    n = 5
    it = zelkor.Enumeration(many_muses(n))
    assert it.result is None
    muses = [f.groups for f in it]
    assert len(muses) == 2**n == len(set(map(tuple, muses)))
    assert it.result.status == "complete"
    # The iteration stays ended.
    with pytest.raises(StopIteration):
        next(it)


def leftovers_settle(base_threads):
    # The search thread is joined before close() returns; the OS may take a
    # moment to drop a joined thread from /proc.
    for _ in range(100):
        if os_threads() <= base_threads:
            return True
        time.sleep(0.01)
    return False


@pytest.mark.parametrize("how", ["break", "del", "close", "with", "gc"])
def test_abandoned_after_one_set(how):
    # Thousands of MUSes: a run to the end would take far longer than this test.
    clauses = many_muses(14)
    base = os_threads()
    py_threads = threading.active_count()
    if how == "break":
        for f in zelkor.enumerate(clauses):
            break
    elif how == "del":
        gen = zelkor.enumerate(clauses)
        next(gen)
        del gen
    elif how == "close":
        gen = zelkor.enumerate(clauses)
        next(gen)
        gen.close()
    elif how == "with":
        with zelkor.Enumeration(clauses) as it:
            next(it)
            next(it)
        assert it.result.status == "incomplete"
        assert it.result.stats.muses >= 2
        with pytest.raises(StopIteration):
            next(it)
    else:
        gen = zelkor.enumerate(clauses)
        next(gen)
        cycle = [gen]
        cycle.append(cycle)
        del gen, cycle
        gc.collect()
    assert _zelkor._workers() == 0
    assert leftovers_settle(base)
    assert threading.active_count() == py_threads
    # A new run afterwards is whole.
    truth = Truth([[1], [-1], [2], [-2], [1, 2]])
    got = sorted(f.groups for f in zelkor.enumerate([[1], [-1], [2], [-2], [1, 2]]))
    assert got == truth.all_muses()


def test_closed_while_the_search_runs_ahead():
    it = zelkor.Enumeration(many_muses(14))
    next(it)
    # The search goes on to the next set meanwhile and waits there.
    time.sleep(0.05)
    it.close()
    assert _zelkor._workers() == 0
    assert it.result.status == "incomplete"


def test_never_started_and_closed_twice():
    it = zelkor.Enumeration(many_muses(3))
    it.close()
    it.close()
    assert it.result is None
    with pytest.raises(StopIteration):
        next(it)
    gen = zelkor.enumerate(many_muses(3))
    del gen
    assert _zelkor._workers() == 0


def test_one_problem_one_run_at_a_time():
    p = zelkor.Problem(many_muses(10))
    it = zelkor.Enumeration(p)
    next(it)
    with pytest.raises(zelkor.UsageError) as e:
        zelkor.mus(p)
    assert str(e.value) == "ERROR! The problem is in use by a run on another thread"
    it.close()
    # Free again once the enumeration is closed.
    assert zelkor.mus(p).status == "minimal"


def test_enumeration_refusals():
    # Options are checked at the call, before any iteration.
    with pytest.raises(zelkor.UsageError):
        zelkor.enumerate([[1], [-1]], no_such_option=True)
    with pytest.raises(zelkor.UsageError):
        zelkor.enumerate([[1], [-1]], enumeration="sideways")
    # What the back end cannot serve shows at the first step.
    gen = zelkor.enumerate([[1], [-1]], backend="cadical")
    with pytest.raises(zelkor.UsageError) as e:
        next(gen)
    assert "cadical" in str(e.value)
    assert _zelkor._workers() == 0
    with pytest.raises(zelkor.UsageError) as e:
        next(iter(zelkor.Enumeration([[1], [-1]], witnesses=True)))
    assert "-print-witnesses" in str(e.value)


def test_reprs_and_yield_from():
    def collect():
        final = yield from zelkor.enumerate([[1], [-1], [2], [-2], [1, 2]])
        yield final

    items = list(collect())
    final = items.pop()
    assert [repr(f) for f in items] == [
        "Found(kind='mus', groups=[1, 2], minimal=True)",
        "Found(kind='mus', groups=[3, 4], minimal=True)",
        "Found(kind='mus', groups=[2, 4, 5], minimal=True)",
    ]
    assert final.status == "complete" and final.stats.muses == 3
    assert zelkor.check([[1], [-1], [2], [-2], [1, 2]], items[2]).is_mus
