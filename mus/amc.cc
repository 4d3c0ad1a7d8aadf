// Criticality mining. After a step of single-MUS extraction has made a group
// critical, a cardinality constraint lets at most one undecided group be
// switched off, and the engine is asked again and again. The critical and
// undecided groups together are unsatisfiable, so every model switches off
// exactly one undecided group, and that group alone corrects the working
// formula: it is critical. Once no such model exists, switching off any one
// undecided group leaves the formula unsatisfiable, so one of them may go.
//
// The constraint is posted once per call and switched on by one assumption,
// so that all solves of a call share its clauses and what the engine learns
// from them; releasing the switch afterwards satisfies every clause for good.
// Each call may be held to a number of conflicts that grows while mining
// pays off and shrinks when it runs out.
#include <algorithm>
#include <cassert>
#include <vector>

#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

namespace {

// Fresh non-decision variables, returned as positive literals: the encoding
// only needs them propagated, never branched on.
void freshAuxLits(BaseSolver& s, int n, std::vector<Lit>& out) {
  out.clear();
  for (int i = 0; i < n; i++) {
    const Var x = s.newVar();
    s.setDecisionVar(x, false);
    out.push_back(mkLit(x));
  }
}

}  // namespace

// c_i (i >= 1) records that one of u_0 .. u_{i-1} is true; a true u_i with
// c_i already set is the second one. Every clause carries c0, so the
// constraint binds only while ~c0 is assumed.
std::vector<Lit> MUSSolver::addAmoUnk(std::vector<Lit>& unknowns) {
  const int n = (int)unknowns.size();
  assert(n >= 2);
  std::vector<Lit> c;
  freshAuxLits(*solver, n, c);
  const Lit c0 = c[0];
  for (int i = 0; i + 1 < n; i++) solver->addClause({~unknowns[i], c[i + 1], c0});
  for (int i = 1; i + 1 < n; i++) solver->addClause({~c[i], c[i + 1], c0});
  for (int i = 1; i < n; i++) solver->addClause({~c[i], ~unknowns[i], c0});
  return c;
}

// The same counter one position longer, with c_n forced and each c_{i+1}
// explained by u_i or c_i.
std::vector<Lit> MUSSolver::addExactlyOne(std::vector<Lit>& unknowns) {
  const int n = (int)unknowns.size();
  assert(n >= 2);
  std::vector<Lit> c;
  freshAuxLits(*solver, n + 1, c);
  const Lit c0 = c[0];
  for (int i = 0; i < n; i++) solver->addClause({~unknowns[i], c[i + 1], c0});
  for (int i = 1; i < n; i++) solver->addClause({~c[i], c[i + 1], c0});
  for (int i = 1; i < n; i++) solver->addClause({~c[i], ~unknowns[i], c0});
  for (int i = 1; i < n; i++) solver->addClause({~c[i + 1], unknowns[i], c[i], c0});
  solver->addClause({c[n], c0});
  return c;
}

// Budgets are absolute limits on the engine's counters.
void MUSSolver::restartAmcAllowance() {
  solver->setConflictBudget((int64_t)(solver->getStats().conflicts + opts.bound_amc_cf));
}

lbool MUSSolver::mineCrits(std::vector<Lit>& conflict, uint64_t& last, int& found) {
  // satsolve keeps each model as the witness, which rotation reads too.
  const Model& model = mcs_witness;
  for (;;) {
    const lbool val = satsolve(*solver, AMC_SOLVE);
    if (val != l_True) return val;

    // Groups found earlier in this call are assumed on, so the first true
    // selector is the one group this model switches off.
    size_t j = 0;
    while (j < conflict.size() && model.value(conflict[j]) != l_True) j++;
    // Nothing switched off: the critical and undecided groups are
    // satisfiable together, which only a satisfiable input allows.
    if (j == conflict.size()) throw SatInstance();
    const Lit b = conflict[j];
    // Switched off but satisfied anyway (possible without f_b^eq): the
    // model satisfies the whole working formula.
    if (modelSatisfiesGroup(model, b)) throw SatInstance();

    stats.amo_clauses++;
    found++;
    keepWitness(b, model);
    moveToCrits(~b);
    reportSingletonCS(b, model, false);
    if (opts.print_activity_line)
      reportActivity("amc") << " conflicts " << (solver->getStats().conflicts - last) << "\n";
    last = solver->getStats().conflicts;
    assert(the_wcnf.isBvar(in2ex(~conflict[j])));
    if (opts.mr) modelRotate(*solver, conflict, b);

    if (opts.bound_amc) {
      opts.bound_amc_cf = std::min(opts.bound_amc_ub, opts.bound_amc_cf + (uint64_t)opts.bound_amc_bump);
      restartAmcAllowance();
    }
  }
}

void MUSSolver::releaseCardinality(const std::vector<Lit>& clits) {
  // Releasing c0 makes it true at level 0, which satisfies every clause of
  // the encoding; the engine may then reuse the variables.
  solver->cancelUntil(0);
  for (Lit x : clits)
    if (!solver->isEliminated(var(x))) solver->releaseVar(x);

  // The list held ~c0 among the critical literals; rebuilt from the marks,
  // in variable order.
  std::vector<Lit>& as = solver->assumptions();
  as = assumptions;
  const int nv = solver->nUsedVars();
  for (Var i = 0; i < nv; i++) {
    const Lit cl = ~mkLit(i);
    if (isCrit(cl)) {
      assert(the_wcnf.isBvar(in2ex(mkLit(i))));
      as.push_back(cl);
    }
  }

  assert(int(as.size()) == (int)assumptions.size() + critsSize());
}

bool MUSSolver::addMoreCrits(std::vector<Lit>& conflict) {
  if (conflict.size() < 2) return true;

  uint64_t last = solver->getStats().conflicts;
  const int64_t orig = solver->conflictBudget();
  if (opts.bound_amc) restartAmcAllowance();

  const std::vector<Lit> clits = opts.exactly_one ? addExactlyOne(conflict) : addAmoUnk(conflict);
  const Lit c0 = clits[0];
  solver->setFrozen(var(c0), true);
  solver->assumptions().push_back(~c0);

  int found = 0;
  const lbool val = mineCrits(conflict, last, found);
  releaseCardinality(clits);
  solver->setConflictBudget(orig);

  if (val == l_Undef) {
    // The allowance of a turn of the first refutation's search ends only
    // that turn.
    if (!solver->withinBudget() && !turnAllowanceOut()) {
      // The run is out of budget or interrupted: what is undecided stays in,
      // as an unsatisfiable but not necessarily minimal answer.
      undecidedToCrits(conflict);
      return false;
    }
    // Only this call's allowance ran out.
    opts.bound_amc_cf = std::max(opts.bound_amc_lb, (uint64_t)((double)opts.bound_amc_cf * opts.bound_amc_decay));
  }

  keepUndecided(conflict);

  if (!conflict.empty() && val == l_False) {
    // Any single group could go; only the last one is removed, since the
    // others may be needed once it is gone.
    if (opts.print_activity_line)
      reportActivity("amc") << " val = " << valueChar(val) << " conflicts "
                             << (solver->getStats().conflicts - last) << "\n";
    const Lit b = conflict.back();
    markRedundant(b);
    conflict.pop_back();
    stats.amo_clauses_removed++;
  }

  if (opts.print_activity_line)
    reportActivity("amc") << " added " << found << " val = " << valueChar(val) << " cnfl bound = " << opts.bound_amc_cf
                           << "\n";
  return true;
}

}  // namespace zelkor
