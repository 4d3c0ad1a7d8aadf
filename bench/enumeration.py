#!/usr/bin/env python3
"""Benchmarks zelkor's MUS enumeration modes against each other.

Every CNF file of --cnf-dir and GCNF file of --gcnf-dir (as published:
comments allowed, plain or compressed with gzip, xz or bzip2) is enumerated
by each mode of --modes:
  guided    -all-cores -all-alg=guided
  unguided  -all-cores -all-alg=unguided
  partial   -some-cores (a partial search: "ALL MUSES GENERATED" there means
            its search ended, not that every MUS was found)
with -print-muses -print-mcses, each run in its own scratch directory so the
.mus/.mcs files it writes cannot collide. Runs share one CPU limit (-cpu-lim)
and a wall-clock guard (SIGINT, then SIGKILL); at most --jobs go at a time.
Times are the CPU time (user + system) of each child.

Per run the table gives the MUSes and MCSes written, whether the verdict was
"ALL MUSES GENERATED" and the CPU seconds. The modes are checked against each
other on the MUS sets themselves, not just their counts: a mode that
completed a full enumeration (guided or unguided) must contain every MUS any
other mode wrote, and two complete full enumerations must be equal. A run
whose file disagrees with its own "N MUSes found" line, or that writes a MUS
twice, is flagged too, and so is any MCS (of any mode) that is not a minimal
hitting set of a complete MUS collection (at most --mcs-check-limit sets).
Up to --verify MUSes of each run (first, last, then
evenly between) are checked with zelkor-check (cadical as the oracle). The
exit status is 2 when a directory is missing, an instance cannot be read or
a run ends in a parse error (zelkor exit 3; an error, not an incomplete
enumeration), else 1 when anything was refuted or any check above failed.

With --scaling the script instead times complete enumerations on generated
formulas whose MUS counts grow: the chain family (x1, then m copies of
-xi xi+1 for i = 1..k, then -x(k+1); m^k MUSes) with m = 2, k = 10..13, and
a seeded random 3-CNF with 8,776 MUSes. Every mode (guided, guided without
backtracking, unguided, partial) runs on every back end and on "lbd-plain"
(the default back end with every engine extension off), and the tables give
the targets: each mode on the default back end against the same mode on
-backend=minisat, the time per MUS at 8,000 MUSes against that at 1,000
(from the "U n : t" lines of -all-mus-times, over the second half before
each mark), and guided with backtracking against guided without. A ratio
above 2 is marked "!".
"""

import os
import sys

# This file's name shadows the standard enum module, which re, glob and
# others import; run as a script its directory comes first on the path.
_here = os.path.dirname(os.path.abspath(__file__))
sys.path[:] = [p for p in sys.path if os.path.abspath(p or ".") != _here]

import argparse
import glob
import hashlib
import importlib.util
import re
import shutil
import signal
import subprocess
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# bench/ is off the path (above), so the shared module is loaded by its file.
_spec = importlib.util.spec_from_file_location("instances", os.path.join(_here, "instances.py"))
instances = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(instances)
MODES = {
    "guided": ["-all-cores", "-all-alg=guided"],
    "unguided": ["-all-cores", "-all-alg=unguided"],
    "partial": ["-some-cores"],
}
# Only these promise every MUS when they complete.
FULL = ("guided", "unguided")


def signal_group(pid, sig):
    try:
        os.killpg(pid, sig)
    except ProcessLookupError:
        pass


def run(argv, cwd, wall, grace=15):
    """(exit status or None when killed by a signal, CPU seconds, stdout).

    SIGINT first so that zelkor still writes its files and verdict; SIGKILL
    only if it does not stop within the grace period."""
    with open(os.path.join(cwd, "stdout"), "w+b") as out:
        proc = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
        soft = threading.Timer(wall, signal_group, (proc.pid, signal.SIGINT))
        hard = threading.Timer(wall + grace, signal_group, (proc.pid, signal.SIGKILL))
        soft.start()
        hard.start()
        _, status, ru = os.wait4(proc.pid, 0)
        soft.cancel()
        hard.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)  # already reaped
        out.seek(0)
        text = out.read().decode(errors="replace")
    cpu = ru.ru_utime + ru.ru_stime
    return (None if os.WIFSIGNALED(status) else os.waitstatus_to_exitcode(status)), cpu, text


