// Tests of the LBD engine, mostly differential against cadical.
//
// Every answer is checked on its own terms: a model must satisfy the
// clauses (and the assumptions), an unsatisfiable answer or a final
// conflict must be confirmed by cadical on the formula plus the units it
// implies. On top of the plain uses (one solve per generated formula, under
// many parameter settings; series of solves under random assumptions) the
// engine is driven as the MUS engine drives it in incremental mode: groups
// of clauses guarded by selector variables above the problem variables,
// selectors assumed negatively in changing subsets with the assumption
// levels kept between solves, clauses over selectors only, clauses added
// above level 0, selectors released and their numbers recycled, engines
// copied mid-search, and budgets and interrupts that stop a search.
//
// Seeds are fixed, so a failure reproduces; the counts scale with
// ZELKOR_DIFF_SCALE (default 1; smaller under ASan). Failing formulas are
// written to glucose_diff/ in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "glucose/Solver.h"
#include "support/cnfgen.h"
#include "support/oracle.h"
#include "app/control.h"

using Glucose::CRef;
using Glucose::lbool;
using Glucose::Lit;
using Glucose::Var;
using Glucose::vec;
using namespace zelkortest;

namespace {

const lbool T = Glucose::l_True, F = Glucose::l_False, U = Glucose::l_Undef;


int scaled(int n) {
#if defined(__SANITIZE_ADDRESS__)
  double s = 0.3;
#else
  double s = 1.0;
#endif
  if (const char* e = std::getenv("ZELKOR_DIFF_SCALE")) s = std::atof(e);
  return std::max(1, (int)(n * s));
}

Lit lit(int d) { return Glucose::mkLit(std::abs(d) - 1, d < 0); }
int dimacs(Lit p) { return Glucose::sign(p) ? -(Glucose::var(p) + 1) : Glucose::var(p) + 1; }

std::string show(const std::vector<int>& ls) {
  std::ostringstream o;
  o << '[';
  for (size_t i = 0; i < ls.size(); i++) o << (i ? " " : "") << ls[i];
  return o.str() + "]";
}

// The engine with what its wrapper and adapter reach: copies, assumption
// levels, the trail, unchecked clause addition. Like the wrapper, it drops
// at level-0 simplification every clause that mentions a released
// variable, so that a recycled number starts without clauses.
class Engine : public Glucose::Solver {
 public:
  Engine() = default;
  Engine(const Engine& o) : Solver(o) { update_members_with_references(); }

  using Solver::cancelUntil;
  using Solver::decisionLevel;
  using Solver::level;

  void ensure(int d) {
    while (nVars() < std::abs(d)) newVar();
  }
  bool load(const Cnf& f) {
    ensure(f.nvars);
    for (const Clause& c : f.clauses) {
      vec<Lit> ps;
      for (int l : c) ps.push(lit(l));
      if (!addClause_(ps)) return false;
    }
    return okay();
  }
  lbool solveFromZero(const std::vector<int>& as, bool limited = false) {
    cancelUntil(0);
    vec<Lit> v;
    for (int a : as) ensure(a), v.push(lit(a));
    if (!limited) budgetOff();
    return solveLimited(v);
  }
  // As the adapter: keep the levels of the longest agreeing prefix of
  // assumptions, then solve without the final backtrack.
  lbool solveKeeping(const std::vector<int>& as) {
    vec<Lit> v;
    for (int a : as) ensure(a), v.push(lit(a));
    cancelUntil(agreeingLevels(v));
    v.copyTo(assumptions);
    return solve_nocancel_();
  }
  // Adds a clause at the current level as the adapter does: the watches go
  // on the two best literals, backtracking only as far as the clause needs.
  // Returns whether the clause went in above level 0 and how.
  enum Placed { AtZero, Above, AboveUnit };
  Placed addAnywhere(const Clause& c) {
    vec<Lit> ps;
    for (int l : c) ensure(l), ps.push(lit(l));
    auto rank = [&](Lit p) { return value(p) == U ? 0 : value(p) == T ? 1 : 2; };
    std::vector<Lit> v(ps.size());
    for (int i = 0; i < ps.size(); i++) v[i] = ps[i];
    std::stable_sort(v.begin(), v.end(), [&](Lit a, Lit b) {
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      return rank(a) == 2 && level(Glucose::var(a)) > level(Glucose::var(b));
    });
    bool dup = false;
    for (size_t i = 1; i < v.size(); i++)
      for (size_t j = 0; j < i; j++) dup |= Glucose::var(v[i]) == Glucose::var(v[j]);
    if (decisionLevel() == 0 || v.size() < 2 || dup || rank(v[0]) == 1 || rank(v[1]) == 1) {
      cancelUntil(0);
      addClause_(ps);
      return AtZero;
    }
    for (size_t i = 0; i < v.size(); i++) ps[(int)i] = v[i];
    if (rank(ps[0]) == 0 && rank(ps[1]) == 2)
      cancelUntil(level(Glucose::var(ps[1])));
    else if (rank(ps[0]) == 2)
      cancelUntil(std::max(0, std::min(level(Glucose::var(ps[1])), level(Glucose::var(ps[0])) - 1)));
    if (decisionLevel() == 0) {
      addClause_(ps);
      return AtZero;
    }
    std::pair<bool, CRef> r = addClauseR_unsafe_(ps);
    EXPECT_TRUE(r.first);
    if (value(ps[1]) == F) {
      uncheckedEnqueue(ps[0], r.second);
      return AboveUnit;
    }
    return Above;
  }

