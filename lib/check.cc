// The library's verdict on a claimed MUS, by the CaDiCaL library: none of
// the engines that find MUSes takes part, so a fault of theirs cannot hide
// in the check.
#include <algorithm>
#include <set>

#include <cadical.hpp>

#include "lib/problem.h"

namespace zelkor {

CheckResult check(Problem& problem, const std::vector<int64_t>& claimed) {
  Problem::Impl& p = problem.impl();
  p.fix();
  const Wcnf& w = p.w;
  CheckResult r;

  std::vector<int> groups;  // model indices of the claimed soft groups
  std::set<int64_t> seen;
  for (int64_t n : claimed) {
    if (!seen.insert(n).second) {
      r.repeated.push_back(n);
      continue;
    }
    const int g = n > 0 ? w.groupIndex(n) : -1;
    if (g <= 0)
      r.unknown.push_back(n);
    else
      groups.push_back(g);
  }

  // Variables 1..n are the model's input variables; one selector per
  // claimed group above them switches its clauses on.
  CaDiCaL::Solver s;
  // Its messages (a clause falsified at the root, say) are no business of
  // the caller's output.
  s.set("quiet", 1);
  const int nv = w.nXVars();
  auto lit = [](Lit l) { return (Minisat::var(l) + 1) * (Minisat::sign(l) ? -1 : 1); };
  auto addGroup = [&](int g, int sel) {
    if (g >= (int)w.groups().size()) return;
    for (Minisat::CRef cr : w.getGroupClauses(g)) {
      const Minisat::Clause& c = w.getClause(cr);
      for (int k = 0; k < c.size(); k++) s.add(lit(c[k]));
      if (sel != 0) s.add(-sel);
      s.add(0);
    }
  };
  addGroup(0, 0);
  for (size_t i = 0; i < groups.size(); i++) addGroup(groups[i], nv + 1 + (int)i);

  auto solveWithout = [&](size_t skip) {
    for (size_t i = 0; i < groups.size(); i++)
      if (i != skip) s.assume(nv + 1 + (int)i);
    return s.solve();
  };
  r.unsatisfiable = solveWithout(groups.size()) == 20;
  for (size_t i = 0; i < groups.size(); i++)
    if (solveWithout(i) != 10) r.not_critical.push_back(w.groupNumber(groups[i]));
  std::sort(r.not_critical.begin(), r.not_critical.end());
  return r;
}

}  // namespace zelkor
