#!/usr/bin/env python3
"""Compares zelkor configurations with each other and with picomus as MUS extractors.

Every CNF file of --cnf-dir (as published: comments allowed, plain or
compressed with gzip, xz or bzip2; picomus gets a decompressed copy in the
work directory) is given to each zelkor variant and
to picomus, every GCNF file of --gcnf-dir to the zelkor variants alone; at
most --jobs runs go at a time, each with the same CPU-time limit (-cpu-lim
for zelkor, RLIMIT_CPU for picomus) and a wall-clock guard. Times are the CPU
time (user + system) of each child.

Variants (--compare):
  report      (the default) "default" (no options: mishmash on glucose-simp
              with -first-core), "no-first-core", "delete" (-alg=delete) and
              the other back ends with default options ("minisat",
              "minisat-simp", "glucose"), and "lbd-plain" (the default with
              the LBD engines run as designed: their tuning options off);
  algorithms  "default" against "delete", both on --backend (default
              minisat);
  backends    default options on glucose-simp, minisat, minisat-simp and
              glucose.
--portfolio N (repeatable) replaces them with the members of zelkor's
-portfolio=N, each alone, and the portfolio for each N given; every time is
then the wall clock of the run (one process each; a portfolio of N needs N
cores to itself, so keep N x --jobs below the free cores), a run past
--timeout of wall clock counts as unsolved, and picomus is left out.
--variant LABEL=OPTIONS (repeatable) replaces the preset list; the options in
--extra-opts (or $ZELKOR_OPTS) go to every zelkor run. The first variant is
the reference ("default" below) of the time ratios.

Each MUS a run prints, picomus's included, is verified with zelkor-check
(cadical as the oracle) as soon as the run ends; an interrupted zelkor run's
set is only checked for unsatisfiability. A run counts as solved when it
ended with a MUS that was not refuted. The SAT calls of a run are the
"solver invocations" of zelkor's statistics.

The report: the per-instance table; per variant the solved counts (CNF, GCNF,
all) and the PAR-2 score (mean CPU seconds per instance, an unsolved run
counting twice the limit); the geometric means of the time ratios
default / other variant over the instances both solved (times below
--min-time are raised to it, so start-up noise does not dominate) with the
largest and smallest ratio, and default / picomus also over the instances
where picomus took at least 0.1 s; the instances some variant or picomus
solved and default did not; SAT calls per MUS group. The raw results go to
<out>/results.json (--from-results reprints the report from such a file
without running anything) and a cactus plot made with gnuplot to
<out>/cactus.png.

A missing directory or an instance that cannot be read stops the run before
it starts (exit status 2, with the count of unreadable instances); a run that
ends in a parse error (zelkor exit 3) or cannot open its input is an error,
listed apart and kept out of the solved counts and PAR-2, and makes the exit
status 2 as well. Otherwise the exit status is 1 when any claim was refuted.
"""

import argparse
import json
import math
import os
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instances import ERRORS, listing, open_instance, report_errors, select, strip_compression  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BACKENDS = ("glucose-simp", "minisat", "minisat-simp", "glucose")
# The LBD engines as designed: their tuning for many selector assumptions off,
# and the engine copies for one short search made whole.
LBD_PLAIN = ("-no-lbd-bump-selectors -lbd-special-inc=-1 -no-lbd-first-watch -lbd-selector-levels=0"
             " -no-plain-forks -no-lean-forks")
PICOMUS = "picomus"
# zelkor's members of -portfolio=N, in its order (builtin_members in
# app/main.cc): the first N run together.
PORTFOLIO_MEMBERS = (("default", ""), ("delete-cadical", "-alg=delete -backend=cadical"), ("minisat", "-backend=minisat"),
                     ("delete-minisat", "-alg=delete -backend=minisat"))
COLOURS = ("#e41a1c", "#377eb8", "#4daf4a", "#984ea3", "#ff7f00", "#a65628", "#f781bf", "#17becf")
# One letter per verdict in the table's last column.
VERDICT_MARK = {"yes": "y", "unsat": "u", "NO": "N", "unknown": "?", "check-limit": "?", "-": "-", "error": "E"}


