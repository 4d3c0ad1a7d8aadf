#!/usr/bin/env python3
"""Growth of zelkor's CPU time and peak memory with the size of generated inputs.

Families (written by bench/gen_scale.cc into <build>/bench/scale, never
committed):
  chain-cnf    p cnf N N+1: the unit 1, the clauses -i i+1, the unit -N
  chain-gcnf   the same clauses, one group each
  long         p cnf N N+1: the clause 1 2 ... N and the unit -i for every i
  hidden-gcnf  N groups: random 3-clauses over N/2 variables at ratio 2, all
               agreeing with a hidden assignment, and four clauses over two
               fresh variables that contradict each other (the only MUS)
  hidden-cnf   the same clauses as CNF
  random3      a random 3-CNF of N bytes (1 MB to 100 MB) at ratio 3.5,
               agreeing with a hidden assignment, with the same contradiction
The chain and long formulas are minimally unsatisfiable: the MUS is every
group.

Each size runs under `/usr/bin/time -f '%U %S %M'` (CPU seconds, user +
system, and peak resident memory) with zelkor's default options and, on some
families and sizes, other configurations (every back end with -alg=mishmash
and -alg=delete on the chain and long families); Debian's cadical (`cadical
-q`) solves the same file (a GCNF file's clauses without their groups),
and picomus extracts a MUS of every CNF file.
Every run has the CPU limit --cpu-lim (zelkor's -cpu-lim, RLIMIT_CPU for
cadical and picomus); a configuration that reaches it is not run on the
larger sizes of its family.

Every MUS is checked. On the hidden-core and random families zelkor-check
verifies it (one cadical call for the set and one per group). The chain and
long formulas are minimally unsatisfiable by construction, so there the
answer must be every group, and zelkor-check -unsat-only shows the set
unsatisfiable; at the sizes up to --witness-max a second run of the same
configuration with -print-witnesses gives the certificate that
zelkor-check -witnesses verifies, and its set must equal the timed run's.
A wrong answer (a refuted or unexpected set, cadical calling a formula
satisfiable) stops the benchmark with a message and exit status 1; a crash
(a run that ends by a signal or with an unexpected exit status) is listed
as CRASH and makes the exit status 1 at the end.

The report: per family a table (size, configuration, CPU seconds, peak MB,
cadical's seconds and MB, picomus's seconds, the ratios zelkor / cadical of
time and memory), then per family and configuration the growth exponents:
the slope of log time and of log memory over log size, between consecutive
sizes and fitted (least squares) over the whole range; time points under
0.05 s are left out. Results go to <build>/bench/scale/results.json;
--from-results reprints the report from such a file.
"""

import argparse
import json
import math
import os
import resource
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INF = float("inf")
BACKENDS = ("glucose-simp", "minisat", "minisat-simp", "glucose")
MB = 1000 * 1000


def every_backend(up_to, quick_up_to):
    """Each back end with each algorithm, but for the default combination."""
    return [(f"{b} {a}", f"-backend={b} -alg={a}", up_to, quick_up_to)
            for b in BACKENDS for a in ("mishmash", "delete") if (b, a) != ("glucose-simp", "mishmash")]


