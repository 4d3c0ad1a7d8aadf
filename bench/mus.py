#!/usr/bin/env python3
"""Runs zelkor and picomus side by side as MUS extractors.

Every CNF file of --cnf-dir (plain or gzip-compressed; picomus gets a
decompressed copy in the work directory) is given to both programs, every
GCNF file of --gcnf-dir to zelkor alone, at most --jobs runs at a time, each
with a CPU-time limit (-cpu-lim for zelkor, RLIMIT_CPU for picomus) and a
wall-clock guard. Times are the CPU time (user + system) of each child.

Each MUS zelkor prints is verified with zelkor-check (cadical as the oracle):
"yes" means verified MUS, "NO" a refuted claim; an interrupted run's set is
only checked for unsatisfiability ("unsat"). picomus's MUS size is shown for
reference. The summary gives the solved counts and the geometric mean of the
time ratio zelkor/picomus over the instances both solved (times below
--min-time are raised to it, so start-up noise does not dominate). The exit
status is 1 when any claim was refuted.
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


def run_zelkor(path, args):
    argv = [args.zelkor] + shlex.split(args.zelkor_opts) + [
        "-print-core-indices", "-verb=0", f"-cpu-lim={int(args.timeout)}", path]
    status, cpu, out = run(argv, 2 * args.timeout + 30)
    r = dict(zt=cpu, zstate="?", zsize=None, zn=None, zmus=None)
    if status is None:
        r["zstate"] = "killed"
    elif status == 10 or re.search(r"^SAT instance$", out, re.M):
        r["zstate"] = "SAT"
    elif status != 0:
        r["zstate"] = f"rc{status}"
    else:
        if re.search(r"^MINIMAL$", out, re.M):
            r["zstate"] = "MUS"
        elif re.search(r"^INCOMPLETE MINIMIZATION$", out, re.M):
            r["zstate"] = "limit"
        elif re.search(r"^INDETERMINATE$", out, re.M):
            r["zstate"] = "memout"
        m = re.search(r"^MUS size (\d+)/(\d+)$", out, re.M)
        if m:
            r["zsize"], r["zn"] = int(m.group(1)), int(m.group(2))
        v = re.search(r"^v((?: \d+)*) 0$", out, re.M)
        if v:
            r["zmus"] = [int(t) for t in v.group(1).split()]
    return r


def run_picomus(path, args):
    status, cpu, out = run(["picomus", plain_copy(path, args.work), ], 2 * args.timeout + 30, args.timeout)
    r = dict(pt=cpu, pstate="?", psize=None)
    if status is None:
        r["pstate"] = "limit"
    elif status == 10:
        r["pstate"] = "SAT"
    elif status == 20:
        idx = [int(l[2:]) for l in out.splitlines() if l.startswith("v ") and l[2:].strip() != "0"]
        r["pstate"], r["psize"] = "MUS", len(idx)
    else:
        r["pstate"] = f"rc{status}"
    return r


def verify(path, r, args):
    if args.no_verify or r["zmus"] is None:
        return "-"
    with tempfile.NamedTemporaryFile("w", dir=args.work, suffix=".mus", delete=False) as f:
        f.write(" ".join(map(str, r["zmus"])) + " 0\n")
        groups = f.name
    argv = [args.check, f"-tmpdir={args.work}", f"-jobs={args.check_jobs}", f"-timeout={int(args.check_timeout)}",
            f"-groups={groups}", "-q", path]
    if r["zstate"] != "MUS":
        argv.insert(1, "-unsat-only")
    status, _, out = run(argv, args.check_wall)
    os.unlink(groups)
    if status == 0:
        return "yes" if r["zstate"] == "MUS" else "unsat"
    if status == 2:
        return "NO"
    return "unknown" if status is not None else "check-limit"


def bench_one(path, args):
    r = dict(name=os.path.basename(path), gcnf=".gcnf" in os.path.basename(path))
    r.update(run_zelkor(path, args))
    if r["gcnf"] or args.no_picomus:
        r.update(pt=None, pstate="-", psize=None)
    else:
        r.update(run_picomus(path, args))
    r["verified"] = verify(path, r, args)
    print(f"  done {r['name']}: zelkor {r['zstate']} {r['zt']:.2f}s, picomus {r['pstate']}, verified {r['verified']}",
          file=sys.stderr, flush=True)
    return r


def listing(d, exts):
    if not d or not os.path.isdir(d):
        return []
    return sorted(os.path.join(d, f) for f in os.listdir(d) if any(f.endswith(e) for e in exts))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor"))
    ap.add_argument("--check", default=None, help="zelkor-check (default: next to --zelkor)")
    ap.add_argument("--zelkor-opts", default=os.environ.get("ZELKOR_OPTS", "-alg=delete -backend=minisat"))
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

    files = listing(args.cnf_dir, (".cnf", ".cnf.gz")) + listing(args.gcnf_dir, (".gcnf", ".gcnf.gz"))
    files = [f for f in files if re.search(args.filter, os.path.basename(f))]
    print(f"zelkor options: {args.zelkor_opts}; CPU limit {args.timeout:g} s; {len(files)} instances",
          file=sys.stderr)

    with ThreadPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(lambda f: bench_one(f, args), files))

    def secs(t, state):
        return f"{t:8.2f}" + ("*" if state not in ("MUS", "-") else " ") if t is not None else f"{'-':>8} "

    def size(s, n=None):
        return "-" if s is None else (f"{s}/{n}" if n is not None else str(s))

    w = max([len(r["name"]) for r in rows] + [8])
    zcol = [size(r["zsize"], r["zn"]) + ("" if r["zstate"] == "MUS" else f" ({r['zstate']})") for r in rows]
    zw = max([len(z) for z in zcol] + [10])
    print(f"{'instance':<{w}} {'zelkor s':>9} {'picomus s':>9} {'zelkor MUS':>{zw}} {'picomus MUS':>11}  verified")
    for r, zs in zip(rows, zcol):
        print(f"{r['name']:<{w}} {secs(r['zt'], r['zstate'])} {secs(r['pt'], r['pstate'])} {zs:>{zw}} "
              f"{size(r['psize']):>11}  {r['verified']}")
    print("(* = not solved: limit reached or other outcome)")

    cnf = [r for r in rows if not r["gcnf"]]
    gcnf = [r for r in rows if r["gcnf"]]
    print()
    print(f"CNF: {len(cnf)} instances; zelkor solved {sum(r['zstate'] == 'MUS' for r in cnf)}, "
          f"picomus solved {sum(r['pstate'] == 'MUS' for r in cnf)}")
    print(f"GCNF: {len(gcnf)} instances; zelkor solved {sum(r['zstate'] == 'MUS' for r in gcnf)}")
    print(f"verified: {sum(r['verified'] == 'yes' for r in rows)} MUSes, "
          f"{sum(r['verified'] == 'unsat' for r in rows)} incomplete sets unsatisfiable, "
          f"{sum(r['verified'] == 'NO' for r in rows)} refuted, "
          f"{sum(r['verified'] in ('unknown', 'check-limit') for r in rows)} undecided")
    both = [r for r in cnf if r["zstate"] == "MUS" and r["pstate"] == "MUS"]
    if both:
        gm = math.exp(sum(math.log(max(r["zt"], args.min_time) / max(r["pt"], args.min_time)) for r in both)
                      / len(both))
        print(f"geometric mean time ratio zelkor/picomus over {len(both)} instances both solved: {gm:.2f}")
        slow = [r for r in both if max(r["zt"], r["pt"]) >= 0.1]
        if slow:
            gm = math.exp(sum(math.log(max(r["zt"], args.min_time) / max(r["pt"], args.min_time)) for r in slow)
                          / len(slow))
            print(f"  over the {len(slow)} of them where one took at least 0.1 s: {gm:.2f}")
        smaller = sum(r["zsize"] < r["psize"] for r in both)
        larger = sum(r["zsize"] > r["psize"] for r in both)
        print(f"MUS sizes on those: zelkor smaller on {smaller}, larger on {larger}, equal on "
              f"{len(both) - smaller - larger}")
    only_p = [r["name"] for r in cnf if r["pstate"] == "MUS" and r["zstate"] != "MUS"]
    only_z = [r["name"] for r in cnf if r["zstate"] == "MUS" and r["pstate"] != "MUS"]
    if only_p:
        print(f"solved by picomus only: {', '.join(only_p)}")
    if only_z:
        print(f"solved by zelkor only: {', '.join(only_z)}")
    return 1 if any(r["verified"] == "NO" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