def kill_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run(argv, wall, cpu_limit=None):
    """(exit status or None when killed, CPU seconds, stdout, wall-clock seconds)."""

    def limit():
        if cpu_limit:
            resource.setrlimit(resource.RLIMIT_CPU, (int(cpu_limit), int(cpu_limit) + 1))

    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=limit)
        timer = threading.Timer(wall, kill_group, (proc.pid,))
        timer.start()
        _, status, ru = os.wait4(proc.pid, 0)
        elapsed = time.monotonic() - start
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)  # already reaped
        out.seek(0)
        text = out.read().decode(errors="replace")
    cpu = ru.ru_utime + ru.ru_stime
    return (None if os.WIFSIGNALED(status) else os.waitstatus_to_exitcode(status)), cpu, text, elapsed


def plain_copy(path, workdir):
    """picomus reads plain DIMACS only."""
    name = strip_compression(os.path.basename(path))
    if name == os.path.basename(path):
        return path
    dst = os.path.join(workdir, name)
    if not os.path.exists(dst):
        with open_instance(path) as src, open(dst + ".tmp", "wb") as out:
            shutil.copyfileobj(src, out)
        os.replace(dst + ".tmp", dst)
    return dst


def run_zelkor(path, opts, args):
    # Verbosity 1 for the statistics, which hold the SAT-call count.
    argv = [args.zelkor] + shlex.split(opts) + shlex.split(args.extra_opts) + [
        "-print-core-indices", "-verb=1", f"-cpu-lim={int(args.timeout)}", path]
    status, cpu, out, elapsed = run(argv, 2 * args.timeout + 30)
    # A portfolio is measured by the wall clock: its members' CPU time adds up.
    r = dict(t=elapsed if args.portfolio else cpu, cpu=cpu, state="?", size=None, n=None, mus=None, solves=None,
             status=status)
    if status is None:
        r["state"] = "killed"
    elif status in ERRORS:
        r["state"] = "error"
    elif status == 10 or re.search(r"^SAT instance$", out, re.M):
        r["state"] = "SAT"
    elif status != 0:
        r["state"] = f"rc{status}"
    else:
        if re.search(r"^MINIMAL$", out, re.M):
            r["state"] = "MUS" if not args.portfolio or elapsed <= args.timeout else "limit"
        elif re.search(r"^INCOMPLETE MINIMIZATION$", out, re.M):
            r["state"] = "limit"
        elif re.search(r"^INDETERMINATE$", out, re.M):
            r["state"] = "memout"
        m = re.search(r"^MUS size (\d+)/(\d+)$", out, re.M)
        if m:
            r["size"], r["n"] = int(m.group(1)), int(m.group(2))
        v = re.search(r"^v((?: \d+)*) 0$", out, re.M)
        if v:
            r["mus"] = [int(t) for t in v.group(1).split()]
    s = re.search(r"^total\s*\n\s*solver invocations\s*:\s*(\d+)", out, re.M)
    if s:
        r["solves"] = int(s.group(1))
    return r


def run_picomus(path, args):
    status, cpu, out, _ = run([PICOMUS, plain_copy(path, args.work)], 2 * args.timeout + 30, args.timeout)
    r = dict(t=cpu, state="?", size=None, n=None, mus=None, solves=None, status=status)
    if status is None:
        r["state"] = "limit"
    elif status == 10:
        r["state"] = "SAT"
    elif status == 20:
        # One clause index per "v" line, 1-based: the groups of a CNF file.
        r["mus"] = [int(l[2:]) for l in out.splitlines() if l.startswith("v ") and l[2:].strip() != "0"]
        r["state"], r["size"] = "MUS", len(r["mus"])
    else:
        # picomus exits 1 on a file it cannot parse.
        r["state"] = "error"
    return r