# name: generator family, file suffix, sizes, sizes of --quick, configurations
# (label, options, largest size, largest size under --quick), whether the MUS
# is every group, whether picomus runs (CNF only).
FAMILIES = {
    "chain-cnf": dict(gen="chain-cnf", ext=".cnf", sizes=[10**3, 10**4, 10**5, 10**6],
                      quick=[10**3, 10**4, 10**5], all_groups=True, picomus=True,
                      configs=[("default", "", INF, INF)] + every_backend(10**5, 10**4)),
    "chain-gcnf": dict(gen="chain-gcnf", ext=".gcnf", sizes=[10**3, 10**4, 10**5, 10**6],
                       quick=[10**3, 10**4, 10**5], all_groups=True, picomus=False,
                       configs=[("default", "", INF, INF)] + every_backend(10**5, 10**4)),
    "long": dict(gen="long", ext=".cnf", sizes=[10**3, 10**4, 10**5, 10**6],
                 quick=[10**3, 10**4, 10**5], all_groups=True, picomus=True,
                 configs=[("default", "", INF, INF)] + every_backend(10**5, 10**4)),
    "hidden-gcnf": dict(gen="hidden-gcnf", ext=".gcnf", sizes=[10**4, 10**5, 10**6],
                        quick=[10**4, 10**5], all_groups=False, picomus=False,
                        configs=[("default", "", INF, INF), ("no-first-core", "-no-first-core", 10**5, 10**5),
                                 ("delete", "-alg=delete", 10**5, 10**5),
                                 ("minisat", "-backend=minisat", INF, INF)]),
    "hidden-cnf": dict(gen="hidden-cnf", ext=".cnf", sizes=[10**4, 10**5, 10**6],
                       quick=[10**4, 10**5], all_groups=False, picomus=True,
                       configs=[("default", "", INF, INF), ("no-first-core", "-no-first-core", 10**5, 10**5),
                                ("delete", "-alg=delete", 10**5, 10**5),
                                ("minisat", "-backend=minisat", INF, INF)]),
    "random3": dict(gen="random3", ext=".cnf", sizes=[1 * MB, 3 * MB, 10 * MB, 30 * MB, 100 * MB],
                    quick=[1 * MB, 3 * MB, 10 * MB], all_groups=False, picomus=True,
                    configs=[("default", "", INF, INF), ("minisat", "-backend=minisat", 30 * MB, 10 * MB)]),
}
# The longest families first, so that the pool is not left waiting on them.
ORDER = ("random3", "long", "hidden-cnf", "hidden-gcnf", "chain-cnf", "chain-gcnf")

running = set()  # process groups of the runs under way
running_lock = threading.Lock()
stop = threading.Event()
say_lock = threading.Lock()


def say(msg):
    with say_lock:
        print(msg, file=sys.stderr, flush=True)


def wrong(msg):
    """A wrong answer: stops everything."""
    say(f"bench/scale.py: WRONG ANSWER: {msg}")
    stop.set()
    with running_lock:
        for pid in list(running):
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def size_name(fam, n):
    if fam == "random3":
        return f"{n // MB}MB"
    e = round(math.log10(n))
    return f"1e{e}" if 10**e == n else str(n)


