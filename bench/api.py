#!/usr/bin/env python3
"""Compares the three ways to run zelkor on the same instances: the program,
the C++ API (build/zelkor-api-run, bench/api_run.cc) and the Python module.

Every .cnf/.gcnf instance (plain or compressed) under --instances (a
directory, searched recursively, or a glob; default ../shared/bench),
narrowed by --filter REGEX, is run
  program   zelkor -verb=0 -print-core-indices -cpu-lim=N FILE
  api       zelkor-api-run -cpu-lim=N FILE
  py-file   zelkor.mus(FILE, cpu_limit=N) in Debian's python3
  py-mem    the same clauses read into Python lists first (by this script,
            not timed), then zelkor.Problem(clauses, groups) + zelkor.mus
with the same options (--opts, program syntax: "-cs-heuristic=2 -mr=off")
and at most --jobs instances at a time (each instance's four runs one after
the other). Times are CPU seconds: for the program and the API the child
process's (user + system: reading, search and process start-up); for Python
the process's CPU time around the zelkor calls (reading or building, and
the search), without the interpreter's start-up and the import.

The table gives per instance the status and the times, and the geometric
mean of the ratios api/program and py/program over the instances where the
program took more than 0.1 s. The four runs use one engine with the same
options, so every finished one ("minimal") must give the same MUS: any
difference is listed as a MISMATCH and makes the exit status 1.

A separate measurement builds a problem of 10^6 random 3-literal clauses
over 10^5 variables from Python lists (zelkor's building only, not the
lists nor a search; target below 2 s); --no-build skips it.

Runs from the source tree after scripts/build.sh: --build DIR (default
build/) holds zelkor-api-run and python/zelkor; --zelkor BIN is the
program (default DIR/zelkor); --python the interpreter (default
/usr/bin/python3).
"""

import argparse
import glob
import json
import math
import os
import re
import selectors
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from instances import open_instance, strip_compression

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = (".cnf", ".gcnf")
RATIO_FLOOR = 0.1  # program seconds below which a ratio is start-up noise


def find_instances(where, pattern):
    if os.path.isdir(where):
        files = glob.glob(os.path.join(where, "**", "*"), recursive=True)
    else:
        files = glob.glob(where, recursive=True)
    files = sorted(f for f in files if os.path.isfile(f) and strip_compression(f).endswith(KINDS))
    if pattern:
        files = [f for f in files if re.search(pattern, os.path.basename(f))]
    return files


def parse_dimacs(path):
    """Clauses and (for a GCNF) each clause's group, as Python lists."""
    clauses, groups = [], []
    gcnf = False
    with open_instance(path) as f:
        data = f.read().decode()
    lits = []
    group = None
    for line in data.splitlines():
        s = line.strip()
        if not s or s[0] == "c":
            continue
        if s[0] == "p":
            gcnf = s.split()[1] == "gcnf"
            continue
        if gcnf and s[0] == "{" and not lits:
            close = s.index("}")
            group = int(s[1:close])
            s = s[close + 1:]
        for tok in s.split():
            x = int(tok)
            if x == 0:
                clauses.append(lits)
                groups.append(group)
                lits = []
            else:
                lits.append(x)
    return clauses, (groups if gcnf else None)


def option_kwargs(opts):
    """Program options (-name=value, -name, -no-name) as keywords."""
    kw = {}
    for o in shlex.split(opts):
        name, eq, value = o.lstrip("-").partition("=")
        if not eq:
            value = "off" if name.startswith("no-") else "on"
            name = name[3:] if name.startswith("no-") else name
        kw[name.replace("-", "_")] = value
    return kw


def child(args):
    """In Debian's python3 with the package on the path: one instance, both
    ways, as JSON on standard output."""
    import zelkor

    kw = option_kwargs(args.opts)
    out = {}
    t = time.process_time()
    r = zelkor.mus(args.child, cpu_limit=args.cpu_lim, **kw)
    out["py-file"] = {"status": r.status, "groups": r.groups, "time": time.process_time() - t}
    clauses, groups = parse_dimacs(args.child)
    t = time.process_time()
    p = zelkor.Problem(clauses, groups)
    built = time.process_time() - t
    r = zelkor.mus(p, cpu_limit=args.cpu_lim, **kw)
    out["py-mem"] = {"status": r.status, "groups": r.groups, "time": time.process_time() - t, "build": built}
    print(json.dumps(out))


