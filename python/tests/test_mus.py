"""zelkor.mus and zelkor.check: answers checked by brute force, by the
library's independent check and by the cadical program."""

import gzip
import os
import pydoc
import subprocess
import sys
import warnings

import pytest

import zelkor
from conftest import Truth, cadical_confirms_mus, pigeonhole, random_cnf, unsat_cnf, write_dimacs

BACKENDS = ["glucose-simp", "glucose", "minisat-simp", "minisat", "cadical"]


def small_cases(rng, count):
    """Random small group formulas, some with hard clauses, most unsatisfiable."""
    out = []
    for k in range(count):
        nv = rng.randint(3, 6)
        clauses = random_cnf(rng, nv, rng.randint(8, 20), width=rng.choice([1, 2, 2, 3]))
        if k % 3 == 0:
            groups = None
        else:
            groups = [rng.choice([0, 2, 5, 7, 11, 12]) if k % 3 == 2 else rng.randint(1, 6) for _ in clauses]
        hard = random_cnf(rng, nv, 2, width=3) if k % 4 == 1 else ()
        out.append((clauses, groups, hard))
    return out


def test_small_formulas_agree_with_brute_force(rng):
    seen = {"minimal": 0, "satisfiable": 0}
    for clauses, groups, hard in small_cases(rng, 60):
        truth = Truth(clauses, groups, hard)
        all_groups = truth.group_ids
        r = zelkor.mus(clauses, groups, hard)
        if truth.satisfiable(all_groups):
            assert r.status == "satisfiable", (clauses, groups, hard)
            assert r.groups == []
        else:
            assert r.status == "minimal", (clauses, groups, hard)
            assert truth.is_mus(r.groups), (clauses, groups, hard, r.groups)
            assert r.groups == sorted(r.groups)
            assert zelkor.check(clauses, r.groups, groups, hard).is_mus
        seen[r.status] += 1
    assert seen["minimal"] > 20 and seen["satisfiable"] > 3


def test_every_backend_and_algorithm_finds_a_checked_mus(rng, tmp_path):
    clauses = unsat_cnf(rng, tmp_path, 40, 240)
    for backend in BACKENDS:
        for algorithm in ["mishmash", "delete"]:
            r = zelkor.mus(clauses, backend=backend, algorithm=algorithm)
            assert r.status == "minimal", (backend, algorithm)
            c = zelkor.check(clauses, r)
            assert c.is_mus, (backend, algorithm, c)


def test_memory_and_files_give_the_same_mus(tmp_path, rng):
    clauses = unsat_cnf(rng, tmp_path, 50, 260)
    cnf = tmp_path / "f.cnf"
    write_dimacs(str(cnf), clauses)
    from_memory = zelkor.mus(clauses)
    for path in [str(cnf), cnf]:  # str and os.PathLike
        assert zelkor.mus(path).groups == from_memory.groups
    gz = tmp_path / "f.cnf.gz"
    gz.write_bytes(gzip.compress(cnf.read_bytes()))
    assert zelkor.mus(gz).groups == from_memory.groups
    assert zelkor.check(gz, from_memory).is_mus
    assert cadical_confirms_mus(tmp_path, clauses, list(range(1, len(clauses) + 1)), [], from_memory.groups)

    # A group formula with hard clauses, as a GCNF file and in memory.
    groups = [1 + i % 17 for i in range(len(clauses))]
    hard = clauses[:20]
    soft, soft_groups = clauses[20:], groups[20:]
    gcnf = tmp_path / "f.gcnf"
    write_dimacs(str(gcnf), soft, soft_groups, hard)
    a = zelkor.mus(soft, soft_groups, hard)
    b = zelkor.mus(gcnf)
    assert a.status == b.status == "minimal"
    assert a.groups == b.groups
    assert 0 not in a.groups
    assert cadical_confirms_mus(tmp_path, soft, soft_groups, hard, a.groups)

    # The same clauses with the hard ones as group 0 among the groups.
    c = zelkor.mus(hard + soft, [0] * len(hard) + soft_groups)
    assert c.groups == a.groups