def verify(path, r, args):
    with tempfile.NamedTemporaryFile("w", dir=args.work, suffix=".mus", delete=False) as f:
        f.write(" ".join(map(str, r["mus"])) + " 0\n")
        groups = f.name
    argv = [args.check, f"-tmpdir={args.work}", f"-jobs={args.check_jobs}", f"-timeout={int(args.check_timeout)}",
            f"-groups={groups}", "-q", path]
    if r["state"] != "MUS":
        argv.insert(1, "-unsat-only")
    status, _, out, _ = run(argv, args.check_wall)
    os.unlink(groups)
    if status == 0:
        return "yes" if r["state"] == "MUS" else "unsat"
    if status == 2:
        return "NO"
    return "unknown" if status is not None else "check-limit"


class Verifier:
    """Checks each distinct answer of an instance once, whichever run gave it
    first; a run with the same answer waits for that check."""

    def __init__(self, args):
        self.args, self.lock, self.done = args, threading.Lock(), {}

    def __call__(self, path, r):
        if r["state"] == "error":
            return "error"
        if self.args.no_verify or r["mus"] is None:
            return "-"
        key = (path, r["state"] == "MUS", tuple(sorted(r["mus"])))
        with self.lock:
            entry = self.done.get(key)
            mine = entry is None
            if mine:
                entry = self.done[key] = [threading.Event(), None]
        if mine:
            entry[1] = verify(path, r, self.args)
            entry[0].set()
        entry[0].wait()
        return entry[1]


def is_gcnf(path):
    return ".gcnf" in os.path.basename(path)


def variants_of(args):
    if args.portfolio:
        # Each member alone, then the portfolios; one process each.
        n = max(args.portfolio)
        return list(PORTFOLIO_MEMBERS[:n]) + [(f"portfolio-{k}", f"-portfolio={k}") for k in sorted(set(args.portfolio))]
    if args.variant:
        out = []
        for v in args.variant:
            label, sep, opts = v.partition("=")
            if not sep or not label or label == PICOMUS:
                sys.exit(f"--variant wants LABEL=OPTIONS with a label other than {PICOMUS}, got {v!r}")
            out.append((label, opts))
        return out
    if args.compare == "backends":
        return [(b, f"-backend={b}") for b in BACKENDS]
    if args.compare == "algorithms":
        return [("default", f"-backend={args.backend}"), ("delete", f"-alg=delete -backend={args.backend}")]
    # glucose-simp is the default back end, so "default" stands for it.
    return [("default", ""), ("no-first-core", "-no-first-core"), ("delete", "-alg=delete")] + [
        (b, f"-backend={b}") for b in BACKENDS[1:]] + [("lbd-plain", LBD_PLAIN)]


def collect(args):
    """Runs everything; the results in the form results.json keeps."""
    variants = variants_of(args)
    labels = [v[0] for v in variants]
    files = listing(args.cnf_dir, (".cnf",), "CNF") + listing(args.gcnf_dir, (".gcnf",), "GCNF")
    files = select(files, args.filter, (args.cnf_dir, args.gcnf_dir))
    print(f"  {len(files)} instances, {len(variants)} zelkor variants"
          f"{'' if args.no_picomus else ' and picomus'}, {args.jobs} at a time", file=sys.stderr)

    # One task per run, so that the pool stays busy whatever each instance
    # costs; the check follows the run in the same task.
    tasks = [(f, i) for f in files for i in range(len(variants))]
    if not args.no_picomus:
        tasks += [(f, None) for f in files if not is_gcnf(f)]
    check = Verifier(args)
    say = threading.Lock()

    def do_run(task):
        path, i = task
        r = run_picomus(path, args) if i is None else run_zelkor(path, variants[i][1], args)
        r["verified"] = check(path, r)
        who = PICOMUS if i is None else labels[i]
        with say:
            print(f"  ran {who} on {os.path.basename(path)}: {r['state']} {r['t']:.2f}s, verified {r['verified']}",
                  file=sys.stderr, flush=True)
        del r["mus"]
        return r

    with ThreadPoolExecutor(args.jobs) as pool:
        results = dict(zip(tasks, pool.map(do_run, tasks)))

    rows = []
    for f in files:
        runs = {labels[i]: results[(f, i)] for i in range(len(variants))}
        if (f, None) in results:
            runs[PICOMUS] = results[(f, None)]
        rows.append(dict(name=os.path.basename(f), gcnf=is_gcnf(f), runs=runs))
    return dict(zelkor=os.path.realpath(args.zelkor), variants=variants, extra_opts=args.extra_opts,
                clock="wall-clock" if args.portfolio else "CPU",
                timeout=args.timeout, picomus=not args.no_picomus, checked=len(check.done), rows=rows)


