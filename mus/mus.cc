// The single-MUS entry, shared by both extraction algorithms: it brings the
// candidate groups into the SAT engine, drops those the hard clauses
// already decide, sets up the partition and hands over to deletion or
// mishmash. A candidate set of at most one group is settled here, by at
// most two solves.
#include <cassert>
#include <vector>

#include "kernel/System.h"
#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

bool MUSSolver::findMus(std::vector<Lit>& mus, bool require_global_mcses) {
  mus_partition_ready = false;
  mus = allCandidates();
  return musBudget(mus, require_global_mcses, -1);
}

void MUSSolver::incompleteMus(std::vector<Lit>& out) const {
  out.clear();
  for (Var s : the_wcnf.bvars()) {
    const Lit b = ex2in(mkLit(s));
    // Until the partition is set up the candidates are what the run has;
    // a group that never entered the engine then belongs to them too.
    const bool keep = !mus_partition_ready ||
                      (b != lit_Undef && !(var(b) < (int)assumed.size() && assumed[var(b)]) &&
                       (isUndecided(b) || isCrit(~b)));
    if (keep) out.push_back(mkLit(s));
  }
}

bool MUSSolver::musBudget(std::vector<Lit>& conflict, bool require_global_mcses, int64_t propBudget) {
  stats.stime = cpuTime();
  const bool r = mus_(conflict, require_global_mcses, propBudget);
  stats.solves++;
  stats.total_time += cpuTime() - stats.stime;
  stats.stime = -1;
  return r;
}

bool MUSSolver::mus_(std::vector<Lit>& conflict, bool require_global_mcses, int64_t propBudget) {
  assert(solver->assumptions().size() == 0);
  // Interrupted while the groups entered the engine: the candidates, all
  // still external, are what this run found.
  // Only mishmash's first refutation may run without the fbeq clauses.
  late_eq.collecting = opts.late_fbeq && opts.fbeq && opts.first_core && opts.algorithm == ALG_MISHMASH &&
                       single_mus;
  const bool entered = ensureSoftCls(conflict);
  late_eq.collecting = false;
  if (!entered) return false;
  preProcessConflict(conflict);
  std::vector<Lit> all;
  for (Var s : the_wcnf.bvars()) {
    // A group outside the candidate set that was never named has no
    // selector in the SAT engine and takes no part in this extraction.
    const Lit b = ex2in(mkLit(s));
    if (b != lit_Undef) all.push_back(b);
  }
  return musInternal(conflict, {}, all, require_global_mcses, propBudget);
}

void MUSSolver::preProcessConflict(std::vector<Lit>& conflict) {
  size_t j = 0;
  for (size_t i = 0; i < conflict.size(); i++) {
    const Lit b = ex2in(conflict[i]);
    const lbool v = solver->value(b);
    if (v == l_Undef) {
      conflict[j++] = b;
    } else if (v == l_True) {
      // The hard clauses alone falsify this group: it is a MUS by itself.
      conflict.assign(1, b);
      return;
    }
    // l_False: satisfied by the hard clauses, or already fixed as critical.
  }
  conflict.resize(j);
}

bool MUSSolver::musInternal(std::vector<Lit>& conflict, const std::vector<Lit>& knowncrits, std::vector<Lit> all,
                             bool require_global_mcses, int64_t propBudget) {
  solver->assumptions() = assumptions;
  solver->setBvars(numbering.firstbvar);

  resetPartition();
  assumed.assign((size_t)solver->nUsedVars(), 0);
  for (Lit a : assumptions) assumed[var(a)] = 1;

  auto dropAssumed = [this](std::vector<Lit>& v) {
    size_t j = 0;
    for (size_t i = 0; i < v.size(); i++)
      if (!assumed[var(v[i])]) v[j++] = v[i];
    v.resize(j);
  };
  dropAssumed(all);
  dropAssumed(conflict);

  for (Lit l : conflict) addUndecided(l);
  for (Lit l : knowncrits) addUndecided(l);
  // Groups that level-0 filtering dropped start out redundant.
  for (Lit l : all)
    if (!isUndecided(l)) addRedundant(l);
  mus_partition_ready = true;

  if (conflict.size() <= 1) {
    // Empty: the hard clauses alone are unsatisfiable. One group: it is
    // the MUS, unless the hard clauses are unsatisfiable without it; a
    // group falsified at level 0 proves nothing about that, because level-0
    // propagation need not expose an inconsistent hard part. So one solve
    // with the group free settles the hard part, and, when the group was
    // not falsified, a second one with it switched on settles the input.
    const bool falsified = conflict.size() == 1 && solver->value(conflict[0]) == l_True;
    // The MUS found here reaches the sinks like one found by the algorithms.
    auto found = [this](std::vector<Lit> crit) {
      reportMUS(crit, true);
      return true;
    };
    const lbool hard = satsolve(*solver, TEST_SOLVE);
    if (hard == l_False) {
      if (conflict.size() == 1) markRedundant(conflict[0]);
      conflict.clear();
      return found({});
    }
    if (conflict.empty()) {
      if (hard == l_True) throw SatInstance();
      return false;
    }
    const Lit b = conflict[0];
    conflict[0] = in2ex(b);
    if (hard == l_Undef) return false;
    // Every model of the hard clauses falsifies a group that is a MUS on its
    // own, so the first solve's model is its witness.
    keepWitness(b, mcs_witness);
    if (falsified) return found({~b});
    solver->assumptions().push_back(~b);
    const lbool val = satsolve(*solver, TEST_SOLVE);
    solver->shrinkAssumptions(1);
    if (val == l_True) throw SatInstance();
    return val == l_False && found({~b});
  }

  for (Lit l : knowncrits) {
    assert(isUndecided(l));
    moveToCrits(~l);
  }

  switch (opts.algorithm) {
    case ALG_DELETE:
      return musDelete(conflict, all, require_global_mcses, propBudget);
    case ALG_MISHMASH:
      return musMishmash(conflict, all, require_global_mcses, propBudget);
  }
  return false;
}

int MUSSolver::refineConflict(BaseSolver& rcsolver, std::vector<Lit>& conflict, int& stat) {
  return refineConflict(rcsolver, conflict, stat, [this](Lit b) { markRedundant(b); });
}

bool MUSSolver::refuteAndRefine(BaseSolver& rrsolver, std::vector<Lit>& conflict) {
  for (Lit b : conflict) rrsolver.assumptions().push_back(~b);
  // Every group is switched on here, so the held-back fbeq clauses may
  // wait (they are only held back until the first solve of another kind).
  struct Refuting {
    bool& flag;
    explicit Refuting(bool& f) : flag(f) { flag = true; }
    ~Refuting() { flag = false; }
  };
  lbool val;
  {
    Refuting during(late_eq.refuting);
    val = satsolve(rrsolver, TEST_SOLVE);
  }
  // Critical and undecided groups together satisfiable: only a satisfiable
  // input gets here.
  if (val == l_True) throw SatInstance();
  const int keep = (int)assumptions.size() + critsSize();
  rrsolver.shrinkAssumptions((int)rrsolver.assumptions().size() - keep);
  if (val == l_Undef) return false;
  const int removed = refineConflict(rrsolver, conflict, stats.refine_clauses);
  if (opts.print_activity_line) reportActivity("test") << " removed " << removed << "\n";
  return true;
}

}  // namespace zelkor
