// Critical groups from a local search. An assignment of the input variables
// that satisfies the hard clauses and every group of the working formula
// (critical and undecided groups) but one, G, shows the working formula
// without G satisfiable: G is in every unsatisfiable subset of it, so it is
// critical. Model rotation finds such assignments one flip away from a
// witness; on formulas whose MUS is most of the formula (random 3-SAT near
// the threshold) those single flips nearly always break two groups, and
// each further critical group would cost a hard satisfiable solve. A
// WalkSAT-style walk over the clauses of the working formula hovers around
// assignments with one or two falsified clauses and passes through many
// such witnesses for next to nothing (the idea of local-search MUS
// extraction in Grégoire, Mazure and Piette's work on critical clauses).
//
// The walk only ever adds critical groups, each with the assignment that
// proves it; it never removes one, so a walk that finds nothing costs its
// flips and changes nothing else.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "kernel/System.h"
#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

namespace {

// A small deterministic generator: the walk must give the same answer on
// every run.
struct XorShift {
  uint64_t s;
  explicit XorShift(uint64_t seed) : s(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
};

// A hard clause outweighs every soft one in a flip's cost: the walk may
// cross assignments that break hard clauses, but prefers not to.
const uint64_t kHardWeight = 1u << 20;

const uint64_t kMaxFlips = 4000000;

struct Walk {
  // Clauses in play, flattened: literals of clause i at [start[i], start[i+1]),
  // in the model's numbering; group[i] is the group index, 0 for hard.
  std::vector<int> start;
  std::vector<Lit> lits;
  std::vector<int> group;
  std::vector<int> ntrue;
  // Clause indices by literal (toInt), compressed.
  std::vector<int> occ_start, occ;
  // Falsified clauses that a flip can repair (not the empty ones).
  std::vector<int> falses, false_pos;
  // Per group index: falsified clauses; the groups with one or more.
  std::vector<int> group_false, violated, violated_pos;
  int hard_false = 0;
  std::vector<uint8_t> value;  // by model variable: 1 true

  bool isTrue(Lit l) const { return (value[var(l)] != 0) != sign(l); }

  void setFalse(int c) {
    if (start[c + 1] > start[c]) {
      false_pos[c] = (int)falses.size();
      falses.push_back(c);
    }
    const int g = group[c];
    if (g == 0) {
      hard_false++;
    } else if (group_false[g]++ == 0) {
      violated_pos[g] = (int)violated.size();
      violated.push_back(g);
    }
  }
  void setTrue(int c) {
    const int p = false_pos[c];
    falses[p] = falses.back();
    false_pos[falses[p]] = p;
    falses.pop_back();
    const int g = group[c];
    if (g == 0) {
      hard_false--;
    } else if (--group_false[g] == 0) {
      const int q = violated_pos[g];
      violated[q] = violated.back();
      violated_pos[violated[q]] = q;
      violated.pop_back();
    }
  }

  // What making l false would falsify, hard clauses weighed heavily.
  uint64_t breakCost(Lit l) const {
    uint64_t cost = 0;
    for (int k = occ_start[toInt(l)]; k < occ_start[toInt(l) + 1]; k++) {
      const int c = occ[k];
      if (ntrue[c] == 1) cost += group[c] == 0 ? kHardWeight : 1;
    }
    return cost;
  }

