// Program entry. main reads the command line and owns the long-lived
// objects of a run; doSolve carries out one job from start to verdict in
// the order the run depends on: control set up before anything can be
// interrupted, limits before the input is read, result files created only
// once it has been read, the format line right after reading, selectors
// numbered only once every clause is known.
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <poll.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/XAlloc.h"
#include "kernel/System.h"
#include <zelkor/zelkor.h>

#include "backend/backends.h"
#include "app/control.h"
#include "lib/extractor.h"
#include "lib/problem.h"
#include "lib/run_settings.h"
#include "app/main_options.h"
#include "app/mus_cli.h"
#include "app/options.h"
#include "app/portfolio.h"
#include "app/stdout_status.h"
#include "app/writers.h"
#include "mus/mus_solver.h"
#include "mus/errors.h"

using namespace zelkor;

static const char* const main_cat = "MAIN";

// Registered in the table's order; the help lists them by category and type.
#define ZELKOR_OPTION_BOOL(field, name, def, help) static BoolOption opt_##field(main_cat, name, help, def);
#define ZELKOR_OPTION_INT(field, type, name, def, lo, hi, help) \
  static IntOption opt_##field(main_cat, name, help, def, IntRange(lo, hi));
#define ZELKOR_OPTION_STRING(field, name, def, help) static StringOption opt_##field(main_cat, name, help, def);
ZELKOR_MAIN_OPTIONS(ZELKOR_OPTION_BOOL, ZELKOR_OPTION_INT, ZELKOR_OPTION_STRING)
#undef ZELKOR_OPTION_BOOL
#undef ZELKOR_OPTION_INT
#undef ZELKOR_OPTION_STRING

// The members of -portfolio=N: the first N of this list. Each one is the
// fastest of the candidates on some family of the shared benchmark set
// (bench/README.md); the order is by how many instances each solves alone.
// In the order in which they add most to the ones before them on the
// benchmark set (bench/README.md): the CaDiCaL member solves what the own
// engines do not, the minisat member is fastest on small formulas.
static const char* const builtin_members[] = {
    "",  // the run's own options: glucose-simp and mishmash unless changed
    "-alg=delete -backend=cadical",
    "-backend=minisat",
    "-alg=delete -backend=minisat",
};

// Options that shape the whole run, not a member's search: what is read,
// what is printed and written, the limits. A member may not set them.
static const char* const run_wide_options[] = {
    "verb",          "cpu-lim",       "mem-lim",         "strict",          "lenient-header", "print-core",
    "print-gmus",    "print-core-indices", "all-cores",  "some-cores",      "all-mcs-times",  "all-mus-times",
    "all-times",     "print-mcses",   "print-muses",     "print-msses-cnf", "print-muses-cnf", "print-witnesses",
    "out",           "status-interval", "competition-exit", "portfolio",    "portfolio-members"};

// A failure of reading, of the options or of the engine's construction
// ends the run with its message and status; nothing was found to report.
[[noreturn]] static void failRun(const RunFailure& e) {
  printFailure(e);
  exit(e.status());
}

// The exit statuses of a run that reached its end. Scripts written for SAT
// solvers read 20 as "proven"; by default every completed run exits 0.
static const int satisfiable_status = 10;
static int verdictStatus(bool complete) { return opt_competition_exit && complete ? 20 : 0; }

// The engine settings from the options as they stand (a portfolio
// member's included).
static EngineSettings engineSettings() {
  EngineSettings s;
  s.lbd_bump_selectors = opt_lbd_bump_selectors;
  s.lbd_special_inc = opt_lbd_special_inc;
  s.lbd_first_watch = opt_lbd_first_watch;
  s.lbd_selector_levels = opt_lbd_selector_levels;
  s.elim_budget = opt_elim_budget;
  s.assumption_level = opt_assumption_level;
  s.plain_forks = opt_plain_forks;
  s.lean_forks = opt_lean_forks;
  return s;
}

// The back end -backend names, with the engine settings of the options;
// the names are matched exactly.
static std::unique_ptr<BaseSolver> makeBackend() {
  return zelkor::makeBackend((const char*)opt_backend, engineSettings());
}