def solved(r):
    return r is not None and r["state"] == "MUS" and r["verified"] != "NO"


def failed(r):
    """A run that never got the formula: an error, not an unsolved instance."""
    return r is not None and r["state"] == "error"


def geomean(ratios):
    return math.exp(sum(math.log(x) for x in ratios) / len(ratios))


def report(data, min_time):
    """Prints the table and the summary; the exit status it calls for."""
    labels = [l for l, _ in data["variants"]]
    who = labels + ([PICOMUS] if data["picomus"] else [])
    rows, limit = data["rows"], data["timeout"]
    clock = data.get("clock", "CPU")
    ref = labels[0]
    print(f"variants: {'; '.join(l + ': ' + (o or '(no options)') for l, o in data['variants'])}"
          f"{'; extra: ' + data['extra_opts'] if data['extra_opts'] else ''}"
          f"{'; and picomus (CNF only)' if data['picomus'] else ''}; CPU limit {limit:g} s"
          f"{f'; times by the wall clock, a run past {limit:g} s unsolved' if clock != 'CPU' else ''}")
    if data.get("zelkor"):
        print(f"zelkor: {data['zelkor']}")
    print()

    def secs(r):
        if r is None:
            return f"{'-':>8} "
        return f"{r['t']:8.2f}" + (" " if solved(r) else "*")

    def size(r):
        if r is None:
            return "-"
        if r["size"] is None:
            return "-" if r["state"] == "MUS" else r["state"]
        return str(r["size"]) if r["state"] == "MUS" else f"{r['size']}*"

    w = max([len(row["name"]) for row in rows] + [8])
    cw = {l: max([5] + [len(size(row["runs"].get(l))) for row in rows]) for l in who}
    head = f"{'instance':<{w}} {'groups':>7}"
    for l in who:
        head += f" | {l:^{cw[l] + (10 if l == PICOMUS else 18)}}"
    print(head)
    head = f"{'':<{w}} {'':>7}"
    for l in who:
        head += f" | {'s':>9} {'MUS':>{cw[l]}}" + (f" {'solves':>7}" if l != PICOMUS else "")
    head += "  verified"
    print(head)
    for row in rows:
        n = next((r["n"] for r in row["runs"].values() if r.get("n") is not None), None)
        line = f"{row['name']:<{w}} {'-' if n is None else n:>7}"
        for l in who:
            r = row["runs"].get(l)
            line += f" | {secs(r)} {size(r):>{cw[l]}}"
            if l != PICOMUS:
                line += f" {'-' if r['solves'] is None else r['solves']:>7}"
        line += "  " + "".join(VERDICT_MARK[row["runs"][l]["verified"]] if l in row["runs"] else " " for l in who)
        print(line)
    print(f"(groups: clauses of a CNF, groups of a GCNF; * = not solved (limit reached, other outcome, or refuted), "
          f"the MUS column then shows the size of the set left or the outcome; solves = SAT calls; verified, one "
          f"letter per column: y MUS verified, u incomplete set unsatisfiable, N refuted, ? undecided, - nothing to "
          f"check, E error: the program could not read the instance)")

    cnf = [row for row in rows if not row["gcnf"]]
    gcnf = [row for row in rows if row["gcnf"]]
    kinds = [("CNF", cnf), ("GCNF", gcnf), ("all", rows)]
    print()
    print(f"solved and PAR-2 (mean {clock} seconds per instance; a run that ends without a MUS, or with a refuted one, "
          f"counts 2 x {limit:g} = {2 * limit:g} s; over the CNF, the GCNF and all instances, picomus over the CNF "
          f"only; runs that could not read their instance are left out, see ERROR below):")
    lw = max(len(l) for l in who) + 2
    readable = lambda rs: sum(not failed(row["runs"][ref]) for row in rs)  # noqa: E731
    print(f"  {'':<{lw}}" + "".join(f" {f'{k} ({readable(rs)})':>13}" for k, rs in kinds) + " |"
          + "".join(f" {f'PAR-2 {k}':>11}" for k, _ in kinds))
    for l in who:
        line, par = f"  {l:<{lw}}", ""
        for k, rs in kinds:
            have = [row["runs"][l] for row in rs if l in row["runs"] and not failed(row["runs"][l])]
            if l == PICOMUS and k != "CNF":
                line += f" {'-':>13}"
                par += f" {'-':>11}"
                continue
            line += f" {sum(map(solved, have)):>13}"
            par += (f" {sum(r['t'] if solved(r) else 2 * limit for r in have) / len(have):>11.2f}" if have
                    else f" {'-':>11}")
        print(line + " |" + par)
    runs = [r for row in rows for r in row["runs"].values()]
    count = lambda *vs: sum(r["verified"] in vs for r in runs)
    print(f"verified: {count('yes')} MUSes, {count('unsat')} incomplete sets unsatisfiable, {count('NO')} refuted, "
          f"{count('unknown', 'check-limit')} undecided (over {len(runs)} runs, {data['checked']} distinct sets "
          f"checked)")
    refuted = [f"{row['name']} ({l})" for row in rows for l, r in row["runs"].items() if r["verified"] == "NO"]
    if refuted:
        print(f"  REFUTED: {', '.join(refuted)}")

    # Ratios reference / other: below 1 the reference is faster.
    floor = lambda r: max(r["t"], min_time)
    print()
    print(f"time ratios {ref}/other (below 1: {ref} faster) over the instances both solved, times below "
          f"{min_time:g} s raised to it: geometric mean, largest and smallest ratio")
    for l in who[1:]:
        both = [row for row in rows if solved(row["runs"][ref]) and solved(row["runs"].get(l))]
        if not both:
            print(f"  {ref}/{l}: no instance solved by both")
            continue
        ratio = {row["name"]: floor(row["runs"][ref]) / floor(row["runs"][l]) for row in both}
        hi, lo = max(ratio, key=ratio.get), min(ratio, key=ratio.get)
        print(f"  {f'{ref}/{l}':<{lw + len(ref) + 1}} {geomean(ratio.values()):6.2f} over {len(both):>3}; "
              f"largest {ratio[hi]:7.2f} ({hi}), smallest {ratio[lo]:6.3f} ({lo})")
        if l == PICOMUS:
            slow = [row for row in both if row["runs"][PICOMUS]["t"] >= 0.1]
            if slow:
                print(f"  {ref}/{PICOMUS} where {PICOMUS} needs >= 0.1 s: "
                      f"{geomean([ratio[row['name']] for row in slow]):.2f} over {len(slow)}")
            sm = sum(row["runs"][ref]["size"] < row["runs"][PICOMUS]["size"] for row in both)
            lg = sum(row["runs"][ref]["size"] > row["runs"][PICOMUS]["size"] for row in both)
            print(f"  MUS sizes there: {ref} smaller on {sm}, larger on {lg}, equal on {len(both) - sm - lg}")

    print()
    print(f"solved by one but not the other:")
    for l in who[1:]:
        gained = [row["name"] for row in rows if solved(row["runs"].get(l)) and not solved(row["runs"][ref])
                  and not failed(row["runs"][ref])]
        lost = [row["name"] for row in rows if solved(row["runs"][ref]) and l in row["runs"]
                and not solved(row["runs"][l]) and not failed(row["runs"][l])]
        print(f"  {l} not {ref} ({len(gained)}): {', '.join(gained) or '-'}; "
              f"{ref} not {l} ({len(lost)}): {', '.join(lost) or '-'}")
    rivals = [l for l in (PICOMUS, "delete") if l in who[1:]]
    if rivals:
        missed = [f"{row['name']} ({', '.join(l for l in rivals if solved(row['runs'].get(l)))})" for row in rows
                  if not solved(row["runs"][ref]) and any(solved(row["runs"].get(l)) for l in rivals)]
        print(f"instances solved by {' or '.join(rivals)} but not by {ref} ({len(missed)}): "
              f"{', '.join(missed) or 'none'}")

    # SAT calls per MUS group, over the instances every variant solved with
    # a non-empty MUS, so that the variants are measured on the same sets.
    common = [row for row in rows
              if all(solved(row["runs"][l]) and row["runs"][l]["solves"] is not None and row["runs"][l]["size"]
                     for l in labels)]
    if common:
        print()
        print(f"SAT calls per MUS group over the {len(common)} instances every zelkor variant solved:")
        for l in labels:
            calls = sum(row["runs"][l]["solves"] for row in common)
            groups = sum(row["runs"][l]["size"] for row in common)
            gm = geomean([max(row["runs"][l]["solves"] / row["runs"][l]["size"], 1e-9) for row in common])
            print(f"  {l:<{lw}} {calls:>9} calls / {groups:>7} groups = {calls / groups:6.2f}; "
                  f"geometric mean per instance {gm:6.2f}")
    errors = [(row["name"], l, r.get("status")) for row in rows for l, r in row["runs"].items() if failed(r)]
    status = report_errors(errors, len(rows))
    return status or (1 if refuted else 0)