  Assignment modelAssignment() const {
    Assignment a;
    for (int i = 0; i < model.size(); i++) a.push_back(model[i] == T ? 1 : model[i] == F ? 0 : -1);
    return a;
  }
  std::vector<int> core() const {
    std::vector<int> out;
    for (int i = 0; i < conflict.size(); i++) out.push_back(dimacs(conflict[i]));
    return out;
  }
  std::vector<Lit> trailCopy() const { return std::vector<Lit>((const Lit*)trail, (const Lit*)trail + trail.size()); }
  int nBlocking() const { return blocking_clauses.size(); }
  // Released variables are true outside the trail until their number is reused.
  int releasedCount() const {
    int n = 0;
    for (int v = 0; v < nVars(); v++) n += isreleased[v] != 0;
    return n;
  }
  // Reaches the restart and reduction machinery, whose sizes are fixed at
  // construction.
  void setQueues(int lbd, int trailSize) {
    lbdQueue.initSize(lbd);
    trailQueue.initSize(trailSize);
  }
  void setReduceSchedule(int first, int inc, int special) {
    firstReduceDB = nbclausesbeforereduce = first;
    incReduceDB = inc;
    specialIncReduceDB = special;
  }
  void setConflictLimit(int64_t extra) { conflict_budget = (int64_t)conflicts + extra; }
  // Every learnt clause: its recorded LBD is at least 1 and at most its size.
  std::string learntsProblem() const {
    for (int i = 0; i < learnts.size(); i++) {
      const Glucose::Clause& c = ca[learnts[i]];
      if (!c.learnt()) return "a learnt clause without the learnt flag";
      if ((!isIncremental() && c.lbd() < 1) || (int)c.lbd() > c.size()) return "LBD " + std::to_string(c.lbd()) + " of a clause of size " + std::to_string(c.size());
      if ((int)c.sizeWithoutSelectors() > c.size()) return "more non-selectors than literals";
    }
    return "";
  }

 protected:
  void removeUseless(vec<CRef>& cs) override {
    int j = 0;
    for (int i = 0; i < cs.size(); i++) {
      const Glucose::Clause& c = ca[cs[i]];
      bool mentions = false;
      for (int k = 0; k < c.size() && !mentions; k++) mentions = isreleased[Glucose::var(c[k])];
      if (mentions)
        removeClause(cs[i]);
      else
        cs[j++] = cs[i];
    }
    cs.shrink(cs.size() - j);
  }

