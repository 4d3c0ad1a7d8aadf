// Criticality mining and its two cardinality encodings, driven in-process.
//
// The encodings are checked clause by clause for two literals and by truth
// table for up to six. Mining itself is checked differentially: over
// generated formulas, option combinations and all four back ends, every
// group a call makes critical must leave the working formula (critical plus
// undecided groups, with the hard clauses) satisfiable when it alone is
// left out, and after a call that removed a group the working formula must
// still be unsatisfiable; the answers come from the tests' own DPLL. The
// deletion extraction with mining switched on must return a group MUS for
// every formula. Small fixtures pin what a wrong MUS would not show: the
// adaptive conflict bound, the assumption list a call leaves behind, and how
// an exhausted budget or an interrupt ends the extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/forwarding.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/musengine.h"
#include "support/testutil.h"
#include "support/witness.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using Minisat::mkLit;
using Minisat::sign;
using Minisat::var;
using zelkor::BaseSolver;
using zelkor::l_False;
using zelkor::l_True;
using zelkor::l_Undef;
using zelkor::lbool;
using zelkor::lit_Undef;
using zelkor::Lit;
using zelkor::MUSSolver;
using zelkor::Var;

// A solver that forwards everything to a real engine and keeps what mining
// asks of it: the clauses added, and the conflict allowance (budget minus
// conflicts so far, -1 for none) in force at each solve. Told to, it answers
// one solve with l_Undef without searching, as an engine does when the
// allowance runs out; with `undef_ends_run` it also reports the run's
// budget as spent from then on, as after an interrupt.
class Recorder : public ForwardingSolver {
 public:
  explicit Recorder(std::unique_ptr<BaseSolver> s) : ForwardingSolver(std::move(s)) {}

  std::vector<std::vector<Lit>> clauses;
  std::vector<int64_t> allowances;
  int undef_at = -1;
  bool undef_ends_run = false;

  using ForwardingSolver::addClause;
  void addClause(const std::vector<Lit>& ps) override {
    clauses.push_back(ps);
    in->addClause(ps);
  }
  lbool solve() override {
    const int k = solves++;
    const int64_t b = in->conflictBudget();
    allowances.push_back(b < 0 ? -1 : b - (int64_t)in->getStats().conflicts);
    if (k == undef_at) {
      if (undef_ends_run) run_spent = true;
      return l_Undef;
    }
    return in->solve();
  }
  bool withinBudget() const override { return !run_spent && in->withinBudget(); }

 private:
  int solves = 0;
  bool run_spent = false;
};

//------------------------------------------------------------------------------------------------
// The encodings.

// Truth of literal p when variable x has bit x of `bits` (variables are
// numbered 0 .. 63 in these tables).
bool litTrue(Lit p, uint64_t bits) { return (((bits >> var(p)) & 1) != 0) != sign(p); }

struct Encoded {
  std::vector<Lit> u, c;
  std::vector<std::vector<Lit>> clauses;
  std::vector<bool> decision;  // per fresh variable
};

// Posts the encoding over n fresh literals u of an otherwise empty engine.
Encoded encode(int n, bool exactly) {
  zelkor::Wcnf w;
  auto rec = std::make_unique<Recorder>(zelkor::makeMinisatSolver());
  Recorder& r = *rec;
  MUSSolver m(w, rec.get());
  Encoded e;
  for (int i = 0; i < n; i++) e.u.push_back(mkLit(r.newVar()));
  e.c = exactly ? m.addExactlyOne(e.u) : m.addAmoUnk(e.u);
  e.clauses = r.clauses;
  for (Lit x : e.c) e.decision.push_back(r.isDecisionVar(var(x)));
  return e;
}