def build_measurement(args):
    import random

    import zelkor

    rng = random.Random(1)
    n = 10**5
    clauses = [[rng.randint(1, n) * rng.choice((1, -1)) for _ in range(3)] for _ in range(10**6)]
    t = time.perf_counter()
    p = zelkor.Problem(clauses)
    wall = time.perf_counter() - t
    print(json.dumps({"seconds": wall, "clauses": p.num_clauses, "variables": p.max_variable}))


def cpu_of(pid_usage):
    return pid_usage.ru_utime + pid_usage.ru_stime


def spawn_timed(cmd, timeout, env=None):
    """Runs cmd; returns (status, stdout, stderr, cpu seconds of the child)."""
    r_out, w_out = os.pipe()
    r_err, w_err = os.pipe()
    pid = os.fork()
    if pid == 0:  # child
        os.dup2(w_out, 1)
        os.dup2(w_err, 2)
        for fd in (r_out, w_out, r_err, w_err):
            os.close(fd)
        try:
            os.execvpe(cmd[0], cmd, env if env is not None else os.environ)
        finally:
            os._exit(127)
    os.close(w_out)
    os.close(w_err)
    chunks = {r_out: [], r_err: []}
    sel = selectors.DefaultSelector()
    for fd in chunks:
        sel.register(fd, selectors.EVENT_READ)
    deadline = time.monotonic() + timeout
    open_fds = set(chunks)
    while open_fds:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, 9)
            left = 5
        for key, _ in sel.select(timeout=left):
            data = os.read(key.fd, 1 << 16)
            if data:
                chunks[key.fd].append(data)
            else:
                sel.unregister(key.fd)
                os.close(key.fd)
                open_fds.discard(key.fd)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    return code, b"".join(chunks[r_out]).decode(), b"".join(chunks[r_err]).decode(), cpu_of(usage)


def program_groups(out):
    status = None
    groups = []
    for line in out.splitlines():
        if line in ("MINIMAL", "MINIMAL (satisfiable formula)"):
            status = "minimal"
        elif line.startswith("s "):
            status = line[2:].strip()
        elif line.startswith("v "):
            groups += [int(x) for x in line[2:].split() if x != "0"]
    return status, sorted(groups)


def program_status(out, code):
    for line in out.splitlines():
        u = line.strip().upper()
        if u == "MINIMAL":
            return "minimal"
        if u.startswith("SAT"):
            return "satisfiable"
        if u.startswith("INCOMPLETE") or u.startswith("UNKNOWN") or "INTERRUPTED" in u:
            return "incomplete"
    return "exit %d" % code


def run_instance(path, args):
    lim = str(args.cpu_lim)
    guard = args.cpu_lim * 3 + 60
    row = {"instance": os.path.relpath(path, args.base)}
    code, out, err, t = spawn_timed(
        [args.zelkor, "-verb=0", "-print-core-indices", "-cpu-lim=%d" % args.cpu_lim] + shlex.split(args.opts) + [path],
        guard)
    row["program"] = {"status": program_status(out, code), "groups": program_groups(out)[1], "time": t}
    code, out, err, t = spawn_timed([args.api_run, "-cpu-lim=" + lim] + shlex.split(args.opts) + [path], guard)
    st, groups = program_groups(out)
    row["api"] = {"status": st if code == 0 else "exit %d" % code, "groups": groups, "time": t}
    env = dict(os.environ, PYTHONPATH=os.path.join(args.build, "python"), PYTHONDONTWRITEBYTECODE="1")
    cmd = [args.python, os.path.abspath(__file__), "--child", path, "--cpu-lim", lim, "--opts", args.opts]
    code, out, err, _ = spawn_timed(cmd, guard * 2, env)
    if code == 0:
        row.update(json.loads(out))
    else:
        msg = (err.strip().splitlines() or ["exit %d" % code])[-1]
        for k in ("py-file", "py-mem"):
            row[k] = {"status": "error: " + msg[:60], "groups": [], "time": float("nan")}
    return row


def geomean(xs):
    xs = [x for x in xs if x > 0 and math.isfinite(x)]
    return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else float("nan")


WAYS = ("program", "api", "py-file", "py-mem")