def test_wcnf_file_hard_and_soft(tmp_path):
    w = tmp_path / "f.wcnf"
    w.write_text("p wcnf 2 5 9\n9 1 2 0\n1 -1 0\n1 -2 0\n1 1 0\n1 2 0\n")
    r = zelkor.mus(w)
    # Group numbers of a WCNF are its soft clauses' numbers from 1.
    assert r.status == "minimal"
    assert r.groups == [1, 2]
    assert zelkor.check(w, r).is_mus
    assert zelkor.mus([[-1], [-2], [1], [2]], hard=[[1, 2]]).groups == [1, 2]


def test_pysat_style_inputs_give_one_answer(rng, tmp_path):
    clauses = unsat_cnf(rng, tmp_path, 30, 150)
    expected = zelkor.mus(clauses).groups
    shapes = {
        "tuples": [tuple(c) for c in clauses],
        "tuple of tuples": tuple(tuple(c) for c in clauses),
        "ranges and lists": [range(c[0], c[0] + 1) if c[0] > 0 else c for c in clauses],
        "generator": (c for c in clauses),
    }
    # A range holds one literal of the clause only: rebuild the expectation.
    shapes_expect = {k: expected for k in shapes}
    ranged = [[c[0]] if c[0] > 0 else c for c in clauses]
    shapes_expect["ranges and lists"] = zelkor.mus(ranged).groups
    for name, value in shapes.items():
        assert zelkor.mus(value).groups == shapes_expect[name], name


def test_groups_numbers_are_kept(rng):
    # Sparse group numbers, not in increasing order.
    clauses = [[1], [-1, 2], [-2], [3], [-3]]
    groups = [40, 7, 1000, 7, 2]
    r = zelkor.mus(clauses, groups)
    assert r.status == "minimal"
    truth = Truth(clauses, groups)
    assert truth.is_mus(r.groups)
    assert set(r.groups) <= set(groups)
    c = zelkor.check(clauses, r.groups + [5, r.groups[0]], groups)
    assert not c.is_mus and c.unknown == [5] and c.repeated == [r.groups[0]]
    c = zelkor.check(clauses, [40, 7, 1000, 2], groups)
    # Two MUSes: {40, 7, 1000} and {7, 2}.
    assert c.unsatisfiable and c.not_critical == [2, 40, 1000]
    assert r.groups in ([7, 40, 1000], [2, 7])


def test_hard_clauses_are_never_in_the_mus():
    # Without the hard clauses nothing is unsatisfiable.
    hard = [[-1, -2], [1, 3]]
    soft = [[1], [2], [-3], [4]]
    r = zelkor.mus(soft, hard=hard)
    assert r.status == "minimal"
    assert Truth(soft, None, hard).is_mus(r.groups)
    assert zelkor.mus(soft).status == "satisfiable"
    assert zelkor.mus([[1], [2]], hard=[[-1]]).groups == [1]


@pytest.mark.parametrize(
    "options",
    [
        dict(cs_heuristic=2),
        dict(mr=False),
        dict(mr=True, recursivemr=True),
        dict(first_core=False),
        dict(algorithm="delete", backend="minisat"),
        dict(enumeration="unguided"),
        dict(conflict_limit=10**9, cpu_limit=100.0),
        dict(alg="delete"),
        dict(bound_amc_decay=0.5),
    ],
)
def test_options_by_name(rng, tmp_path, options):
    clauses = unsat_cnf(rng, tmp_path, 40, 240)
    r = zelkor.mus(clauses, **options)
    assert r.status == "minimal"
    assert zelkor.check(clauses, r).is_mus


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(no_such_option=1), 'ERROR! Unknown option "no-such-option".'),
        (dict(cs_heuristic="many"), 'ERROR! value <many> is not a number for option "cs-heuristic".'),
        (dict(mr="maybe"), 'ERROR! value <maybe> is not a switch (on/off) for option "mr".'),
        (dict(algorithm="quick"), 'Unknown algorithm "quick"'),
        (dict(backend="lingeling"), 'Invalid backend "lingeling"'),
        (dict(cpu_limit=-1.0), "ERROR! value <-1.000000> is too small for option \"cpu_limit\"."),
    ],
)
def test_options_that_cannot_run(options, message):
    with pytest.raises(zelkor.UsageError) as e:
        zelkor.mus([[1], [-1]], **options)
    assert str(e.value) == message
    assert isinstance(e.value, ValueError) and isinstance(e.value, zelkor.Error)
    assert e.value.status == 1