TEST(AmcEncoding, TwoLiteralsGiveTheseClauses) {
  struct Case {
    bool exactly;
    size_t fresh;
    // Clauses over u0 = +1, u1 = +2 and c_i = +(10 + i), in DIMACS style.
    std::vector<std::vector<int>> clauses;
  };
  const Case cases[] = {
      {false, 2, {{-1, 11, 10}, {-11, -2, 10}}},
      {true, 3, {{-1, 11, 10}, {-2, 12, 10}, {-11, 12, 10}, {-11, -2, 10}, {-12, 2, 11, 10}, {12, 10}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.exactly ? "addExactlyOne" : "addAmoUnk");
    Encoded e = encode(2, k.exactly);
    ASSERT_EQ(k.fresh, e.c.size());
    for (size_t i = 0; i < e.c.size(); i++) {
      EXPECT_FALSE(sign(e.c[i]));
      EXPECT_FALSE(e.decision[i]) << "c" << i << " is a decision variable";
      EXPECT_GE(var(e.c[i]), 2) << "c" << i << " is not fresh";
    }
    auto name = [&](int d) {
      const int a = std::abs(d);
      const Lit p = a < 10 ? e.u[(size_t)a - 1] : e.c[(size_t)a - 10];
      return d > 0 ? p : ~p;
    };
    std::vector<std::vector<Lit>> want;
    for (const auto& cl : k.clauses) {
      std::vector<Lit> l;
      for (int d : cl) l.push_back(name(d));
      want.push_back(l);
    }
    EXPECT_EQ(want, e.clauses);
  }
}

// Whether the clauses have a model extending the given values of the u and
// with c0 as given, by trying every value of c1 ...
bool extendable(const Encoded& e, uint64_t uvals, bool c0) {
  uint64_t ubits = 0;
  for (size_t i = 0; i < e.u.size(); i++)
    if ((uvals >> i) & 1) ubits |= 1ull << var(e.u[i]);
  const size_t nc = e.c.size();
  for (uint64_t cv = 0; cv < (1ull << (nc - 1)); cv++) {
    uint64_t bits = ubits;
    if (c0) bits |= 1ull << var(e.c[0]);
    for (size_t i = 1; i < nc; i++)
      if ((cv >> (i - 1)) & 1) bits |= 1ull << var(e.c[i]);
    bool all = true;
    for (const auto& cl : e.clauses) {
      bool sat = false;
      for (Lit p : cl) sat = sat || litTrue(p, bits);
      if (!sat) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

TEST(AmcEncoding, UnderTheSwitchAtMostOneLiteralIsTrue) {
  for (bool exactly : {false, true})
    for (int n = 2; n <= 6; n++) {
      SCOPED_TRACE(std::string(exactly ? "addExactlyOne" : "addAmoUnk") + " n=" + std::to_string(n));
      Encoded e = encode(n, exactly);
      ASSERT_EQ((size_t)(exactly ? n + 1 : n), e.c.size());
      for (const auto& cl : e.clauses) EXPECT_NE(cl.end(), std::find(cl.begin(), cl.end(), e.c[0]));
      for (uint64_t uv = 0; uv < (1ull << n); uv++) {
        const int ones = __builtin_popcountll(uv);
        SCOPED_TRACE("u = " + std::to_string(uv));
        // The switch off (c0 true) satisfies everything.
        EXPECT_TRUE(extendable(e, uv, true));
        if (ones >= 2) {
          EXPECT_FALSE(extendable(e, uv, false));
        } else if (ones == 1) {
          EXPECT_TRUE(extendable(e, uv, false));
        } else if (!exactly) {
          EXPECT_TRUE(extendable(e, uv, false));
        }
        // No u true under addExactlyOne: no clause ties c1 to u0, so the
        // counter can claim an earlier true literal; mining does not need
        // the lower bound, since its working formula is unsatisfiable and
        // every model switches some group off anyway.
      }
      if (HasFailure()) return;
    }
}

//------------------------------------------------------------------------------------------------
// A mining bench: the engine state of a single-MUS extraction right after
// set-up (every group undecided), so that addMoreCrits can be called alone.

struct MiningOptions : MusSettings {
  MiningOptions() {
    mr = false;
    eager_rmr = recursive_mr = true;
    exactly_one = false;
    bound_amc = true;
    bound_amc_cf = 100;
    bound_amc_ub = 10000;
    bound_amc_bump = 1;
    bound_amc_decay = 0.9;
  }

  std::string name() const {
    std::ostringstream o;
    o << (mr ? "mr" : "no-mr") << (mr ? (eager_rmr ? "/eager" : "/plain") : "")
      << (exactly_one ? " exactly-one" : " amo")
      << (bound_amc ? " bound " + std::to_string(bound_amc_cf) : " unbounded");
    return o.str();
  }
};

class Bench {
 public:
  Bench(const Gcnf& formula, const MiningOptions& o, const Backend& be = kBackends[0])
      : f(formula), x(f, std::make_unique<Recorder>(be.make()), o), rec(static_cast<Recorder*>(x.s.get())),
        w(x.w), m(&x.m) {
    x.record(seen, [this](const std::vector<int>& gs, const zelkor::Model& model) {
      reports.push_back(gs);
      const std::string e = witnessError(f, gs, model);
      return e.empty() ? e : e + " (set " + groupList(gs) + ")";
    });
  }

  // The partition as an extraction sets it up. False when level-0
  // filtering left fewer than two groups, which leaves nothing to mine.
  bool start() {
    for (Var s : w.bvars()) conflict.push_back(mkLit(s));
    m->ensureSoftCls(conflict);
    m->preProcessConflict(conflict);
    if (conflict.size() < 2 || rec->value(conflict[0]) == l_True) return false;
    startPartition(*m, conflict);
    return true;
  }

  int group(Lit b) const { return w.groupNumber(w.bvarIdx(m->in2ex(var(b)))); }
  Lit candidate(int g) const { return m->ex2in(selectorOf(w, g)); }
  bool isCrit(Lit b) const { return m->isCrit(~b) != 0; }
  bool isMaybe(Lit b) const { return m->isUndecided(b) != 0; }
  bool isRedundant(Lit b) const { return m->isRedundant(b) != 0; }

  // Critical and undecided groups.
  std::vector<int> working() const {
    std::vector<int> gs;
    for (Var s : w.bvars()) {
      const Lit b = m->ex2in(mkLit(s));
      if (b != lit_Undef && (isCrit(b) || isMaybe(b))) gs.push_back(w.groupNumber(w.bvarIdx(s)));
    }
    return gs;
  }
  std::vector<int> assumedGroups() const {
    std::vector<int> gs;
    for (Lit a : rec->assumptions()) gs.push_back(group(a));
    return gs;
  }

  // One call, with everything a call promises checked; the result of the
  // call is returned through *result.
  void callAndCheck(bool* result) {
    const std::vector<Lit> before = conflict;
    const std::vector<int> wbefore = working();
    const int amo0 = m->stats.amo_clauses, removed0 = m->stats.amo_clauses_removed, red0 = m->redundantSize();
    *result = m->addMoreCrits(conflict);
    ASSERT_TRUE(*result) << "no budget was set";

    // The conflict: the undecided groups, in their previous order.
    std::vector<Lit> undecided;
    for (Lit b : before)
      if (isMaybe(b)) undecided.push_back(b);
    EXPECT_EQ(undecided, conflict);
    EXPECT_EQ((int)conflict.size(), m->maybeSize());

    // The assumption list: critical literals of selectors, sorted by
    // variable, one per critical group, and nothing else (no switch).
    const std::vector<Lit>& as = rec->assumptions();
    EXPECT_EQ((int)as.size(), m->critsSize());
    for (size_t i = 0; i < as.size(); i++) {
      EXPECT_TRUE(sign(as[i]));
      EXPECT_TRUE(w.isBvar(m->in2ex(var(as[i])))) << "not a selector: " << zelkor::litName(as[i]);
      EXPECT_TRUE(m->isCrit(as[i]));
      if (i > 0) {
        EXPECT_LT(var(as[i - 1]), var(as[i]));
      }
    }

    // Each new critical group was needed by the working formula.
    int newcrits = 0, newred = 0;
    for (Lit b : before) {
      if (isCrit(b)) {
        newcrits++;
        std::vector<int> rest;
        for (int g : wbefore)
          if (g != group(b)) rest.push_back(g);
        EXPECT_TRUE(dpllSatisfiable(f.subset(rest))) << "group " << group(b) << " made critical but not needed";
      } else if (isRedundant(b)) {
        newred++;
      }
    }
    EXPECT_LE(newred, 1);
    EXPECT_EQ(removed0 + newred, m->stats.amo_clauses_removed);
    EXPECT_EQ(red0 + newred, m->redundantSize());
    EXPECT_LE(m->stats.amo_clauses - amo0, newcrits);
    if (newred > 0) {
      EXPECT_FALSE(dpllSatisfiable(f.subset(working()))) << "working formula satisfiable after a removal";
    }
    progressed = newcrits + newred > 0;
    EXPECT_EQ("", seen.bad_witness);
  }

  const Gcnf f;
  Extraction x;
  Recorder* rec;
  zelkor::Wcnf& w;
  MUSSolver* m;
  ExtractionOutcome seen;  // the reports of the calls so far
  std::vector<Lit> conflict;
  std::vector<std::vector<int>> reports;
  bool progressed = false;
};

// Unsatisfiable formulas whose hard clauses alone are satisfiable, small
// enough for the DPLL of the checks.
std::vector<Named> corpus() {
  std::vector<Named> out;
  auto keep = [&](const std::string& name, const Gcnf& g) {
    if (!dpllSatisfiable(g.flatten()) && dpllSatisfiable(g.subset({}))) out.push_back({name, g});
  };
  for (uint64_t seed = 1; seed <= 5; seed++) {
    Rng rng(seed);
    const int n = 8 + 2 * (int)seed;
    keep("3sat-" + std::to_string(seed), asGroups(randomKSat(rng, n, (int)(5.5 * n), 3)));
  }
  for (uint64_t seed = 11; seed <= 13; seed++) {
    Rng rng(seed);
    keep("mixed-" + std::to_string(seed), asGroups(randomMixed(rng, 12, 40, 1, 3)));
  }
  for (uint64_t seed = 21; seed <= 25; seed++) {
    Rng rng(seed);
    keep("gcnf-" + std::to_string(seed), groupClauses(rng, randomKSat(rng, 14, 80, 3), 0.2, 3, 0.15));
  }
  keep("php3", asGroups(pigeonhole(3)));
  {
    Rng rng(31);
    keep("colour", asGroups(graphColouring(rng, 7, 0.6, 3)));
  }
  return out;
}

std::vector<MiningOptions> miningConfigs() {
  std::vector<MiningOptions> out;
  for (int k = 0; k < 16; k++) {
    MiningOptions o;
    o.mr = k & 1;
    o.eager_rmr = k & 2;
    o.exactly_one = k & 4;
    o.bound_amc = k & 8;
    if (!o.mr && !o.eager_rmr) continue;  // eager means nothing without rotation
    out.push_back(o);
  }
  return out;
}

// Mining alone, called until at most one group is undecided, drives an
// extraction: each call is checked as it returns, and the end state must
// hold a MUS.
TEST(AmcMining, RepeatedCallsDecideOnlyWhatTheyMayAndEndInAMus) {
  const std::vector<Named> fs = corpus();
  ASSERT_GE(fs.size(), 10u);
  int calls = 0, found = 0, removed = 0, stalls = 0;
  for (const Backend& be : kBackends)
    for (const Named& nf : fs)
      for (const MiningOptions& o : miningConfigs()) {
        SCOPED_TRACE(std::string(be.name) + " " + nf.name + " " + o.name());
        Bench b(nf.f, o, be);
        if (!b.start()) continue;
        const int groups = (int)b.conflict.size();
        int stalled = 0;
        for (int guard = 0; b.conflict.size() >= 2; guard++) {
          ASSERT_LT(guard, 2 * groups + 10) << "mining makes no progress";
          const uint64_t cf = b.m->opts.bound_amc_cf;
          bool r;
          b.callAndCheck(&r);
          calls++;
          if (HasFailure()) return;
          if (b.progressed) continue;
          // Only a run-out bound may leave everything undecided, and then
          // it shrinks. A bound at its floor may run out for ever on a
          // formula this hard: the rest is mined without one.
          ASSERT_TRUE(b.m->opts.bound_amc);
          EXPECT_EQ(std::max<uint64_t>(10, (uint64_t)((double)cf * 0.9)), b.m->opts.bound_amc_cf);
          stalls++;
          if (++stalled == 3) b.m->opts.bound_amc = false;
        }
        found += b.m->stats.amo_clauses;
        removed += b.m->stats.amo_clauses_removed;
        std::vector<int> crits;
        for (Lit a : b.rec->assumptions()) crits.push_back(b.group(a));
        std::vector<int> withLast = crits;
        for (Lit u : b.conflict) withLast.push_back(b.group(u));
        EXPECT_TRUE(isMUS(nf.f, crits) || isMUS(nf.f, withLast)) << "critical:" << groupList(crits);
        if (HasFailure()) return;
      }
  EXPECT_GT(found, 0);
  EXPECT_GT(removed, 0);
  std::printf("[ figures  ] %zu formulas, %d mining calls, %d groups found critical, %d removed, %d run-outs\n",
              fs.size(), calls, found, removed, stalls);
}

// Groups 1, 2 and 5 are needed; 3 and 4 are copies of each other.
Gcnf chain() { return gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-2, 3}}, {4, {-2, 3}}, {5, {-3}}}); }