// The options the chosen engine cannot serve end the run before anything is
// read. An engine without activities cannot pick the most active group, so
// for it the last group is the default choice.
static void refuseUnservedOptions(const BaseSolver& solver) {
  const Abilities a = solver.abilities();
  if (!a.activities && !opt_clause_selection.given()) opt_clause_selection = (int32_t)BACK;
  RunDemands d;
  d.enumeration = opt_all_cores || opt_some_cores;
  d.memory_limit = opt_mem_lim != 0;
  d.most_active = strcmp(opt_algorithm, "mishmash") == 0 && opt_clause_selection == (int32_t)MOST_ACTIVE;
  const std::string why = refusal(a, d);
  if (why.empty()) return;
  throw UsageError(RunFailure::Stderr, "ERROR! -backend=" + std::string((const char*)opt_backend) + " " + why + "\n");
}

// What the run's extractor is made with: the options as they stand (a
// portfolio member's included). The limits are the process's (setLimits),
// not the extractor's.
static RunSettings runSettings() {
  RunSettings rs;
  rs.mus = musConfigFromOptions();
  rs.engine = engineSettings();
  rs.backend = (const char*)opt_backend;
  rs.clause_selection_given = opt_clause_selection.given();
  rs.witnesses = opt_print_witnesses;
  rs.verbosity = opt_verb;
  return rs;
}

// The run's extractor over `p`, answering to the process control:
// interrupts and the status line reach the engine, and every engine copied
// from it, through it. The options the engine cannot serve end the run
// before anything is read.
static Extractor makeExtractor(Problem& p) {
  std::unique_ptr<BaseSolver> solver = makeBackend();
  refuseUnservedOptions(*solver);
  return Extractor(makeExtractorImpl(p, runSettings(), std::move(solver), &getGlobalControl()));
}

// The per-set outputs. The sinks hold references to the files, index
// buffers and counters kept here, so this outlives every report of the run.
struct ResultSinks {
  uint32_t num_mcses = 0, num_muses = 0;
  std::unique_ptr<IndexFileLock> mcs_lock, mus_lock;
  std::ofstream mcs_out, mus_out;
  std::vector<int> mcs_indices, mus_indices;
  std::vector<MUSSolver::CsCallback> mcscb;
  std::vector<MUSSolver::MusCallback> muscb;

  // Sinks of one report run in the order index line, CNF file, time line.
  void install(const ResultStems& stems, const Wcnf& w, MUSSolver& S) {
    bool mcs_times = opt_all_mcs_times || opt_all_times, mus_times = opt_all_mus_times || opt_all_times;
    const std::string mcs_name = stems.cnf + ".mcs", mus_name = stems.cnf + ".mus";
    lockIndexFiles(mcs_name, mus_name);
    if (opt_print_mcses && openOutput(mcs_out, mcs_name))
      mcscb.push_back(mcsIndexWriter(w, mcs_out, mcs_name, mcs_indices));
    if (opt_print_msses_cnf) mcscb.push_back(mssFileWriter(w, stems.cnf, num_mcses));
    if (mcs_times) mcscb.push_back(mcsTimePrinter(num_mcses));
    if (opt_print_muses && openOutput(mus_out, mus_name))
      muscb.push_back(musIndexWriter(w, mus_out, mus_name, mus_indices));
    if (opt_print_muses_cnf) muscb.push_back(musFileWriter(w, stems.cnf, num_muses));
    if (mus_times) muscb.push_back(musTimePrinter(num_muses));
    if (!mcscb.empty()) S.registerCsCallback(csDispatcher(mcscb, num_mcses));
    if (!muscb.empty()) S.registerMusCallback(musDispatcher(muscb, num_muses));
  }

  // Both locks before either file is truncated: a run that finds one taken
  // leaves both files as they were.
  void lockIndexFiles(const std::string& mcs_name, const std::string& mus_name) {
    if (opt_print_mcses) mcs_lock.reset(new IndexFileLock(mcs_name));
    if (opt_print_muses) mus_lock.reset(new IndexFileLock(mus_name));
    const char* busy = mcs_lock && mcs_lock->state() == IndexFileLock::Busy   ? mcs_name.c_str()
                       : mus_lock && mus_lock->state() == IndexFileLock::Busy ? mus_name.c_str()
                                                                              : nullptr;
    if (busy == nullptr) return;
    for (IndexFileLock* l : {mcs_lock.get(), mus_lock.get()})
      if (l != nullptr) l->discard();
    fprintf(stderr, "ERROR! Another run is writing %s; give each run its own -out=\n", busy);
    exit(1);
  }
};