def report(rows):
    w = max([len(r["instance"]) for r in rows] + [8])
    head = "%-*s %-11s" % (w, "instance", "status") + "".join(" %9s" % k for k in WAYS) + "  build  MUS"
    print(head)
    print("-" * len(head))
    mismatches = []
    for r in rows:
        statuses = [r[k]["status"] for k in WAYS]
        status = statuses[0] if len(set(statuses)) == 1 else "/".join(s[:4] for s in statuses)
        line = "%-*s %-11s" % (w, r["instance"], status) + "".join(" %9.3f" % r[k]["time"] for k in WAYS)
        line += "  %5.2f" % r["py-mem"].get("build", float("nan"))
        done = [k for k in WAYS if r[k]["status"] == "minimal"]
        line += "  %d" % len(r[done[0]]["groups"]) if done else "  -"
        if done:
            ref = r[done[0]]["groups"]
            bad = [k for k in done if r[k]["groups"] != ref]
            if bad:
                mismatches.append((r["instance"], done[0], bad))
                line += "  MISMATCH"
        print(line)
    # A run stopped by the limit took the limit, whichever way it ran: only
    # instances that every way finished say what each way costs.
    finished = [r for r in rows if all(r[k]["status"] != "incomplete" for k in WAYS)]
    print("\nfinished: " + ", ".join("%s %d" % (k, sum(r[k]["status"] != "incomplete" for r in rows)) for k in WAYS)
          + " of %d" % len(rows))
    timed = [r for r in finished if r["program"]["time"] > RATIO_FLOOR]
    print("geometric mean of time ratios over the %d instances that every way finished and where the program took"
          " > %.1f s:" % (len(timed), RATIO_FLOOR))
    for k in ("api", "py-file", "py-mem"):
        g = geomean([r[k]["time"] / r["program"]["time"] for r in timed])
        print("  %-8s / program: %.3f" % (k, g))
    if mismatches:
        print("\nMISMATCH: the runs that finished disagree on the MUS:")
        for name, ref, bad in mismatches:
            print("  %s: %s differ from %s" % (name, ", ".join(bad), ref))
    else:
        print("\nevery finished run gave the same MUS as the others")
    return 1 if mismatches else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "bench"),
                    help="directory (searched recursively) or glob of instances")
    ap.add_argument("--filter", default="", help="regular expression the file name must match")
    ap.add_argument("--cpu-lim", type=int, default=60, help="CPU seconds per run (default 60)")
    ap.add_argument("--jobs", type=int, default=4, help="instances run side by side (default 4)")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--zelkor", default=None, help="the program (default BUILD/zelkor)")
    ap.add_argument("--python", default="/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable)
    ap.add_argument("--opts", default="", help="options for every run, as the program takes them")
    ap.add_argument("--no-build", action="store_true", help="skip the problem-building measurement")
    ap.add_argument("--json", help="also write the results here")
    ap.add_argument("--from-json", help="reprint the report of the results a --json run wrote")
    ap.add_argument("--child", help=argparse.SUPPRESS)
    ap.add_argument("--child-build", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child:
        return child(args)
    if args.child_build:
        return build_measurement(args)

    if args.from_json:
        with open(args.from_json) as f:
            return report(json.load(f))

    args.build = os.path.abspath(args.build)
    args.zelkor = args.zelkor or os.path.join(args.build, "zelkor")
    args.api_run = os.path.join(args.build, "zelkor-api-run")
    for f in (args.zelkor, args.api_run, os.path.join(args.build, "python", "zelkor", "__init__.py")):
        if not os.path.exists(f):
            print("api.py: %s is missing (scripts/build.sh builds it)" % f, file=sys.stderr)
            return 2
    files = find_instances(args.instances, args.filter)
    if not files:
        print("api.py: no .cnf/.gcnf instance in %s%s" % (args.instances, " matches " + args.filter if args.filter else ""),
              file=sys.stderr)
        return 2
    args.base = args.instances if os.path.isdir(args.instances) else os.path.dirname(args.instances.split("*")[0])
    print("%d instances, CPU limit %d s, %d jobs, options %r\n" % (len(files), args.cpu_lim, args.jobs, args.opts))
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        rows = list(pool.map(lambda f: run_instance(f, args), files))
    status = report(rows)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)

    if not args.no_build:
        env = dict(os.environ, PYTHONPATH=os.path.join(args.build, "python"))
        out = subprocess.run([args.python, os.path.abspath(__file__), "--child-build"], env=env,
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        b = json.loads(out)
        print("\nbuilding a problem of %d clauses (3 literals, %d variables) from Python lists: %.2f s (target < 2 s)"
              % (b["clauses"], b["variables"], b["seconds"]))
    return status


if __name__ == "__main__":
    sys.exit(main())