 private:
  Lit decisionAt(int L) const {
    int start = trail_lim[L - 1];
    int end = L < decisionLevel() ? trail_lim[L] : trail.size();
    return start == end ? Glucose::lit_Undef : trail[start];
  }
  int agreeingLevels(const vec<Lit>& next) const {
    for (int i = 0; i < next.size() && i < decisionLevel(); i++) {
      const int L = i + 1;
      const Lit d = decisionAt(L);
      const bool agrees = d == next[i] || (d == Glucose::lit_Undef && value(next[i]) == T && level(Glucose::var(next[i])) < L);
      if (!agrees) return i;
    }
    return std::min(decisionLevel(), next.size());
  }
};

Answer answerOf(lbool r) { return r == T ? Answer::Sat : r == F ? Answer::Unsat : Answer::Unknown; }

// Judged later in one batch of cadical runs (Claim: `f` must have the
// answer `want`; with `replay`, a refuted one is shrunk).
using Query = zelkortest::Claim;

int settle(std::vector<Query>& qs) {
  const auto bad = judgeClaims(oracle(), qs, "glucose");
  for (const auto& b : bad) ADD_FAILURE() << b.second;
  const int confirmed = (int)(qs.size() - bad.size());
  qs.clear();
  return confirmed;
}

// ---------------------------------------------------------------------------
// The moving window behind restarts: its mean is the mean of the last
// `size` values, whatever the history, and a cleared window starts over.

TEST(Glucose, BoundedQueueIsTheMeanOfTheLastValues) {
  Rng rng(99);
  for (int size : {1, 2, 3, 10, 50}) {
    Glucose::bqueue<unsigned> q;
    q.initSize(size);
    std::deque<unsigned> ref;
    for (int step = 0; step < 2000; step++) {
      if (rng.chance(0.01)) {
        q.fastclear();
        ref.clear();
      }
      unsigned x = (unsigned)rng.below(1000);
      q.push(x);
      ref.push_back(x);
      if ((int)ref.size() > size) ref.pop_front();
      ASSERT_EQ(q.size(), (int)ref.size()) << "size " << size << " step " << step;
      ASSERT_EQ((bool)q.isvalid(), (int)ref.size() == size);
      uint64_t sum = 0;
      for (unsigned v : ref) sum += v;
      ASSERT_EQ(q.getavg(), (unsigned)(sum / ref.size())) << "size " << size << " step " << step;
    }
  }
}

// Relocation carries every learnt-clause field over to the new arena.
TEST(Glucose, RelocationKeepsTheClauseRecord) {
  Glucose::ClauseAllocator from(16), to(16);
  vec<Lit> ps;
  for (int d : {1, -2, 3, -4}) ps.push(lit(d));
  CRef l = from.alloc(ps, true), p = from.alloc(ps, false);
  from[l].setLBD(3);
  from[l].setSizeWithoutSelectors(2);
  from[l].setCanBeDel(false);
  from[l].activity() = 2.5f;
  from[p].mark(2);
  EXPECT_EQ(from.size(), 3u + 5u + 3u + 4u) << "3 header words, the literals, the activity of the learnt clause";
  CRef l2 = l, p2 = p, again = l;
  from.reloc(l2, to);
  from.reloc(p2, to);
  from.reloc(again, to);
  EXPECT_EQ(again, l2) << "a second relocation follows the forwarding reference";
  const Glucose::Clause& a = to[l2];
  EXPECT_TRUE(a.learnt());
  EXPECT_EQ(a.lbd(), 3u);
  EXPECT_EQ(a.sizeWithoutSelectors(), 2u);
  EXPECT_FALSE(a.canBeDel());
  EXPECT_EQ(a.activity(), 2.5f);
  const Glucose::Clause& b = to[p2];
  EXPECT_FALSE(b.learnt());
  EXPECT_EQ(b.mark(), 2u);
  EXPECT_TRUE(b.canBeDel());
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(a[i], ps[i]);
    EXPECT_EQ(b[i], ps[i]);
  }
}

// Subsumption between problem clauses, as the simplifying engine uses it.
TEST(Glucose, SubsumptionAndStrengthening) {
  struct Case {
    std::vector<int> c, d;
    int want;  // 0: subsumes, a literal: subsumes after flipping it, 99: neither
  };
  const Case cases[] = {
      {{1, 2}, {1, 2, 3}, 0},   {{1, 2}, {2, 3, 1}, 0},     {{1, 2}, {-1, 2, 3}, 1},
      {{1, 2}, {-1, -2, 3}, 99}, {{1, 2, 3}, {1, 2}, 99},   {{1, 4}, {1, 2, 3}, 99},
      {{-3}, {1, 3}, -3},        {{33, 2}, {1, 2, 33}, 0},  {{33, 2}, {1, 2, 65}, 99},
  };
  for (const Case& k : cases) {
    Glucose::ClauseAllocator ca(64);
    ca.extra_clause_field = true;
    vec<Lit> c, d;
    for (int l : k.c) c.push(lit(l));
    for (int l : k.d) d.push(lit(l));
    CRef rc = ca.alloc(c), rd = ca.alloc(d);
    const Lit got = ca[rc].subsumes(ca[rd]);
    const Lit want = k.want == 0 ? Glucose::lit_Undef : k.want == 99 ? Glucose::lit_Error : lit(k.want);
    EXPECT_EQ(got, want) << show(k.c) << " against " << show(k.d);
  }
  // Strengthening drops the literal and keeps the abstraction exact, so
  // the clause is still found to subsume what it subsumes.
  Glucose::ClauseAllocator ca(64);
  ca.extra_clause_field = true;
  vec<Lit> c, d;
  for (int l : {1, 34, 3}) c.push(lit(l));
  for (int l : {1, 3, 5}) d.push(lit(l));
  CRef rc = ca.alloc(c), rd = ca.alloc(d);
  EXPECT_EQ(ca[rc].subsumes(ca[rd]), Glucose::lit_Error);
  ca[rc].strengthen(lit(34));
  EXPECT_EQ(ca[rc].size(), 2);
  EXPECT_EQ(ca[rc].subsumes(ca[rd]), Glucose::lit_Undef);
}

// ---------------------------------------------------------------------------
// (a) One solve per formula, under a table of parameter settings that make
// reductions, garbage collections, restarts and random decisions frequent,
// switch minimisation and phase saving, and run the incremental mode with
// part of the variables as selectors.