// The MUS files of a single-MUS run, written before the index line sorts
// the MUS, so that they keep the order the engine found the groups in. An
// incomplete run's set is only known to be unsatisfiable: it goes to a file
// whose name says so, and the MUS file of an earlier run, which would pass
// for this run's result, goes; a complete run removes an earlier run's
// incomplete set likewise.
static void writeMus(const std::string& stem, const char* what, bool minimal, const std::vector<Lit>& mus,
                     const Wcnf& w, bool gcnf) {
  const std::string ext = gcnf ? ".gcnf" : ".cnf";
  const std::string name = stem + (minimal ? ".min" : ".incomplete") + ext;
  removeStale(stem + (minimal ? ".incomplete" : ".min") + ext);
  printf("printing %s%s to '%s'\n", minimal ? "" : "incomplete ", what, name.c_str());
  fflush(stdout);
  writeWholeFile(name, [&](std::ostream& f) {
    if (gcnf)
      printGmus(w, mus, f);
    else
      printMus(w, mus, f);
  });
}

// Only a minimal result has a witness for each of its groups; a stopped run
// also removes the file of an earlier run, which would not belong to this
// run's result.
static void writeWitnesses(const std::string& name, bool minimal, const std::vector<Lit>& mus, const Wcnf& w,
                           const MUSSolver& S) {
  if (!minimal) {
    removeStale(name);
    if (getGlobalControl().verbosity > 0) printf("no witnesses: the minimization is incomplete\n");
    return;
  }
  printf("printing witnesses to '%s'\n", name.c_str());
  if (getGlobalControl().verbosity > 0)
    printf("c witnesses: %zu models, %zu bytes kept\n", S.witnesses->roots(), S.witnesses->bytes());
  fflush(stdout);
  // A failed stream stays failed; writeWholeFile names the file.
  writeWholeFile(name, [&](std::ostream& f) { printWitnesses(w, *S.witnesses, mus, f); });
}

// A stem the user gave must be usable before the run spends any time: a
// directory that is not there would cost every result file.
static void checkOutStem() {
  if (opt_out == nullptr) return;
  const std::string problem = outStemProblem((const char*)opt_out);
  if (problem.empty()) return;
  fprintf(stderr, "ERROR! Cannot write results to -out=%s: %s\n", (const char*)opt_out, problem.c_str());
  exit(1);
}

// Held from the start of the run and given back when memory runs out, so
// that the report of what was found has room: the report needs only small
// buffers (the standard output's, a result file's, a few file names), and
// the set it prints has its room taken before the search.
static const size_t memory_reserve_bytes = 4 << 20;
static void* memory_reserve = nullptr;
static void releaseMemoryReserve() {
  free(memory_reserve);
  memory_reserve = nullptr;
}

// The verdict and the outputs of a finished run, or of one that stopped
// with what it had.
static void printVerdict(bool find_all, bool complete, std::vector<Lit>& mus, const ResultStems& stems,
                         const Wcnf& w, const MUSSolver& S) {
  if (find_all) {
    printf(complete ? "ALL MUSES GENERATED\n" : "INCOMPLETE GENERATION\n");
    printf("%llu MUSes found\n", (unsigned long long)S.stats.num_muses);
    return;
  }
  printf(complete ? "MINIMAL\n" : "INCOMPLETE MINIMIZATION\n");
  // The soft groups the input has: group numbers no clause carries are
  // no groups at all.
  int soft_groups = w.groups().empty() ? 0 : (int)w.groups().size() - 1;
  printf("MUS size %d/%d\n", (int)mus.size(), soft_groups);

  if (opt_print_witnesses) writeWitnesses(stems.cnf + ".wit", complete, mus, w, S);
  if (opt_print_core) writeMus(stems.cnf, "core", complete, mus, w, false);
  if (opt_print_gmus) writeMus(stems.gcnf, "gMUS", complete, mus, w, true);
  if (opt_print_core_indices) {
    std::sort(mus.begin(), mus.end());
    printf("v ");
    for (Lit l : mus) printf("%d ", w.groupNumber(w.bvarIdx(l)));
    printf("0\n");
  }
}