TEST(AmcMining, ShortConflictIsLeftAlone) {
  for (size_t n : {0, 1}) {
    SCOPED_TRACE(n);
    MiningOptions o;
    Bench b(chain(), o);
    ASSERT_TRUE(b.start());
    b.m->opts.print_activity_line = true;
    b.conflict.resize(n);
    const std::vector<Lit> before = b.conflict;
    const size_t clauses0 = b.rec->clauses.size();
    const int vars0 = b.rec->nUsedVars();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(b.m->addMoreCrits(b.conflict));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(before, b.conflict);
    EXPECT_EQ(clauses0, b.rec->clauses.size());
    EXPECT_EQ(vars0, b.rec->nUsedVars());
    EXPECT_TRUE(b.rec->allowances.empty());
    EXPECT_EQ(100u, b.m->opts.bound_amc_cf);
    EXPECT_EQ(0, b.m->stats.amo_clauses + b.m->stats.amo_clauses_removed + b.m->stats.sat_solves);
  }
}

TEST(AmcMining, UnsatisfiableFirstSolveRemovesTheLastGroup) {
  // Any single group can go: x and ~x each twice.
  for (bool exactly : {false, true}) {
    SCOPED_TRACE(exactly ? "exactly-one" : "amo");
    MiningOptions o;
    o.exactly_one = exactly;
    Bench b(gcnfOf({{1, {1}}, {2, {-1}}, {3, {1}}, {4, {-1}}}), o);
    ASSERT_TRUE(b.start());
    b.m->opts.print_activity_line = true;
    b.conflict = {b.candidate(3), b.candidate(1), b.candidate(4), b.candidate(2)};
    testing::internal::CaptureStdout();
    bool r;
    b.callAndCheck(&r);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<Lit>({b.candidate(3), b.candidate(1), b.candidate(4)}), b.conflict);
    EXPECT_TRUE(b.isRedundant(b.candidate(2)));
    EXPECT_EQ(1, b.m->stats.amo_clauses_removed);
    EXPECT_EQ(0, b.m->stats.amo_clauses);
    EXPECT_TRUE(b.reports.empty());
    EXPECT_NE(std::string::npos, out.find("     amc ncrits 0 maybe 4 redundant 0 val = F conflicts ")) << out;
    EXPECT_NE(std::string::npos, out.find(" maybe 3 redundant 1 added 0 val = F cnfl bound = 100\n")) << out;
  }
}

