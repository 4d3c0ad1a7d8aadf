#!/usr/bin/env python3
"""Runs zelkor-sat and cadical side by side on a set of CNF files.

Every instance of the benchmark directory (as published: comments allowed,
plain or compressed with gzip, xz or bzip2) and a
few generated ones are solved by both programs, at most --jobs instances at a
time, each run with a wall-clock limit. Times are the CPU time (user + system)
of each child process, so parallel runs do not distort them much. Our answer
is checked twice: against cadical's, and by evaluating our model on every
clause.

The summary gives the geometric mean of the time ratio ours/cadical over the
instances that both solved and on which cadical needed at least --min-time
seconds (below that, process start-up dominates), and our propagation rate
over all instances we solved. The exit status is 2 when the directory does
not exist, an instance cannot be read or zelkor-sat reports a parse error
(exit 3; listed as an error, not as an unsolved instance), else 1 if any
answer disagrees or any model is wrong.
"""

import argparse
import math
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from instances import ERRORS, listing, open_instance, report_errors, select  # noqa: E402


def read_cnf(path):
    with open_instance(path) as f:
        text = f.read().decode(errors="replace")
    clauses, cur = [], []
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("%"):  # SATLIB's end marker
            break
        if not s or s[0] in "cp":
            continue
        for tok in s.split():
            v = int(tok)
            if v == 0:
                clauses.append(cur)
                cur = []
            else:
                cur.append(v)
    return clauses


def write_cnf(path, clauses):
    nvars = max((abs(l) for c in clauses for l in c), default=0)
    with open(path, "w") as f:
        f.write(f"p cnf {nvars} {len(clauses)}\n")
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")


def generated(outdir):
    """A few fixed instances that the benchmark directory lacks: random 3-SAT
    at the threshold, a pigeonhole formula and a random graph colouring."""
    os.makedirs(outdir, exist_ok=True)
    made = []

    def emit(name, clauses):
        p = os.path.join(outdir, name + ".cnf")
        write_cnf(p, clauses)
        made.append(p)

    for n, ratio, seed in ((200, 4.26, 1), (250, 4.26, 2), (275, 4.26, 3), (350, 4.26, 4), (400, 4.1, 6)):
        rng = random.Random(seed)
        m = round(ratio * n)
        emit(f"gen-3sat-{n}-s{seed}",
             [[v * rng.choice((1, -1)) for v in rng.sample(range(1, n + 1), 3)] for _ in range(m)])
    holes = 8
    p = lambda i, j: i * holes + j + 1
    php = [[p(i, j) for j in range(holes)] for i in range(holes + 1)]
    php += [[-p(i, j), -p(k, j)] for j in range(holes) for i in range(holes + 1) for k in range(i + 1, holes + 1)]
    emit(f"gen-php-{holes + 1}-{holes}", php)
    rng = random.Random(7)
    nodes, cols = 70, 4
    x = lambda u, k: u * cols + k + 1
    col = [[x(u, k) for k in range(cols)] for u in range(nodes)]
    col += [[-x(u, k), -x(u, l)] for u in range(nodes) for k in range(cols) for l in range(k + 1, cols)]
    col += [[-x(u, k), -x(v, k)] for u in range(nodes) for v in range(u + 1, nodes) if rng.random() < 0.1
            for k in range(cols)]
    emit(f"gen-colour-{nodes}-{cols}", col)
    return made


def kill_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run(argv, timeout):
    """(exit status or None on timeout, CPU seconds, stdout)."""
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
        timer = threading.Timer(timeout, kill_group, (proc.pid,))
        timer.start()
        _, status, ru = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)  # already reaped
        out.seek(0)
        text = out.read().decode(errors="replace")
    cpu = ru.ru_utime + ru.ru_stime
    killed = os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL
    return (None if killed else os.waitstatus_to_exitcode(status)), cpu, text


ANSWER = {10: "SAT", 20: "UNSAT"}


def model_ok(path, out):
    lits = set()
    for line in out.splitlines():
        if line.startswith("v"):
            lits.update(int(t) for t in line[1:].split())
    lits.discard(0)
    return all(any(l in lits for l in c) for c in read_cnf(path))


