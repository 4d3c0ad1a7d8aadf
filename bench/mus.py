#!/usr/bin/env python3
"""Compares zelkor configurations with each other and with picomus as MUS extractors.

Every CNF file of --cnf-dir (plain or gzip-compressed; picomus gets a
decompressed copy in the work directory) is given to each zelkor variant and
to picomus, every GCNF file of --gcnf-dir to the zelkor variants alone; at
most --jobs runs go at a time, each with the same CPU-time limit (-cpu-lim
for zelkor, RLIMIT_CPU for picomus) and a wall-clock guard. Times are the CPU
time (user + system) of each child.

Variants (--compare):
  algorithms  "default" (no -alg: mishmash) against "delete" (-alg=delete),
              both on --backend (default minisat);
  backends    default options on glucose-simp, minisat, minisat-simp and
              glucose.
--variant LABEL=OPTIONS (repeatable) replaces the preset list; the options in
--extra-opts (or $ZELKOR_OPTS) go to every zelkor run. The first variant is
the reference of the time ratios.

Each MUS a variant prints is verified with zelkor-check (cadical as the
oracle): "yes" means verified MUS, "NO" a refuted claim; an interrupted run's
set is only checked for unsatisfiability ("unsat"). picomus's MUS size is
shown for reference. The SAT calls of a run are the "solver invocations" of
zelkor's statistics. The summary gives per variant the solved counts and SAT
calls per MUS group, and the geometric means of the time ratios reference /
other variant and reference / picomus over the instances both solved and over
those of them where picomus took at least 0.1 s (times below --min-time are
raised to it, so start-up noise does not dominate). The exit status is 1 when
any claim was refuted.
"""

import argparse
import gzip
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
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BACKENDS = ("glucose-simp", "minisat", "minisat-simp", "glucose")


def kill_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run(argv, wall, cpu_limit=None):
    """(exit status or None when killed, CPU seconds, stdout)."""

    def limit():
        if cpu_limit:
            resource.setrlimit(resource.RLIMIT_CPU, (int(cpu_limit), int(cpu_limit) + 1))

    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=limit)
        timer = threading.Timer(wall, kill_group, (proc.pid,))
        timer.start()
        _, status, ru = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)  # already reaped
        out.seek(0)
        text = out.read().decode(errors="replace")
    cpu = ru.ru_utime + ru.ru_stime
    return (None if os.WIFSIGNALED(status) else os.waitstatus_to_exitcode(status)), cpu, text


def plain_copy(path, workdir):
    """picomus reads plain DIMACS only."""
    if not path.endswith(".gz"):
        return path
    dst = os.path.join(workdir, os.path.basename(path)[:-3])
    if not os.path.exists(dst):
        with gzip.open(path, "rb") as src, open(dst + ".tmp", "wb") as out:
            shutil.copyfileobj(src, out)
        os.replace(dst + ".tmp", dst)
    return dst


def run_zelkor(path, opts, args):
    # Verbosity 1 for the statistics, which hold the SAT-call count.
    argv = [args.zelkor] + shlex.split(opts) + shlex.split(args.extra_opts) + [
        "-print-core-indices", "-verb=1", f"-cpu-lim={int(args.timeout)}", path]
    status, cpu, out = run(argv, 2 * args.timeout + 30)
    r = dict(t=cpu, state="?", size=None, n=None, mus=None, solves=None)
    if status is None:
        r["state"] = "killed"
    elif status == 10 or re.search(r"^SAT instance$", out, re.M):
        r["state"] = "SAT"
    elif status != 0:
        r["state"] = f"rc{status}"
    else:
        if re.search(r"^MINIMAL$", out, re.M):
            r["state"] = "MUS"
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
    status, cpu, out = run(["picomus", plain_copy(path, args.work)], 2 * args.timeout + 30, args.timeout)
    r = dict(t=cpu, state="?", size=None)
    if status is None:
        r["state"] = "limit"
    elif status == 10:
        r["state"] = "SAT"
    elif status == 20:
        idx = [int(l[2:]) for l in out.splitlines() if l.startswith("v ") and l[2:].strip() != "0"]
        r["state"], r["size"] = "MUS", len(idx)
    else:
        r["state"] = f"rc{status}"
    return r


def verify(path, r, args):
    if args.no_verify or r["mus"] is None:
        return "-"
    with tempfile.NamedTemporaryFile("w", dir=args.work, suffix=".mus", delete=False) as f:
        f.write(" ".join(map(str, r["mus"])) + " 0\n")
        groups = f.name
    argv = [args.check, f"-tmpdir={args.work}", f"-jobs={args.check_jobs}", f"-timeout={int(args.check_timeout)}",
            f"-groups={groups}", "-q", path]
    if r["state"] != "MUS":
        argv.insert(1, "-unsat-only")
    status, _, out = run(argv, args.check_wall)
    os.unlink(groups)
    if status == 0:
        return "yes" if r["state"] == "MUS" else "unsat"
    if status == 2:
        return "NO"
    return "unknown" if status is not None else "check-limit"


def is_gcnf(path):
    return ".gcnf" in os.path.basename(path)