def timed(argv, cpu_limit, wall, cwd=None):
    """(exit status or None when ended by a signal, signal, CPU s, peak MB, stdout)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as tf, tempfile.TemporaryFile() as out:
        def limit():
            resource.setrlimit(resource.RLIMIT_CPU, (int(cpu_limit), int(cpu_limit) + 5))

        proc = subprocess.Popen(["/usr/bin/time", "-o", tf.name, "-f", "%U %S %M"] + argv, stdout=out,
                                stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=limit, cwd=cwd)
        with running_lock:
            running.add(proc.pid)
        if stop.is_set():
            os.killpg(proc.pid, signal.SIGKILL)
        timer = threading.Timer(wall, lambda: os.killpg(proc.pid, signal.SIGKILL))
        timer.start()
        proc.wait()
        timer.cancel()
        with running_lock:
            running.discard(proc.pid)
        lines = tf.read().split("\n")
        out.seek(0)
        text = out.read().decode(errors="replace")
    sig = None
    status = proc.returncode  # /usr/bin/time passes the child's status on
    for l in lines:
        if l.startswith("Command terminated by signal"):
            sig = int(l.split()[-1])
            status = None
    nums = [l.split() for l in lines if len(l.split()) == 3 and l.split()[0].replace(".", "").isdigit()]
    if not nums:
        return None, -1, 0.0, 0.0, text
    u, s, m = nums[-1]
    return status, sig, float(u) + float(s), int(m) / 1024, text


class Checker:
    """Checks each distinct set of a file once, whichever run gave it first."""

    def __init__(self, args):
        self.args, self.lock, self.done = args, threading.Lock(), {}

    def __call__(self, path, groups, argv_extra=(), key_extra=""):
        key = (path, tuple(sorted(groups)), key_extra)
        with self.lock:
            entry = self.done.get(key)
            mine = entry is None
            if mine:
                entry = self.done[key] = [threading.Event(), None]
        if mine:
            entry[1] = self.check(path, groups, argv_extra)
            entry[0].set()
        entry[0].wait()
        return entry[1]

    def check(self, path, groups, argv_extra):
        a = self.args
        with tempfile.NamedTemporaryFile("w", dir=a.work, suffix=".groups", delete=False) as f:
            f.write(" ".join(map(str, groups)) + " 0\n")
            gfile = f.name
        argv = [a.check, f"-tmpdir={a.work}", "-jobs=3", f"-timeout={int(a.cpu_lim)}", "-q"] + list(argv_extra)
        if not any(x.startswith("-from=") for x in argv_extra):
            argv.append(f"-groups={gfile}")
        status, _, _, _, out = timed(argv + [path], 3 * a.cpu_lim, 6 * a.cpu_lim + 60)
        os.unlink(gfile)
        return status, out.strip()


def vline(text):
    for l in reversed(text.splitlines()):
        if l.startswith("v "):
            return [int(t) for t in l.split()[1:] if t != "0"]
    return None


def outcome(text):
    for word in ("MINIMAL", "INCOMPLETE MINIMIZATION", "SAT instance", "INDETERMINATE"):
        if any(l == word for l in text.splitlines()):
            return word
    return None


def verify(fam, shape, path, n, groups, who, checker, args):
    """None when the set is a MUS; otherwise what is wrong with it."""
    if shape["all_groups"]:
        if sorted(groups) != list(range(1, n + 2)):
            return f"{len(groups)} groups, but the MUS is all {n + 1}"
        status, out = checker(path, groups, ["-unsat-only"])
        if status != 0:
            return f"zelkor-check -unsat-only: {out or status}"
        return None
    status, out = checker(path, groups)
    if status == 2:
        return f"zelkor-check: {out}"
    if status != 0:
        say(f"  note: zelkor-check could not decide {who} on {os.path.basename(path)}: {out or status}")
    return None


def witness_check(fam, path, opts, groups, checker, args):
    """Reruns with -print-witnesses and verifies the certificate."""
    stem = os.path.join(args.work, f"wit-{fam}-{abs(hash(opts))}")
    argv = [args.zelkor] + shlex.split(opts) + shlex.split(args.extra_opts) + [
        "-verb=0", "-print-core-indices", "-print-witnesses", f"-out={stem}", f"-cpu-lim={int(args.cpu_lim)}", path]
    status, _, _, _, out = timed(argv, args.cpu_lim + 60, 3 * args.cpu_lim + 60)
    if status != 0 or outcome(out) != "MINIMAL":
        return f"the -print-witnesses run ended {outcome(out) or status}"
    if sorted(vline(out) or []) != sorted(groups):
        return "the -print-witnesses run found another set"
    with open(stem + ".out", "w") as f:
        f.write(out)
    status, res = checker.check(path, [], [f"-from={stem}.out", f"-witnesses={stem}.wit"])
    for ext in (".out", ".wit"):
        try:
            os.unlink(stem + ext)
        except FileNotFoundError:
            pass
    return None if status == 0 else f"zelkor-check -witnesses: {res or status}"


def run_zelkor(fam, shape, path, n, label, opts, checker, args):
    argv = [args.zelkor] + shlex.split(opts) + shlex.split(args.extra_opts) + [
        "-verb=0", "-print-core-indices", f"-cpu-lim={int(args.cpu_lim)}", path]
    status, sig, t, mem, out = timed(argv, args.cpu_lim + 60, 3 * args.cpu_lim + 60)
    r = dict(t=t, mem=mem, state=outcome(out) or "?", status=status, sig=sig)
    if stop.is_set():
        r["state"] = "stopped"
        return r
    if status is None or status not in (0, 10):
        r["state"] = "CRASH"
        say(f"  CRASH: zelkor {opts} on {os.path.basename(path)}: "
            f"{'signal %s' % sig if status is None else 'exit %s' % status}")
        return r
    if r["state"] == "SAT instance":
        wrong(f"zelkor {opts} calls {os.path.basename(path)} satisfiable")
    elif r["state"] == "MINIMAL":
        groups = vline(out) or []
        bad = verify(fam, shape, path, n, groups, f"zelkor {label}", checker, args)
        if bad is None and shape["all_groups"] and n <= args.witness_max:
            bad = witness_check(fam, path, opts, groups, checker, args)
            r["witnessed"] = bad is None
        if bad is not None:
            wrong(f"zelkor {opts or '(default)'} on {os.path.basename(path)}: {bad}")
        r["size"] = len(groups)
    return r


def plain_cnf(path):
    """cadical reads CNF: a GCNF file's clauses without their groups."""
    if not path.endswith(".gcnf"):
        return path
    dst = path + ".cnf"
    if not os.path.exists(dst):
        with open(path) as src, open(dst + ".tmp", "w") as out:
            for line in src:
                if line.startswith("p gcnf"):
                    v, c = line.split()[2:4]
                    out.write(f"p cnf {v} {c}\n")
                elif line.startswith("{"):
                    out.write(line[line.index("}") + 1:].lstrip())
                else:
                    out.write(line)
        os.replace(dst + ".tmp", dst)
    return dst