struct Setting {
  const char* name;
  void (*apply)(Engine&, int nvars);
};

const Setting kSettings[] = {
    {"default", [](Engine&, int) {}},
    {"eager-reduce-gc",
     [](Engine& e, int) {
       e.setReduceSchedule(20, 10, 5);
       e.garbage_frac = 1e-6;
     }},
    {"ccmin1-phase1", [](Engine& e, int) { e.ccmin_mode = 1, e.phase_saving = 1; }},
    {"ccmin0-phase0", [](Engine& e, int) { e.ccmin_mode = 0, e.phase_saving = 0; }},
    {"random",
     [](Engine& e, int) {
       e.random_var_freq = 0.1;
       e.rnd_pol = true;
       e.random_seed = 12345;
     }},
    {"restart-often",
     [](Engine& e, int) {
       e.setQueues(10, 10);
       e.K = 0.95;
       e.setReduceSchedule(50, 20, 10);
     }},
    {"incremental-upper-half-selectors",
     [](Engine& e, int n) {
       e.setIncrementalMode();
       e.initNbInitialVars(n / 2);
       e.setReduceSchedule(30, 10, 5);
     }},
};

struct Family {
  const char* name;
  int count;
  Cnf (*make)(Rng&);
};

int around(int n, double ratio, Rng& r) { return std::max(1, (int)(n * ratio + r.range(-n / 10, n / 10))); }

const Family kFamilies[] = {
    {"3sat", 500, [](Rng& r) { int n = r.range(20, 110); return randomKSat(r, n, around(n, kThreshold3Sat, r), 3); }},
    {"2sat", 60, [](Rng& r) { int n = r.range(10, 80); return randomKSat(r, n, around(n, 1.0, r), 2); }},
    {"4sat", 80, [](Rng& r) { int n = r.range(15, 40); return randomKSat(r, n, around(n, 9.9, r), 4); }},
    {"mixed-noisy", 200,
     [](Rng& r) {
       int n = r.range(8, 60);
       Cnf f = randomMixed(r, n, (int)(n * (1.5 + r.below(300) / 100.0)), 1, 6);
       addNoise(r, f, 0.2, 0.1);
       return f;
     }},
    {"pigeonhole", 10, [](Rng& r) { return pigeonhole(r.range(1, 6)); }},
    {"parity", 60, [](Rng& r) { return parityChains(r, r.range(2, 24), r.coin()); }},
    {"xor", 80, [](Rng& r) { int n = r.range(8, 40); return randomXor(r, n, around(n, 0.9, r)); }},
    {"colouring", 80, [](Rng& r) { return graphColouring(r, r.range(6, 22), 0.2 + r.below(30) / 100.0, r.range(3, 4)); }},
};

TEST(Glucose, GeneratedFormulasAgreeWithCadical) {
  std::vector<Query> qs;
  int solved = 0, sat = 0, confirmed = 0;
  long reductions = 0, restarts = 0;
  for (const Setting& s : kSettings) {
    for (const Family& fam : kFamilies) {
      const int n = scaled(fam.count) / (s.apply == kSettings[0].apply ? 1 : 3) + 1;
      for (int i = 0; i < n; i++) {
        const uint64_t seed = 7919ULL * (uint64_t)(&fam - kFamilies) + (uint64_t)i;
        Rng rng(seed);
        Cnf f = fam.make(rng);
        const std::string what = std::string(s.name) + "/" + fam.name + "-" + std::to_string(seed);
        Engine e;
        s.apply(e, f.nvars);
        e.load(f);
        lbool r = e.solveFromZero({});
        solved++;
        reductions += (long)e.nbReduceDB;
        restarts += (long)e.starts;
        EXPECT_EQ(e.learntsProblem(), "") << what;
        if (r == T) {
          sat++;
          EXPECT_EQ(firstFalsified(f, e.modelAssignment()), -1) << what << ": the model falsifies a clause";
          // Solving again continues from the learnt state.
          EXPECT_EQ(e.solveFromZero({}), T) << what;
          EXPECT_EQ(firstFalsified(f, e.modelAssignment()), -1) << what << ": second model";
        } else {
          ASSERT_EQ(r, F) << what;
          EXPECT_FALSE(e.okay()) << what;
          EXPECT_EQ(e.conflict.size(), 0) << what;
          EXPECT_EQ(e.solveFromZero({}), F) << what;
        }
        auto replay = [apply = s.apply](const Cnf& g) {
          Engine fresh;
          apply(fresh, g.nvars);
          fresh.load(g);
          return answerOf(fresh.solveFromZero({}));
        };
        qs.push_back({what, f, answerOf(r), replay});
        if (qs.size() >= 64) confirmed += settle(qs);
      }
    }
  }
  confirmed += settle(qs);
  std::printf("[ figures  ] %d solves over %zu settings, %d SAT (models checked), %d answers confirmed by cadical; "
              "%ld reductions, %ld searches\n",
              solved, sizeof kSettings / sizeof kSettings[0], sat, confirmed, reductions, restarts);
  EXPECT_EQ(confirmed, solved);
  EXPECT_GT(sat, solved / 5);
  EXPECT_LT(sat, solved * 4 / 5);
  EXPECT_GT(reductions, 0);
}

