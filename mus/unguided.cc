// Unguided enumeration: the hitting-set solver proposes a smallest-first
// hitting set of the correction sets learnt so far and the main engine tests
// it. Because the hitting-set solver decides every group out first, a group
// is in a proposal only when some learnt correction set forces it; dropping
// it would miss that set and land inside its satisfiable complement. So an
// unsatisfiable proposal is a MUS as it stands, and a satisfiable one yields
// a new correction set that rules it out.
#include <cassert>
#include <cstdio>

#include "mus/mus_solver.h"

using Minisat::sign;
using Minisat::var;

namespace zelkor {

namespace {

void printInterrupted(const MUSSolver& m) {
  if (!m.console) return;
  printf("Interrupted after %llu MUSes, %llu MCSes, %llu singleton MCSes\n", (unsigned long long)m.stats.num_muses,
         (unsigned long long)m.stats.num_mcses, (unsigned long long)m.stats.num_singleton_mcses);
}

}  // namespace

bool MUSSolver::allMusUnguided(std::vector<Lit>& candidates) {
  for (Lit b : candidates) hssolver->setVarPolarity(var(b), l_True);

  std::vector<Lit> mus, mcs, ps;
  for (;;) {
    mcs.clear();
    std::vector<Lit>& as = solver->assumptions();
    as.clear();
    for (Lit b : mus) as.push_back(~b);

    lbool val = opts.allmus_find_mcses ? findMCS(*solver, candidates, candidates, false, true, mcs)
                                       : findCS(*solver, candidates, mcs);
    if (val == l_Undef) {
      printInterrupted(*this);
      return false;
    }
    if (val == l_True) {
      // A model satisfying every group raised SatInstance in findCS.
      assert(!mcs.empty());
      ps = mcs;
      hssolver->addClause(ps);
      if (mcs.size() == 1) {
        stats.num_singleton_mcses++;
        // In every MUS: after minimisation the engine is at level 0, so this
        // fixes the group on for the rest of the run.
        solver->enqueue(~mcs[0]);
      }
      stats.num_mcses++;
    } else {
      // Counted once every sink has it: a run that runs out of memory on
      // the way reports as many MUSes as its sinks wrote.
      reportMUS(solver->assumptions(), true);
      stats.num_muses++;
      ps.clear();
      for (Lit b : mus) ps.push_back(~b);
      hssolver->addClause(ps);
    }

    val = satsolve(*hssolver, HS_SOLVE);
    if (val == l_True) {
      hsProposal(candidates, mus);
    } else if (val == l_False) {
      if (console) printf("%llu MUSes found\n", (unsigned long long)stats.num_muses);
      return true;
    } else {
      printInterrupted(*this);
      return false;
    }
  }
}

}  // namespace zelkor