// The sinks refer to the frame of doSolve; they leave the engine with it,
// however it is left.
struct SinkRelease {
  MUSSolver& S;
  ~SinkRelease() {
    S.registerCsCallback(nullptr);
    S.registerMusCallback(nullptr);
  }
};

// What a run settles before its input is read: the mode and the names of
// its result files.
struct RunFrame {
  double initial_time = 0;
  bool find_all = false;
  std::string inf;
  ResultStems stems;
};

static RunFrame frameRun(char** argv) {
  RunFrame f;
  f.initial_time = Minisat::cpuTime();
  Control& ctl = getGlobalControl();
  ctl.verbosity = opt_verb;
  ctl.status_interval = opt_status_interval;

  f.find_all = opt_all_cores || opt_some_cores;
  if (f.find_all && opt_print_witnesses) {
    // Enumeration also makes groups critical by what the hitting-set solver
    // forces, with no model to show it; it keeps no witnesses.
    printf("Option -print-witnesses is for single-MUS runs, not with -all-cores or -some-cores\n");
    exit(1);
  }
  f.inf = argv[1];
  // Result files are named after the input unless -out names them;
  // standard input gives them the name /dev/stdin would.
  const std::string named = f.inf == "-" ? "stdin" : f.inf;
  checkOutStem();
  f.stems = resultStems(named, opt_out);
  return f;
}

static void setLimits() {
  if (opt_cpu_lim != 0) Minisat::limitTime((uint32_t)(int32_t)opt_cpu_lim);
  if (opt_mem_lim != 0) Minisat::limitMemory((uint64_t)(int32_t)opt_mem_lim);
}

// Reads the input into p and names its kind; reading numbers the model,
// and the run has the engine take the hard clauses.
static void readInput(const RunFrame& f, Problem& p) {
  ReadOptions ro;
  ro.strict = opt_strict;
  ro.lenient_header = opt_lenient_header;
  ro.warning = printWarning;
  InputType t = readFile(p.impl(), f.inf, ro);
  if (t == GCNF_FILE)
    printf("c GCNF on input -- GMUS problem\n");
  else if (t == WCNF_FILE)
    printf("c WCNF on input -- GMUS problem\n");
  else
    printf("c CNF on input -- MUS problem\n");
}

// A portfolio member's place, for the statistics of the winner.
static int member_index = -1, member_count = 0;
static std::string member_label;

// From a read input to the verdict; returns its exit status. The header's
// parse time is what was spent before (earlier, in another process) plus
// the CPU time since `since`.
static int searchAndReport(const RunFrame& f, Problem& p, Extractor& x, double since, double earlier) {
  Control& ctl = getGlobalControl();
  const bool find_all = f.find_all;
  const ResultStems& stems = f.stems;
  Extractor::Impl& X = x.impl();
  MUSSolver& S = *X.engine;
  const Wcnf& w = p.impl().w;

  // Only once the run has begun: a run that never read its input must
  // leave the results of an earlier run in place.
  ResultSinks sinks;
  SinkRelease release{S};
  X.before_search = [&] {
    sinks.install(stems, w, S);
    if (ctl.verbosity > 0) S.printHeader(earlier + Minisat::cpuTime() - since);
    // From here on an interrupt only stops the search; the verdict reports
    // what was found so far.
    ctl.notifyOnInterrupt();
  };
  X.on_exhausted = releaseMemoryReserve;

  Result r = find_all ? x.enumerate(FoundCallback(), opt_all_cores) : x.mus();
  // A satisfiable formula has no MUS: main gives its own verdict.
  if (r.status == Status::Satisfiable) throw SatInstance();
  std::vector<Lit>& mus = X.set;
  // Memory running out leaves the engines in no state to ask, and the
  // statistics are no result: the report is what was found, as an interrupt
  // at that moment would have left it, and main adds the indeterminate
  // verdict.
  auto reportExhausted = [&](bool complete) {
    releaseMemoryReserve();
    awaitPortfolioTurn(false, mus.size());
    printVerdict(find_all, complete, mus, stems, w, S);
    fflush(stdout);
  };
  if (r.status == Status::OutOfMemory) {
    reportExhausted(false);
    throw Minisat::OutOfMemoryException();
  }
  const bool ret = r.status == Status::Minimal || r.status == Status::Complete;
  try {
    // A portfolio member reports only once it has won.
    awaitPortfolioTurn(ret, mus.size());

    if (ctl.verbosity > 0) {
      S.printFooter();
      S.printStats();
      if (member_index >= 0)
        printf("Portfolio winner      : member %d of %d (%s)\n", member_index + 1, member_count,
               member_label.c_str());
      printf("\n");
    }
  } catch (Minisat::OutOfMemoryException&) {
    reportExhausted(ret);
    throw;
  } catch (std::bad_alloc&) {
    reportExhausted(ret);
    throw;
  }
  printVerdict(find_all, ret, mus, stems, w, S);
  fflush(stdout);
  return verdictStatus(ret);
}