def test_option_values_of_the_wrong_type():
    with pytest.raises(TypeError):
        zelkor.mus([[1], [-1]], cs_heuristic=[2])
    with pytest.raises(TypeError):
        zelkor.mus([[1], [-1]], cpu_limit="soon")


@pytest.mark.parametrize(
    "clauses, groups, hard, error, message",
    [
        ([[1], [-1, 0]], None, (), zelkor.InputError, "ERROR! Literal 0 inside a clause (clauses[1])"),
        ([[1], [-1]], None, [[2, 0, 1]], zelkor.InputError, "ERROR! Literal 0 inside a clause (hard[0])"),
        ([[1], [2**31]], None, (), zelkor.InputError, "ERROR! Variable out of range: 2147483648 (clauses[1])"),
        ([[1], [2**70]], None, (), zelkor.InputError,
         "ERROR! Variable out of range: 1180591620717411303424 (clauses[1])"),
        ([[1], [-(2**30 + 1)]], None, (), zelkor.InputError,
         "ERROR! Variable out of range: -1073741825 (clauses[1])"),
        ([[1], [-1]], [1, -4], (), zelkor.InputError, "ERROR! Group -4 is out of range 0..2147483647 (clauses[1])"),
        ([[1], [-1]], [1], (), ValueError, "groups has 1 numbers for 2 clauses"),
        ([[1], [1.5]], None, (), TypeError, None),
        ([[1], 5], None, (), TypeError, "clauses[1] is not a clause (a sequence of ints)"),
        ([[1], "12"], None, (), TypeError, "clauses[1] is not a clause (a sequence of ints)"),
        ([[1], [-1]], ["a", 2], (), TypeError, None),
    ],
)
def test_clauses_that_cannot_be_read(clauses, groups, hard, error, message):
    with pytest.raises(error) as e:
        zelkor.mus(clauses, groups, hard)
    if message is not None:
        assert str(e.value) == message
    if error is zelkor.InputError:
        assert e.value.status == 3 and isinstance(e.value, ValueError)


def test_files_that_cannot_be_read(tmp_path):
    with pytest.raises(zelkor.Error) as e:
        zelkor.mus(tmp_path / "missing.cnf")
    assert not isinstance(e.value, ValueError)
    assert str(e.value) == "ERROR! Could not open file: %s" % (tmp_path / "missing.cnf")
    assert e.value.status == 1
    bad = tmp_path / "bad.cnf"
    bad.write_text("p cnf 2 2\n1 x 0\n")
    with pytest.raises(zelkor.InputError):
        zelkor.mus(bad)
    with pytest.raises(TypeError):
        zelkor.mus(bad, groups=[1])