// ---------------------------------------------------------------------------
// (b) Random assumptions: a final conflict holds only negated assumptions
// and, as units, makes the formula unsatisfiable. Assumptions are on
// distinct variables, as the engine requires.

std::vector<int> distinctAssumptions(Rng& rng, int nvars, int maxLen) {
  std::vector<int> vs;
  for (int v = 1; v <= nvars; v++) vs.push_back(v);
  for (size_t i = vs.size(); i > 1; i--) std::swap(vs[i - 1], vs[rng.below(i)]);
  vs.resize(std::min((size_t)rng.range(0, maxLen), vs.size()));
  for (int& v : vs) v = rng.coin() ? v : -v;
  return vs;
}

TEST(Glucose, FinalConflictsAreCoresOfNegatedAssumptions) {
  std::vector<Query> qs;
  int solves = 0, sat = 0, unsat = 0, confirmed = 0;
  for (int i = 0; i < scaled(300); i++) {
    Rng rng(31000 + (uint64_t)i);
    int n = rng.range(15, 60);
    Cnf f = i % 3 == 2 ? graphColouring(rng, rng.range(6, 14), 0.3, 3)
                       : randomKSat(rng, n, (int)(n * (3.0 + rng.below(120) / 100.0)), 3);
    Engine e;
    if (i % 2) {
      // The upper variables count as selectors.
      e.setIncrementalMode();
      e.initNbInitialVars(f.nvars * 2 / 3);
    }
    e.load(f);
    for (int k = 0; k < 10 && e.okay(); k++) {
      const std::vector<int> as = distinctAssumptions(rng, std::max(1, f.nvars), 10);
      const std::string what = "formula " + std::to_string(i) + " round " + std::to_string(k) + " under " + show(as);
      lbool r = e.solveFromZero(as);
      solves++;
      if (r == T) {
        sat++;
        Assignment m = e.modelAssignment();
        EXPECT_EQ(firstFalsified(f, m), -1) << what;
        for (int a : as) EXPECT_TRUE(isTrue(m, a)) << what << ": assumption " << a;
        continue;
      }
      ASSERT_EQ(r, F) << what;
      unsat++;
      std::set<int> negated;
      for (int a : as) negated.insert(-a);
      std::vector<int> units;
      for (int l : e.core()) {
        EXPECT_TRUE(negated.count(l)) << what << ": conflict literal " << l;
        units.push_back(-l);
      }
      EXPECT_EQ(e.okay(), !e.core().empty()) << what;
      qs.push_back({what + ", core " + show(e.core()), Oracle::withUnits(f, units), Answer::Unsat, nullptr});
      if (qs.size() >= 64) confirmed += settle(qs);
    }
  }
  confirmed += settle(qs);
  std::printf("[ figures  ] %d solves under assumptions: %d SAT (models checked), %d UNSAT (%d cores confirmed)\n", solves,
              sat, unsat, confirmed);
  EXPECT_EQ(confirmed, unsat);
  EXPECT_GT(sat, solves / 10);
  EXPECT_GT(unsat, solves / 10);
}

// ---------------------------------------------------------------------------
// (c) The MUS engine's use. Each group is a few clauses C extended by a
// selector b (b true switches the group off); the selectors are created
// after the problem variables and the engine is switched to incremental
// mode with the threshold below the first of them. A sequence of random
// operations follows, mirrored on a reference formula over cadical's
// numbering, with every answer checked:
//   solve with a random subset of groups switched on (critical literals ¬b
//   in the assumptions, levels kept from the last solve as the adapter does);
//   add a clause over selectors only (kept in the engine's blocking list);
//   add a group while decision levels are open (clauses above level 0);
//   retire a group by releasing its selector (b true for good), after which
//   the selector's number comes back from newVar for a later group;
//   solve under a small conflict budget (must leave at most the assumption
//   levels and keep the engine usable); copy the engine and go on with both.

struct GroupModel {
  Cnf ref;                    // problem clauses and group clauses, reference numbering
  std::vector<int> e2r;       // engine variable (0-based) -> reference variable
  std::vector<int> groupSel;  // engine selector variable (1-based) per live group
  std::vector<int> retired;   // reference literals of released selectors, true for good
  int nProblemVars = 0;

