// Program entry. main reads the command line and owns the long-lived
// objects of a run; do_solve carries out one job from start to verdict in
// the order the run depends on: control set up before anything can be
// interrupted, limits before the input is read, the format line right
// after reading, selectors numbered only once every clause is known.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

#include "minisat/mtl/zelkor_XAlloc.h"
#include "minisat/utils/zelkor_System.h"
#include "zelkor/backends.h"
#include "zelkor/control.h"
#include "zelkor/dimacs.h"
#include "zelkor/options.h"
#include "zelkor/zelkor.h"

using namespace zelkor;

static const char* const main_cat = "MAIN";

// Registered in this order; the help lists them by category and type.
IntOption opt_verb(main_cat, "verb", "Verbosity level (0=silent, 1=some, 2=more).", 1, IntRange(0, 2));
IntOption opt_cpu_lim(main_cat, "cpu-lim", "Limit on CPU time allowed in seconds.\n", 0,
                      IntRange(0, INT32_MAX));
IntOption opt_mem_lim(main_cat, "mem-lim", "Limit on memory usage in megabytes.\n", 0, IntRange(0, INT32_MAX));
BoolOption opt_strict(main_cat, "strict", "Validate DIMACS header during parsing.", false);
BoolOption opt_print_core(main_cat, "print-core", "Print core as CNF to <input>.min.cnf", false);
BoolOption opt_print_gmus(main_cat, "print-gmus", "Print gMUS as GCNF to <input>.min.gcnf", false);
BoolOption opt_print_core_indices(main_cat, "print-core-indices", "Print indices of core clauses to stdout",
                                  false);
BoolOption opt_all_cores(main_cat, "all-cores", "Find all cores", false);
BoolOption opt_some_cores(main_cat, "some-cores", "Find more than one core (no guarantee of completeness)",
                          false);
BoolOption opt_all_mcs_times(main_cat, "all-mcs-times", "Print times for each MCS to stdout", false);
BoolOption opt_all_mus_times(main_cat, "all-mus-times", "Print times for each MUS to stdout", false);
BoolOption opt_all_times(main_cat, "all-times", "Implies -all-mcs-times and -all-mus-times", false);
BoolOption opt_print_mcses(main_cat, "print-mcses", "Print each MCS as a line of clause indices to <input>.mcs",
                           false);
BoolOption opt_print_muses(main_cat, "print-muses", "Print each MUS as a line of clause indices to <input>.mus",
                           false);
BoolOption opt_print_msses_cnf(main_cat, "print-msses-cnf", "Print each MSS as a CNF to <input>.mss.<num>.cnf",
                               false);
BoolOption opt_print_muses_cnf(main_cat, "print-muses-cnf", "Print each MUS as a CNF to <input>.mus.<num>.cnf",
                               false);
StringOption opt_backend(main_cat, "backend", "SAT engine to use [minisat[-simp]/glucose[-simp]",
                         "glucose-simp");
IntOption opt_status_interval(main_cat, "status-interval", "How often we print the current status [0 = never]",
                              10, IntRange(0, INT32_MAX));

// Back ends by name; the names are matched exactly.
static std::unique_ptr<BaseSolver> makeBackend(const char* name) {
  if (strcmp(name, "minisat") == 0) return make_minisat_solver();
  if (strcmp(name, "minisat-simp") == 0) return make_minisat_simp_solver();
  if (strcmp(name, "glucose") == 0) return make_glucose_solver();
  if (strcmp(name, "glucose-simp") == 0) return make_glucose_simp_solver();
  printf("Invalid backend \"%s\"\n", name);
  exit(1);
}

// What the engine cannot run yet is refused before any input is read.
static void refusePendingModes(const MUSSolver& S) {
  if (opt_all_cores || opt_some_cores) {
    printf("MUS enumeration (-all-cores, -some-cores) is not available yet\n");
    exit(1);
  }
  if (S.algorithm == ALG_MISHMASH) {
    printf("Algorithm \"mishmash\" is not available yet (use -alg=delete)\n");
    exit(1);
  }
  if (S.amc) {
    printf("Option -amc is not available yet\n");
    exit(1);
  }
}

static void do_solve(int /*argc*/, char** argv, Wcnf& w, MUSSolver& S) {
  double initial_time = Minisat::cpuTime();
  Control& ctl = getGlobalControl();
  ctl.verbosity = opt_verb;
  ctl.status_interval = opt_status_interval;

  S.single_mus = true;
  const char* inf = argv[1];

  S.initializeControl();
  // An interrupt while the input is read leaves nothing worth reporting.
  ctl.force_exit_on_interrupt();

  if (opt_cpu_lim != 0) Minisat::limitTime((uint32_t)(int32_t)opt_cpu_lim);
  if (opt_mem_lim != 0) Minisat::limitMemory((uint64_t)(int32_t)opt_mem_lim);

  gzFile in = gzopen(inf, "rb");
  if (in == NULL) {
    printf("ERROR! Could not open file: %s\n", inf);
    exit(1);
  }
  input_type t = parse_auto_detect(in, w, opt_strict);
  if (t == GCNF_FILE)
    printf("c GCNF on input -- GMUS problem\n");
  else
    printf("c CNF on input -- MUS problem\n");
  gzclose(in);

  if (ctl.verbosity > 0) S.printHeader(Minisat::cpuTime() - initial_time);
  // From here on an interrupt only stops the search; the verdict reports
  // what was found so far.
  ctl.notify_on_interrupt();

  w.relax();
  std::vector<Lit> mus;
  bool ret = S.find_mus(mus, false);

  if (ctl.verbosity > 0) {
    S.printFooter();
    S.printStats();
    printf("\n");
  }
  printf(ret ? "MINIMAL\n" : "INCOMPLETE MINIMIZATION\n");
  int soft_groups = w.groups().empty() ? 0 : (int)w.groups().size() - 1;
  printf("MUS size %d/%d\n", (int)mus.size(), soft_groups);

  if (opt_print_core_indices) {
    std::sort(mus.begin(), mus.end());
    printf("v ");
    for (Lit l : mus) printf("%d ", w.bvarIdx(l));
    printf("0\n");
  }
}

int main(int argc, char** argv) {
  setUsageHelp("USAGE: %s [options] <input-file>\n\n  where input may be either in plain or gzipped DIMACS.\n");
  Minisat::setX86FPUPrecision();
  parseOptions(argc, argv, true);
  if (argc < 2) printUsageAndExit(argc, argv);

  try {
    Wcnf w;
    std::unique_ptr<BaseSolver> solver = makeBackend(opt_backend);
    MUSSolver S(w, solver.get());
    refusePendingModes(S);
    do_solve(argc, argv, w, S);
  } catch (Minisat::OutOfMemoryException&) {
    printf("INDETERMINATE\n");
    exit(0);
  } catch (std::bad_alloc&) {
    printf("INDETERMINATE\n");
    exit(0);
  } catch (SatInstance& e) {
    // A satisfiable formula has no MUS; the status tells it from a verdict.
    fputs(e.what(), stdout);
    exit(10);
  }
  return 0;
}
