// Program entry. main reads the command line and owns the long-lived
// objects of a run; do_solve carries out one job from start to verdict in
// the order the run depends on: control set up before anything can be
// interrupted, limits before the input is read, the format line right
// after reading.
//
// For now the run ends once the input is in the model: it reports what was
// read. The back end and the MUS engine join main and do_solve at the
// marked places.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <zlib.h>

#include "minisat/mtl/zelkor_XAlloc.h"
#include "minisat/utils/zelkor_System.h"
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

static bool validBackend(const char* name) {
  static const char* const names[] = {"minisat", "minisat-simp", "glucose", "glucose-simp"};
  for (const char* n : names)
    if (strcmp(name, n) == 0) return true;
  return false;
}

// One complete job over an empty model.
static void do_solve(int /*argc*/, char** argv, Wcnf& w) {
  Control& ctl = getGlobalControl();
  ctl.verbosity = opt_verb;
  ctl.status_interval = opt_status_interval;

  const char* inf = argv[1];

  // [MUS engine: mode selection, result sinks, initializeControl.]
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

  // [MUS engine: header, notify mode, w.relax(), extraction, verdict.]
  int soft_groups = w.groups().empty() ? 0 : (int)w.groups().size() - 1;
  printf("c Read %d variables, %llu clauses, %d groups\n", w.nXVars(), (unsigned long long)w.nClauses(),
         soft_groups);
}

int main(int argc, char** argv) {
  setUsageHelp("USAGE: %s [options] <input-file>\n\n  where input may be either in plain or gzipped DIMACS.\n");
  Minisat::setX86FPUPrecision();
  parseOptions(argc, argv, true);
  if (argc < 2) printUsageAndExit(argc, argv);

  try {
    Wcnf w;
    // [Back end: the factory chosen by name replaces this check.]
    if (!validBackend(opt_backend)) {
      printf("Invalid backend \"%s\"\n", (const char*)opt_backend);
      exit(1);
    }
    // [MUS engine: constructed over w and the back end; registers with w.]
    do_solve(argc, argv, w);
  } catch (Minisat::OutOfMemoryException&) {
    printf("INDETERMINATE\n");
    exit(0);
  } catch (std::bad_alloc&) {
    printf("INDETERMINATE\n");
    exit(0);
  }
  return 0;
}
