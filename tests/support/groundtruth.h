// Exact MUSes and MCSes of small group formulas, by brute force.
//
// The enumeration tests compare the tool's output with the complete families
// of minimal unsatisfiable and minimal correction sets. These are computed
// here over all subsets of the soft groups with a small DPLL procedure of the
// tests' own, so the ground truth depends on none of the engines under test.
// Monotonicity keeps it cheap: a set with an unsatisfiable one-smaller subset
// is unsatisfiable without a solve.
#pragma once

#include <vector>

#include "support/gcnfgen.h"

namespace zelkortest {

// Decides a small CNF (a few dozen variables) by DPLL with unit propagation.
bool dpllSatisfiable(const Cnf& f);

struct GroundTruth {
  // The hard clauses together with every soft group are satisfiable: there
  // is no MUS, and the only MCS is the empty set.
  bool satisfiable = false;
  // The hard clauses alone are unsatisfiable: the only MUS is the empty set,
  // and there is no correction set.
  bool hardUnsat = false;
  // Group numbers, each set sorted ascending; the families sorted
  // lexicographically. Groups without clauses belong to no MUS and no MCS.
  std::vector<std::vector<int>> muses;
  std::vector<std::vector<int>> mcses;
};

// f.maxGroup must be at most 20 (2^maxGroup subsets are decided).
GroundTruth groundTruth(const Gcnf& f);

// Whether groups form an MUS of f, and whether they form an MCS, decided
// with dpllSatisfiable (for checking sets the tool reports when the complete
// family would be too costly to compute).
bool isMUS(const Gcnf& f, std::vector<int> groups);
bool isMCS(const Gcnf& f, std::vector<int> groups);

}  // namespace zelkortest
