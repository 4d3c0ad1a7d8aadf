// zelkor-sat: runs one of the system's SAT engines on a DIMACS CNF file.
//
// This is a tool for testing and benchmarking the engines on their own,
// outside the MUS engine: it reads the formula with the program's own reader,
// solves it once (by default without assumptions) and answers in the SAT-competition
// format ("s" line, "v" lines ending with "v 0", exit status 10 or 20), so it
// can be compared with any other solver by script. With -selectors it solves
// as the MUS engine's first refutation does: every clause gets a selector of
// its own, and all of them are assumed. Statistics come last, as
// "c" lines. An answer that could not be written is no answer: status 1.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "glucose/Solver.h"
#include "glucose/SimpSolver.h"
#include "minisat/Solver.h"
#include "minisat/SimpSolver.h"
#include "kernel/System.h"
#include "app/control.h"
#include "lib/dimacs.h"
#include "app/options.h"
#include "lib/parse_utils.h"
#include "app/stdout_status.h"
#include "mus/errors.h"

using namespace Minisat;

namespace {

// The reader hands over one clause at a time; the engine needs its variables
// to exist first, and reads literals from its own vector type.
// A template, not a base reference: the simplifying engine's clause
// addition hides the base one, so the engine's own type must be used.
template <class S>
struct EngineLoader {
  S& s;
  vec<Lit> tmp;
  // With selectors the clauses are kept until the last variable is known:
  // the selectors are numbered after it.
  bool selectors = false;
  std::vector<std::vector<Lit>> kept;
  explicit EngineLoader(S& solver) : s(solver) {}