def cactus(data, out, min_time):
    """Writes one data file per variant and draws them with gnuplot."""
    who = [l for l, _ in data["variants"]] + ([PICOMUS] if data["picomus"] else [])
    rows = data["rows"]
    plots = []
    for l in who:
        times = sorted(max(row["runs"][l]["t"], min_time) for row in rows if solved(row["runs"].get(l)))
        dat = os.path.join(out, f"cactus-{re.sub(r'[^A-Za-z0-9_.-]', '_', l)}.dat")
        with open(dat, "w") as f:
            f.write(f"# {l}: solved instances, {data.get('clock', 'CPU')} seconds of the k-th fastest\n")
            f.writelines(f"{k} {t:.4f}\n" for k, t in enumerate(times, 1))
        if times:
            title = f"{l} (CNF only)" if l == PICOMUS else l
            # The reference drawn heavier, picomus dashed, the rest in colours
            # that stay apart on white.
            style = ("lc rgb '#000000' lw 2.5" if not plots else "lc rgb '#777777' lw 2 dt 2" if l == PICOMUS
                     else f"lc rgb '{COLOURS[(len(plots) - 1) % len(COLOURS)]}' lw 1.5")
            plots.append(f"'{os.path.basename(dat)}' using 1:2 with linespoints {style} "
                         f"title '{title}: {len(times)}'")
    if not plots:
        return None
    ncnf = sum(not row["gcnf"] for row in rows)
    gp = os.path.join(out, "cactus.gp")
    with open(gp, "w") as f:
        f.write(f"""set terminal pngcairo size 1100,750 font 'sans,11'
set output 'cactus.png'
set title "MUS extraction: instances solved within a {data.get('clock', 'CPU')} time ({ncnf} CNF + {len(rows) - ncnf} GCNF, limit {data['timeout']:g} s)"
set xlabel 'solved instances'
set ylabel '{data.get('clock', 'CPU')} time (s)'
set logscale y
set yrange [{min_time:g}:{1.5 * data['timeout']:g}]
set arrow from graph 0, first {data['timeout']:g} to graph 1, first {data['timeout']:g} nohead dt 3 lc rgb '#aa0000'
set label '{data.get('clock', 'CPU')} limit' at graph 0.9, first {data['timeout'] * 1.12:g} center tc rgb '#aa0000'
set xrange [0:{len(rows) + 1}]
set grid xtics ytics mytics
set key top left box opaque
set pointsize 0.6
plot {', '.join(plots)}
""")
    if not shutil.which("gnuplot"):
        print("gnuplot missing: cactus plot not drawn (apt-get install gnuplot-nox)", file=sys.stderr)
        return None
    subprocess.run(["gnuplot", "cactus.gp"], cwd=out, check=True)
    return os.path.join(out, "cactus.png")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor"))
    ap.add_argument("--check", default=None, help="zelkor-check (default: next to --zelkor)")
    ap.add_argument("--compare", choices=("report", "algorithms", "backends"), default="report")
    ap.add_argument("--backend", default="minisat", choices=BACKENDS, help="back end of --compare algorithms")
    ap.add_argument("--variant", action="append", default=[], metavar="LABEL=OPTIONS",
                    help="a zelkor variant (repeatable; replaces the --compare list)")
    ap.add_argument("--extra-opts", default=os.environ.get("ZELKOR_OPTS", ""),
                    help="options for every zelkor run (default $ZELKOR_OPTS)")
    ap.add_argument("--cnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "cnf"))
    ap.add_argument("--gcnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "gcnf"))
    ap.add_argument("--work", default=None, help="scratch directory (default: <build>/bench-mus)")
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "out"),
                    help="where results.json, the cactus data and cactus.png go (default bench/out)")
    ap.add_argument("--from-results", metavar="JSON", help="report on a results.json instead of running")
    ap.add_argument("--no-plot", action="store_true")
    ap.add_argument("--timeout", type=float, default=60, help="CPU seconds per run")
    ap.add_argument("--jobs", type=int, default=4, help="runs at a time (at most 8)")
    ap.add_argument("--check-timeout", type=float, default=120, help="seconds per cadical call of the check")
    ap.add_argument("--check-wall", type=float, default=1800, help="wall seconds for one whole check")
    ap.add_argument("--min-time", type=float, default=0.01)
    ap.add_argument("--filter", default="", help="regular expression on the instance name")
    ap.add_argument("--no-verify", action="store_true")
    ap.add_argument("--no-picomus", action="store_true")
    ap.add_argument("--portfolio", type=int, action="append", default=[], metavar="N",
                    help="-portfolio=N beside each of its members alone, by the wall clock (repeatable: "
                    "--portfolio 2 --portfolio 4); replaces the --compare list")
    args = ap.parse_args()
    # The machine is shared: at most 8 runs, and 8 cadical calls of the
    # checks, at once.
    args.jobs = max(1, min(args.jobs, 8))
    # picomus is timed by CPU alone; beside the wall clock of a portfolio it would compare unlike things.
    if args.portfolio:
        args.no_picomus = True
    args.check = args.check or os.path.join(os.path.dirname(args.zelkor), "zelkor-check")
    args.check_jobs = max(1, 8 // args.jobs)
    args.work = args.work or os.path.join(os.path.dirname(args.zelkor), "bench-mus")
    os.makedirs(args.out, exist_ok=True)

    if args.from_results:
        with open(args.from_results) as f:
            data = json.load(f)
    else:
        os.makedirs(args.work, exist_ok=True)
        data = collect(args)
        with open(os.path.join(args.out, "results.json"), "w") as f:
            json.dump(data, f, indent=1)
    status = report(data, args.min_time)
    if not args.no_plot:
        png = cactus(data, args.out, args.min_time)
        if png:
            print(f"\ncactus plot: {png} (data: {os.path.join(args.out, 'cactus-*.dat')})")
    if not args.from_results:
        print(f"raw results: {os.path.join(args.out, 'results.json')}")
    return status


if __name__ == "__main__":
    sys.exit(main())