// The conflict bound over one call on the chain: solves are real, except
// that `undef_at` makes one of them end as a run-out bound would.
TEST(AmcMining, ConflictBoundAdapts) {
  struct Case {
    const char* name;
    bool bound;
    uint64_t cf, ub;
    int bump;
    int undef_at;
    std::vector<int64_t> allowances;
    uint64_t cf_after;
    std::vector<int> critical;  // groups, sorted
    std::vector<int> removed;
  };
  const Case cases[] = {
      {"three found, then refuted", true, 100, 10000, 1, -1, {100, 101, 102, 103}, 103, {1, 2, 5}, {4}},
      {"capped", true, 9999, 10000, 1, -1, {9999, 10000, 10000, 10000}, 10000, {1, 2, 5}, {4}},
      {"no bump", true, 100, 10000, 0, -1, {100, 100, 100, 100}, 100, {1, 2, 5}, {4}},
      {"first solve runs out", true, 100, 10000, 1, 0, {100}, 90, {}, {}},
      {"run-out at the floor", true, 10, 10000, 1, 0, {10}, 10, {}, {}},
      {"run-out below the floor", true, 11, 10000, 1, 0, {11}, 10, {}, {}},
      {"run-out truncates", true, 57, 10000, 1, 0, {57}, 51, {}, {}},
      {"run-out after two found", true, 100, 10000, 1, 2, {100, 101, 102}, 91, {}, {}},
      {"unbounded", false, 100, 10000, 1, -1, {-1, -1, -1, -1}, 100, {1, 2, 5}, {4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MiningOptions o;
    o.bound_amc = k.bound;
    o.bound_amc_cf = k.cf;
    o.bound_amc_ub = k.ub;
    o.bound_amc_bump = k.bump;
    Bench b(chain(), o);
    ASSERT_TRUE(b.start());
    b.rec->undef_at = k.undef_at;
    bool r;
    b.callAndCheck(&r);
    EXPECT_EQ(k.allowances, b.rec->allowances);
    EXPECT_EQ(k.cf_after, b.m->opts.bound_amc_cf);
    EXPECT_EQ(-1, b.rec->conflictBudget()) << "budget not restored";
    std::vector<int> crit, red;
    for (int g = 1; g <= 5; g++) {
      if (b.isCrit(b.candidate(g))) crit.push_back(g);
      if (b.isRedundant(b.candidate(g))) red.push_back(g);
    }
    if (k.undef_at == 2) {
      // Two of the three needed groups, whichever the engine met first.
      EXPECT_EQ(2u, crit.size());
      EXPECT_EQ(2, b.m->stats.amo_clauses);
    } else {
      EXPECT_EQ(k.critical, crit);
      EXPECT_EQ((int)k.critical.size(), b.m->stats.amo_clauses);
    }
    EXPECT_EQ(k.removed, red);
    // Each group found is reported as a correction set of its own.
    EXPECT_EQ((size_t)b.m->stats.amo_clauses, b.reports.size());
    for (const auto& rep : b.reports) EXPECT_EQ(1u, rep.size());
  }
}

TEST(AmcMining, BudgetOfTheCallerIsRestored) {
  MiningOptions o;
  Bench b(chain(), o);
  ASSERT_TRUE(b.start());
  const int64_t limit = (int64_t)b.rec->getStats().conflicts + 1000000;
  b.rec->setConflictBudget(limit);
  bool r;
  b.callAndCheck(&r);
  EXPECT_EQ(limit, b.rec->conflictBudget());
}

// A run out of budget: every group still undecided joins the critical ones
// on the assumption list, once, and the call returns false without a line.
TEST(AmcMining, SpentRunBudgetEndsTheExtraction) {
  struct Case {
    bool mr;
    int undef_at;  // -1: a real propagation budget, spent before the first solve
    size_t found;
  };
  const Case cases[] = {{false, 0, 0}, {false, 2, 2}, {true, 1, 1}, {false, -1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.mr ? "mr" : "no mr") + " at solve " + std::to_string(k.undef_at));
    MiningOptions o;
    o.mr = k.mr;
    Bench b(chain(), o);
    ASSERT_TRUE(b.start());
    b.m->opts.print_activity_line = true;
    if (k.undef_at >= 0) {
      b.rec->undef_at = k.undef_at;
      b.rec->undef_ends_run = true;
    } else {
      b.rec->setPropagationBudget((int64_t)b.rec->getStats().propagations);
    }
    testing::internal::CaptureStdout();
    const bool r = b.m->addMoreCrits(b.conflict);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r);
    EXPECT_TRUE(b.conflict.empty());
    EXPECT_EQ(0, b.m->maybeSize());
    EXPECT_EQ(std::string::npos, out.find(" cnfl bound = ")) << out;
    const std::vector<int> gs = b.assumedGroups();
    EXPECT_EQ((int)gs.size(), b.m->critsSize());
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5}), sorted(gs)) << "groups:" << groupList(gs);
    EXPECT_EQ(k.found, b.reports.size());
    EXPECT_EQ(0, b.m->stats.amo_clauses_removed);
  }
}

