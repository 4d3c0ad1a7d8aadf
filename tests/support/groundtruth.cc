/*
 * Decides small formulas by backtracking search and builds from those yes/no answers the sets of
 * groups that are minimally unsatisfiable or minimal corrections. The full computation fills a
 * table with one verdict per group bitmask, then reads both families off it by flipping single
 * bits. The two single-set checks solve the given set and its one-group neighbours instead.
 * Testing one-group changes is enough throughout, because adding clauses never turns an
 * unsatisfiable set satisfiable.
 */
#include "support/groundtruth.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

namespace zelkortest {

namespace {

// Values: 0 unassigned, 1 true, -1 false, indexed by variable.
class Dpll {
 public:
  // Slot 0 of val stays unused, since variables count from 1. The formula is held by reference and
  // must outlive the solver.
  explicit Dpll(const Cnf& f) : f(f), val((size_t)f.nvars + 1, 0) {}

  bool solve() {
    std::vector<int> trail;
    // This trail is never undone: its assignments follow from the clauses alone and so hold in
    // every branch.
    if (!propagate(trail)) return false;
    return search();
  }

 private:
  const Cnf& f;
  std::vector<int> val;

  // Negation swaps 1 and -1 and leaves 0 alone: with val[3] == -1, literal -3 reads 1.
  int value(int lit) const { return lit > 0 ? val[(size_t)lit] : -val[(size_t)-lit]; }
  void assign(int lit, std::vector<int>& trail) {
    val[(size_t)std::abs(lit)] = lit > 0 ? 1 : -1;
    trail.push_back(std::abs(lit));
  }
  void undo(std::vector<int>& trail) {
    for (int v : trail) val[(size_t)v] = 0;
    trail.clear();
  }

  // Repeated scans: the formulas are tiny, clarity wins over speed.
  bool propagate(std::vector<int>& trail) {
    // Passes repeat until one assigns nothing. On a conflict the assignments made so far stay on
    // the trail, and the caller has to undo them.
    for (bool changed = true; changed;) {
      changed = false;
      for (const Clause& c : f.clauses) {
        int unassigned = 0, last = 0;
        bool sat = false;
        for (int l : c) {
          int v = value(l);
          if (v > 0) {
            sat = true;
            break;
          }
          if (v == 0) {
            // A repeated literal counts twice, so (3 3) is not seen as a unit here; search settles
            // it by branching.
            unassigned++;
            last = l;
          }
        }
        if (sat) continue;
        if (unassigned == 0) return false;
        if (unassigned == 1) {
          assign(last, trail);
          changed = true;
        }
      }
    }
    return true;
  }

  bool search() {
    int branch = 0;
    for (const Clause& c : f.clauses) {
      bool sat = false;
      int free = 0;
      for (int l : c) {
        int v = value(l);
        if (v > 0) sat = true;
        if (v == 0 && free == 0) free = l;
      }
      if (!sat) {
        assert(free != 0);  // propagation leaves no falsified clause
        branch = free;
        break;
      }
    }
    // Every clause is already satisfied, so variables still at 0 may take either value.
    if (branch == 0) return true;
    for (int lit : {branch, -branch}) {
      std::vector<int> trail;
      assign(lit, trail);
      // A failed deeper search has undone its own trails, so this one holds exactly what is left
      // to reset before the other polarity.
      if (propagate(trail) && search()) return true;
      undo(trail);
    }
    return false;
  }
};

// Bit g-1 stands for group g: mask 5 with maxGroup 3 gives {1,3}.
std::vector<int> groupsOf(uint32_t mask, int maxGroup) {
  std::vector<int> out;
  for (int g = 1; g <= maxGroup; g++)
    if (mask >> (g - 1) & 1) out.push_back(g);
  return out;
}

}  // namespace

bool dpllSatisfiable(const Cnf& f) {
  for (const Clause& c : f.clauses)
    if (c.empty()) return false;
  Dpll d(f);
  return d.solve();
}

GroundTruth groundTruth(const Gcnf& f) {
  assert(f.maxGroup <= 20);
  const int n = f.maxGroup;
  const uint32_t full = n == 0 ? 0 : (uint32_t)((1ull << n) - 1);

  // unsat[m]: hard clauses + groups of m unsatisfiable. Visiting masks in
  // increasing order visits every subset before its supersets.
  std::vector<char> unsat((size_t)full + 1, 0);
  for (uint32_t m = 0; m <= full; m++) {
    bool known = false;
    for (int g = 0; g < n && !known; g++)
      if ((m >> g & 1) && unsat[m & ~(1u << g)]) known = true;
    unsat[m] = known || !dpllSatisfiable(f.subset(groupsOf(m, n)));
    if (m == full) break;
  }

  GroundTruth gt;
  gt.hardUnsat = unsat[0];
  gt.satisfiable = !unsat[full];
  for (uint32_t m = 0; m <= full; m++) {
    // If groups 1 and 2 clash only together, mask 3 is the one minimal unsatisfiable mask, while
    // masks 1 and 2 are maximal satisfiable and yield the correction sets {2} and {1}.
    bool minimalUnsat = unsat[m], maximalSat = !unsat[m];
    for (int g = 0; g < n; g++) {
      uint32_t bit = 1u << g;
      if ((m & bit) && unsat[m & ~bit]) minimalUnsat = false;
      if (!(m & bit) && !unsat[m | bit]) maximalSat = false;
    }
    if (minimalUnsat) gt.muses.push_back(groupsOf(m, n));
    if (maximalSat) {
      std::vector<int> mcs;
      for (int g = 1; g <= n; g++)
        if (!(m >> (g - 1) & 1)) mcs.push_back(g);
      gt.mcses.push_back(mcs);
    }
    if (m == full) break;
  }
  // Mask order is not lexicographic: {2,3} is mask 6 and comes before {1,4}, mask 9.
  std::sort(gt.muses.begin(), gt.muses.end());
  std::sort(gt.mcses.begin(), gt.mcses.end());
  return gt;
}

bool isMUS(const Gcnf& f, std::vector<int> groups) {
  std::sort(groups.begin(), groups.end());
  if (std::adjacent_find(groups.begin(), groups.end()) != groups.end()) return false;
  if (dpllSatisfiable(f.subset(groups))) return false;
  for (size_t i = 0; i < groups.size(); i++) {
    std::vector<int> rest = groups;
    rest.erase(rest.begin() + (long)i);
    if (!dpllSatisfiable(f.subset(rest))) return false;
  }
  return true;
}

bool isMCS(const Gcnf& f, std::vector<int> groups) {
  std::sort(groups.begin(), groups.end());
  // The marks in out record membership only, so a repeated group would otherwise go unnoticed.
  if (std::adjacent_find(groups.begin(), groups.end()) != groups.end()) return false;
  std::vector<char> out((size_t)f.maxGroup + 1, 0);
  for (int g : groups) {
    if (g < 1 || g > f.maxGroup) return false;
    out[(size_t)g] = 1;
  }
  // Groups start at 1, so an extra of 0 puts nothing back, while keepAllBut(g) returns just g to
  // the kept groups.
  auto keepAllBut = [&](int extra) {
    std::vector<int> keep;
    for (int g = 1; g <= f.maxGroup; g++)
      if (!out[(size_t)g] || g == extra) keep.push_back(g);
    return keep;
  };
  if (!dpllSatisfiable(f.subset(keepAllBut(0)))) return false;
  for (int g : groups)
    if (dpllSatisfiable(f.subset(keepAllBut(g)))) return false;
  return true;
}

}  // namespace zelkortest