def run_cadical(path, args):
    status, sig, t, mem, out = timed(["cadical", "-q", plain_cnf(path)], args.cpu_lim, 3 * args.cpu_lim + 60)
    r = dict(t=t, mem=mem, state="?", status=status)
    if stop.is_set():
        r["state"] = "stopped"
    elif status == 20:
        r["state"] = "UNSAT"
    elif status == 10:
        wrong(f"cadical calls {os.path.basename(path)} satisfiable")
    elif status is None and sig in (signal.SIGXCPU, signal.SIGKILL):
        r["state"] = "limit"
    else:
        r["state"] = f"exit {status}" if status is not None else f"signal {sig}"
    return r


def run_picomus(fam, shape, path, n, checker, args):
    status, sig, t, mem, out = timed(["picomus", path], args.cpu_lim, 3 * args.cpu_lim + 60)
    r = dict(t=t, mem=mem, state="?", status=status)
    if stop.is_set():
        r["state"] = "stopped"
    elif status == 20:
        groups = [int(l[2:]) for l in out.splitlines() if l.startswith("v ") and l[2:].strip() != "0"]
        bad = verify(fam, shape, path, n, groups, "picomus", checker, args)
        if bad is not None:
            wrong(f"picomus on {os.path.basename(path)}: {bad}")
        r["state"], r["size"] = "MUS", len(groups)
    elif status is None and sig in (signal.SIGXCPU, signal.SIGKILL):
        r["state"] = "limit"
    else:
        r["state"] = f"exit {status}"
    return r


def finished(r):
    return r is not None and r["state"] in ("MINIMAL", "UNSAT", "MUS")


def collect(args):
    gen = os.path.join(args.out, "gen_scale")
    src = os.path.join(ROOT, "bench", "gen_scale.cc")
    if not os.path.exists(gen) or os.path.getmtime(src) > os.path.getmtime(gen):
        subprocess.run(["g++", "-O2", "-std=c++17", "-o", gen, src], check=True)
    fams = [f for f in ORDER if f in args.families]
    files = {}
    for fam in fams:
        shape = FAMILIES[fam]
        for n in (shape["quick"] if args.quick else shape["sizes"]):
            path = os.path.join(args.out, f"{fam}-{size_name(fam, n)}{shape['ext']}")
            if not os.path.exists(path):
                subprocess.run([gen, shape["gen"], str(n), path + ".tmp"], check=True)
                os.replace(path + ".tmp", path)
            files[(fam, n)] = path
    checker = Checker(args)
    results = {}

    # One task per family and configuration, through the sizes upwards, so
    # that a configuration that reaches the limit skips the larger sizes.
    def series(fam, who, opts, up_to):
        shape = FAMILIES[fam]
        for n in (shape["quick"] if args.quick else shape["sizes"]):
            if n > up_to or stop.is_set():
                break
            path = files[(fam, n)]
            if who == "cadical":
                r = run_cadical(path, args)
            elif who == "picomus":
                r = run_picomus(fam, shape, path, n, checker, args)
            else:
                r = run_zelkor(fam, shape, path, n, who, opts, checker, args)
            results[(fam, n, who)] = r
            say(f"  {fam} {size_name(fam, n)} {who}: {r['state']} {r['t']:.2f} s {r['mem']:.0f} MB")
            if not finished(r):
                break

    tasks = []
    for fam in fams:
        shape = FAMILIES[fam]
        for label, opts, up_to, quick_up_to in shape["configs"]:
            tasks.append((fam, label, opts, quick_up_to if args.quick else up_to))
        tasks.append((fam, "cadical", None, INF))
        if shape["picomus"] and not args.no_picomus:
            tasks.append((fam, "picomus", None, INF))
    say(f"  {len(files)} files, {len(tasks)} series of runs, {args.jobs} at a time, CPU limit {args.cpu_lim:g} s")
    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda t: series(*t), tasks))
    if stop.is_set():
        return None
    rows = []
    for fam in fams:
        shape = FAMILIES[fam]
        for n in (shape["quick"] if args.quick else shape["sizes"]):
            for who in [c[0] for c in shape["configs"]] + ["cadical", "picomus"]:
                if (fam, n, who) in results:
                    rows.append(dict(family=fam, n=n, who=who, **results[(fam, n, who)]))
    return dict(zelkor=os.path.realpath(args.zelkor), cpu_lim=args.cpu_lim, extra_opts=args.extra_opts,
                quick=args.quick, witness_max=args.witness_max, rows=rows)


