"""Searches release the GIL (threads run side by side) and Ctrl-C ends them."""

import os
import signal
import subprocess
import sys
import threading

import zelkor
from conftest import pigeonhole, unsat_cnf

HERE = os.path.dirname(os.path.abspath(__file__))


def test_threads_with_separate_problems(rng, tmp_path):
    formulas = [unsat_cnf(rng, tmp_path, 40, 240) for _ in range(4)]
    expected = [zelkor.mus(f).groups for f in formulas]
    results = {}
    errors = []

    def run(k):
        try:
            for _ in range(3):
                r = zelkor.mus(formulas[k])
                results.setdefault(k, []).append(r.groups)
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for k in range(4):
        # The same engine with the same options: the same answer each time.
        assert results[k] == [expected[k]] * 3
        assert zelkor.check(formulas[k], expected[k]).is_mus


def test_a_long_search_does_not_hold_the_interpreter():
    started = threading.Event()
    out = {}

    def long_run():
        started.set()
        out["r"] = zelkor.mus(pigeonhole(11, 10), cpu_limit=1.0)

    t = threading.Thread(target=long_run)
    t.start()
    started.wait()
    # This thread gets a whole run done while the other one searches.
    r = zelkor.mus([[1], [-1, 2], [-2]])
    assert r.groups == [1, 2, 3]
    assert t.is_alive()
    t.join()
    assert out["r"].status == "incomplete"


CHILD = r"""
import sys
sys.path.insert(0, %(here)r)
import zelkor
from conftest import pigeonhole

php = pigeonhole(12, 11)
mode = sys.argv[1]
try:
    print("started", flush=True)
    if mode == "mus":
        zelkor.mus(php, backend="glucose", algorithm="delete")
    else:
        for f in zelkor.enumerate(php):
            print("found", f, flush=True)
    print("finished", flush=True)
except KeyboardInterrupt as e:
    r = getattr(e, "result", None)
    print("interrupted", r.status if r is not None else None, zelkor._zelkor._workers(), flush=True)
"""


def interrupted_child(mode, tmp_path):
    script = tmp_path / "child.py"
    script.write_text(CHILD % {"here": HERE})
    # The child imports the same package as this process.
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(zelkor.__file__)))
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", PYTHONPATH=package_root)
    p = subprocess.Popen([sys.executable, str(script), mode], stdout=subprocess.PIPE, text=True, env=env)
    try:
        assert p.stdout.readline().strip() == "started"
        try:
            p.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            pass
        p.send_signal(signal.SIGINT)
        # A generous bound: a search that ignores the interrupt fails here.
        out, _ = p.communicate(timeout=5)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return p.returncode, out.strip().splitlines()


def test_ctrl_c_stops_a_search(tmp_path):
    rc, lines = interrupted_child("mus", tmp_path)
    assert rc == 0
    assert lines == ["interrupted incomplete 0"]


def test_ctrl_c_stops_an_enumeration(tmp_path):
    rc, lines = interrupted_child("enumerate", tmp_path)
    assert rc == 0
    assert lines[-1] == "interrupted incomplete 0"
    assert "finished" not in lines


EXIT_CHILD = r"""
import sys, threading, time
sys.path.insert(0, %(here)r)
import zelkor
from conftest import many_muses, pigeonhole

def search():
    zelkor.mus(pigeonhole(12, 11))

def consume():
    for f in zelkor.enumerate(many_muses(16)):
        time.sleep(0.001)

for target in (search, consume):
    threading.Thread(target=target, daemon=True).start()
left_open = zelkor.Enumeration(many_muses(14))
next(left_open)
time.sleep(%(delay)r)
print("exiting", flush=True)
"""


def test_exit_with_daemon_threads_still_searching(tmp_path):
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(zelkor.__file__)))
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", PYTHONPATH=package_root)
    children = []
    # The exit races with the threads' waits: a few delays and runs at once.
    for k, delay in enumerate([0.0, 0.02, 0.1, 0.2, 0.3, 0.05]):
        script = tmp_path / ("exit%d.py" % k)
        script.write_text(EXIT_CHILD % {"here": HERE, "delay": delay})
        children.append(subprocess.Popen([sys.executable, str(script)], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True, env=env))
    for p in children:
        try:
            out, err = p.communicate(timeout=10)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        assert (p.returncode, out, err) == (0, "exiting\n", "")
