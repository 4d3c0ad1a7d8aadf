#include "support/musengine.h"

#include <cstdlib>

#include "zelkor/backends.h"

namespace zelkortest {

const Backend kBackends[4] = {
    {"minisat", zelkor::make_minisat_solver},
    {"minisat-simp", zelkor::make_minisat_simp_solver},
    {"glucose", zelkor::make_glucose_solver},
    {"glucose-simp", zelkor::make_glucose_simp_solver},
};

std::unique_ptr<zelkor::BaseSolver> makeBackend(int i) { return kBackends[((i % 4) + 4) % 4].make(); }

void loadGcnf(zelkor::Wcnf& w, const Gcnf& f) {
  for (const auto& [g, cl] : f.clauses) {
    std::vector<zelkor::Lit> lits;
    for (int x : cl) lits.push_back(Minisat::mkLit(std::abs(x) - 1, x < 0));
    w.addClause(lits, g);
  }
  w.relax();
}

void startPartition(zelkor::MUSSolver& m, const std::vector<zelkor::Lit>& undecided, int removed) {
  using zelkor::PartitionTestAccess;
  m.solver->setBvars(m.numbering.firstbvar);
  const size_t nv = (size_t)m.solver->nUsedVars();
  PartitionTestAccess::crits(m).assign(2 * nv, 0);
  PartitionTestAccess::maybe(m).assign(2 * nv, 0);
  PartitionTestAccess::redundant(m).assign(2 * nv, 0);
  m.assumed.assign(nv, 0);
  for (zelkor::Lit b : undecided) PartitionTestAccess::maybe(m)[Minisat::toInt(b)] = 1;
  PartitionTestAccess::maybeSize(m) = (int)undecided.size();
  PartitionTestAccess::critsSize(m) = 0;
  PartitionTestAccess::redundantSize(m) = removed;
}

std::vector<int> groupsOf(const zelkor::Wcnf& w, const std::vector<zelkor::Lit>& ls) {
  std::vector<int> gs;
  for (zelkor::Lit l : ls) gs.push_back(w.bvarIdx(l));
  return gs;
}

}  // namespace zelkortest