def listing(d, exts):
    if not d or not os.path.isdir(d):
        return []
    return sorted(os.path.join(d, f) for f in os.listdir(d) if any(f.endswith(e) for e in exts))


def variants_of(args):
    if args.variant:
        out = []
        for v in args.variant:
            label, sep, opts = v.partition("=")
            if not sep or not label:
                sys.exit(f"--variant wants LABEL=OPTIONS, got {v!r}")
            out.append((label, opts))
        return out
    if args.compare == "backends":
        return [(b, f"-backend={b}") for b in BACKENDS]
    return [("default", f"-backend={args.backend}"), ("delete", f"-alg=delete -backend={args.backend}")]


def geomean(pairs, floor):
    return math.exp(sum(math.log(max(a, floor) / max(b, floor)) for a, b in pairs) / len(pairs))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor"))
    ap.add_argument("--check", default=None, help="zelkor-check (default: next to --zelkor)")
    ap.add_argument("--compare", choices=("algorithms", "backends"), default="algorithms")
    ap.add_argument("--backend", default="minisat", choices=BACKENDS, help="back end of --compare algorithms")
    ap.add_argument("--variant", action="append", default=[], metavar="LABEL=OPTIONS",
                    help="a zelkor variant (repeatable; replaces the --compare list)")
    ap.add_argument("--extra-opts", default=os.environ.get("ZELKOR_OPTS", ""),
                    help="options for every zelkor run (default $ZELKOR_OPTS)")
    ap.add_argument("--cnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "cnf"))
    ap.add_argument("--gcnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "gcnf"))
    ap.add_argument("--work", default=None, help="scratch directory (default: <build>/bench-mus)")
    ap.add_argument("--timeout", type=float, default=60, help="CPU seconds per run")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--check-timeout", type=float, default=120, help="seconds per cadical call of the check")
    ap.add_argument("--check-wall", type=float, default=1800, help="wall seconds for one whole check")
    ap.add_argument("--min-time", type=float, default=0.01)
    ap.add_argument("--filter", default="", help="regular expression on the instance name")
    ap.add_argument("--no-verify", action="store_true")
    ap.add_argument("--no-picomus", action="store_true")
    args = ap.parse_args()
    args.jobs = max(1, min(args.jobs, 4))
    args.check = args.check or os.path.join(os.path.dirname(args.zelkor), "zelkor-check")
    args.check_jobs = max(1, (os.cpu_count() or 4) // args.jobs)
    args.work = args.work or os.path.join(os.path.dirname(args.zelkor), "bench-mus")
    os.makedirs(args.work, exist_ok=True)
    variants = variants_of(args)
    labels = [v[0] for v in variants]

    files = listing(args.cnf_dir, (".cnf", ".cnf.gz")) + listing(args.gcnf_dir, (".gcnf", ".gcnf.gz"))
    files = [f for f in files if re.search(args.filter, os.path.basename(f))]
    print(f"variants: {'; '.join(f'{l}: {o}' for l, o in variants)}"
          f"{'; extra: ' + args.extra_opts if args.extra_opts else ''}; "
          f"CPU limit {args.timeout:g} s; {len(files)} instances", file=sys.stderr)

    # One task per run, so that the pool stays busy whatever each instance
    # costs.
    tasks = [(f, i) for f in files for i in range(len(variants))]
    if not args.no_picomus:
        tasks += [(f, None) for f in files if not is_gcnf(f)]

    def do_run(task):
        path, i = task
        r = run_picomus(path, args) if i is None else run_zelkor(path, variants[i][1], args)
        who = "picomus" if i is None else labels[i]
        print(f"  ran {who} on {os.path.basename(path)}: {r['state']} {r['t']:.2f}s", file=sys.stderr, flush=True)
        return r

    with ThreadPoolExecutor(args.jobs) as pool:
        results = dict(zip(tasks, pool.map(do_run, tasks)))

    rows = []
    for f in files:
        row = dict(name=os.path.basename(f), path=f, gcnf=is_gcnf(f), z=[results[(f, i)] for i in range(len(variants))])
        row["p"] = results.get((f, None), dict(t=None, state="-", size=None))
        rows.append(row)

    # Verification, once per distinct answer of an instance.
    checks = {}
    for row in rows:
        for r in row["z"]:
            if r["mus"] is not None:
                checks.setdefault((row["path"], r["state"], tuple(sorted(r["mus"]))), r)
    with ThreadPoolExecutor(args.jobs) as pool:
        keys = list(checks)
        verdicts = dict(zip(keys, pool.map(lambda k: verify(k[0], checks[k], args), keys)))
    for row in rows:
        for r in row["z"]:
            r["verified"] = "-" if r["mus"] is None else verdicts[(row["path"], r["state"], tuple(sorted(r["mus"])))]

    def secs(r):
        if r["t"] is None:
            return f"{'-':>8} "
        return f"{r['t']:8.2f}" + ("*" if r["state"] not in ("MUS", "-") else " ")

    def size(r):
        if r.get("size") is None:
            return "-" if r["state"] in ("MUS", "-") else f"({r['state']})"
        s = f"{r['size']}/{r['n']}" if r.get("n") is not None else str(r["size"])
        return s if r["state"] in ("MUS", "-") else s + "*"

    w = max([len(r["name"]) for r in rows] + [8])
    cols = []
    for i, l in enumerate(labels):
        cw = max([len(l) + 2] + [len(size(row["z"][i])) for row in rows] + [9])
        cols.append(cw)
    head = f"{'instance':<{w}}"
    for l, cw in zip(labels, cols):
        head += f" {l + ' s':>9} {'MUS':>{cw}} {'solves':>7}"
    if not args.no_picomus:
        head += f" {'picomus s':>9} {'MUS':>5}"
    head += "  verified"
    print(head)
    for row in rows:
        line = f"{row['name']:<{w}}"
        for r, cw in zip(row["z"], cols):
            line += f" {secs(r)} {size(r):>{cw}} {'-' if r['solves'] is None else r['solves']:>7}"
        if not args.no_picomus:
            line += f" {secs(row['p'])} {size(row['p']):>5}"
        line += "  " + "/".join(r["verified"] for r in row["z"])
        print(line)
    print("(* = not solved: limit reached or other outcome; verified per variant, in column order)")

    cnf = [r for r in rows if not r["gcnf"]]
    gcnf = [r for r in rows if r["gcnf"]]
    print()
    for kind, rs in (("CNF", cnf), ("GCNF", gcnf)):
        if not rs:
            continue
        solved = ", ".join(f"{l} {sum(r['z'][i]['state'] == 'MUS' for r in rs)}" for i, l in enumerate(labels))
        if kind == "CNF" and not args.no_picomus:
            solved += f", picomus {sum(r['p']['state'] == 'MUS' for r in rs)}"
        print(f"{kind}: {len(rs)} instances; solved: {solved}")
    allz = [r for row in rows for r in row["z"]]
    print(f"verified: {sum(r['verified'] == 'yes' for r in allz)} MUSes, "
          f"{sum(r['verified'] == 'unsat' for r in allz)} incomplete sets unsatisfiable, "
          f"{sum(r['verified'] == 'NO' for r in allz)} refuted, "
          f"{sum(r['verified'] in ('unknown', 'check-limit') for r in allz)} undecided "
          f"(over {len(allz)} zelkor runs, {len(checks)} distinct sets checked)")

    # SAT calls per MUS group, over the instances every variant solved with
    # a non-empty MUS, so that the variants are measured on the same sets.
    common = [row for row in rows
              if all(r["state"] == "MUS" and r["solves"] is not None and r["size"] for r in row["z"])]
    if common:
        print(f"SAT calls per MUS group over the {len(common)} instances every variant solved:")
        for i, l in enumerate(labels):
            calls = sum(row["z"][i]["solves"] for row in common)
            groups = sum(row["z"][i]["size"] for row in common)
            per = [row["z"][i]["solves"] / row["z"][i]["size"] for row in common]
            gm = math.exp(sum(math.log(max(p, 1e-9)) for p in per) / len(per))
            print(f"  {l:<14} {calls:>9} calls / {groups:>7} groups = {calls / groups:6.2f}; "
                  f"geometric mean per instance {gm:6.2f}")

    ref = labels[0]
    others = [(l, (lambda row, i=i: row["z"][i])) for i, l in enumerate(labels) if i > 0]
    if not args.no_picomus:
        others.append(("picomus", lambda row: row["p"]))
    for l, get in others:
        both = [row for row in rows if row["z"][0]["state"] == "MUS" and get(row)["state"] == "MUS"]
        if not both:
            print(f"time ratio {ref}/{l}: no instance solved by both")
            continue
        gm = geomean([(row["z"][0]["t"], get(row)["t"]) for row in both], args.min_time)
        line = f"geometric mean time ratio {ref}/{l}: {gm:.2f} over {len(both)} instances both solved"
        slow = [row for row in both if row["p"]["state"] == "MUS" and row["p"]["t"] >= 0.1]
        if slow:
            gm = geomean([(row["z"][0]["t"], get(row)["t"]) for row in slow], args.min_time)
            line += f"; {gm:.2f} over the {len(slow)} of them where picomus took >= 0.1 s"
        print(line)
        only_ref = [row["name"] for row in rows if row["z"][0]["state"] == "MUS" and get(row)["state"] != "MUS"
                    and get(row)["state"] != "-"]
        only_other = [row["name"] for row in rows if get(row)["state"] == "MUS" and row["z"][0]["state"] != "MUS"]
        if only_ref:
            print(f"  solved by {ref} only: {', '.join(only_ref)}")
        if only_other:
            print(f"  solved by {l} only: {', '.join(only_other)}")
        if l == "picomus":
            sm = sum(row["z"][0]["size"] < row["p"]["size"] for row in both)
            lg = sum(row["z"][0]["size"] > row["p"]["size"] for row in both)
            print(f"  MUS sizes there: {ref} smaller on {sm}, larger on {lg}, equal on {len(both) - sm - lg}")
    return 1 if any(r["verified"] == "NO" for r in allz) else 0


if __name__ == "__main__":
    sys.exit(main())
