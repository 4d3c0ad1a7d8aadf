#!/usr/bin/env python3
"""What certified MUSes cost and save.

1. Extraction: every instance of --cnf-dir and --gcnf-dir runs with default
   options, with and without -print-witnesses (--repeat times each, the
   smallest CPU time kept, so that a busy machine disturbs less); the
   overhead is the geometric mean of the time ratios witnesses / plain over
   the instances both runs solve (times below --min-time raised to it).
2. Checking: on the --top solved instances with the largest MUSes,
   zelkor-check with the witness file (one cadical solve, the witnesses
   evaluated) against zelkor-check without (one cadical solve per group,
   --check-jobs at a time). Both times are CPU seconds of zelkor-check and
   its cadical children, plus the wall time.

The results go to <out>/witness.json. Instances are read as published
(comments allowed, plain or compressed with gzip, xz or bzip2). The exit
status is 2 when a directory is missing, an instance cannot be read or an
extraction ends in a parse error (zelkor exit 3; an error, not an unsolved
instance), else 1 when a witness check fails.
"""

import argparse
import json
import os
import re
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instances import ERRORS, listing, report_errors, select  # noqa: E402
from mus import ROOT, geomean, run  # noqa: E402


def extract(path, witnesses, args):
    argv = [args.zelkor, "-verb=0", "-print-core-indices", f"-cpu-lim={int(args.timeout)}", path]
    if witnesses:
        argv.insert(1, "-print-witnesses")
    best = None
    for _ in range(args.repeat):
        status, cpu, out = run(argv, 2 * args.timeout + 30)
        ok = status == 0 and re.search(r"^MINIMAL$", out, re.M) is not None
        v = re.search(r"^v((?: \d+)*) 0$", out, re.M)
        r = dict(t=cpu, ok=ok, mus=[int(t) for t in v.group(1).split()] if ok and v else None, status=status)
        if status in ERRORS:
            return r
        if best is None or (r["ok"], -r["t"]) > (best["ok"], -best["t"]):
            best = r
        if not ok:
            break
        # The witness file is the last run's.
        best["mus"] = r["mus"]
    return best


def wit_name(path, args):
    base = os.path.basename(path)
    # zelkor strips ".cnf" only; a compressed file keeps its whole name.
    if base.endswith(".cnf"):
        base = base[:-4]
    return os.path.join(args.work, base + ".wit")