// Returns the exit status of the verdict.
static int doSolve(char** argv, Problem& p, Extractor& x) {
  const RunFrame f = frameRun(argv);
  Control& ctl = getGlobalControl();
  ReportRoute<MUSSolver> reports(ctl, *x.impl().engine);
  // An interrupt while the input is read leaves nothing worth reporting.
  ctl.forceExitOnInterrupt();
  setLimits();
  // Part of reading: the header reports the parse time and the counts.
  readInput(f, p);
  return searchAndReport(f, p, x, f.initial_time, 0);
}

//=================================================================================================
// The portfolio.

// The option a member's argument sets; a member may set only what belongs
// to its search. Returns a message for an argument it may not give.
static std::string applyMemberOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return "\"" + arg + "\" is not an option";
  for (Option* o : Option::getOptionList()) {
    if (!o->parse(arg.c_str())) continue;
    for (const char* name : run_wide_options)
      if (strcmp(o->getName(), name) == 0)
        return "-" + std::string(name) + " is for the whole run, not for one member";
    return "";
  }
  return "unknown option " + arg;
}

static std::vector<PortfolioMember> portfolioMembers() {
  std::vector<PortfolioMember> ms;
  if (opt_portfolio_members != nullptr) {
    ms = splitPortfolioMembers((const char*)opt_portfolio_members);
  } else {
    for (const char* text : builtin_members) ms.push_back(splitPortfolioMembers(text)[0]);
  }
  if (opt_portfolio > 0 && (size_t)(int32_t)opt_portfolio < ms.size()) ms.resize((size_t)(int32_t)opt_portfolio);
  return ms;
}

// Each member's options are tried, in a process of their own, before the
// input is read: a member that could not start must not cost the time the
// reading takes. The trial sets the options the way the member will and
// builds its engines, which refuses what they refuse.
static void checkMember(const PortfolioMember& m, int index) {
  int p[2];
  if (pipe(p) != 0) {
    perror("pipe");
    exit(1);
  }
  // An interrupt waits for the trial's end, so that it leaves no process
  // behind; the trial itself is over in moments.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGXCPU}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &before);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(1);
  }
  if (pid == 0) {
    close(p[0]);
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[1]);
    for (const std::string& a : m.args) {
      std::string problem;
      try {
        problem = applyMemberOption(a);
      } catch (const RunFailure& e) {
        failRun(e);
      }
      if (!problem.empty()) {
        printf("%s\n", problem.c_str());
        fflush(stdout);
        _exit(1);
      }
    }
    try {
      Problem scratch;
      Extractor x = makeExtractor(scratch);
    } catch (const RunFailure& e) {
      failRun(e);
    }
    fflush(nullptr);
    _exit(0);
  }
  close(p[1]);
  std::string said;
  char buf[512];
  for (;;) {
    ssize_t r = read(p[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    said.append(buf, (size_t)r);
  }
  close(p[0]);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) return;
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  if (said.compare(0, 7, "ERROR! ") == 0) said.erase(0, 7);
  if (said.empty()) said = "it cannot start";
  fprintf(stderr, "ERROR! Portfolio member %d (%s): %s\n", index + 1, memberLabel(m).c_str(), said.c_str());
  exit(1);
}

