/*
 * Converts test formulas and group lists to and from the public API's types, and checks a reported
 * assignment by evaluating the formula's clauses under it. The check first turns the assignment
 * into a map from variable to value, then walks the clauses once and returns a message at the
 * first violation.
 */
#include "support/apiproblem.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace zelkortest {

zelkor::Problem problemOf(const Gcnf& f) {
  zelkor::Problem p;
  for (const auto& gc : f.clauses) p.addClause(gc.second, gc.first);
  return p;
}

zelkor::Problem problemOfCnf(const Cnf& f) {
  zelkor::Problem p;
  for (const Clause& c : f.clauses) p.addSoft(c);
  return p;
}

std::vector<int64_t> wide(const std::vector<int>& groups) { return std::vector<int64_t>(groups.begin(), groups.end()); }

std::vector<int> narrow(const std::vector<int64_t>& groups) {
  std::vector<int> out;
  for (int64_t g : groups) out.push_back((int)g);
  return out;
}

std::string witnessProblem(const Gcnf& f, const std::vector<int64_t>& mus, int64_t group,
                           const std::vector<int>& assignment) {
  std::map<int, bool> value;
  int last = 0;
  for (int l : assignment) {
    const int v = l > 0 ? l : -l;
    // Since last starts at 0, this refuses a repeated variable and a literal 0 as well as a
    // descending one: 1, -3, 2 stops at 2 because 2 <= 3.
    if (v <= last) return "the assignment is not in increasing order of variable at " + std::to_string(l);
    last = v;
    value[v] = l > 0;
  }
  const std::set<int64_t> in(mus.begin(), mus.end());
  bool falsified = false;
  for (const auto& gc : f.clauses) {
    const int64_t g = gc.first;
    if (g != 0 && in.count(g) == 0) continue;
    bool sat = false;
    for (int l : gc.second) {
      auto it = value.find(l > 0 ? l : -l);
      if (it == value.end()) return "variable " + std::to_string(l > 0 ? l : -l) + " of group " + std::to_string(g) + " is unassigned";
      // The loop goes on after a true literal, so that an unassigned variable later in the clause
      // is still reported.
      if (it->second == (l > 0)) sat = true;
    }
    if (g == group) {
      // One falsified clause is enough; the group's other clauses may hold.
      if (!sat) falsified = true;
    } else if (!sat) {
      return "a clause of group " + std::to_string(g) + " is falsified";
    }
  }
  return falsified ? "" : "no clause of group " + std::to_string(group) + " is falsified";
}

std::string showGroups(const std::vector<int64_t>& groups) {
  std::ostringstream os;
  os << "{";
  for (size_t i = 0; i < groups.size(); i++) os << (i ? ", " : "") << groups[i];
  os << "}";
  return os.str();
}

}  // namespace zelkortest