def slope(p, q):
    return math.log(q[1] / p[1]) / math.log(q[0] / p[0])


def fit(pts):
    if len(pts) < 2:
        return None
    xs, ys = [math.log(p[0]) for p in pts], [math.log(p[1]) for p in pts]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def exponents(rows, fam, who):
    """(time steps, time fit, memory steps, memory fit); None where a point is missing."""
    runs = sorted((r["n"], r) for r in rows if r["family"] == fam and r["who"] == who)
    tp = [(n, r["t"] if finished(r) and r["t"] >= 0.05 else None) for n, r in runs]
    mp = [(n, r["mem"] if finished(r) else None) for n, r in runs]
    steps = lambda ps: [slope(p, q) if p[1] and q[1] else None for p, q in zip(ps, ps[1:])]  # noqa: E731
    return (steps(tp), fit([p for p in tp if p[1]]), steps(mp), fit([p for p in mp if p[1]]))


def report(data):
    rows, lim = data["rows"], data["cpu_lim"]
    print(f"zelkor: {data['zelkor']}; CPU limit {lim:g} s per run{'; quick' if data['quick'] else ''}"
          f"{'; options ' + data['extra_opts'] if data['extra_opts'] else ''}")
    print("seconds: CPU (user + system); MB: peak resident memory; ratios zelkor / cadical; "
          "times under 0.01 s count as 0.01 in the ratios; '>L' reached the limit, '-' not run; every MUS checked, "
          f"the chain and long ones up to size {data.get('witness_max', 1000)} also by the witnesses of a "
          f"-print-witnesses run")
    status = 0
    fams = [f for f in ORDER if any(r["family"] == f for r in rows)]

    def secs(r):
        if r is None:
            return "-"
        if finished(r):
            return f"{r['t']:.2f}"
        if r["state"] in ("INCOMPLETE MINIMIZATION", "limit"):
            return f">{lim:g}"
        return r["state"]

    for fam in fams:
        print()
        print(f"{fam}")
        print(f"  {'size':>6} {'config':<22} {'seconds':>8} {'MB':>8} | {'cadical s':>9} {'MB':>7} | "
              f"{'picomus s':>9} | {'t ratio':>7} {'MB ratio':>8}")
        for n in sorted({r["n"] for r in rows if r["family"] == fam}):
            at = {r["who"]: r for r in rows if r["family"] == fam and r["n"] == n}
            cad, pico = at.get("cadical"), at.get("picomus")
            first = True
            for label in [c[0] for c in FAMILIES[fam]["configs"]]:
                r = at.get(label)
                if r is None:
                    continue
                if r["state"] == "CRASH":
                    status = 1
                ok = finished(r) and finished(cad)
                tr = f"{max(r['t'], 0.01) / max(cad['t'], 0.01):.2f}" if ok else "-"
                mr = f"{r['mem'] / cad['mem']:.2f}" if ok else "-"
                c = f"{secs(cad):>9} {cad['mem']:>7.0f}" if first and cad else f"{'':>9} {'':>7}"
                p = f"{secs(pico):>9}" if first else f"{'':>9}"
                mem = f"{r['mem']:.0f}" if r["state"] not in ("stopped",) else "-"
                print(f"  {size_name(fam, n) if first else '':>6} {label:<22} {secs(r):>8} {mem:>8} | {c} | "
                      f"{p} | {tr:>7} {mr:>8}")
                first = False

    print()
    print("growth exponents: slope of log time and of log memory over log size, between consecutive sizes, "
          "and the least-squares fit over the range ('-': a run under 0.05 s, past the limit or not run)")
    fmt = lambda s: "-" if s is None else f"{s:.2f}"  # noqa: E731
    print(f"  {'family':<12} {'config':<22} {'time steps':<24} {'fit':>5} | {'memory steps':<24} {'fit':>5}")
    targets = []
    for fam in fams:
        for who in [c[0] for c in FAMILIES[fam]["configs"]] + ["cadical", "picomus"]:
            if not any(r["family"] == fam and r["who"] == who for r in rows):
                continue
            ts, tf, ms, mf = exponents(rows, fam, who)
            print(f"  {fam:<12} {who:<22} {' '.join(map(fmt, ts)):<24} {fmt(tf):>5} | "
                  f"{' '.join(map(fmt, ms)):<24} {fmt(mf):>5}")
            if who == "default" and fam != "random3":
                targets.append((fam, tf, mf, ts[-1] if ts else None, ms[-1] if ms else None))

    print()
    print("targets")
    crashes = [f"{r['family']} {size_name(r['family'], r['n'])} {r['who']}" for r in rows if r["state"] == "CRASH"]
    print(f"  no crash, no wrong answer: {'met' if not crashes else 'NOT met, crashes: ' + ', '.join(crashes)} "
          f"(a wrong answer stops the benchmark)")
    for fam, tf, mf, tl, ml in targets:
        full = [r for r in rows if r["family"] == fam and r["who"] == "default"]
        done = all(finished(r) for r in full)
        met = done and all(x is not None and x <= 1.2 for x in (tf, mf, tl, ml))
        print(f"  {fam}: default time ~ n^{fmt(tf)} (last step {fmt(tl)}), memory ~ n^{fmt(mf)} (last step "
              f"{fmt(ml)}), target n^1.2 at most{'' if done else ', a run past the limit'}: "
              f"{'met' if met else 'NOT met'}")
    big = [r for r in rows if r["family"] == "random3" and r["who"] in ("default", "cadical")]
    if big:
        n = max(r["n"] for r in big)
        d = next((r for r in big if r["n"] == n and r["who"] == "default"), None)
        c = next((r for r in big if r["n"] == n and r["who"] == "cadical"), None)
        if finished(d) and finished(c):
            tr, mr = d["t"] / c["t"], d["mem"] / c["mem"]
            print(f"  random3 {size_name('random3', n)}: default {tr:.2f} x cadical's time (target 2 at most: "
                  f"{'met' if tr <= 2 else 'NOT met'}), {mr:.2f} x its peak memory (target 2.5 at most: "
                  f"{'met' if mr <= 2.5 else 'NOT met'})")
        else:
            print(f"  random3 {size_name('random3', n)}: default {secs(d)} s, cadical {secs(c)} s: no ratio")
    return status


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory (default build)")
    ap.add_argument("--families", default=",".join(ORDER), help=f"comma-separated subset of {','.join(ORDER)}")
    ap.add_argument("--quick", action="store_true", help="the smaller sizes only (a few minutes)")
    ap.add_argument("--cpu-lim", type=float, default=float(os.environ.get("SCALE_CPU_LIM", 300)),
                    help="CPU seconds per run (default $SCALE_CPU_LIM, else 300)")
    ap.add_argument("--jobs", type=int, default=3, help="runs at a time (default 3, at most 8)")
    ap.add_argument("--witness-max", type=int, default=1000,
                    help="largest chain and long size checked with -print-witnesses (default 1000)")
    ap.add_argument("--extra-opts", default=os.environ.get("ZELKOR_OPTS", ""),
                    help="options for every zelkor run (default $ZELKOR_OPTS)")
    ap.add_argument("--no-picomus", action="store_true")
    ap.add_argument("--from-results", metavar="JSON", help="report on a results.json instead of running")
    args = ap.parse_args()
    args.families = [f for f in args.families.split(",") if f]
    for f in args.families:
        if f not in FAMILIES:
            ap.error(f"no family {f!r}; there are {', '.join(ORDER)}")
    args.jobs = max(1, min(args.jobs, 8))
    args.zelkor = os.path.join(args.build, "zelkor")
    args.check = os.path.join(args.build, "zelkor-check")
    args.out = os.path.join(args.build, "bench", "scale")
    args.work = os.path.join(args.out, "work")
    if args.from_results:
        with open(args.from_results) as f:
            data = json.load(f)
    else:
        for p in (args.zelkor, args.check):
            if not os.access(p, os.X_OK):
                sys.exit(f"no {p}; build first (scripts/build.sh)")
        os.makedirs(args.work, exist_ok=True)
        data = collect(args)
        if data is None:
            return 1
        with open(os.path.join(args.out, "results.json"), "w") as f:
            json.dump(data, f, indent=1)
    return report(data)


if __name__ == "__main__":
    sys.exit(main())