  int refLit(int d) const { return d > 0 ? e2r[(size_t)d - 1] : -e2r[(size_t)-d - 1]; }
  std::vector<int> refLits(const std::vector<int>& ds) const {
    std::vector<int> out;
    for (int d : ds) out.push_back(refLit(d));
    return out;
  }
  void mapNew(Var v) {
    if ((size_t)v >= e2r.size()) e2r.resize((size_t)v + 1, 0);
    e2r[(size_t)v] = ++ref.nvars;
  }
};

Clause randomGroupClause(Rng& rng, int nProblemVars) {
  Clause c;
  int len = rng.range(1, 3);
  while ((int)c.size() < len) {
    int v = rng.range(1, nProblemVars);
    bool dup = false;
    for (int l : c) dup |= std::abs(l) == v;
    if (!dup) c.push_back(rng.coin() ? v : -v);
  }
  return c;
}

TEST(Glucose, SelectorGroupsAsTheMusEngineUsesThem) {
  std::vector<Query> qs;
  long solves = 0, sat = 0, unsat = 0, stopped = 0, above = 0, aboveUnit = 0, blocking = 0, releases = 0, recycled = 0,
       copies = 0;
  int confirmed = 0;
  const int sequences = scaled(120);
  for (int seq = 0; seq < sequences; seq++) {
    Rng rng(555000 + (uint64_t)seq);
    const std::string where0 = "sequence " + std::to_string(seq);
    GroupModel M;
    M.nProblemVars = rng.range(8, 25);
    std::vector<std::unique_ptr<Engine>> engines;
    engines.emplace_back(new Engine);
    Engine* e = engines[0].get();
    for (int v = 0; v < M.nProblemVars; v++) M.mapNew(e->newVar());
    // Hard clauses: a random 3-SAT core below the threshold.
    Cnf hard = randomKSat(rng, M.nProblemVars, M.nProblemVars * 2, 3);
    e->load(hard);
    for (const Clause& c : hard.clauses) M.ref.add(M.refLits(c));
    e->setIncrementalMode();
    e->initNbInitialVars(M.nProblemVars - 1);

    auto addGroup = [&](Engine& eng, bool anywhere) {
      const Var b = eng.newVar();
      if (M.e2r.size() > (size_t)b && M.e2r[(size_t)b] != 0) recycled++;
      M.mapNew(b);
      // Only the engine being driven knows the variable: the others get it
      // on their next use of it through ensure().
      const int bd = b + 1;
      M.groupSel.push_back(bd);
      const int k = rng.range(1, 4);
      for (int i = 0; i < k; i++) {
        Clause c = randomGroupClause(rng, M.nProblemVars);
        c.insert(c.begin() + (long)rng.below(c.size() + 1), bd);
        M.ref.add(M.refLits(c));
        if (!anywhere) {
          eng.cancelUntil(0);
          vec<Lit> ps;
          for (int l : c) ps.push(lit(l));
          eng.addClause_(ps);
        } else {
          Engine::Placed p = eng.addAnywhere(c);
          above += p != Engine::AtZero;
          aboveUnit += p == Engine::AboveUnit;
        }
      }
    };
    for (int g = 0; g < rng.range(6, 14); g++) addGroup(*e, false);
    // Copies must agree on variable numbers, so only the driven engine adds
    // groups; copies are dropped when it does.
    const int ops = rng.range(25, 45);
    for (int op = 0; op < ops && e->okay(); op++) {
      const std::string where = where0 + " op " + std::to_string(op);
      const int kind = (int)rng.below(100);
      if (kind < 55) {
        std::vector<int> as;
        for (int b : M.groupSel)
          if (rng.chance(0.6)) as.push_back(-b);
        for (size_t i = as.size(); i > 1; i--) std::swap(as[i - 1], as[rng.below(i)]);
        const bool budget = rng.chance(0.15);
        if (budget) e->setConflictLimit((int64_t)rng.below(3));
        lbool r = e->solveKeeping(as);
        e->budgetOff();
        if (r == U) {
          stopped++;
          EXPECT_TRUE(budget) << where << ": an unbounded solve stopped";
          EXPECT_LE(e->decisionLevel(), (int)as.size()) << where;
          continue;
        }
        solves++;
        if (r == T) {
          sat++;
          Assignment m;
          for (size_t v = 0; v < M.e2r.size(); v++)
            if (M.e2r[v]) {
              if (m.size() < (size_t)M.e2r[v]) m.resize((size_t)M.e2r[v], -1);
              m[(size_t)M.e2r[v] - 1] = e->model[(int)v] == T ? 1 : 0;
            }
          // A recycled number now stands for a new selector; the old one stays on.
          m.resize((size_t)M.ref.nvars, -1);
          for (int r : M.retired) m[(size_t)r - 1] = 1;
          EXPECT_EQ(firstFalsified(M.ref, m), -1) << where << ": the model falsifies a clause";
          for (int a : as) EXPECT_TRUE(isTrue(m, M.refLit(a))) << where << ": assumption " << a;
          EXPECT_EQ(e->nAssigns(), e->nVars() - e->releasedCount()) << where << ": the model is not left on the trail";
        } else {
          ASSERT_EQ(r, F) << where;
          unsat++;
          std::set<int> negated;
          for (int a : as) negated.insert(-a);
          std::vector<int> units;
          for (int l : e->core()) {
            EXPECT_TRUE(negated.count(l)) << where << ": conflict literal " << l << " is no negated assumption";
            units.push_back(-M.refLit(l));
          }
          qs.push_back({where + ": core " + show(e->core()), Oracle::withUnits(M.ref, units), Answer::Unsat, nullptr});
        }
      } else if (kind < 65) {
        // At least one of a few groups off: a clause over selectors only.
        engines.resize(1);
        e = engines[0].get();
        Clause c;
        for (int b : M.groupSel)
          if (rng.chance(0.3)) c.push_back(b);
        if (c.size() < 2) continue;
        const int before = e->nBlocking();
        M.ref.add(M.refLits(c));
        e->cancelUntil(0);
        bool fixed = false;
        for (int l : c) fixed |= e->value(lit(l)) != U;
        vec<Lit> ps;
        for (int l : c) ps.push(lit(l));
        e->addClause_(ps);
        blocking++;
        if (!fixed) {
          EXPECT_EQ(e->nBlocking(), before + 1) << where << ": a clause over selectors is not a blocking clause";
        }
      } else if (kind < 75) {
        engines.resize(1);
        e = engines[0].get();
        addGroup(*e, true);
      } else if (kind < 83) {
        if (M.groupSel.empty()) continue;
        const size_t gi = rng.below(M.groupSel.size());
        const int b = M.groupSel[gi];
        engines.resize(1);
        e = engines[0].get();
        e->cancelUntil(0);
        e->releaseVar(lit(b));
        releases++;
        M.ref.add({M.refLit(b)});
        M.retired.push_back(M.refLit(b));
        M.groupSel.erase(M.groupSel.begin() + (long)gi);
        // The purge makes the number available; a new group may take it.
        EXPECT_TRUE(e->simplify(true)) << where;
        EXPECT_EQ(e->value(lit(b)), T) << where << ": a released selector must stay true until recycled";
        if (rng.coin()) addGroup(*e, false);
      } else if (kind < 90) {
        copies++;
        std::unique_ptr<Engine> c(new Engine(*e));
        EXPECT_EQ(c->decisionLevel(), e->decisionLevel()) << where;
        EXPECT_TRUE(c->trailCopy() == e->trailCopy()) << where;
        EXPECT_EQ(c->core(), e->core()) << where;
        engines.push_back(std::move(c));
        // Go on with a random one of them.
        e = engines[rng.below(engines.size())].get();
        std::swap(engines[0], *std::find_if(engines.begin(), engines.end(), [&](const std::unique_ptr<Engine>& p) { return p.get() == e; }));
      } else {
        e->cancelUntil(0);
        EXPECT_TRUE(e->simplify(rng.coin()) || !e->okay()) << where;
      }
      if (qs.size() >= 64) confirmed += settle(qs);
    }
  }
  confirmed += settle(qs);
  std::printf("[ figures  ] %d sequences: %ld solves (%ld SAT, %ld UNSAT, %d cores confirmed), %ld stopped by budgets, "
              "%ld clauses above level 0 (%ld unit), %ld blocking clauses, %ld releases, %ld recycled selectors, %ld copies\n",
              sequences, solves, sat, unsat, confirmed, stopped, above, aboveUnit, blocking, releases, recycled, copies);
  EXPECT_EQ(confirmed, unsat);
  EXPECT_GT(sat, 0);
  EXPECT_GT(unsat, 0);
  EXPECT_GT(aboveUnit, 0);
  EXPECT_GT(recycled, 0);
  EXPECT_GT(copies, 0);
}

