// The hitting-set solver's side of enumeration, shared by the enumeration
// algorithms and the MUS searches they run inside a proposal: blocking a MUS
// found, aligning the engine's partition with the hitting-set trail, and
// clauses held back until the trail is at the level where they are unit.
// Kept apart from the enumeration entry point so that the searches do not
// depend on the algorithms that call them.
#include <cassert>

#include "mus/mus_solver.h"

using Minisat::sign;

namespace zelkor {

void MUSSolver::blockMUS(const std::vector<Lit>& mus) {
  for (Lit l : mus) assert(sign(l));
  hssolver->addClause(mus);
}

void MUSSolver::hsProposal(const std::vector<Lit>& candidates, std::vector<Lit>& proposal) {
  proposal.clear();
  const Model& hm = hssolver->model();
  for (Lit b : candidates)
    if (hm.value(b) == l_True) proposal.push_back(b);
  if (opts.print_activity_line)
    reportActivity("hs") << " val = T HS size = " << proposal.size() << "\n";
}

void MUSSolver::syncWithHS(const std::vector<Lit>& all_candidates, std::vector<Lit>& cand_maybes) {
  const Model& hsmodel = hssolver->model();
  if (!hsmodel.empty()) {
    for (Lit b : all_candidates)
      if (hsmodel.value(b) == l_False) {
        markRedundant(b);
        hssolver->enqueue(~b);
      }
  }
  const PropResult lvl1result = hssolver->propagate();
  assert(lvl1result == PropResult::ok);
  (void)lvl1result;

  for (Lit b : all_candidates)
    if (hssolver->value(b) == l_True) moveToCrits(~b);

  size_t j = 0;
  for (size_t i = 0; i < cand_maybes.size(); i++)
    if (hssolver->value(cand_maybes[i]) == l_Undef) cand_maybes[j++] = cand_maybes[i];
  cand_maybes.resize(j);
}

void MUSSolver::addDeferredAtLevel0() {
  assert(hssolver->decisionLevel() == 0);
  for (DeferredClause& d : enumeration.allmus_deferred_clauses) {
    // A search above level 0 defers only clauses unit below its base level.
    assert(d.lvl == 0);
    hssolver->addClause(d.cl);
  }
  enumeration.allmus_deferred_clauses.clear();
}

}  // namespace zelkor