def read_sets(path, keep=0):
    """Digests of the sets of a .mus/.mcs file, in file order, the number of
    truncated lines (a killed run may leave one), and the sets themselves
    when there are at most `keep` of them (else None)."""
    digests, sets, bad = [], [], 0
    if not path:
        return digests, bad, sets
    with open(path) as f:
        for line in f:
            toks = line.split()
            if not toks or toks[-1] != "0":
                bad += 1
                continue
            # Order within a line is not part of the set.
            groups = sorted(int(t) for t in toks[:-1])
            digests.append(hashlib.blake2b(" ".join(map(str, groups)).encode(), digest_size=16).digest())
            if sets is not None:
                sets.append(frozenset(groups))
                if len(sets) > keep:
                    sets = None
    return digests, bad, sets


def nth_lines(path, picks):
    want, got = set(picks), {}
    with open(path) as f:
        for i, line in enumerate(f):
            if i in want:
                got[i] = line
    return [got[i] for i in picks if i in got]


def sample(n, k):
    """Indices of up to k of n items: first, last, then evenly between."""
    if n == 0 or k <= 0:
        return []
    if k == 1 or n == 1:
        return [0]
    k = min(k, n)
    return sorted({round(j * (n - 1) / (k - 1)) for j in range(k)})


def check_mus(formula, line, workdir, args):
    groups = os.path.join(workdir, "check.groups")
    with open(groups, "w") as f:
        f.write(line if line.endswith("\n") else line + "\n")
    argv = [args.check, "-q", f"-jobs={args.check_jobs}", f"-timeout={int(args.check_timeout)}",
            f"-tmpdir={workdir}", f"-groups={groups}", formula]
    status, _, out = run(argv, workdir, args.check_wall)
    if status == 0 and "MUS VERIFIED" in out:
        return "verified"
    if status == 2:
        return "refuted"
    return "undecided"


def one_file(workdir, ext):
    found = glob.glob(os.path.join(workdir, "*" + ext))
    return found[0] if len(found) == 1 else None


def run_mode(path, mode, args):
    workdir = tempfile.mkdtemp(prefix=mode + "-", dir=args.work)
    try:
        argv = [args.zelkor] + MODES[mode] + [
            "-verb=0", "-print-muses", "-print-mcses", f"-cpu-lim={int(args.timeout)}", path]
        status, cpu, out = run(argv, workdir, args.timeout * 1.5 + 10)
        r = dict(mode=mode, t=cpu, state="?", complete=False, muses=None, mcses=None, problems=[],
                 verified=0, refuted=0, undecided=0, refuted_at=[])
        if status is None:
            r["state"] = "killed"
        elif status in instances.ERRORS:
            r.update(state="error", status=status, muses=0, mcses=0, set=set(), mus_sets=None, mcs_sets=None)
            return r
        elif status != 0:
            r["state"] = f"rc{status}"
        elif re.search(r"^ALL MUSES GENERATED$", out, re.M):
            r["state"], r["complete"] = "yes", True
        elif re.search(r"^INCOMPLETE GENERATION$", out, re.M):
            r["state"] = "no"
        found = re.findall(r"^(\d+) MUSes found$", out, re.M)
        musf, mcsf = one_file(workdir, ".mus"), one_file(workdir, ".mcs")
        if status == 0 and not musf:
            r["problems"].append("no .mus file")
        mus, bad, r["mus_sets"] = read_sets(musf, args.mcs_check_limit if r["complete"] and mode in FULL else 0)
        mcs, mbad, r["mcs_sets"] = read_sets(mcsf, args.mcs_check_limit)
        r["muses"], r["mcses"] = len(mus), len(mcs)
        r["set"] = set(mus)
        if bad + mbad:
            r["problems"].append(f"{bad + mbad} truncated lines")
        if len(r["set"]) != len(mus):
            r["problems"].append(f"{len(mus) - len(r['set'])} duplicate MUSes")
        if len(set(mcs)) != len(mcs):
            r["problems"].append(f"{len(mcs) - len(set(mcs))} duplicate MCSes")
        if found and int(found[-1]) != len(mus):
            r["problems"].append(f"reports {found[-1]} MUSes, file has {len(mus)}")
        if status == 0 and not found:
            r["problems"].append("no 'MUSes found' line")
        if musf and mus:
            picks = sample(len(mus), args.verify)
            for i, line in zip(picks, nth_lines(musf, picks)):
                v = check_mus(path, line, workdir, args)
                r[v] += 1
                if v == "refuted":
                    r["refuted_at"].append(i + 1)
        return r
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def not_mcses(mcses, muses):
    """The sets among mcses that are not minimal hitting sets of the complete
    MUS collection muses, which is what every MCS must be."""
    bad = 0
    for c in mcses:
        if any(not (c & m) for m in muses):
            bad += 1
        elif any(not any(c & m == {g} for m in muses) for g in c):
            bad += 1  # g is hit elsewhere too, so c minus g still hits all
    return bad