// In a child process, since the interrupt flag is process-wide and never
// cleared: the first group mining finds raises it from its report.
void interruptedMining(bool mr, const std::string& out) {
  MiningOptions o;
  o.mr = mr;
  Bench b(chain(), o);
  if (!b.start()) std::exit(3);
  b.m->setSearchHooks(&zelkor::getGlobalControl());
  int seen = 0;
  b.m->registerCsCallback([&seen](const std::vector<Lit>&, const zelkor::Model&, bool) {
    seen++;
    zelkor::getGlobalControl().interrupt();
  });
  const bool r = b.m->addMoreCrits(b.conflict);
  std::ofstream os(out);
  writeInts(os, b.assumedGroups());
  writeInts(os, {seen, (int)b.conflict.size(), b.m->maybeSize(), b.m->critsSize()});
  os.close();
  std::exit(r ? 2 : 0);
}

TEST(AmcMining, InterruptMakesEveryUndecidedGroupCritical) {
  for (bool mr : {false, true}) {
    SCOPED_TRACE(mr ? "mr" : "no mr");
    TempDir dir(std::string(ZELKOR_BUILD_DIR) + "/amc-interrupt");
    const std::string out = dir.path + "/result.txt";
    EXPECT_EXIT(interruptedMining(mr, out), ::testing::ExitedWithCode(0), "");
    std::ifstream in(out);
    const std::vector<int> gs = readInts(in);
    const std::vector<int> meta = readInts(in);
    ASSERT_EQ(4u, meta.size());
    EXPECT_EQ(1, meta[0]) << "reports before the interrupt took effect";
    EXPECT_EQ(0, meta[1]);
    EXPECT_EQ(0, meta[2]);
    EXPECT_EQ((int)gs.size(), meta[3]);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5}), sorted(gs)) << "groups:" << groupList(gs);
  }
}