def check(path, mus, wit, args):
    groups = os.path.join(args.work, os.path.basename(path) + ".groups")
    with open(groups, "w") as f:
        f.write(" ".join(map(str, mus)) + " 0\n")
    argv = [args.check, f"-tmpdir={args.work}", f"-jobs={args.check_jobs}", f"-groups={groups}", "-q", path]
    if wit:
        argv.insert(1, f"-witnesses={wit}")
    t0 = time.time()
    status, cpu, out = run(argv, args.check_wall)
    return dict(t=cpu, wall=time.time() - t0, verdict=out.strip().splitlines()[-1] if out.strip() else f"rc{status}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor"))
    ap.add_argument("--check", default=os.path.join(ROOT, "build", "zelkor-check"))
    ap.add_argument("--cnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "cnf"))
    ap.add_argument("--gcnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "gcnf"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-witness"))
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "out"))
    ap.add_argument("--timeout", type=float, default=60, help="CPU seconds per extraction")
    ap.add_argument("--repeat", type=int, default=2, help="runs per instance and variant")
    ap.add_argument("--jobs", type=int, default=4, help="extractions at a time (at most 8)")
    ap.add_argument("--top", type=int, default=6, help="instances with the largest MUSes for the check timing")
    ap.add_argument("--check-jobs", type=int, default=4, help="cadical calls at a time of a check without witnesses")
    ap.add_argument("--check-wall", type=float, default=3600)
    ap.add_argument("--min-time", type=float, default=0.05)
    ap.add_argument("--filter", default="")
    args = ap.parse_args()
    args.jobs = max(1, min(args.jobs, 8))
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)
    # The witness files land in the working directory, as result files do.
    args.cnf_dir, args.gcnf_dir = (os.path.abspath(d) if d else d for d in (args.cnf_dir, args.gcnf_dir))
    os.chdir(args.work)

    files = listing(args.cnf_dir, (".cnf",), "CNF") + listing(args.gcnf_dir, (".gcnf",), "GCNF")
    files = [os.path.abspath(f) for f in select(files, args.filter, (args.cnf_dir, args.gcnf_dir))]
    print(f"  {len(files)} instances, {args.jobs} runs at a time", file=sys.stderr)

    def task(t):
        path, w = t
        r = extract(path, w, args)
        print(f"  {'witnesses' if w else 'plain    '} {os.path.basename(path)}: "
              f"{'MUS' if r['ok'] else '-'} {r['t']:.2f}s", file=sys.stderr, flush=True)
        return r

    tasks = [(f, w) for f in files for w in (False, True)]
    with ThreadPoolExecutor(args.jobs) as pool:
        res = dict(zip(tasks, pool.map(task, tasks)))

    rows, ratios = [], []
    for f in files:
        p, w = res[(f, False)], res[(f, True)]
        row = dict(name=os.path.basename(f), plain=p["t"] if p["ok"] else None, wit=w["t"] if w["ok"] else None,
                   size=len(w["mus"]) if w["ok"] and w["mus"] is not None else None)
        if p["ok"] and w["ok"]:
            ratios.append(max(w["t"], args.min_time) / max(p["t"], args.min_time))
        row["error"] = p["status"] in ERRORS or w["status"] in ERRORS
        rows.append(row)

    print(f"\nExtraction, CPU seconds (default options, best of {args.repeat}):")
    print(f"  {'instance':40} {'plain':>8} {'witness':>8} {'ratio':>6} {'MUS':>6} {'.wit KB':>8}")
    for f, row in zip(files, rows):
        wit = wit_name(f, args)
        kb = os.path.getsize(wit) / 1024 if row["wit"] is not None and os.path.exists(wit) else None
        row["wit_kb"] = kb
        ratio = (max(row["wit"], args.min_time) / max(row["plain"], args.min_time)
                 if row["plain"] is not None and row["wit"] is not None else None)
        unsolved = "ERR" if row["error"] else "*"
        fmt = lambda x, layout: unsolved if x is None else format(x, layout)  # noqa: E731
        print(f"  {row['name'][:40]:40} {fmt(row['plain'], '8.2f')} {fmt(row['wit'], '8.2f')} "
              f"{fmt(ratio, '6.2f')} {fmt(row['size'], '6d')} {fmt(kb, '8.0f')}")
    both = [r for r in rows if r["plain"] is not None and r["wit"] is not None]
    readable = [r for r in rows if not r["error"]]
    print(f"  solved: plain {sum(r['plain'] is not None for r in readable)}, "
          f"witnesses {sum(r['wit'] is not None for r in readable)} of {len(readable)}"
          f"{f' (and {len(rows) - len(readable)} not read: ERR)' if len(readable) < len(rows) else ''}")
    if ratios:
        print(f"  -print-witnesses / plain, geometric mean over {len(ratios)} instances: {geomean(ratios):.3f} "
              f"(max {max(ratios):.2f}, min {min(ratios):.2f})")
    print(f"  total CPU over those: plain {sum(r['plain'] for r in both):.1f}s, "
          f"witnesses {sum(r['wit'] for r in both):.1f}s")

    # The checks, one instance at a time: the check without witnesses runs
    # cadical processes of its own in parallel.
    # A later repetition that ran out of time removed the witness file.
    top = sorted((r for r, f in zip(rows, files) if r["wit_kb"] is not None and r["size"]),
                 key=lambda r: -r["size"])[:args.top]
    by_name = {os.path.basename(f): f for f in files}
    print(f"\nChecking the {len(top)} largest MUSes (without witnesses: {args.check_jobs} cadical calls at a time):")
    print(f"  {'instance':40} {'MUS':>6} {'with cpu':>9} {'wall':>7} {'without cpu':>12} {'wall':>7}  verdicts")
    checks = []
    for row in top:
        f = by_name[row["name"]]
        mus = res[(f, True)]["mus"]
        a = check(f, mus, wit_name(f, args), args)
        b = check(f, mus, None, args)
        checks.append(dict(name=row["name"], size=row["size"], witnesses=a, plain=b))
        print(f"  {row['name'][:40]:40} {row['size']:6d} {a['t']:9.2f} {a['wall']:7.2f} {b['t']:12.2f} "
              f"{b['wall']:7.2f}  {a['verdict']} / {b['verdict']}", flush=True)

    with open(os.path.join(args.out, "witness.json"), "w") as f:
        json.dump(dict(timeout=args.timeout, repeat=args.repeat, rows=rows, checks=checks,
                       overhead=geomean(ratios) if ratios else None), f, indent=1)
    bad = [c for c in checks if c["witnesses"]["verdict"] != "MUS VERIFIED"]
    errors = [(os.path.basename(f), "witnesses" if w else "plain", r["status"]) for (f, w), r in res.items()
              if r["status"] in ERRORS]
    status = report_errors(errors, len(files))
    return status or (1 if bad else 0)


if __name__ == "__main__":
    sys.exit(main())