def bench_one(path, args):
    zs, zt, zout = run([args.zelkor, "-backend=" + args.backend, path], args.timeout)
    cs, ct, _ = run(["cadical", "-q", "-n", path], args.timeout)
    za = "TIMEOUT" if zs is None else "ERROR" if zs in ERRORS else ANSWER.get(zs, f"rc{zs}")
    ca = "TIMEOUT" if cs is None else ANSWER.get(cs, f"rc{cs}")
    if za in ("SAT", "UNSAT") and ca in ("SAT", "UNSAT"):
        agree = "yes" if za == ca else "NO"
    else:
        agree = "-"
    if za == "SAT" and not model_ok(path, zout):
        agree = "BAD MODEL"
    props = re.search(r"^c propagations\s+(\d+)", zout, re.M)
    stime = re.search(r"^c solve time\s+([\d.]+)", zout, re.M)
    return dict(name=os.path.basename(path), zt=zt, ct=ct, za=za, ca=ca, agree=agree, zs=zs,
                props=int(props.group(1)) if props else 0, stime=float(stime.group(1)) if stime else 0.0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor-sat"))
    ap.add_argument("--backend", default="minisat", help="engine of zelkor-sat")
    ap.add_argument("--dir", default=os.path.join(ROOT, "..", "shared", "bench", "cnf"))
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--min-time", type=float, default=0.05)
    ap.add_argument("--no-generated", action="store_true")
    ap.add_argument("--filter", default="", help="regular expression on the instance name")
    args = ap.parse_args()
    args.jobs = max(1, min(args.jobs, 4))

    files = listing(args.dir, (".cnf",), "CNF")
    if not args.no_generated:
        files += generated(os.path.join(os.path.dirname(args.zelkor), "bench-sat"))
    files = select(files, args.filter, (args.dir,))

    with ThreadPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(lambda f: bench_one(f, args), files))

    w = max([len(r["name"]) for r in rows] + [8])
    print(f"{'instance':<{w}} {'zelkor s':>9} {'cadical s':>9}  {'zelkor':<7} {'cadical':<7} agree")
    for r in rows:
        print(f"{r['name']:<{w}} {r['zt']:9.3f} {r['ct']:9.3f}  {r['za']:<7} {r['ca']:<7} {r['agree']}")

    timed = [r for r in rows if r["za"] in ("SAT", "UNSAT") and r["ca"] in ("SAT", "UNSAT") and r["ct"] >= args.min_time]
    ours_out = [r["name"] for r in rows if r["za"] == "TIMEOUT" and r["ca"] != "TIMEOUT"]
    print()
    print(f"instances: {len(rows)}; agree: {sum(r['agree'] == 'yes' for r in rows)}; "
          f"disagree or bad model: {sum(r['agree'] in ('NO', 'BAD MODEL') for r in rows)}; "
          f"zelkor timeouts: {sum(r['za'] == 'TIMEOUT' for r in rows)}; cadical timeouts: {sum(r['ca'] == 'TIMEOUT' for r in rows)}; "
          f"zelkor errors: {sum(r['za'] == 'ERROR' for r in rows)}")
    if timed:
        gm = math.exp(sum(math.log(max(r["zt"], 1e-3) / r["ct"]) for r in timed) / len(timed))
        print(f"geometric mean time ratio zelkor/cadical over {len(timed)} instances with cadical >= {args.min_time} s: {gm:.2f}")
    if ours_out:
        print(f"(not in the ratio: solved by cadical only: {', '.join(ours_out)})")
        lost = [r for r in rows if r["za"] == "TIMEOUT" and r["ca"] in ("SAT", "UNSAT") and r["ct"] >= args.min_time]
        both = timed + lost
        gm2 = math.exp(sum(math.log(max(r["zt"], 1e-3) / r["ct"]) for r in both) / len(both))
        print(f"counting our timeouts at the limit ({args.timeout:g} s), over {len(both)} instances: at least {gm2:.2f}")
    props = sum(r["props"] for r in rows if r["za"] in ("SAT", "UNSAT"))
    secs = sum(r["stime"] for r in rows if r["za"] in ("SAT", "UNSAT"))
    if secs > 0:
        print(f"zelkor propagations per second (all solved instances): {props / secs:,.0f}")
    status = report_errors([(r["name"], "zelkor-sat", r["zs"]) for r in rows if r["za"] == "ERROR"], len(rows))
    return status or (1 if any(r["agree"] in ("NO", "BAD MODEL") for r in rows) else 0)


if __name__ == "__main__":
    sys.exit(main())