//------------------------------------------------------------------------------------------------
// Extraction with mining switched on.

struct ExtractConfig : MusSettings {
  ExtractConfig(zelkor::Algorithm alg, bool mr, bool cs, bool exactly, bool bound) {
    algorithm = alg;
    amc = true;
    this->mr = mr;
    use_cs = cs;
    exactly_one = exactly;
    bound_amc = bound;
  }
  std::string name() const {
    std::ostringstream o;
    o << (algorithm == zelkor::ALG_DELETE ? "delete" : "mishmash") << (mr ? " mr" : " no-mr")
      << (use_cs ? " cs" : " no-cs") << (exactly_one ? " exactly-one" : " amo")
      << (bound_amc ? " bound" : " unbounded");
    return o.str();
  }
};

struct Extracted : ExtractionOutcome {
  int amo = 0, amo_removed = 0;
};

Extracted extractWithMining(const Gcnf& f, const ExtractConfig& c, const Backend& be) {
  Extraction x(f, be.make(), c);
  Extracted e;
  x.record(e);
  x.run(e);
  e.amo = x.m.stats.amo_clauses;
  e.amo_removed = x.m.stats.amo_clauses_removed;
  return e;
}

TEST(AmcExtraction, EveryFormulaGivesAGroupMus) {
  const std::vector<Named> fs = corpus();
  ASSERT_GE(fs.size(), 10u);
  int runs = 0, amo = 0, amo_removed = 0;
  for (const Backend& be : kBackends)
    for (zelkor::Algorithm alg : {zelkor::ALG_DELETE, zelkor::ALG_MISHMASH})
      for (int k = 0; k < 16; k++) {
        const ExtractConfig c{alg, (k & 1) != 0, (k & 2) != 0, (k & 4) != 0, (k & 8) != 0};
        for (const Named& nf : fs) {
          SCOPED_TRACE(std::string(be.name) + " " + nf.name + " " + c.name());
          Extracted e = extractWithMining(nf.f, c, be);
          runs++;
          ASSERT_TRUE(e.complete);
          EXPECT_TRUE(isMUS(nf.f, e.groups)) << "groups:" << groupList(e.groups);
          const std::vector<int> gs = sorted(e.groups);
          EXPECT_EQ(gs.end(), std::adjacent_find(gs.begin(), gs.end())) << "groups:" << groupList(e.groups);
          EXPECT_EQ("", e.bad_witness);
          if (e.groups.size() >= 2) {
            EXPECT_LE(e.amo, e.crits_size);
          }
          amo += e.amo;
          amo_removed += e.amo_removed;
          if (HasFailure()) return;
        }
      }
  EXPECT_GT(amo, 0);
  EXPECT_GT(amo_removed, 0);
  std::printf("[ figures  ] %zu formulas, %d extractions, %d groups found by mining, %d removed by it\n", fs.size(),
              runs, amo, amo_removed);
}

TEST(AmcExtraction, SatisfiableInputIsReported) {
  std::vector<Named> fs;
  fs.push_back({"two units", gcnfOf({{1, {1}}, {2, {2}}})});
  fs.push_back({"chain without its end", gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-2, 3}}, {4, {3}}})});
  for (uint64_t seed = 40; fs.size() < 6; seed++) {
    Rng rng(seed);
    Gcnf g = asGroups(randomKSat(rng, 20, 60, 3));
    if (dpllSatisfiable(g.flatten())) fs.push_back({"3sat-" + std::to_string(seed), g});
  }
  for (const Named& nf : fs)
    for (zelkor::Algorithm alg : {zelkor::ALG_DELETE, zelkor::ALG_MISHMASH})
      for (int k = 0; k < 8; k++) {
        const ExtractConfig c{alg, (k & 1) != 0, (k & 2) != 0, (k & 4) != 0, true};
        SCOPED_TRACE(nf.name + " " + c.name());
        EXPECT_THROW(extractWithMining(nf.f, c, kBackends[0]), zelkor::SatInstance);
        if (HasFailure()) return;
      }
}

}  // namespace
