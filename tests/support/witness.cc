/*
 * Judges a model against a grouped formula and cuts formulas down to chosen groups. Both judges
 * share check, differing only in whether members of the set must be violated. It validates the set
 * first, then scans the clauses, and returns the first problem as text.
 */
#include "support/witness.h"

#include <cstdlib>

namespace zelkortest {

namespace {

std::string check(const Gcnf& f, const std::vector<int>& cs, const zelkor::Model& m, bool membersViolated) {
  auto clauseTrue = [&](const Clause& c) {
    for (int x : c) {
      const int v = std::abs(x) - 1;
      // A variable beyond the model's end, or one left undefined, makes neither of its literals
      // true.
      if (v < (int)m.size() && m.value(Minisat::mkLit(v, x < 0)) == zelkor::l_True) return true;
    }
    return false;
  };
  std::vector<char> violated((size_t)f.maxGroup + 1, 0), in((size_t)f.maxGroup + 1, 0);
  for (int g : cs) {
    if (g < 1 || g > f.maxGroup) return "group " + std::to_string(g) + " is no soft group";
    in[(size_t)g] = 1;
  }
  for (const auto& [g, c] : f.clauses) {
    if (clauseTrue(c)) continue;
    if (g == 0) return "a hard clause is false";
    if (!in[(size_t)g]) return "group " + std::to_string(g) + " outside the set is violated";
    // One false clause violates the whole group, even if its other clauses hold.
    violated[(size_t)g] = 1;
  }
  if (membersViolated)
    for (int g : cs)
      if (!violated[(size_t)g]) return "group " + std::to_string(g) + " is satisfied";
  return "";
}

}  // namespace

std::string witnessError(const Gcnf& f, const std::vector<int>& cs, const zelkor::Model& m) {
  return check(f, cs, m, true);
}

std::string witnessErrorCutShort(const Gcnf& f, const std::vector<int>& cs, const zelkor::Model& m) {
  return check(f, cs, m, false);
}

Gcnf onlyGroups(const Gcnf& f, const std::vector<int>& keep) {
  std::vector<char> in((size_t)f.maxGroup + 1, 0);
  // Numbers out of range are skipped here, whereas check reports them.
  for (int g : keep)
    if (g >= 0 && g <= f.maxGroup) in[(size_t)g] = 1;
  Gcnf out = f;
  out.clauses.clear();
  for (const auto& gc : f.clauses)
    if (gc.first == 0 || in[(size_t)gc.first]) out.clauses.push_back(gc);
  return out;
}

}  // namespace zelkortest