def test_strict_reading_warns(tmp_path):
    f = tmp_path / "counts.cnf"
    f.write_text("p cnf 3 5\n1 0\n-1 0\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        p = zelkor.Problem.read(str(f), strict=True)
    assert p.kind == "cnf" and p.num_clauses == 2
    assert [str(w.message) for w in caught] == ["PARSE ERROR! DIMACS header mismatch: wrong number of clauses"]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        zelkor.Problem.read(str(f))
    assert caught == []


def test_satisfiable_formulas():
    for clauses, hard in [([[1], [2], [-1, -3]], ()), ([], ()), ([[1]], [[1, 2]])]:
        r = zelkor.mus(clauses, hard=hard)
        assert r.status == "satisfiable"
        assert r.groups == []


def test_empty_clause_is_a_mus_of_its_own():
    r = zelkor.mus([[1], [], [-1]])
    assert (r.status, r.groups) == ("minimal", [2])


def test_witnesses_show_each_group_critical(rng, tmp_path):
    for k in range(8):
        clauses = unsat_cnf(rng, tmp_path, 30, 150)
        groups = [1 + i % 23 for i in range(len(clauses))]
        hard = clauses[:5] if k % 2 else []
        r = zelkor.mus(clauses, groups, hard, witnesses=True)
        assert r.status == "minimal"
        assert [w.group for w in r.witnesses] == r.groups
        for w in r.witnesses:
            value = {abs(l): l > 0 for l in w.assignment}
            assert len(value) == len(w.assignment)

            def sat(c):
                return any(value.get(abs(l)) == (l > 0) for l in c)

            for c in hard:
                assert sat(c)
            for c, g in zip(clauses, groups):
                if g != w.group and g in r.groups:
                    assert sat(c), (w.group, g, c)
            assert not all(sat(c) for c, g in zip(clauses, groups) if g == w.group)
            group, assignment = w
            assert group == w.group and assignment == w.assignment


def test_limits_leave_the_run_incomplete():
    # Minutes of search without a limit.
    php = pigeonhole(11, 10)
    r = zelkor.mus(php, cpu_limit=0.2)
    assert r.status == "incomplete"
    r = zelkor.mus(php, conflict_limit=500, backend="minisat")
    assert r.status == "incomplete"
    assert r.stats.conflicts >= 500


def test_a_problem_serves_several_runs(rng, tmp_path):
    clauses = unsat_cnf(rng, tmp_path, 40, 240)
    p = zelkor.Problem(clauses)
    assert (p.kind, p.num_clauses, p.num_groups) == ("memory", 240, 240)
    a = zelkor.mus(p)
    b = zelkor.mus(p, algorithm="delete")
    assert zelkor.check(p, a).is_mus and zelkor.check(p, b).is_mus
    with pytest.raises(zelkor.UsageError):
        p.add_clause([1, 2])
    with pytest.raises(TypeError):
        zelkor.mus(p, groups=[1])


def test_problems_built_clause_by_clause():
    p = zelkor.Problem([])
    assert p.add_clause([1]) == 1
    assert p.add_clause([-1, 2], 5) == 5
    assert p.add_clause([-2]) == 6
    assert p.add_clause([3], 0) == 0
    r = zelkor.mus(p)
    assert (r.status, r.groups) == ("minimal", [1, 5, 6])
    with pytest.raises(zelkor.InputError):
        zelkor.Problem([]).add_clause([0])


def test_stats_and_reprs(rng):
    r = zelkor.mus([[1], [-1, 2], [-2], [3]], witnesses=True)
    assert r.stats.muses == 1 and r.stats.sat_calls >= 1 and r.stats.cpu_time >= 0
    text = repr(r)
    assert text.startswith("Result(status='minimal', groups=[1, 2, 3], witnesses=[Witness(group=1, assignment=[")
    assert "stats=Stats(cpu_time=" in text and "muses=1" in text
    c = zelkor.check([[1], [-1, 2], [-2], [3]], [1, 2, 3, 4])
    assert repr(c) == "CheckResult(is_mus=False, unsatisfiable=True, not_critical=[4], unknown=[], repeated=[])"


def test_help_shows_signatures_and_meaning():
    text = pydoc.render_doc(zelkor.mus, renderer=pydoc.plaintext)
    assert "mus(clauses, groups=None, hard=(), **options)" in text
    assert "One MUS" in text
    text = pydoc.render_doc(zelkor.enumerate, renderer=pydoc.plaintext)
    assert "enumerate(clauses, groups=None, hard=(), all=True, mcses=False, **options)" in text
    assert "Abandoning the generator" in text
    for obj in [zelkor.check, zelkor.Result, zelkor.Found, zelkor.CheckResult, zelkor.Problem, zelkor.Enumeration]:
        assert obj.__doc__ and len(obj.__doc__) > 40, obj


def test_module_examples():
    import doctest

    failed, attempted = doctest.testmod(zelkor)
    assert attempted > 0 and failed == 0



def test_the_installed_package(tmp_path):
    # The test run from ctest knows the build; by hand there is nothing to install.
    build = os.environ.get("ZELKOR_BUILD_DIR")
    if not build:
        pytest.skip("ZELKOR_BUILD_DIR is not set (ctest sets it)")
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["ZELKOR_CMAKE"], "--install", build, "--prefix", str(prefix)],
                   check=True, stdout=subprocess.DEVNULL)
    site = prefix / os.environ["ZELKOR_PYTHON_INSTALL_DIR"]
    assert (site / "zelkor" / "__init__.py").is_file()
    code = "import zelkor; print(zelkor.__file__); print(zelkor.mus([[1], [-1, 2], [-2], [3]]).groups)"
    env = dict(os.environ, PYTHONPATH=str(site), PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.run([sys.executable, "-c", code], env=env, cwd=str(tmp_path), check=True,
                         stdout=subprocess.PIPE, text=True).stdout.split("\n")
    assert out[0] == str(site / "zelkor" / "__init__.py")
    assert out[1] == "[1, 2, 3]"