  void addClause(const std::vector<Lit>& lits, int) {
    if (selectors) {
      kept.push_back(lits);
      return;
    }
    tmp.clear();
    for (Lit l : lits) {
      while (var(l) >= s.nVars()) s.newVar();
      tmp.push(l);
    }
    // Once the clause set is inconsistent the engine ignores further clauses.
    s.addClause_(tmp);
  }
};

template <class Solver>
void printModel(const Solver& s) {
  std::string line = "v";
  for (int v = 0; v < s.model.size(); v++) {
    // Every variable gets a value; one the model leaves open is set true.
    char lit[16];
    std::snprintf(lit, sizeof lit, " %s%d", s.model[v] == l_False ? "-" : "", v + 1);
    if (line.size() + std::strlen(lit) > 78) {
      std::printf("%s\n", line.c_str());
      line = "v";
    }
    line += lit;
  }
  if (line.size() > 1) std::printf("%s\n", line.c_str());
  std::printf("v 0\n");
}

// The options of this program (category "SAT"), one line each in the form
// of mus_options.h, made into option objects opt_<field> in this order.
#define ZELKOR_SAT_OPTIONS(BOOL, STRING)                                                                            \
  STRING(backend, "backend", "minisat", "SAT engine to use [minisat[-simp]/glucose[-simp]]")                         \
  BOOL(selectors, "selectors", false,                                                                                \
       "Solve with one selector per clause, every selector assumed (a MUS first refutation)")                        \
  BOOL(assumption_level, "assumption-level", false, "Place every assumption on one decision level")

#define ZELKOR_OPTION_BOOL(field, name, def, help) zelkor::BoolOption opt_##field("SAT", name, help, def);
#define ZELKOR_OPTION_STRING(field, name, def, help) zelkor::StringOption opt_##field("SAT", name, help, def);
ZELKOR_SAT_OPTIONS(ZELKOR_OPTION_BOOL, ZELKOR_OPTION_STRING)
#undef ZELKOR_OPTION_BOOL
#undef ZELKOR_OPTION_STRING

// Reads, solves once and reports; the exit status is the answer.
template <class S>
int run(S& s, const char* file) {
  // An interrupt ends the solve with UNKNOWN.
  s.setSearchHooks(&zelkor::getGlobalControl());
  s.one_level = opt_assumption_level;
  zelkor::InputSource in;
  if (!in.open(file)) {
    std::printf("ERROR! Could not open file: %s\n", file);
    return 1;
  }
  const double t0 = cpuTime();
  vec<Lit> assumps;
  {
    EngineLoader<S> loader(s);
    loader.selectors = opt_selectors;
    zelkor::StreamBuffer<zelkor::InputSource> buf(in);
    zelkor::parseDIMACSMain(buf, loader, false);
    if (opt_selectors) {
      Var maxv = -1;
      for (const auto& c : loader.kept)
        for (Lit l : c) maxv = std::max(maxv, var(l));
      while (s.nVars() <= maxv) s.newVar();
      for (const auto& c : loader.kept) {
        const Var b = s.newVar();
        // Elimination must not remove a variable that is still assumed.
        if constexpr (std::is_base_of_v<SimpSolver, S> || std::is_base_of_v<Glucose::SimpSolver, S>)
          s.setFrozen(b, true);
        assumps.push(mkLit(b, true));
        vec<Lit>& t = loader.tmp;
        t.clear();
        t.push(mkLit(b));
        for (Lit l : c) t.push(l);
        s.addClause_(t);
      }
    }
  }
  in.close();
  const double t1 = cpuTime();

  lbool res = s.solveLimited(assumps);
  const double t2 = cpuTime();

  int status = 0;
  if (res == l_True) {
    std::printf("s SATISFIABLE\n");
    printModel(s);
    status = 10;
  } else if (res == l_False) {
    std::printf("s UNSATISFIABLE\n");
    status = 20;
  } else {
    std::printf("s UNKNOWN\n");
  }

  const double solveTime = t2 - t1;
  std::printf("c variables     %d\n", s.nVars());
  std::printf("c clauses       %d\n", s.nClauses());
  std::printf("c parse time    %.3f s\n", t1 - t0);
  std::printf("c solve time    %.3f s\n", solveTime);
  std::printf("c conflicts     %" PRIu64 "\n", (uint64_t)s.conflicts);
  std::printf("c decisions     %" PRIu64 "\n", (uint64_t)s.decisions);
  std::printf("c propagations  %" PRIu64 "\n", (uint64_t)s.propagations);
  if (opt_selectors) std::printf("c assumptions   %d\nc core          %d\n", assumps.size(), s.conflict.size());
  std::printf("c props/sec     %.0f\n", solveTime > 0 ? (double)s.propagations / solveTime : 0.0);
  return status;
}

// The back end by name (the MUS tool's four names); 1 for an unknown name.
int solveWith(const char* backend, const char* file) {
  if (std::strcmp(backend, "minisat") == 0) {
    Solver s;
    return run(s, file);
  }
  if (std::strcmp(backend, "minisat-simp") == 0) {
    SimpSolver s;
    return run(s, file);
  }
  if (std::strcmp(backend, "glucose") == 0) {
    Glucose::Solver s;
    return run(s, file);
  }
  if (std::strcmp(backend, "glucose-simp") == 0) {
    Glucose::SimpSolver s;
    return run(s, file);
  }
  std::printf("Invalid backend \"%s\"\n", backend);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  zelkor::setUsageHelp("USAGE: %s [options] <input-file>\n\n  where input is DIMACS CNF, plain or compressed (gzip, xz, lzma, bzip2).\n");
  zelkor::setVersionStr("zelkor-sat " ZELKOR_VERSION);
  zelkor::ignoreBrokenPipe();
  try {
    zelkor::parseOptions(argc, argv, true);
    if (argc < 2) zelkor::printUsageAndExit(argc, argv, false, 1);
    if (argc > 2) {
      std::fprintf(stderr, "ERROR! More than one input file: %s\n", argv[2]);
      return 1;
    }
    // The answer is the status only once it has been written.
    return zelkor::outputStatus(solveWith(opt_backend, argv[1]));
  } catch (const zelkor::RunFailure& e) {
    zelkor::printFailure(e);
    return e.status();
  }
}
