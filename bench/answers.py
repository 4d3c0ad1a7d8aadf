#!/usr/bin/env python3
"""Records zelkor's answers on the shared instances, or compares them with a
recording, so that a refactoring can show that it changed none of them.

The engines are deterministic: the same binary options on the same input
give the same MUS, the same enumeration order and the same search counters.
  bench/answers.py --record DIR      runs every instance under every option
                                     set and writes DIR/answers.json
  bench/answers.py --compare DIR     runs them again (or reads --from FILE)
                                     and lists every answer that differs

Option sets (--sets, comma separated; the default is all of them):
  default, delete (-alg=delete), amc (-amc), minisat, minisat-simp, glucose
  (the back ends), all-cores and some-cores (with -print-muses -print-mcses,
  only on instances below --enum-clauses clauses).

What is compared for a run that ended (MINIMAL, ALL MUSES GENERATED, or a
partial search that ended): the verdict, the v line of -print-core-indices,
the .mus/.mcs files byte for byte, and every statistics line that holds no
time, rate or memory figure (solver invocations, conflicts, decisions,
propagations, clauses added and removed by each step, ...). A run stopped by
the CPU limit is cut at a moment that depends on the machine, so for it only
the files are compared, as a prefix: the shorter run's MUSes and MCSes must
be the first ones of the longer run. A run that ended in one recording and
was stopped in the other is listed apart; it is not counted as a difference.
The exit status is 1 when any answer differs. A missing instance directory,
an instance that cannot be read, or a run that ends in a parse error (zelkor
exit 3) or cannot open its input makes it 2: such a run has no answer to
record or compare, and it is listed as an error.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from instances import ERRORS, listing, open_instance, report_errors, select  # noqa: E402
ENUM = "-print-muses -print-mcses"
SETS = {
    "default": "",
    "delete": "-alg=delete",
    "amc": "-amc",
    "minisat": "-backend=minisat",
    "minisat-simp": "-backend=minisat-simp",
    "glucose": "-backend=glucose",
    "all-cores": "-all-cores " + ENUM,
    "some-cores": "-some-cores " + ENUM,
}
ENUM_SETS = ("all-cores", "some-cores")
ENDED = ("MINIMAL", "ALL MUSES GENERATED")
RATE = re.compile(r"\([^)]*/sec\)")
UNTIMED = re.compile(r"sec|MB|time|Time", re.I)


def instances(cnf_dir, gcnf_dir, pattern):
    files = listing(cnf_dir, (".cnf",), "CNF") + listing(gcnf_dir, (".gcnf",), "GCNF")
    return select(files, pattern, (cnf_dir, gcnf_dir))


def clause_count(path):
    """The clause count of the p line (fourth field of "p cnf" and "p gcnf")."""
    with open_instance(path) as f:
        for raw in f:
            line = raw.decode(errors="replace").lstrip()
            if line.startswith("p "):
                fields = line.split()
                return int(fields[3]) if len(fields) > 3 else 0
    return 0


def answer(stdout):
    """The verdict, the v line and the untimed statistics of one run."""
    verdict, vline, stats = "none", "", []
    for line in stdout.splitlines():
        s = line.strip()
        if s in ENDED or s in ("INCOMPLETE MINIMIZATION", "INCOMPLETE GENERATION"):
            verdict = s
        elif s.startswith("v "):
            vline = s
        elif ":" in s and not s.startswith("c "):
            s = RATE.sub("", s)
            if not UNTIMED.search(s):
                stats.append(" ".join(s.split()))
    return verdict, vline, stats


def run_one(zelkor, path, label, cpu_lim, wall, extra):
    opts = SETS[label].split() + extra
    work = tempfile.mkdtemp(prefix="answers-")
    argv = [zelkor, "-verb=1", "-status-interval=0", "-cpu-lim=%d" % cpu_lim, "-print-core-indices"] + opts + [path]
    try:
        p = subprocess.Popen(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            out, _ = p.communicate(timeout=wall)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            out, _ = p.communicate()
        verdict, vline, stats = answer(out.decode(errors="replace"))
        files = {}
        for name in sorted(os.listdir(work)):
            if name.endswith((".mus", ".mcs")):
                with open(os.path.join(work, name), errors="replace") as f:
                    files[name[name.rfind("."):]] = f.read()
        ended = verdict in ENDED
        return {"rc": p.returncode, "verdict": verdict, "ended": ended, "v": vline, "stats": stats, "files": files}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_all(args):
    zelkor = os.path.abspath(args.zelkor)
    jobs = []
    files = instances(args.cnf_dir, args.gcnf_dir, args.filter)
    for path in files:
        small = clause_count(path) < args.enum_clauses
        for label in args.sets:
            if label in ENUM_SETS and not small:
                continue
            jobs.append((os.path.basename(path) + " " + label, path, label))
    results = {}
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {key: pool.submit(run_one, zelkor, path, label, args.cpu_lim, args.cpu_lim * 2 + 30,
                                           args.opts.split())
                   for key, path, label in jobs}
        for key, fut in futures.items():
            results[key] = fut.result()
            print("%-60s %s" % (key, results[key]["verdict"]), file=sys.stderr, flush=True)
    # A run that never read its formula has no answer: it stops the
    # recording or the comparison.
    errors = [(*key.rsplit(" ", 1), r["rc"]) for key, r in sorted(results.items()) if r["rc"] in ERRORS]
    if errors:
        sys.exit(report_errors(errors, len(files)))
    return results


def is_prefix(shorter, longer):
    a, b = shorter.splitlines(), longer.splitlines()
    return len(a) <= len(b) and b[:len(a)] == a


def compare(old, new):
    same, prefix_ok, limit, diffs = 0, 0, [], []
    for key in sorted(set(old) | set(new)):
        if key not in old or key not in new:
            diffs.append((key, "only in one recording"))
            continue
        a, b = old[key], new[key]
        if a["ended"] and b["ended"]:
            for field in ("verdict", "v", "stats", "files"):
                if a[field] != b[field]:
                    diffs.append((key, field))
                    break
            else:
                same += 1
            continue
        # At least one was stopped by the limit: the shorter file of each
        # kind must begin the longer one.
        bad = [ext for ext in set(a["files"]) | set(b["files"])
               if not is_prefix(*sorted((a["files"].get(ext, ""), b["files"].get(ext, "")), key=len))]
        if bad:
            diffs.append((key, "prefix of " + ",".join(sorted(bad))))
        elif a["ended"] != b["ended"]:
            limit.append(key)
        else:
            prefix_ok += 1
    return same, prefix_ok, limit, diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--record", metavar="DIR")
    mode.add_argument("--compare", metavar="DIR")
    ap.add_argument("--from", dest="from_file", metavar="FILE", help="compare this recording instead of running")
    ap.add_argument("--save", metavar="FILE", help="also write the new answers of --compare here")
    ap.add_argument("--zelkor", default=os.path.join(ROOT, "build", "zelkor"))
    ap.add_argument("--cnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "cnf"))
    ap.add_argument("--gcnf-dir", default=os.path.join(ROOT, "..", "shared", "bench", "gcnf"))
    ap.add_argument("--filter", default="", help="regular expression on the file names")
    ap.add_argument("--sets", default=",".join(SETS), help="comma-separated option sets")
    ap.add_argument("--cpu-lim", type=int, default=30, help="CPU seconds per run")
    ap.add_argument("--enum-clauses", type=int, default=1000, help="enumerate only below this many clauses")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--opts", default="", help="options added to every run")
    args = ap.parse_args()
    args.sets = [s for s in args.sets.split(",") if s]
    unknown = [s for s in args.sets if s not in SETS]
    if unknown:
        ap.error("unknown option set: " + ", ".join(unknown))

    if args.record:
        results = run_all(args)
        os.makedirs(args.record, exist_ok=True)
        with open(os.path.join(args.record, "answers.json"), "w") as f:
            json.dump(results, f, indent=1, sort_keys=True)
        ended = sum(1 for r in results.values() if r["ended"])
        print("%d runs recorded, %d ended, %d stopped by the limit" % (len(results), ended, len(results) - ended))
        return 0

    recording = os.path.join(args.compare, "answers.json")
    if not os.path.isfile(recording):
        print(f"answers.py: no recording {recording} (make one with --record)", file=sys.stderr)
        return 2
    with open(recording) as f:
        old = json.load(f)
    if args.from_file:
        with open(args.from_file) as f:
            new = json.load(f)
    else:
        new = run_all(args)
        if args.save:
            with open(args.save, "w") as f:
                json.dump(new, f, indent=1, sort_keys=True)
    # A selection (--filter, --sets) is compared with the same part of the
    # recording.
    old = {k: v for k, v in old.items() if k in new}
    same, prefix_ok, limit, diffs = compare(old, new)
    print("%d runs identical, %d stopped runs with matching prefixes, %d ended in one recording only, %d differ"
          % (same, prefix_ok, len(limit), len(diffs)))
    for key in limit:
        print("  ended in one only: " + key)
    for key, what in diffs:
        print("  DIFFERS: %s (%s)" % (key, what))
    return 1 if diffs else 0


if __name__ == "__main__":
    sys.exit(main())