// The members as they stay for the whole run: a member's string options
// point into its arguments.
static std::vector<PortfolioMember> portfolio;

static int runPortfolio(char** argv, Problem& p) {
  portfolio = portfolioMembers();
  if (opt_all_cores || opt_some_cores) {
    printf("Option -portfolio is for single-MUS runs, not with -all-cores or -some-cores\n");
    exit(1);
  }
  // These write while the search runs, which only the winner may.
  const std::pair<const char*, bool> per_set[] = {
      {"print-mcses", opt_print_mcses},         {"print-muses", opt_print_muses},
      {"print-msses-cnf", opt_print_msses_cnf}, {"print-muses-cnf", opt_print_muses_cnf},
      {"all-mcs-times", opt_all_mcs_times},     {"all-mus-times", opt_all_mus_times},
      {"all-times", opt_all_times}};
  for (const auto& o : per_set)
    if (o.second) {
      printf("Option -portfolio writes only its winner's result, not with -%s\n", o.first);
      exit(1);
    }
  for (int i = 0; i < (int)portfolio.size(); i++) checkMember(portfolio[i], i);

  const RunFrame f = frameRun(argv);
  Control& ctl = getGlobalControl();
  ctl.forceExitOnInterrupt();
  setLimits();
  readInput(f, p);
  const double parse_time = Minisat::cpuTime() - f.initial_time;
  // From here on an interrupt reaches every member, which reports what it
  // has.
  ctl.notifyOnInterrupt();
  member_index = forkPortfolio(portfolio, opt_cpu_lim);
  member_count = (int)portfolio.size();
  const PortfolioMember& me = portfolio[member_index];
  member_label = memberLabel(me);
  for (const std::string& a : me.args) {
    const std::string problem = applyMemberOption(a);
    assert(problem.empty());
  }
  Extractor x = makeExtractor(p);
  ReportRoute<MUSSolver> reports(ctl, *x.impl().engine);
  return searchAndReport(f, p, x, Minisat::cpuTime(), parse_time);
}

int main(int argc, char** argv) {
  memory_reserve = malloc(memory_reserve_bytes);
  setUsageHelp("USAGE: %s [options] <input-file>\n\n  where input is DIMACS CNF, GCNF or WCNF, plain or compressed (gzip, xz, lzma, bzip2).\n");
  setVersionStr("zelkor " ZELKOR_VERSION);
  Minisat::setX86FPUPrecision();
  // A reader that went away stops the search as an interrupt does; the
  // failed writes then end the run with status 1.
  signal(SIGPIPE, sigintInterrupt);
  // Until the search starts, an interrupt leaves nothing worth reporting:
  // it ends the run at once, also while the options are checked.
  getGlobalControl().forceExitOnInterrupt();
  try {
    parseOptions(argc, argv, true);
  } catch (const RunFailure& e) {
    failRun(e);
  }
  // Asked for, the help is no failure (parseOptions); a missing file is.
  if (argc < 2) printUsageAndExit(argc, argv, false, 1);
  if (argc > 2) {
    fprintf(stderr, "ERROR! More than one input file: %s\n", argv[2]);
    exit(1);
  }

  int status;
  try {
    Problem p;
    if (opt_portfolio > 0 || opt_portfolio_members != nullptr) {
      status = runPortfolio(argv, p);
    } else {
      Extractor x = makeExtractor(p);
      status = doSolve(argv, p, x);
    }
  } catch (Minisat::OutOfMemoryException&) {
    releaseMemoryReserve();
    awaitPortfolioTurn(false, UINT64_MAX);
    printf("INDETERMINATE\n");
    exitWithOutputStatus(0);
  } catch (std::bad_alloc&) {
    releaseMemoryReserve();
    awaitPortfolioTurn(false, UINT64_MAX);
    printf("INDETERMINATE\n");
    exitWithOutputStatus(0);
  } catch (SatInstance& e) {
    // A satisfiable formula has no MUS; the status tells it from a verdict.
    awaitPortfolioTurn(true, 0);
    fputs(e.what(), stdout);
    exitWithOutputStatus(satisfiable_status);
  } catch (const RunFailure& e) {
    failRun(e);
  }
  return outputStatus(status);
}
