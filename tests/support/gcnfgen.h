// Group CNF formulas for the MUS tests.
//
// A GCNF formula is kept as a list of (group, clause) pairs in file order,
// clauses in the DIMACS integers of cnfgen.h, so the same formula can be
// written as "p gcnf" text for the tool and split into plain CNF queries
// (hard clauses plus chosen groups) for the cadical oracle. Group 0 is hard;
// soft group numbers go up to maxGroup, and a number that no clause carries
// is no group at all (the tool counts only the groups that occur).
#pragma once

#include <string>
#include <vector>

#include "support/cnfgen.h"

namespace zelkortest {

struct Gcnf {
  int nvars = 0;
  int maxGroup = 0;
  std::vector<std::pair<int, Clause>> clauses;

  // Appends a clause of group g and raises nvars and maxGroup to cover it.
  void add(int g, const Clause& c);
  // The hard clauses together with the clauses of the given groups.
  Cnf subset(const std::vector<int>& groups) const;
  // Every clause, whatever its group.
  Cnf flatten() const;
  // The soft group numbers some clause carries, increasing.
  std::vector<int> softGroups() const;
};

// "p gcnf" text, one "{g} lits 0" line per clause in stored order.
std::string toGcnf(const Gcnf& f);

// A formula written out by hand as (group, clause) pairs, in that order.
Gcnf gcnfOf(const std::vector<std::pair<int, Clause>>& cls);

// Groups the clauses of f: each clause goes to group 0 with probability
// pHard, otherwise the soft clauses, in a random order, are cut into runs of
// 1..maxRun clauses that become groups 1, 2, ...; with probability pGap a
// group number is skipped before a run (an empty group).
Gcnf groupClauses(Rng& rng, const Cnf& f, double pHard, int maxRun, double pGap);

// Every clause its own group, numbered in order, with no hard clauses: the
// group MUS problem that the CNF input f poses.
Gcnf asGroups(const Cnf& f);

// 2^k MUSes: x1, then from xi to x(i+1) two paths, groups 2i and 2i+1 of
// two clauses each (through a variable of their own), and not x(k+1).
Gcnf twoPathChain(int k);

}  // namespace zelkortest