  void flip(Var v) {
    const Lit now = mkLit(v, value[v] == 0);  // true before the flip
    value[v] ^= 1;
    for (int k = occ_start[toInt(~now)]; k < occ_start[toInt(~now) + 1]; k++)
      if (ntrue[occ[k]]++ == 0) setTrue(occ[k]);
    for (int k = occ_start[toInt(now)]; k < occ_start[toInt(now) + 1]; k++)
      if (--ntrue[occ[k]] == 0) setFalse(occ[k]);
  }
};

}  // namespace

int MUSSolver::critWalk(std::vector<Lit>& conflict, const Model& startModel, uint64_t flipsPerClause,
                        uint64_t allowance) {
  const double t0 = cpuTime();
  const Wcnf& w = the_wcnf;
  const int ngroups = (int)w.groups().size();
  Walk walk;

  // The groups of the working formula, by group index: their candidate
  // literals (lit_Undef for a group not in play).
  std::vector<Lit> cand((size_t)ngroups, lit_Undef);
  int nvars = 0;
  auto addClauses = [&](const ClauseList& cl, int g) {
    for (CRef cr : cl) {
      const Clause& c = w.getClause(cr);
      walk.start.push_back((int)walk.lits.size());
      walk.group.push_back(g);
      for (int k = 0; k < c.size(); k++) {
        walk.lits.push_back(c[k]);
        nvars = std::max(nvars, var(c[k]) + 1);
      }
    }
  };
  addClauses(w.getGroupClauses(0), 0);
  for (const std::vector<Lit>& c : derived.clauses) {
    walk.start.push_back((int)walk.lits.size());
    walk.group.push_back(0);
    for (Lit l : c) {
      walk.lits.push_back(l);
      nvars = std::max(nvars, var(l) + 1);
    }
  }
  for (int g = 1; g < ngroups; g++) {
    const Lit b = ex2in(mkLit(w.varFromBvarIdx(g)));
    if (b == lit_Undef || !(isUndecided(b) || isCrit(~b))) continue;
    cand[(size_t)g] = b;
    addClauses(w.getGroupClauses(g), g);
  }
  const int nclauses = (int)walk.group.size();
  walk.start.push_back((int)walk.lits.size());

  walk.occ_start.assign(2 * (size_t)nvars + 1, 0);
  for (Lit l : walk.lits) walk.occ_start[toInt(l) + 1]++;
  for (size_t i = 1; i < walk.occ_start.size(); i++) walk.occ_start[i] += walk.occ_start[i - 1];
  walk.occ.resize(walk.lits.size());
  {
    std::vector<int> fill(walk.occ_start.begin(), walk.occ_start.end() - 1);
    for (int c = 0; c < nclauses; c++)
      for (int k = walk.start[c]; k < walk.start[c + 1]; k++) walk.occ[fill[toInt(walk.lits[k])]++] = c;
  }

  // Start from the given model where it covers a variable.
  walk.value.assign((size_t)nvars, 0);
  for (int x = 0; x < nvars; x++) {
    const Var v = ex2in((Var)x);
    if (v != var_Undef && v < (int)startModel.size()) walk.value[x] = startModel[v] == l_True;
  }
  walk.ntrue.assign((size_t)nclauses, 0);
  walk.false_pos.assign((size_t)nclauses, -1);
  walk.group_false.assign((size_t)ngroups, 0);
  walk.violated_pos.assign((size_t)ngroups, -1);
  for (int c = 0; c < nclauses; c++) {
    for (int k = walk.start[c]; k < walk.start[c + 1]; k++) walk.ntrue[c] += walk.isTrue(walk.lits[k]);
    if (walk.ntrue[c] == 0) walk.setFalse(c);
  }

  XorShift rng(0x5DEECE66Dull ^ (uint64_t)nclauses);
  std::vector<uint8_t> found((size_t)ngroups, 0);
  std::vector<Lit> newcrits;
  // Each walk is bounded in absolute terms as well, so that on a large
  // formula without such witnesses one walk stays short.
  const uint64_t maxFlips =
      std::min<uint64_t>({flipsPerClause * (uint64_t)std::max(nclauses, 1), kMaxFlips, allowance});
  // The walk ends early once it has gone as long without a new group as a
  // quarter of its allowance.
  const uint64_t patience = std::max<uint64_t>(maxFlips / 4, 1000);
  uint64_t lastFound = 0;
  std::vector<Lit> best;

  uint64_t flips = 0;
  for (; flips < maxFlips && flips - lastFound < patience; flips++) {
    if ((flips & 0xFFFF) == 0) hook.progress();
    if (walk.hard_false == 0 && walk.violated.size() <= 1) {
      if (walk.violated.empty()) {
        // A model of the working formula: the input is satisfiable.
        throw SatInstance();
      }
      const int g = walk.violated[0];
      const Lit b = cand[(size_t)g];
      if (!found[(size_t)g] && isUndecided(b)) {
        found[(size_t)g] = 1;
        lastFound = flips;
        newcrits.push_back(~b);
        if (witnesses) {
          // The walk's assignment over the engine's variables; the selectors
          // are of no concern to a witness.
          Model m(std::vector<lbool>(numbering.in2ex_map.size(), l_False));
          for (int x = 0; x < nvars; x++) {
            const Var v = ex2in((Var)x);
            if (v != var_Undef && v < (int)m.size()) m[v] = walk.value[x] ? l_True : l_False;
          }
          keepWitness(b, m);
        }
      }
    }
    if (walk.falses.empty()) break;  // only empty clauses are falsified

    // WalkSAT's choice in a random falsified clause: a flip that breaks
    // nothing, else a random literal with probability 0.3, else one that
    // breaks the least. The noise is lower than what finds models of
    // satisfiable random 3-SAT fastest: the walk is to stay near
    // assignments with one falsified group, not to cross the landscape.
    const int c = walk.falses[rng.below((uint32_t)walk.falses.size())];
    uint64_t bestCost = UINT64_MAX;
    best.clear();
    for (int k = walk.start[c]; k < walk.start[c + 1]; k++) {
      const Lit l = walk.lits[k];
      const uint64_t cost = walk.breakCost(~l);
      if (cost < bestCost) {
        bestCost = cost;
        best.assign(1, l);
      } else if (cost == bestCost) {
        best.push_back(l);
      }
    }
    Lit pick;
    if (bestCost > 0 && rng.below(10) < 3)
      pick = walk.lits[walk.start[c] + (int)rng.below((uint32_t)(walk.start[c + 1] - walk.start[c]))];
    else
      pick = best[rng.below((uint32_t)best.size())];
    walk.flip(var(pick));
  }

  if (solver->decisionLevel() > 0) solver->cancelUntil(0);
  for (Lit c : newcrits)
    if (isUndecided(~c) && !assumed[var(c)]) moveToCrits(c);
  keepUndecided(conflict);
  stats.walk_crits += (int)newcrits.size();
  stats.walk_flips += flips;
  stats.walk_time += cpuTime() - t0;
  if (opts.print_activity_line) reportActivity("walk") << " added " << newcrits.size() << "\n";
  return (int)newcrits.size();
}

}  // namespace zelkor