// ---------------------------------------------------------------------------
// (d) Budgets and interrupts stop a search with l_Undef and leave the
// engine usable: a later unbounded solve, and a copy, answer correctly.

TEST(Glucose, BudgetsAndInterruptsLeaveTheEngineUsable) {
  struct Hard {
    const char* name;
    Cnf (*make)();
  };
  const Hard hards[] = {
      {"php7-6", [] { return pigeonhole(6); }},
      {"3sat-150", [] { Rng r(5150); return randomKSat(r, 150, 639, 3); }},
      {"parity-40", [] { Rng r(540); return parityChains(r, 40, false); }},
      {"colour-30", [] { Rng r(530); return graphColouring(r, 30, 0.45, 4); }},
  };
  for (const Hard& h : hards) {
    const Cnf f = h.make();
    const Answer truth = oracle().solve(f);
    ASSERT_NE(truth, Answer::Unknown) << h.name;
    for (bool incremental : {false, true}) {
      const std::string what = std::string(h.name) + (incremental ? " incremental" : "");
      Engine e;
      // No selectors among these variables: a search that may never bump
      // half of its variables is hopeless on parity chains.
      if (incremental) e.setIncrementalMode(), e.initNbInitialVars(f.nvars);
      e.load(f);
      e.setConflictLimit(0);
      EXPECT_EQ(e.solveFromZero({}, true), U) << what << ": budget used up on entry";
      EXPECT_EQ(e.model.size(), 0) << what;
      for (int64_t b : {1, 5, 50}) {
        e.budgetOff();
        e.setConflictLimit(b);
        lbool r = e.solveFromZero({2, -3}, true);
        if (r == U) {
          EXPECT_LE(e.decisionLevel(), 2) << what << ": more than the assumption levels left";
        } else if (r == T) {
          EXPECT_EQ(firstFalsified(f, e.modelAssignment()), -1) << what;
        }
      }
      e.budgetOff();
      zelkor::Control& ctl = zelkor::getGlobalControl();
      e.setSearchHooks(&ctl);
      ctl.interrupt();
      if (e.okay()) {
        EXPECT_EQ(e.solveFromZero({}, true), U) << what << ": solve under a raised interrupt flag";
      }
      ctl.asynch_interrupt = false;
      Engine copy(e);
      for (Engine* x : {&e, &copy}) {
        lbool r = x->solveFromZero({});
        ASSERT_NE(r, U) << what;
        EXPECT_EQ(answerName(answerOf(r)), answerName(truth)) << what << (x == &copy ? " (copy)" : "");
        if (r == T) {
          EXPECT_EQ(firstFalsified(f, x->modelAssignment()), -1) << what;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// (e) Small fixtures for behaviour the differential tests cannot see.

TEST(Glucose, ReductionAndRestartBlockingSchedule) {
  // PHP(8, 7) takes well over 2000 conflicts.
  Engine e;
  e.load(pigeonhole(7));
  e.setConflictLimit(1999);
  ASSERT_EQ(e.solveFromZero({}, true), U);
  EXPECT_EQ(e.nbReduceDB, 0u) << "a reduction before 2000 conflicts";
  EXPECT_EQ(e.nbstopsrestarts, 0u) << "a blocked restart with at most 10000 conflicts";
  e.budgetOff();
  e.setConflictLimit(10);
  ASSERT_EQ(e.solveFromZero({}, true), U);
  EXPECT_EQ(e.nbReduceDB, 1u) << "the first reduction comes at 2000 conflicts";
}

TEST(Glucose, SelectorClausesReleaseAndLevelZeroFacts) {
  Engine e;
  for (int i = 0; i < 6; i++) e.newVar();
  e.setIncrementalMode();
  e.initNbInitialVars(2);  // variables 4, 5, 6 (0-based 3..5) are selectors
  vec<Lit> ps;
  for (int d : {4, 5, 6}) ps.push(lit(d));
  ASSERT_TRUE(e.addClause_(ps));
  EXPECT_EQ(e.nClauses(), 0) << "a clause over selectors is no problem clause";
  EXPECT_EQ(e.nBlocking(), 1);
  ps.clear();
  for (int d : {1, 4}) ps.push(lit(d));
  ASSERT_TRUE(e.addClause_(ps));
  EXPECT_EQ(e.nClauses(), 1);
  // The blocking clause propagates: with 4 and 5 off, 6 must be on.
  EXPECT_EQ(e.solveFromZero({-4, -5}), T);
  EXPECT_EQ(e.modelValue(lit(6)), T);
  EXPECT_EQ(e.modelValue(lit(1)), T);
  EXPECT_EQ(e.solveFromZero({-4, -5, -6}), F);
  std::vector<int> core = e.core();
  std::sort(core.begin(), core.end());
  EXPECT_EQ(core, (std::vector<int>{4, 5, 6}));

  // Release: true outside the trail, once only, then recycled.
  e.cancelUntil(0);
  const int before = e.nAssigns();
  e.releaseVar(lit(4));
  e.releaseVar(lit(4));
  EXPECT_EQ(e.value(lit(4)), T);
  EXPECT_EQ(e.nAssigns(), before) << "a released literal is not on the trail";
  EXPECT_TRUE(e.simplify(true));
  EXPECT_EQ(e.nClauses(), 0) << "the clause the release satisfies is gone";
  EXPECT_EQ(e.nBlocking(), 0);
  EXPECT_EQ(e.newVar(), 3) << "the released number comes back first";
  EXPECT_EQ(e.value(lit(4)), U);
  EXPECT_EQ(e.solveFromZero({-1, -4}), T);
}

}  // namespace