def cross_check(rs):
    """Disagreements between the modes of one instance (dict mode -> run),
    and the number of MCSes checked against a complete MUS collection."""
    out, checked = [], 0
    for full in FULL:
        ref = rs.get(full)
        if not ref or not ref["complete"]:
            continue
        for m, r in rs.items():
            if m == full or r["muses"] is None:
                continue
            missing = len(r["set"] - ref["set"])
            if missing:
                out.append(f"{missing} MUSes of {m} not among complete {full}'s")
            # Once per pair: from the second full mode's side.
            if (m, full) == FULL and r["complete"] and r["set"] != ref["set"]:
                out.append(f"complete {m} ({r['muses']}) and {full} ({ref['muses']}) differ")
    # Against one complete collection only: the MUS sets were compared above.
    ref = next((rs[f] for f in FULL if f in rs and rs[f]["complete"] and rs[f]["mus_sets"] is not None), None)
    if ref:
        for m, r in rs.items():
            if r["mcs_sets"] is None:
                continue
            checked += len(r["mcs_sets"])
            bad = not_mcses(r["mcs_sets"], ref["mus_sets"])
            if bad:
                out.append(f"{bad} of the {len(r['mcs_sets'])} MCSes of {m} are not minimal hitting sets "
                           f"of the complete {ref['mode']} MUSes")
    return out, checked


SCALING_MODES = {
    "guided": ["-all-cores", "-all-alg=guided"],
    "guided-nobt": ["-all-cores", "-all-alg=guided", "-no-allmus-use-bt"],
    "unguided": ["-all-cores", "-all-alg=unguided"],
    "partial": ["-some-cores"],
}
BACKENDS = ("glucose-simp", "glucose", "minisat-simp", "minisat", "lbd-plain")
DEFAULT_BACKEND = "glucose-simp"
# The default back end with every engine extension off: the LBD engine as
# designed, whole engine copies, the hitting sets on the same engine family.
BACKEND_OPTS = {b: [f"-backend={b}"] for b in BACKENDS[:4]}
BACKEND_OPTS["lbd-plain"] = ["-backend=glucose-simp", "-no-lbd-bump-selectors", "-lbd-special-inc=-1",
                             "-no-lbd-first-watch", "-lbd-selector-levels=0", "-no-plain-forks",
                             "-no-lean-forks", "-no-hs-classic"]


def chain_cnf(m, k):
    cls = [[1]] + [[-i, i + 1] for i in range(1, k + 1) for _ in range(m)] + [[-(k + 1)]]
    return f"p cnf {k + 1} {len(cls)}\n" + "".join(" ".join(map(str, c)) + " 0\n" for c in cls)


def random_3cnf(nvars, nclauses, seed):
    """Uniform random 3-CNF from a 64-bit xorshift stream, so that the same
    seed gives the same formula whatever the Python version."""
    x = seed * 0x9E3779B97F4A7C15 % 2**64 or 1

    def nxt():
        nonlocal x
        x ^= (x << 13) % 2**64
        x ^= x >> 7
        x ^= (x << 17) % 2**64
        return x

    lines = []
    for _ in range(nclauses):
        vs = []
        while len(vs) < 3:
            v = 1 + nxt() % nvars
            if v not in vs:
                vs.append(v)
        lines.append(" ".join(str(v if nxt() & 1 else -v) for v in vs) + " 0\n")
    return f"p cnf {nvars} {nclauses}\n" + "".join(lines)


