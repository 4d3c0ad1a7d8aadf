// _zelkor: the library (include/zelkor) for Python. The package zelkor
// (python/zelkor/__init__.py) turns keyword options into Options and wraps
// the enumeration in a generator; everything that touches the engine is
// here.
//
// Runs never hold the interpreter: a search goes on a thread of its own
// while the calling thread, with the GIL released, waits for it in short
// slices and looks for pending signals in between (PyErr_CheckSignals), so
// that Ctrl-C stops the search and other Python threads run meanwhile.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zelkor/zelkor.h>

namespace py = pybind11;

namespace {

using zelkor::RunFailure;

// How long the caller sleeps between looks for signals.
constexpr std::chrono::milliseconds kSignalPoll(50);

PyObject* g_error = nullptr;        // zelkor.Error
PyObject* g_input_error = nullptr;  // zelkor.InputError
PyObject* g_usage_error = nullptr;  // zelkor.UsageError

// Search threads started and not yet joined: what the tests watch to see
// that an abandoned run leaves nothing behind.
std::atomic<int> g_workers{0};

// The library's text without its final newline: Python messages have none.
std::string messageOf(const RunFailure& f) {
  std::string s = f.text();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void setFailure(PyObject* type, const RunFailure& f) {
  py::object e = py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", messageOf(f).c_str()));
  if (!e) return;  // the call failed and set its own error
  if (PyObject_SetAttrString(e.ptr(), "status", py::int_(f.status()).ptr()) != 0) PyErr_Clear();
  PyErr_SetObject(type, e.ptr());
}

[[noreturn]] void throwUsage(const std::string& text) {
  throw zelkor::UsageError(RunFailure::Stderr, "ERROR! " + text + "\n");
}

// The interpreter's main thread, the one that shuts it down.
unsigned long g_main_thread = 0;

// Shutting down: set by the module's exit hook, before the interpreter
// finalizes.
std::atomic<bool> g_exiting{false};
// Threads other than the main one inside a stretch without the GIL; the exit
// hook waits for them to park or to be back in Python.
std::atomic<int> g_away{0};
std::mutex g_away_m;
std::condition_variable g_away_cv;

bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

void leftStretch() {
  std::lock_guard<std::mutex> lk(g_away_m);
  g_away--;
  g_away_cv.notify_all();
}

// The GIL released for a stretch of C++ work. The interpreter ends a
// thread that takes the GIL back once it is finalizing (a daemon thread
// still searching at exit) with a forced unwind, which the destructors on
// its way turn into std::terminate. So once the exit hook has run, a thread
// other than the main one does not take the GIL back: it ends its own
// search (`before_park`) and sleeps until the process is gone.
class Released {
 public:
  explicit Released(std::function<void()> before_park = nullptr)
      : before_park_(std::move(before_park)), away_(PyThread_get_thread_ident() != g_main_thread) {
    if (away_) g_away++;
    state_ = PyEval_SaveThread();
  }
  ~Released() {
    if (away_ && (g_exiting || finalizing())) {
      if (before_park_) before_park_();
      leftStretch();
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    PyEval_RestoreThread(state_);
    if (away_) leftStretch();
  }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;

 private:
  std::function<void()> before_park_;
  bool away_;
  PyThreadState* state_ = nullptr;
};

// At exit, before the interpreter finalizes (the non-daemon threads are
// joined by then): lets every thread waiting for the GIL have it once, so
// that none is still waiting when finalizing begins, and every search
// thread see the flag and park. A thread busy in a long read or check is
// given a moment only.
void atExit() {
  g_exiting = true;
  PyThreadState* ts = PyEval_SaveThread();
  {
    std::unique_lock<std::mutex> lk(g_away_m);
    g_away_cv.wait_for(lk, std::chrono::seconds(1), [] { return g_away.load() == 0; });
  }
  PyEval_RestoreThread(ts);
}

//=================================================================================================
// Problems.

// A problem as Python holds it. A run claims it for its duration: the
// library lets one thread at a time use a problem, and Python threads
// could otherwise share one.
struct PyProblem {
  zelkor::Problem p;
  std::atomic<bool> busy{false};
};

class Claim {
 public:
  explicit Claim(PyProblem& p) : p_(&p) {
    if (p.busy.exchange(true)) throwUsage("The problem is in use by a run on another thread");
  }
  ~Claim() { release(); }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  void release() {
    if (p_ != nullptr) p_->busy = false;
    p_ = nullptr;
  }

 private:
  PyProblem* p_;
};

// Strict reading's warnings, gathered on the reading thread and given to
// Python's warnings once the reader is done.
thread_local std::vector<std::string>* t_warnings = nullptr;
void gatherWarning(const char* line) {
  if (t_warnings != nullptr) t_warnings->emplace_back(line);
}

std::unique_ptr<PyProblem> readProblem(const std::string& path, bool strict, bool lenient_header) {
  std::unique_ptr<PyProblem> p(new PyProblem);
  std::vector<std::string> warnings;
  {
    Released nogil;
    zelkor::ReadOptions o;
    o.strict = strict;
    o.lenient_header = lenient_header;
    o.warning = gatherWarning;
    t_warnings = &warnings;
    try {
      p->p = zelkor::Problem::read(path, o);
    } catch (...) {
      t_warnings = nullptr;
      throw;
    }
    t_warnings = nullptr;
  }
  for (const std::string& w : warnings)
    if (PyErr_WarnEx(PyExc_UserWarning, w.c_str(), 2) != 0) throw py::error_already_set();
  return p;
}

// One literal: a Python int (or anything with __index__) that fits a
// DIMACS literal; the library judges 0 and the range of variables.
int literalOf(PyObject* item, const char* where, Py_ssize_t index) {
  long v = PyLong_AsLong(item);
  if (v == -1 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    throw zelkor::InputError(RunFailure::Stderr, "ERROR! Variable out of range: " +
                                                     py::repr(item).cast<std::string>() + " (" + where + "[" +
                                                     std::to_string(index) + "])\n");
  }
  if (v > INT_MAX || v < -INT_MAX)
    throw zelkor::InputError(RunFailure::Stderr, "ERROR! Variable out of range: " + std::to_string(v) + " (" +
                                                     where + "[" + std::to_string(index) + "])\n");
  return (int)v;
}

// A borrowed view of a Python sequence as an array of items: lists and
// tuples as they are, anything else copied once into a list.
class FastSeq {
 public:
  FastSeq(PyObject* o, const char* what) {
    seq_ = PySequence_Fast(o, what);
    if (seq_ == nullptr) throw py::error_already_set();
  }
  ~FastSeq() { Py_XDECREF(seq_); }
  FastSeq(const FastSeq&) = delete;
  FastSeq& operator=(const FastSeq&) = delete;
  Py_ssize_t size() const { return PySequence_Fast_GET_SIZE(seq_); }
  PyObject** items() const { return PySequence_Fast_ITEMS(seq_); }

 private:
  PyObject* seq_;
};

// The clauses of `clauses` into p: clause i in groups[i], or in `group`
// when there are no groups (-1: clause i in group i+1). The literals are
// read straight from the sequences into one buffer, with the GIL held (they
// are Python objects) and nothing else of Python's machinery per literal.
void addClauses(zelkor::Problem& p, PyObject* clauses, PyObject* groups, int64_t group, const char* where,
                std::vector<int>& buf) {
  FastSeq cs(clauses, "the clauses must be a sequence of clauses");
  const Py_ssize_t n = cs.size();
  std::unique_ptr<FastSeq> gs;
  if (groups != nullptr && groups != Py_None) {
    gs.reset(new FastSeq(groups, "the groups must be a sequence of ints"));
    if (gs->size() != n)
      throw py::value_error("groups has " + std::to_string(gs->size()) + " numbers for " + std::to_string(n) +
                            " clauses");
  }
  PyObject** items = cs.items();
  for (Py_ssize_t i = 0; i < n; i++) {
    PyObject* c = items[i];
    buf.clear();
    if (PyList_Check(c) || PyTuple_Check(c)) {
      PyObject** lits = PySequence_Fast_ITEMS(c);
      const Py_ssize_t k = PySequence_Fast_GET_SIZE(c);
      for (Py_ssize_t j = 0; j < k; j++) buf.push_back(literalOf(lits[j], where, i));
    } else {
      if (PyLong_Check(c) || PyUnicode_Check(c) || PyBytes_Check(c))
        throw py::type_error(std::string(where) + "[" + std::to_string(i) +
                             "] is not a clause (a sequence of ints)");
      FastSeq lits(c, "a clause must be a sequence of ints");
      for (Py_ssize_t j = 0; j < lits.size(); j++) buf.push_back(literalOf(lits.items()[j], where, i));
    }
    int64_t g = group < 0 ? (int64_t)i + 1 : group;
    if (gs) {
      PyObject* gi = gs->items()[i];
      long long x = PyLong_AsLongLong(gi);
      if (x == -1 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
        PyErr_Clear();
        x = LLONG_MAX;  // out of every range: the library refuses it
      }
      g = (int64_t)x;
    }
    try {
      p.addClause(buf.data(), buf.size(), g);
    } catch (const zelkor::InputError& e) {
      throw zelkor::InputError(e.stream(), messageOf(e) + " (" + where + "[" + std::to_string(i) + "])\n");
    }
  }
}

std::unique_ptr<PyProblem> buildProblem(py::handle clauses, py::handle groups, py::handle hard) {
  std::unique_ptr<PyProblem> p(new PyProblem);
  std::vector<int> buf;
  buf.reserve(64);
  if (hard && !hard.is_none()) addClauses(p->p, hard.ptr(), nullptr, 0, "hard", buf);
  addClauses(p->p, clauses.ptr(), groups.ptr(), -1, "clauses", buf);
  return p;
}

const char* kindName(zelkor::InputKind k) {
  switch (k) {
    case zelkor::InputKind::Memory:
      return "memory";
    case zelkor::InputKind::Cnf:
      return "cnf";
    case zelkor::InputKind::Gcnf:
      return "gcnf";
    case zelkor::InputKind::Wcnf:
      return "wcnf";
  }
  return "?";
}

//=================================================================================================
// Search threads.

// The thread of one search. The owner waits for it with the GIL released;
// whatever leaves the owner early (a signal, an exception) stops the search
// and joins it here.
class Worker {
 public:
  Worker(std::function<void()> body, std::function<void()> stop) : stop_(std::move(stop)) {
    g_workers++;
    t_ = std::thread([this, body = std::move(body)] {
      try {
        body();
      } catch (...) {
        err_ = std::current_exception();
      }
      std::lock_guard<std::mutex> lk(m_);
      done_ = true;
      cv_.notify_all();
    });
  }
  ~Worker() { stopAndJoin(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // With the GIL held: waits for the end of the search, a slice at a time.
  // false: a signal handler raised (the Python error is set); the search
  // is then stopped and joined.
  bool wait() {
    for (;;) {
      {
        Released nogil([this] { abandon(); });
        std::unique_lock<std::mutex> lk(m_);
        if (cv_.wait_for(lk, kSignalPoll, [this] { return done_; })) break;
      }
      if (PyErr_CheckSignals() != 0) {
        stopAndJoin();
        return false;
      }
    }
    join();
    return true;
  }
  void stopAndJoin() {
    if (!t_.joinable()) return;
    stop_();
    join();
  }
  void join() {
    if (!t_.joinable()) return;
    {
      Released nogil;
      t_.join();
    }
    g_workers--;
  }
  // Without the GIL, for a thread that will never return to Python.
  void abandon() {
    stop_();
    if (t_.joinable()) t_.join();
  }
  void rethrow() {
    if (err_) std::rethrow_exception(err_);
  }

 private:
  std::function<void()> stop_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::exception_ptr err_;
  std::thread t_;
};

// The pending Python error gets the run's partial result as its attribute
// `result`, and goes on.
[[noreturn]] void raiseWithResult(py::object result) {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value != nullptr && PyObject_SetAttrString(value, "result", result.ptr()) != 0) PyErr_Clear();
  PyErr_Restore(type, value, tb);
  throw py::error_already_set();
}

zelkor::Result findMus(PyProblem& p, const zelkor::Options& o) {
  Claim claim(p);
  zelkor::Extractor x(p.p, o);
  zelkor::Result r;
  Worker w([&] { r = x.mus(); }, [&] { x.stop(); });
  if (!w.wait()) raiseWithResult(py::cast(r));
  w.rethrow();
  return r;
}

zelkor::CheckResult checkMus(PyProblem& p, const std::vector<int64_t>& groups) {
  Claim claim(p);
  Released nogil;
  return zelkor::check(p.p, groups);
}

//=================================================================================================
// Enumeration.

// An enumeration as a Python iterator. The search runs on its own thread;
// each set it finds is handed over through a one-place slot, and the search
// waits until next() has taken it, so that a consumer that stops early
// leaves no search behind: close() (or the end of the object) makes the
// waiting callback answer false, stops the engines and joins the thread.
class Enumeration {
 public:
  Enumeration(py::object problem, const zelkor::Options& o, bool all)
      : problem_(std::move(problem)), claim_(problem_.cast<PyProblem&>()), all_(all) {
    x_.reset(new zelkor::Extractor(problem_.cast<PyProblem&>().p, o));
  }
  ~Enumeration() { close(); }

  py::object next() {
    if (finished_) throwStop();
    if (!worker_) start();
    for (;;) {
      std::optional<zelkor::Found> got;
      bool done = false;
      {
        Released nogil([this] { abandon(); });
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait_for(lk, kSignalPoll, [this] { return slot_.has_value() || done_; });
        if (slot_) {
          got = std::move(slot_);
          slot_.reset();
          cv_.notify_all();
        } else {
          done = done_;
        }
      }
      if (got) return py::cast(std::move(*got));
      if (done) {
        finish();
        worker_->rethrow();
        throwStop();
      }
      if (PyErr_CheckSignals() != 0) {
        close();
        raiseWithResult(result());
      }
    }
  }

  // Stops the search (if any) and frees it; the problem is free for other
  // runs. Later next() calls end the iteration.
  void close() {
    if (worker_) {
      {
        std::lock_guard<std::mutex> lk(m_);
        closed_ = true;
        slot_.reset();
        cv_.notify_all();
      }
      x_->stop();
    }
    finish();
  }

  py::object result() const { return result_ ? py::cast(*result_) : py::none(); }

  // Without the GIL, for a consumer thread that will never return to Python.
  void abandon() {
    {
      std::lock_guard<std::mutex> lk(m_);
      closed_ = true;
      slot_.reset();
      cv_.notify_all();
    }
    if (worker_) worker_->abandon();
  }

 private:
  void start() {
    worker_.reset(new Worker(
        [this] {
          // However the search ends, next() must learn that it did.
          struct Done {
            Enumeration& e;
            ~Done() {
              std::lock_guard<std::mutex> lk(e.m_);
              e.done_ = true;
              e.cv_.notify_all();
            }
          } done{*this};
          zelkor::Result r = x_->enumerate(
              [this](const zelkor::Found& f) {
                std::unique_lock<std::mutex> lk(m_);
                if (closed_) return false;
                slot_ = f;
                cv_.notify_all();
                cv_.wait(lk, [this] { return !slot_.has_value() || closed_; });
                return !closed_;
              },
              all_);
          std::lock_guard<std::mutex> lk(m_);
          result_ = std::move(r);
        },
        [this] { x_->stop(); }));
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (worker_) worker_->join();
    claim_.release();
  }

  [[noreturn]] void throwStop() {
    py::object r = result();
    PyErr_SetObject(PyExc_StopIteration, py::make_tuple(r).ptr());
    throw py::error_already_set();
  }

 private:
  py::object problem_;
  Claim claim_;
  bool all_;
  std::unique_ptr<zelkor::Extractor> x_;
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<zelkor::Found> slot_;
  bool closed_ = false, done_ = false, finished_ = false;
  std::optional<zelkor::Result> result_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace

namespace {

std::string listRepr(const std::vector<int64_t>& v) {
  std::ostringstream s;
  s << '[';
  for (size_t i = 0; i < v.size(); i++) s << (i ? ", " : "") << v[i];
  s << ']';
  return s.str();
}

std::string listRepr(const std::vector<int>& v) {
  std::ostringstream s;
  s << '[';
  for (size_t i = 0; i < v.size(); i++) s << (i ? ", " : "") << v[i];
  s << ']';
  return s.str();
}

std::string floatRepr(double x) { return py::repr(py::float_(x)).cast<std::string>(); }

std::string statsRepr(const zelkor::Stats& s) {
  return "Stats(cpu_time=" + floatRepr(s.cpu_time) + ", sat_calls=" + std::to_string(s.sat_calls) +
         ", conflicts=" + std::to_string(s.conflicts) + ", muses=" + std::to_string(s.muses) +
         ", mcses=" + std::to_string(s.mcses) + ")";
}

std::string witnessRepr(const zelkor::Witness& w) {
  return "Witness(group=" + std::to_string(w.group) + ", assignment=" + listRepr(w.assignment) + ")";
}

std::string quoted(const std::string& s) { return py::repr(py::str(s)).cast<std::string>(); }

}  // namespace

PYBIND11_MODULE(_zelkor, m) {
  m.doc() = "The engine of the package zelkor; use the package, not this module.";
  g_main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  py::module_::import("atexit").attr("register")(py::cpp_function(&atExit));

  g_error = PyErr_NewExceptionWithDoc(
      "zelkor.Error", "A failure zelkor reports; str() is its message, `status` the exit status the program gives it.",
      PyExc_Exception, nullptr);
  if (g_error == nullptr) throw py::error_already_set();
  py::tuple usage_bases = py::make_tuple(py::handle(g_error), py::handle(PyExc_ValueError));
  g_usage_error = PyErr_NewExceptionWithDoc(
      "zelkor.UsageError",
      "Options that cannot be run (an unknown name, a value out of its range, an algorithm the back end cannot "
      "serve), or a call out of order.",
      usage_bases.ptr(), nullptr);
  if (g_usage_error == nullptr) throw py::error_already_set();
  g_input_error = PyErr_NewExceptionWithDoc(
      "zelkor.InputError",
      "Input that cannot be read as a formula (a malformed file, a literal 0 in a clause, a negative group), or "
      "a formula too large to hold.",
      usage_bases.ptr(), nullptr);
  if (g_input_error == nullptr) throw py::error_already_set();
  m.attr("Error") = py::handle(g_error);
  m.attr("UsageError") = py::handle(g_usage_error);
  m.attr("InputError") = py::handle(g_input_error);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const zelkor::InputError& e) {
      setFailure(g_input_error, e);
    } catch (const zelkor::UsageError& e) {
      setFailure(g_usage_error, e);
    } catch (const zelkor::RunFailure& e) {
      setFailure(g_error, e);
    }
  });

  m.def("version", &zelkor::version, "The library's version, the one `zelkor --version` reports.");
  m.def(
      "_workers", [] { return g_workers.load(); },
      "Search threads started and not yet joined (for tests).");

  py::class_<zelkor::Options>(m, "Options", "The options of one run; the package fills it from keywords.")
      .def(py::init<>())
      .def_readwrite("algorithm", &zelkor::Options::algorithm)
      .def_readwrite("backend", &zelkor::Options::backend)
      .def_readwrite("first_core", &zelkor::Options::first_core)
      .def_readwrite("witnesses", &zelkor::Options::witnesses)
      .def_readwrite("cpu_limit", &zelkor::Options::cpu_limit)
      .def_readwrite("conflict_limit", &zelkor::Options::conflict_limit)
      .def_readwrite("enumeration", &zelkor::Options::enumeration)
      .def_readwrite("report_mcses", &zelkor::Options::report_mcses)
      .def_readwrite("verbosity", &zelkor::Options::verbosity)
      .def_readonly("settings", &zelkor::Options::settings)
      .def(
          "set", [](zelkor::Options& o, const std::string& n, const std::string& v) { o.set(n, v); },
          py::arg("name"), py::arg("value"),
          "Any option of the program by its command-line name and value, e.g. set('cs-heuristic', '2').");

  py::class_<PyProblem>(m, "Problem", R"doc(A formula: clauses over variables 1, 2, ... in groups (0: hard).

Problem(clauses, groups=None, hard=())
    from clauses in memory (each a sequence of nonzero ints); clause i
    (from 0) is group i+1 unless `groups` gives each clause's group
    (0: hard); the clauses of `hard` are group 0.
Problem.read(path, strict=False, lenient_header=True)
    a DIMACS CNF, GCNF or WCNF file, plain or compressed.

A problem can serve several runs (one at a time); its first run fixes it.)doc")
      .def(py::init([](py::object clauses, py::object groups, py::object hard) {
             return buildProblem(clauses, groups, hard);
           }),
           py::arg("clauses"), py::arg("groups") = py::none(), py::arg("hard") = py::tuple())
      .def_static("read", &readProblem, py::arg("path"), py::arg("strict") = false,
                  py::arg("lenient_header") = true,
                  "Reads a DIMACS CNF, GCNF or WCNF file (gzip, xz, lzma, bzip2 told by its first bytes). "
                  "strict: warn (UserWarning) where the header's counts differ from what follows; "
                  "lenient_header: accept comments and blank lines before the header.")
      .def(
          "add_clause",
          [](PyProblem& p, py::object clause, py::object group) -> int64_t {
            Claim claim(p);
            std::vector<int> buf;
            int64_t g = -1;
            if (!group.is_none()) g = group.cast<int64_t>();
            py::list one;
            one.append(clause);
            if (g < 0 && group.is_none()) {
              // One above the largest group so far, as the library numbers it.
              FastSeq lits(clause.ptr(), "a clause must be a sequence of ints");
              for (Py_ssize_t j = 0; j < lits.size(); j++) buf.push_back(literalOf(lits.items()[j], "clause", 0));
              return p.p.addSoft(buf);
            }
            py::list gl;
            gl.append(group);
            addClauses(p.p, one.ptr(), gl.ptr(), 0, "clause", buf);
            return g;
          },
          py::arg("clause"), py::arg("group") = py::none(),
          "Adds one clause to `group` (0: hard), or without a group to a group of its own numbered one above "
          "the largest so far; returns the group. Refused (UsageError) once a run has used the problem.")
      .def_property_readonly("kind", [](const PyProblem& p) { return kindName(p.p.kind()); },
                             "'memory', 'cnf', 'gcnf' or 'wcnf': what the problem was made from.")
      .def_property_readonly("num_clauses", [](const PyProblem& p) { return p.p.numClauses(); })
      .def_property_readonly(
          "num_groups", [](PyProblem& p) { return p.p.numGroups(); },
          "The soft groups: the distinct group numbers above 0.")
      .def_property_readonly(
          "max_variable", [](const PyProblem& p) { return p.p.maxVariable(); },
          "The largest variable of any clause, 0 without any.")
      .def("__repr__", [](PyProblem& p) {
        return std::string("<zelkor.Problem ") + kindName(p.p.kind()) + ": " + std::to_string(p.p.numClauses()) +
               " clauses, " + std::to_string(p.p.numGroups()) + " groups, " + std::to_string(p.p.maxVariable()) +
               " variables>";
      });

  py::class_<zelkor::Stats>(m, "Stats", "What a run did.")
      .def_readonly("cpu_time", &zelkor::Stats::cpu_time, "CPU seconds of the thread that ran the search.")
      .def_readonly("sat_calls", &zelkor::Stats::sat_calls, "SAT calls of the run.")
      .def_readonly("conflicts", &zelkor::Stats::conflicts, "Their conflicts.")
      .def_readonly("muses", &zelkor::Stats::muses, "MUSes found (1 for a minimal mus()).")
      .def_readonly("mcses", &zelkor::Stats::mcses, "MCSes found.")
      .def("__repr__", &statsRepr);

  py::class_<zelkor::Witness>(m, "Witness",
                              "For one group of a MUS: an assignment (DIMACS literals, by increasing variable) "
                              "that satisfies the hard clauses and the MUS's other groups and falsifies this one. "
                              "Unpacks as (group, assignment).")
      .def_readonly("group", &zelkor::Witness::group)
      .def_readonly("assignment", &zelkor::Witness::assignment)
      .def("__iter__",
           [](const zelkor::Witness& w) {
             return py::iter(py::make_tuple(w.group, py::cast(w.assignment)));
           })
      .def("__repr__", &witnessRepr);

  py::class_<zelkor::Result>(m, "Result", R"doc(The outcome of a run.

status     'minimal' (mus(): the groups are a MUS), 'complete' (an
           enumeration found every MUS), 'incomplete' (stopped by a limit,
           an interrupt or the consumer: mus()'s groups are unsatisfiable
           but maybe not minimal), 'satisfiable' (no MUS: the formula is
           satisfiable), 'out of memory'.
groups     the group numbers of the set, increasing (mus() only).
witnesses  one Witness per group of a minimal set (witnesses=True).
stats      a Stats.)doc")
      .def_property_readonly("status", [](const zelkor::Result& r) { return zelkor::statusName(r.status); })
      .def_readonly("groups", &zelkor::Result::groups)
      .def_readonly("witnesses", &zelkor::Result::witnesses)
      .def_readonly("stats", &zelkor::Result::stats)
      .def("__repr__", [](const zelkor::Result& r) {
        std::string w = "[";
        for (size_t i = 0; i < r.witnesses.size(); i++) w += (i ? ", " : "") + witnessRepr(r.witnesses[i]);
        w += "]";
        return "Result(status=" + quoted(zelkor::statusName(r.status)) + ", groups=" + listRepr(r.groups) +
               ", witnesses=" + w + ", stats=" + statsRepr(r.stats) + ")";
      });

  py::class_<zelkor::Found>(m, "Found",
                            "One set an enumeration found: kind 'mus' or 'mcs', its groups (increasing), and "
                            "whether the search proved it minimal.")
      .def_property_readonly("kind", [](const zelkor::Found& f) { return f.kind == zelkor::Found::Mus ? "mus" : "mcs"; })
      .def_readonly("groups", &zelkor::Found::groups)
      .def_readonly("minimal", &zelkor::Found::minimal)
      .def("__repr__", [](const zelkor::Found& f) {
        return std::string("Found(kind=") + (f.kind == zelkor::Found::Mus ? "'mus'" : "'mcs'") +
               ", groups=" + listRepr(f.groups) + ", minimal=" + (f.minimal ? "True" : "False") + ")";
      });

  py::class_<zelkor::CheckResult>(m, "CheckResult", R"doc(An independent verdict on a claimed MUS (the CaDiCaL library decides).

is_mus         all of the following say so.
unsatisfiable  the hard clauses with every claimed group are unsatisfiable.
not_critical   claimed groups without which the rest stays unsatisfiable.
unknown        claimed numbers that name no soft group of the problem.
repeated       claimed numbers given more than once.)doc")
      .def_property_readonly("is_mus", &zelkor::CheckResult::isMus)
      .def_readonly("unsatisfiable", &zelkor::CheckResult::unsatisfiable)
      .def_readonly("not_critical", &zelkor::CheckResult::not_critical)
      .def_readonly("unknown", &zelkor::CheckResult::unknown)
      .def_readonly("repeated", &zelkor::CheckResult::repeated)
      .def("__repr__", [](const zelkor::CheckResult& c) {
        return std::string("CheckResult(is_mus=") + (c.isMus() ? "True" : "False") +
               ", unsatisfiable=" + (c.unsatisfiable ? "True" : "False") + ", not_critical=" +
               listRepr(c.not_critical) + ", unknown=" + listRepr(c.unknown) + ", repeated=" + listRepr(c.repeated) +
               ")";
      });

  m.def("mus", &findMus, py::arg("problem"), py::arg("options"),
        "One MUS of the problem with these options; Ctrl-C stops it and raises KeyboardInterrupt with the "
        "partial Result as its attribute `result`.");
  m.def("check", &checkMus, py::arg("problem"), py::arg("groups"), "The CaDiCaL library's verdict on a claimed MUS.");

  py::class_<Enumeration>(m, "Enumeration", "The sets of an enumeration, as an iterator (see zelkor.Enumeration).")
      .def(py::init<py::object, const zelkor::Options&, bool>(), py::arg("problem"), py::arg("options"),
           py::arg("all"))
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Enumeration::next)
      .def("close", &Enumeration::close, "Stops the search and frees it; the iteration ends.")
      .def_property_readonly("result", &Enumeration::result,
                             "The final Result once the iteration has ended (None before).");
}
