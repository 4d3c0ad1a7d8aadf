// Storage and selector numbering of the group formula. Selectors are
// numbered only once every input clause is known (relax), so that they sit
// directly above the input variables and a group's number is its
// selector's distance from firstBVar.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zelkor/zelkor.h"

using namespace Minisat;

namespace zelkor {

void Wcnf::addClause(const std::vector<Lit>& lits, int grpid) {
  assert(grpid >= 0);
  for (Lit l : lits) {
    Var v = var(l);
    if (v >= (int)distinct_vars.size()) distinct_vars.resize(2 * (size_t)v + 2, false);
    if (!distinct_vars[v]) {
      distinct_vars[v] = true;
      num_distinct_vars++;
    }
    if (v > maxvar) maxvar = v;
  }
  CRef cr = ca.alloc(lits);
  if (grpid >= (int)groups_.size()) groups_.resize((size_t)grpid + 1);
  groups_[grpid].push_back(cr);
  num_clauses++;

  if (grpid == 0) {
    // Hard clauses are part of every subset the MUS engine will try, so it
    // takes them at once.
    if (solver != nullptr) solver->addClause(lits);
    for (Lit l : lits) hardOccurrences(l).push_back(cr);
  } else if (firstBVar >= 0) {
    // Only clauses added after relax(); those read from the input get their
    // selector occurrences from relax() itself.
    Var b = firstBVar + grpid;
    if (b > lastBVar) lastBVar = b;
    fileSoftOccurrences(cr, mkLit(b));
  }
}

void Wcnf::fileSoftOccurrences(CRef cr, Lit sel) {
  const Clause& c = ca[cr];
  for (int k = 0; k < c.size(); k++) softBvarOccurrences(c[k]).push_back(sel);
  if (c.size() > kLongClause)
    for (int k = 0; k < c.size(); k++) grownAt(long_occurrences, toInt(c[k])).push_back(cr);
}

void Wcnf::relax() {
  assert(firstBVar < 0);
  // Selectors are numbered above every input variable; the last one must
  // still have literals in the 32-bit encoding, or its literals would wrap.
  if ((int64_t)maxvar + (int64_t)groups_.size() >= (int64_t)(1 << 30)) {
    printf("PARSE ERROR! Too many variables and groups: %d variables, %d groups\n", maxvar + 1,
           (int)groups_.size());
    fflush(stdout);
    exit(3);
  }
  firstBVar = maxvar + 1;
  for (int i = 0; i < (int)groups_.size(); i++) {
    lastBVar = ++maxvar;
    Var b = firstBVar + i;
    assert(b == lastBVar);
    if (i == 0) continue;
    Lit sel = mkLit(b);
    for (CRef cr : groups_[i]) fileSoftOccurrences(cr, sel);
  }
}

std::vector<Lit> Wcnf::getGroupLiterals(Lit b) {
  assert(lastBVar > 0);
  gather_seen.resize(2 * (size_t)lastBVar + 2, false);
  std::vector<Lit> out;
  for (CRef cr : getGroupClauses(b)) {
    const Clause& c = ca[cr];
    for (int k = 0; k < c.size(); k++) {
      int x = toInt(c[k]);
      if (!gather_seen[x]) {
        gather_seen[x] = true;
        out.push_back(c[k]);
      }
    }
  }
  for (Lit l : out) gather_seen[toInt(l)] = false;
  return out;
}

std::vector<int> Wcnf::getGroupVariables(Lit b) {
  assert(lastBVar > 0);
  gather_seen.resize(2 * (size_t)lastBVar + 2, false);
  std::vector<int> out;
  for (CRef cr : getGroupClauses(b)) {
    const Clause& c = ca[cr];
    for (int k = 0; k < c.size(); k++) {
      int x = toInt(mkLit(var(c[k])));
      if (!gather_seen[x]) {
        gather_seen[x] = true;
        out.push_back(var(c[k]));
      }
    }
  }
  for (int v : out) gather_seen[toInt(mkLit(v))] = false;
  return out;
}

}  // namespace zelkor