def scaling_formulas():
    out = [(f"chain m=2 k={k}", chain_cnf(2, k)) for k in range(10, 14)]
    out.append(("random 3-CNF 8v/39c seed 7", random_3cnf(8, 39, 7)))
    return out


def mus_times(out):
    """Cumulative CPU seconds at each MUS, from the "U n : t" lines."""
    ts = {}
    for m in re.finditer(r"^U (\d+) : ([0-9.eE+-]+)$", out, re.M):
        ts[int(m.group(1))] = float(m.group(2))
    return [ts[i] for i in range(1, len(ts) + 1) if i in ts]


def per_mus(ts, n):
    """Seconds per MUS from the (n/2)-th to the n-th MUS (None when the run
    did not get there); shorter windows are at the mercy of bursts."""
    lo = n // 2
    if len(ts) < n:
        return None
    return (ts[n - 1] - ts[lo - 1]) / (n - lo)


def ratio(a, b):
    if a is None or b is None or b <= 0:
        return "    -"
    r = a / b
    return f"{r:5.2f}{'!' if r > 2 else ' '}"


def scaling(args):
    os.makedirs(args.work, exist_ok=True)
    insts = []
    for name, text in scaling_formulas():
        path = os.path.join(args.work, re.sub(r"[^A-Za-z0-9]+", "_", name) + ".cnf")
        with open(path, "w") as f:
            f.write(text)
        insts.append((name, path))
    tasks = [(i, m, b) for i in insts for m in SCALING_MODES for b in BACKENDS]

    def do_run(task):
        (name, path), mode, backend = task
        workdir = tempfile.mkdtemp(prefix="scaling-", dir=args.work)
        try:
            argv = [args.zelkor] + SCALING_MODES[mode] + [
                "-verb=0"] + BACKEND_OPTS[backend] + ["-all-mus-times", f"-cpu-lim={int(args.timeout)}", path]
            status, cpu, out = run(argv, workdir, args.timeout * 1.5 + 10)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
        ts = mus_times(out)
        complete = status == 0 and re.search(r"^ALL MUSES GENERATED$", out, re.M) is not None
        print(f"  {mode} {' '.join(BACKEND_OPTS[backend])} on {name}: {len(ts)} MUSes, complete {complete}, {cpu:.2f}s",
              file=sys.stderr, flush=True)
        return dict(t=cpu, n=len(ts), complete=complete, at1k=per_mus(ts, 1000), at8k=per_mus(ts, 8000))

    with ThreadPoolExecutor(args.jobs) as pool:
        res = dict(zip(tasks, pool.map(do_run, tasks)))

    w = max(len(n) for n, _ in insts)
    print(f"CPU seconds of complete enumeration (limit {args.timeout:g} s; '>' = not complete, "
          f"with the MUSes found); ratios: {DEFAULT_BACKEND} / minisat, and for guided, bt / no-bt per back end")
    print(f"{'formula':<{w}} {'mode':<11}" + "".join(f" {b:>17}" for b in BACKENDS) + "  dflt/mini"
          + "   bt/nobt: " + " ".join(b[:5] for b in BACKENDS))
    for name, path in insts:
        for mode in SCALING_MODES:
            line = f"{name:<{w}} {mode:<11}"
            for b in BACKENDS:
                r = res[((name, path), mode, b)]
                cell = f"{r['t']:.2f}" if r["complete"] else f">{r['t']:.0f} ({r['n']})"
                line += f" {cell:>17}"
            d, mi = res[((name, path), mode, DEFAULT_BACKEND)], res[((name, path), mode, "minisat")]
            # A run cut off by the limit gives a bound only.
            line += "    " + (">" if not d["complete"] else " ") + ratio(d["t"], mi["t"])
            if mode == "guided":
                line += "   "
                line += " ".join(
                    ratio(res[((name, path), "guided", b)]["t"], res[((name, path), "guided-nobt", b)]["t"])
                    for b in BACKENDS)
            print(line)
    print()
    print("time per MUS at 8,000 MUSes / at 1,000 (ms per MUS at 1,000 -> at 8,000), runs that found 8,000")
    print(f"{'formula':<{w}} {'mode':<11}" + "".join(f" {b:>24}" for b in BACKENDS))
    for name, path in insts:
        if not any(res[((name, path), m, b)]["at8k"] is not None for m in SCALING_MODES for b in BACKENDS):
            continue
        for mode in SCALING_MODES:
            line = f"{name:<{w}} {mode:<11}"
            for b in BACKENDS:
                r = res[((name, path), mode, b)]
                if r["at1k"] is None or r["at8k"] is None:
                    cell = "-" if r["at1k"] is None else f"{1e3 * r['at1k']:.3f} -> ({r['n']})"
                else:
                    cell = f"{ratio(r['at8k'], r['at1k'])} {1e3 * r['at1k']:.3f}->{1e3 * r['at8k']:.3f}"
                line += f" {cell:>24}"
            print(line)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor"))
    ap.add_argument("--check", default=None, help="zelkor-check (default: next to --zelkor)")
    ap.add_argument("--cnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "cnf"))
    ap.add_argument("--gcnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "gcnf"))
    ap.add_argument("--modes", default="guided,unguided,partial", help="comma-separated, of " + ",".join(MODES))
    ap.add_argument("--timeout", type=float, default=60, help="CPU seconds per run")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--verify", type=int, default=3, help="MUSes checked per run")
    ap.add_argument("--check-timeout", type=float, default=60, help="seconds per cadical call of a check")
    ap.add_argument("--check-wall", type=float, default=300, help="wall seconds for one check")
    ap.add_argument("--mcs-check-limit", type=int, default=5000,
                    help="largest MUS/MCS file kept for the hitting-set check of the MCSes")
    ap.add_argument("--filter", default="", help="regular expression on the instance name")
    ap.add_argument("--work", default=None, help="scratch directory (default: a fresh temporary one)")
    ap.add_argument("--scaling", action="store_true",
                    help="time the modes and back ends on the generated families instead")
    args = ap.parse_args()
    modes = [m for m in args.modes.split(",") if m]
    for m in modes:
        if m not in MODES:
            sys.exit(f"unknown mode {m!r}; known: {', '.join(MODES)}")
    args.jobs = max(1, args.jobs)
    # Runs start in their own directories.
    args.zelkor = os.path.abspath(args.zelkor)
    args.check = os.path.abspath(args.check or os.path.join(os.path.dirname(args.zelkor), "zelkor-check"))
    args.cnf_dir, args.gcnf_dir = (os.path.abspath(d) if d else d for d in (args.cnf_dir, args.gcnf_dir))
    args.check_jobs = max(1, min(4, (os.cpu_count() or 4) // args.jobs))
    own_work = args.work is None
    args.work = tempfile.mkdtemp(prefix="zelkor-enum-") if own_work else args.work
    os.makedirs(args.work, exist_ok=True)
    if args.scaling:
        try:
            return scaling(args)
        finally:
            if own_work:
                shutil.rmtree(args.work, ignore_errors=True)

    files = instances.listing(args.cnf_dir, (".cnf",), "CNF") + instances.listing(args.gcnf_dir, (".gcnf",), "GCNF")
    files = instances.select(files, args.filter, (args.cnf_dir, args.gcnf_dir))
    described = ", ".join(f"{m} ({' '.join(MODES[m])})" for m in modes)
    print(f"modes: {described}; CPU limit {args.timeout:g} s; "
          f"{len(files)} instances; up to {args.verify} MUSes verified per run", file=sys.stderr)

    # Big files first, so the pool does not end on one long run.
    tasks = sorted(((f, m) for f in files for m in modes), key=lambda t: -os.path.getsize(t[0]))

    def do_run(task):
        r = run_mode(task[0], task[1], args)
        print(f"  {task[1]} on {os.path.basename(task[0])}: {r['muses']} MUSes, complete {r['state']}, "
              f"{r['t']:.2f}s", file=sys.stderr, flush=True)
        return r

    try:
        with ThreadPoolExecutor(args.jobs) as pool:
            results = dict(zip(tasks, pool.map(do_run, tasks)))
    finally:
        if own_work:
            shutil.rmtree(args.work, ignore_errors=True)

    rows = []
    for f in files:
        rs = {m: results[(f, m)] for m in modes}
        issues, checked = cross_check(rs)
        rows.append(dict(name=os.path.basename(f), rs=rs, issues=issues, mcs_checked=checked))

    w = max([len(r["name"]) for r in rows] + [8])
    head = f"{'instance':<{w}}"
    sub = " " * w
    for m in modes:
        head += f" | {m:^31}"
        sub += f" | {'MUSes':>8} {'MCSes':>8} {'done':>5} {'CPU s':>7}"
    head += " | check"
    sub += " | verified/refuted"
    print(head)
    print(sub)
    for row in rows:
        line = f"{row['name']:<{w}}"
        for m in modes:
            r = row["rs"][m]
            line += f" | {r['muses']:>8} {r['mcses']:>8} {r['state']:>5} {r['t']:7.2f}"
        line += " | " + " ".join(f"{row['rs'][m]['verified']}/{row['rs'][m]['refuted']}" for m in modes)
        print(line)
        for m in modes:
            r = row["rs"][m]
            for p in r["problems"]:
                print(f"    !! {m}: {p}")
            if r["refuted_at"]:
                print(f"    !! {m}: REFUTED MUS number(s) {', '.join(map(str, r['refuted_at']))} of the .mus file")
        for issue in row["issues"]:
            print(f"    !! DISAGREEMENT: {issue}")
    print("(done = \"ALL MUSES GENERATED\"; for partial that ends its search, not the enumeration; "
          "check = MUSes verified/refuted per mode, in column order)")

    print()
    print(f"SUMMARY over {len(rows)} instances, CPU limit {args.timeout:g} s")
    for m in modes:
        rs = [row["rs"][m] for row in rows]
        print(f"  {m:<9} completed {sum(r['complete'] for r in rs):>4}, MUSes {sum(r['muses'] for r in rs):>9}, "
              f"MCSes {sum(r['mcses'] for r in rs):>9}, CPU {sum(r['t'] for r in rs):9.1f} s, "
              f"verified {sum(r['verified'] for r in rs)}, refuted {sum(r['refuted'] for r in rs)}, "
              f"undecided {sum(r['undecided'] for r in rs)}, "
              f"other outcomes {sum(r['state'] not in ('yes', 'no', 'error') for r in rs)}, "
              f"errors {sum(r['state'] == 'error' for r in rs)}")
    every = [row for row in rows if all(row["rs"][m]["complete"] for m in modes)]
    print(f"  completed by every mode: {len(every)} instances")
    if "guided" in modes and "unguided" in modes:
        both = [row for row in rows if row["rs"]["guided"]["complete"] and row["rs"]["unguided"]["complete"]]
        bad = [row["name"] for row in both if row["rs"]["guided"]["set"] != row["rs"]["unguided"]["set"]]
        print(f"  guided and unguided both complete on {len(both)}: MUS sets "
              + ("agree on all" if not bad else f"DISAGREE on {len(bad)}: {', '.join(bad)}"))
    if "partial" in modes and any(m in modes for m in FULL):
        ref = [m for m in FULL if m in modes]
        pr = [row for row in every]
        eq = sum(row["rs"]["partial"]["muses"] == row["rs"][ref[0]]["muses"] for row in pr)
        print(f"  partial on those {len(pr)}: found every MUS on {eq}, a subset on {len(pr) - eq}")
    issues = [(row["name"], i) for row in rows for i in row["issues"]]
    problems = [(row["name"], m, p) for row in rows for m in modes for p in row["rs"][m]["problems"]]
    refuted = sum(row["rs"][m]["refuted"] for row in rows for m in modes)
    print(f"  MCSes checked as minimal hitting sets of a complete MUS collection: "
          f"{sum(row['mcs_checked'] for row in rows)} on {sum(row['mcs_checked'] > 0 for row in rows)} instances")
    print(f"  cross-mode disagreements: {len(issues)}; run problems: {len(problems)}; refuted MUSes: {refuted}")
    for name, i in issues:
        print(f"    !! {name}: {i}")
    for name, m, p in problems:
        print(f"    !! {name} {m}: {p}")
    errors = [(row["name"], m, row["rs"][m]["status"]) for row in rows for m in modes
              if row["rs"][m]["state"] == "error"]
    status = instances.report_errors(errors, len(rows))
    return status or (1 if issues or problems or refuted else 0)


if __name__ == "__main__":
    sys.exit(main())
