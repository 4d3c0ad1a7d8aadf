// The MUS engine's shared machinery over a real back end: how variables are
// numbered on their way into the SAT engine, which clauses a soft group
// becomes, the two partition transitions and their guards, the recording of
// solves, the result sinks' translation, and the console layouts.
//
// The SAT engine is wrapped in a recorder that forwards every call and keeps
// a log of the calls that change the problem, so that tests can see exactly
// what the engine was given while it still answers for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/System.h"
#include "support/cnfgen.h"
#include "support/forwarding.h"
#include "support/musengine.h"
#include "support/gcnfgen.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "backend/backends.h"
#include "app/control.h"
#include "app/mus_cli.h"
#include "mus/mus_solver.h"
#include "mus/errors.h"

using namespace zelkor;
using Minisat::mkLit;
using Minisat::var;
using zelkortest::ProcResult;
using zelkortest::runInChild;

namespace {

// Unqualified Clause means this plain literal vector. The engine's clause and the generator's
// integer clause have the same name, so they are written as Minisat::Clause and zelkortest::Clause
// further down.
typedef std::vector<Lit> Clause;

// DIMACS-numbered literals to 0-based ones.
Clause lits(std::initializer_list<int> d) {
  // DIMACS 1 becomes variable 0, so -3 gives the negated literal of variable 2. A 0 would yield
  // variable -1, so callers must not pass the DIMACS terminator.
  Clause out;
  for (int v : d) out.push_back(mkLit((v > 0 ? v : -v) - 1, v < 0));
  return out;
}

class RecordingSolver : public zelkortest::ForwardingSolver {
 public:
  RecordingSolver() : ForwardingSolver(makeMinisatSolver()) {}

  std::vector<Clause> added;
  std::vector<Var> frozen, nondecision, retired;

  using ForwardingSolver::addClause;
  // This overload alone writes to the log. An override hides base functions of the same name, so
  // the using-declaration above is what keeps any other addClause forms callable on this type.
  void addClause(const std::vector<Lit>& ps) override {
    added.push_back(ps);
    in->addClause(ps);
  }
  // Just the calls that switch a variable off are logged; switching one back on is forwarded
  // without a trace. setFrozen is the mirror image and logs freezing but not thawing.
  void setDecisionVar(int v, bool b) override {
    if (!b) nondecision.push_back(v);
    in->setDecisionVar(v, b);
  }
  void setRedundantBvar(int v) override {
    retired.push_back(v);
    in->setRedundantBvar(v);
  }
  void setFrozen(Var v, bool b) override {
    if (b) frozen.push_back(v);
    in->setFrozen(v, b);
  }
};

// Sets an option for one scope.
template <class O, class V>
struct OptionGuard {
  // The option is held by reference and its old value is copied before the constructor body
  // overwrites it. MUSSolver copies options when it is built, so a guard must be declared before
  // the solver or Rig it is meant to influence.
  O& opt;
  V old;
  OptionGuard(O& o, V v) : opt(o), old(o) { opt = v; }
  ~OptionGuard() { opt = old; }
};

// A model, its recorded engine and the MUS engine over both. Clauses go in
// as (group, DIMACS literals); when asked to, the model is relaxed and the
// engine takes its hard clauses, as the program has it do.
struct Rig {
  // Declaration order matters: S is built from w and the address of rs, so both must come first.
  // Destruction runs in reverse, so S goes while the model and the recorder still exist.
  Wcnf w;
  RecordingSolver rs;
  MUSSolver S;

  explicit Rig(std::initializer_list<std::pair<int, Clause>> cls = {}, bool relax = true,
               const MUSSolver::Config& config = MUSSolver::Config())
      : S(w, &rs, config) {
    for (auto& gc : cls) w.addClause(gc.second, gc.first);
    if (relax) {
      w.relax();
      S.takeHardClauses();
    }
  }
  Lit sel(int group) const { return mkLit(w.varFromBvarIdx(group)); }

  // The partition as an extraction sets it up: every named group undecided.
  void undecided(const std::vector<int>& groups) {
    // Groups must be brought in before the marks are sized, since ensureSoftCls creates engine
    // variables. The marks are indexed by toInt of a literal, which takes two slots per variable,
    // hence twice nUsedVars.
    std::vector<Lit> ext;
    for (int g : groups) ext.push_back(sel(g));
    S.ensureSoftCls(ext);
    size_t n = 2 * (size_t)rs.nUsedVars();
    zelkor::PartitionTestAccess::crits(S).assign(n, 0);
    zelkor::PartitionTestAccess::maybe(S).assign(n, 0);
    zelkor::PartitionTestAccess::redundant(S).assign(n, 0);
    // Undecided and redundant groups are marked under the positive selector b, critical ones under
    // ~b. Mixing up the signs would set a slot that the transitions don't look at.
    for (Lit l : ext) zelkor::PartitionTestAccess::maybe(S)[toInt(S.ex2in(l))] = 1;
    // The count is kept apart from the marks and has to agree with them, because both transitions
    // assert that it is above zero. A group named twice here would set one mark but be counted
    // twice.
    zelkor::PartitionTestAccess::maybeSize(S) = (int)ext.size();
  }
};

//=================================================================================================
// Numbering and clause transfer.

TEST(MusMapping, HardClausesAreMappedInOrderOfFirstOccurrence) {
  Rig r({}, false);
  r.w.addClause({mkLit(7), mkLit(3, true)}, 0);
  // Every variable up to 9 in use, so that the model keeps the input's numbers.
  r.w.addClause({mkLit(0), mkLit(1), mkLit(2), mkLit(4), mkLit(5), mkLit(6), mkLit(8), mkLit(9)}, 1);
  // Hard clauses reach the engine when it takes them, once reading is over
  // and the numbering fixed; the model pushes nothing.
  EXPECT_TRUE(r.rs.added.empty());
  r.w.numberInput();
  EXPECT_TRUE(r.rs.added.empty());
  EXPECT_FALSE(r.S.hardClausesTaken());
  r.S.takeHardClauses();
  EXPECT_TRUE(r.S.hardClausesTaken());
  EXPECT_EQ(0, r.S.ex2in(7));
  EXPECT_EQ(1, r.S.ex2in(3));
  EXPECT_EQ(3, r.S.in2ex(1));
  EXPECT_EQ(7, r.S.in2ex(0));
  ASSERT_EQ(1u, r.rs.added.size());
  EXPECT_EQ((Clause{mkLit(0), mkLit(1, true)}), r.rs.added[0]);
  // Literal forms keep the sign; unmapped or out-of-range is undefined.
  EXPECT_EQ(mkLit(1, true), r.S.ex2in(mkLit(3, true)));
  EXPECT_EQ(mkLit(7, true), r.S.in2ex(mkLit(0, true)));
  EXPECT_EQ(var_Undef, r.S.ex2in(5));
  EXPECT_EQ(var_Undef, r.S.ex2in(100));
  EXPECT_EQ(var_Undef, r.S.in2ex(2));
  EXPECT_EQ(var_Undef, r.S.ex2in(-1));
  EXPECT_EQ(lit_Undef, r.S.ex2in(mkLit(5)));
  EXPECT_EQ(lit_Undef, r.S.in2ex(mkLit(9, true)));
  EXPECT_TRUE(r.S.inSolver(3));
  EXPECT_TRUE(r.S.inSolver(mkLit(7, true)));
  EXPECT_FALSE(r.S.inSolver(mkLit(4)));
  EXPECT_EQ((Clause{mkLit(7, true), mkLit(3)}), r.S.in2ex(Clause{mkLit(0, true), mkLit(1)}));

  // A second clause of the model, taken by a second call, reuses mappings
  // and extends them; the first one is not taken again.
  r.w.addClause({mkLit(3), mkLit(5)}, 0);
  EXPECT_EQ(1u, r.rs.added.size());
  r.S.takeHardClauses();
  ASSERT_EQ(2u, r.rs.added.size());
  EXPECT_EQ(2, r.S.ex2in(5));
  EXPECT_EQ((Clause{mkLit(1), mkLit(2)}), r.rs.added[1]);
  EXPECT_EQ(3, r.rs.nUsedVars());
  // Soft clauses stay in the model.
  r.w.addClause({mkLit(9)}, 1);
  r.S.takeHardClauses();
  EXPECT_EQ(2u, r.rs.added.size());
  EXPECT_FALSE(r.S.inSolver(9));
  EXPECT_TRUE(r.S.derived.clauses.empty());
}

TEST(MusSoftGroups, ClauseShapes) {
  struct Case {
    const char* name;
    bool fbeq;
    std::vector<Clause> group;  // DIMACS over x=1, y=2, z=3
    // Internal: x=0, y=1, z=2 in first-occurrence order, selector 3 (b).
    std::vector<Clause> want;
  };
  const Lit b = mkLit(3), x = mkLit(0), y = mkLit(1), z = mkLit(2);
  const std::vector<Case> cases = {
      {"singleton with fbeq", true, {lits({1, 2, 3})}, {{~b, ~x}, {~b, ~y}, {~b, ~z}, {b, x, y, z}}},
      {"singleton without fbeq", false, {lits({1, 2, 3})}, {{b, x, y, z}}},
      {"negative literals", true, {lits({-1, 2, -3})}, {{~b, x}, {~b, ~y}, {~b, z}, {b, ~x, y, ~z}}},
      {"two clauses with fbeq", true, {lits({1, 2}), lits({-2, 3})}, {{b, x, y}, {b, ~y, z}}},
      {"two clauses without fbeq", false, {lits({1, 2}), lits({-2, 3})}, {{b, x, y}, {b, ~y, z}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MUSSolver::Config config;
    config.fbeq = c.fbeq;
    Wcnf w;
    RecordingSolver rs;
    MUSSolver S(w, &rs, config);
    EXPECT_EQ(c.fbeq, S.opts.fbeq);
    for (const Clause& cl : c.group) w.addClause(cl, 1);
    w.addClause(lits({1, 2, 3}), 2);  // keeps the variable numbering fixed
    w.relax();
    S.ensureSoftCls(std::vector<Lit>{mkLit(w.varFromBvarIdx(1))});
    EXPECT_EQ(c.want, rs.added);
    EXPECT_EQ(std::vector<Var>{3}, rs.frozen);
    EXPECT_EQ(3, S.numbering.firstbvar);
    EXPECT_EQ(3, S.ex2in(w.varFromBvarIdx(1)));
    EXPECT_EQ(w.varFromBvarIdx(1), S.in2ex(3));
  }
}

TEST(MusSoftGroups, SelectorsOfABatchComeAfterAllItsInputVariables) {
  Rig r({{1, lits({1, 2})}, {2, lits({3})}, {3, lits({4, -1})}, {0, lits({5})}});
  // The hard clause over 5 was mapped while reading.
  EXPECT_EQ(0, r.S.ex2in(4));
  r.S.ensureSoftCls(std::vector<Lit>{r.sel(2), r.sel(1)});
  // Input variables group by group in the order named, then the selectors.
  EXPECT_EQ(1, r.S.ex2in(2));
  EXPECT_EQ(2, r.S.ex2in(0));
  EXPECT_EQ(3, r.S.ex2in(1));
  // One variable from the hard clause plus three from groups 2 and 1 fill 0 to 3, so the first
  // selector is 4.
  EXPECT_EQ(4, r.S.numbering.firstbvar);
  EXPECT_EQ(4, r.S.ex2in(var(r.sel(2))));
  EXPECT_EQ(5, r.S.ex2in(var(r.sel(1))));
  EXPECT_EQ((std::vector<Var>{4, 5}), r.rs.frozen);
  // A later batch extends the numbering; firstbvar stays where it was.
  r.S.ensureSoftCls(std::vector<Lit>{r.sel(3), r.sel(1)});
  // Group 1 is already in and is passed over; group 3 brings one new input, 6, and its selector,
  // 7. An internal index at or above firstbvar is therefore not necessarily a selector once a
  // second batch has been entered.
  EXPECT_EQ(6, r.S.ex2in(3));
  EXPECT_EQ(7, r.S.ex2in(var(r.sel(3))));
  EXPECT_EQ(4, r.S.numbering.firstbvar);
}

TEST(MusSoftGroups, EmptyClausesAndRepeatedNaming) {
  // Group 2 is never used, so it is no group: group 3, which holds the
  // empty clause, is the model's second soft group.
  Rig r({{1, lits({1})}, {3, {}}});
  ASSERT_EQ(3u, r.w.groups().size());
  ASSERT_EQ(2, r.w.groupIndex(3));
  const Lit s3 = r.sel(2);
  r.S.ensureSoftCls(std::vector<Lit>{r.sel(1), s3, r.sel(1)});
  r.S.ensureSoftCls(std::vector<Lit>{s3, r.sel(1)});
  r.S.ensureSoftCls(r.sel(1));
  const Lit b1 = r.S.ex2in(r.sel(1)), b3 = r.S.ex2in(s3), x = r.S.ex2in(mkLit(0));
  // The empty clause of group 3 leaves its selector nothing but to be true.
  EXPECT_EQ((std::vector<Clause>{{~b1, ~x}, {b1, x}, {b3}}), r.rs.added);
  EXPECT_EQ(2u, r.rs.frozen.size());
}

TEST(MusSoftGroups, DerivedClausesOverSelectorsBringTheirGroupsIn) {
  Rig r({{1, lits({1, 2})}, {2, lits({-1})}});
  const size_t hard = r.w.getGroupClauses(0).size();
  r.S.addClause({~r.sel(2), mkLit(1)});
  // The engine keeps the clause, filed under its literals; the model
  // stays as read.
  EXPECT_EQ(hard, r.w.getGroupClauses(0).size());
  ASSERT_EQ(1u, r.S.derived.clauses.size());
  EXPECT_EQ((Clause{~r.sel(2), mkLit(1)}), r.S.derived.clauses[0]);
  EXPECT_EQ(std::vector<uint32_t>{0}, r.S.derivedOccurrences(~r.sel(2)));
  EXPECT_EQ(std::vector<uint32_t>{0}, r.S.derivedOccurrences(mkLit(1)));
  EXPECT_TRUE(r.S.derivedOccurrences(r.sel(2)).empty());
  const Lit b2 = r.S.ex2in(r.sel(2));
  ASSERT_NE(lit_Undef, b2);
  EXPECT_FALSE(r.S.inSolver(r.sel(1)));
  // The selector is numbered before its group's literals, and the group's
  // clauses go in before the clause that names the selector.
  EXPECT_EQ(mkLit(0), b2);
  const Lit nx1 = r.S.ex2in(mkLit(0, true));
  ASSERT_EQ(3u, r.rs.added.size());
  EXPECT_EQ((Clause{~b2, ~nx1}), r.rs.added[0]);
  EXPECT_EQ((Clause{b2, nx1}), r.rs.added[1]);
  EXPECT_EQ((Clause{~b2, r.S.ex2in(mkLit(1))}), r.rs.added[2]);
}

// A flip that model rotation weighs must keep every hard clause true that
// holds the literal made false: the model's clauses over input variables
// and the clauses the search derived over selectors alike.
TEST(MusSoftGroups, FlipsKeepDerivedAndInputHardClauses) {
  // Hard: x3 or x4. Groups 1..3 over x1, x2; the search blocks switching
  // groups 1 and 2 off together.
  Rig r({{0, lits({3, 4})}, {1, lits({1})}, {2, lits({-1})}, {3, lits({2})}});
  r.S.ensureSoftCls(std::vector<Lit>{r.sel(1), r.sel(2), r.sel(3)});
  r.S.addClause({~r.sel(1), ~r.sel(2)});
  const Lit b1 = r.S.ex2in(r.sel(1)), b2 = r.S.ex2in(r.sel(2)), b3 = r.S.ex2in(r.sel(3));
  const Lit x3 = r.S.ex2in(mkLit(2)), x4 = r.S.ex2in(mkLit(3));
  struct Case {
    const char* name;
    std::vector<Lit> trues;  // internal literals true in the model, every other variable false
    Lit p, q;                // made false by the flip; exception literal
    bool can;
  };
  const std::vector<Case> cases = {
      {"group 2 off: group 1 may not go off too", {b2}, ~b1, ~b1, false},
      {"group 2 on: group 1 may go off", {}, ~b1, ~b1, true},
      {"the flip switches group 2 on", {b2}, ~b1, b2, true},
      {"the same clause seen from group 2", {b1}, ~b2, ~b2, false},
      {"a selector in no hard clause", {b1, b2}, ~b3, ~b3, true},
      {"input clause: x4 false, x3 may not go false", {x3}, x3, x3, false},
      {"input clause: x4 true, x3 may go false", {x3, x4}, x3, x3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(std::vector<lbool>((size_t)r.rs.nUsedVars(), l_False));
    for (Lit t : c.trues) m[var(t)] = Minisat::sign(t) ? l_False : l_True;
    EXPECT_EQ(c.can, r.S.canFlip(c.p, m, c.q));
  }
}

TEST(MusSoftGroups, NonSelectorLiteralsAreReportedAndSkipped) {
  // The check runs in a child process to capture the printed message. Its outcome travels as the
  // exit status, since a test failure recorded in the child would be lost to the parent; 2 marks a
  // failed check.
  ProcResult p = runInChild([] {
    // x3 occurs only in group 2, which is not named.
    Rig r({{1, lits({1, 2})}, {2, lits({3})}});
    r.S.ensureSoftCls(std::vector<Lit>{mkLit(2), r.sel(1)});
    // The three clauses all belong to group 1: two binaries and the long clause. The bad literal
    // is thus skipped without dropping the rest of the batch, and its variable is not mapped
    // either.
    bool ok = !r.S.inSolver(2) && !r.S.inSolver(r.sel(2)) && r.S.inSolver(r.sel(1)) && r.rs.added.size() == 3;
    return ok ? 0 : 2;
  });
  EXPECT_EQ(0, p.status);
  EXPECT_EQ(" ERROR conflict does not contain only bvars\n", p.out);
}

Lit fromDimacs(int d) { return mkLit((d > 0 ? d : -d) - 1, d < 0); }

// What the engine was given must mean what the model says: for random group
// formulas, solving with a set of groups switched on answers as cadical does
// on the hard clauses plus those groups, and a model satisfies them. With
// fbeq, switching a one-clause group off must falsify its clause, so that is
// checked too (cadical gets the clause's negation as units).
TEST(MusSoftGroups, EncodingAgreesWithCadicalOnRandomGroupFormulas) {
  zelkortest::Oracle oracle(std::string(ZELKOR_BUILD_DIR) + "/test_musengine-oracle");
  struct Query {
    uint64_t seed;
    std::vector<int> on;
    int off;  // a one-clause group assumed switched off, or 0
    lbool got;
  };
  std::vector<Query> queries;
  std::vector<zelkortest::Cnf> asks;
  int models_checked = 0;
  for (uint64_t seed = 1; seed <= 40; seed++) {
    zelkortest::Rng rng(seed);
    zelkortest::Cnf f = zelkortest::randomMixed(rng, rng.range(3, 12), rng.range(5, 40), 1, 4);
    zelkortest::Gcnf g = zelkortest::groupClauses(rng, f, 0.2, 3, 0.1);
    MUSSolver::Config config;
    config.fbeq = seed % 4 != 0;
    Wcnf w;
    RecordingSolver rs;
    MUSSolver S(w, &rs, config);
    for (auto& gc : g.clauses) {
      std::vector<Lit> c;
      for (int d : gc.second) c.push_back(fromDimacs(d));
      w.addClause(c, gc.first);
    }
    w.relax();
    S.takeHardClauses();
    // Groups are named in two batches in a scrambled order.
    std::vector<Lit> all;
    for (int b : w.bvars()) all.push_back(mkLit(b));
    for (size_t i = all.size(); i > 1; i--) std::swap(all[i - 1], all[rng.below(i)]);
    size_t half = all.size() / 2;
    S.ensureSoftCls(std::vector<Lit>(all.begin(), all.begin() + half));
    S.ensureSoftCls(std::vector<Lit>(all.begin() + half, all.end()));
    for (int round = 0; round < 6; round++) {
      Query q{seed, {}, 0, l_Undef};
      std::vector<Lit>& as = rs.assumptions();
      as.clear();
      // The formula's group numbers; the model has only those that occur.
      const std::vector<int> soft = g.softGroups();
      for (int grp : soft)
        if (rng.chance(0.6)) {
          q.on.push_back(grp);
          as.push_back(~S.ex2in(zelkortest::selectorOf(w, grp)));
        }
      if (S.opts.fbeq && !soft.empty()) {
        int grp = soft[rng.below(soft.size())];
        if (w.getGroupClauses(w.groupIndex(grp)).size() == 1 &&
            std::find(q.on.begin(), q.on.end(), grp) == q.on.end()) {
          q.off = grp;
          as.push_back(S.ex2in(zelkortest::selectorOf(w, grp)));
        }
      }
      q.got = S.satsolve(rs, TEST_SOLVE);
      zelkortest::Cnf ask = g.subset(q.on);
      if (q.off != 0) {
        const Minisat::Clause& c = w.getClause(w.getGroupClauses(w.groupIndex(q.off))[0]);
        for (int k = 0; k < c.size(); k++) {
          const int x = w.inputVar(var(c[k])) + 1;
          ask.add({Minisat::sign(c[k]) ? x : -x});
        }
      }
      if (q.got == l_True) {
        // The model, read back through the mapping, satisfies what was asked.
        for (const zelkortest::Clause& c : ask.clauses) {
          bool sat = false;
          for (int d : c) sat = sat || S.mcs_witness.value(S.ex2in(zelkortest::modelLit(w, d))) == l_True;
          ASSERT_TRUE(sat) << "seed " << seed << " round " << round;
        }
        models_checked++;
      }
      queries.push_back(q);
      asks.push_back(ask);
    }
  }
  std::vector<zelkortest::Answer> answers = oracle.solveAll(asks);
  int unsat = 0;
  for (size_t i = 0; i < queries.size(); i++) {
    SCOPED_TRACE("seed " + std::to_string(queries[i].seed) + ", query " + std::to_string(i));
    ASSERT_NE(zelkortest::Answer::Unknown, answers[i]);
    EXPECT_EQ(answers[i] == zelkortest::Answer::Sat, queries[i].got == l_True);
    unsat += queries[i].got == l_False;
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_LT(20, unsat);
  EXPECT_LT(20, models_checked);
}

//=================================================================================================
// Transitions.

TEST(MusTransitions, MoveToCritsAssumesAndWithSingleMusFixesTheGroup) {
  for (bool single : {false, true}) {
    SCOPED_TRACE(single);
    Rig r({{1, lits({1, 2})}, {2, lits({-1})}, {3, lits({-2})}});
    r.S.single_mus = single;
    r.undecided({1, 2, 3});
    const Lit b1 = r.S.ex2in(r.sel(1)), b3 = r.S.ex2in(r.sel(3));
    // Setting up the partition has already logged the groups' clauses, so the log from this size
    // on contains just what the transitions add.
    size_t before = r.rs.added.size();
    r.rs.assumptions().push_back(mkLit(0));  // something already there stays first
    // moveToCrits takes the switched-on literal ~b, in contrast to markRedundant, which takes b.
    // Assumptions are appended in the order of the moves, so group 3 precedes group 1 in both the
    // assumptions and the units.
    r.S.moveToCrits(~b3);
    r.S.moveToCrits(~b1);
    EXPECT_EQ((std::vector<Lit>{mkLit(0), ~b3, ~b1}), r.rs.assumptions());
    EXPECT_EQ(2, r.S.critsSize());
    EXPECT_EQ(1, r.S.maybeSize());
    EXPECT_EQ(1, r.S.isCrit(~b1));
    EXPECT_EQ(0, r.S.isUndecided(b1));
    std::vector<Clause> units(r.rs.added.begin() + before, r.rs.added.end());
    // With a single MUS a critical group is never let go again, so the engine may be told so
    // permanently by a unit clause. Otherwise the assumption alone must carry it, because it has
    // to be retractable.
    if (single)
      EXPECT_EQ((std::vector<Clause>{{~b3}, {~b1}}), units);
    else
      EXPECT_TRUE(units.empty());
  }
}

TEST(MusTransitions, MarkRedundantWithSingleMusRetiresTheSelector) {
  for (bool single : {false, true}) {
    SCOPED_TRACE(single);
    Rig r({{1, lits({1, 2})}, {2, lits({-1})}});
    r.S.single_mus = single;
    r.undecided({1, 2});
    const Lit b2 = r.S.ex2in(r.sel(2));
    // Dropping a group adds neither a clause nor an assumption in either mode. The single-MUS mode
    // differs just in what is done to the selector variable, which the two logs below show.
    size_t before = r.rs.added.size();
    r.S.markRedundant(b2);
    EXPECT_EQ(1, r.S.isRedundant(b2));
    EXPECT_EQ(0, r.S.isUndecided(b2));
    EXPECT_EQ(1, r.S.maybeSize());
    EXPECT_EQ(1, r.S.redundantSize());
    EXPECT_EQ(before, r.rs.added.size());
    EXPECT_TRUE(r.rs.assumptions().empty());
    std::vector<Var> want = single ? std::vector<Var>{var(b2)} : std::vector<Var>{};
    EXPECT_EQ(want, r.rs.nondecision);
    EXPECT_EQ(want, r.rs.retired);
  }
}

using MusTransitionsDeathTest = ::testing::Test;

TEST_F(MusTransitionsDeathTest, EachGroupIsDecidedOnce) {
  struct Case {
    const char* name;
    // The lambdas get the positive internal selector and negate it themselves when they call
    // moveToCrits.
    std::function<void(Rig&, Lit)> act;  // b: candidate literal of group 1
    const char* assertion;
  };
  // The patterns match the text of the failed assertion, so the engine's parameter names crit and
  // red are part of what is tested. A second decision stops at the undecided mark, which is
  // checked first; the later guards can therefore be reached just by setting marks by hand while
  // the group still counts as undecided.
  const std::vector<Case> cases = {
      {"critical twice", [](Rig& r, Lit b) { r.S.moveToCrits(~b), r.S.moveToCrits(~b); }, "maybe\\[toInt\\(~crit\\)\\]"},
      {"redundant twice", [](Rig& r, Lit b) { r.S.markRedundant(b), r.S.markRedundant(b); }, "maybe\\[toInt\\(red\\)\\]"},
      {"critical then redundant", [](Rig& r, Lit b) { r.S.moveToCrits(~b), r.S.markRedundant(b); },
       "maybe\\[toInt\\(red\\)\\]"},
      {"redundant then critical", [](Rig& r, Lit b) { r.S.markRedundant(b), r.S.moveToCrits(~b); },
       "maybe\\[toInt\\(~crit\\)\\]"},
      // States that only a broken algorithm could make: the later guards.
      {"undecided and critical, made redundant", [](Rig& r, Lit b) { zelkor::PartitionTestAccess::crits(r.S)[toInt(~b)] = 1, r.S.markRedundant(b); },
       "!crits\\[toInt\\(~red\\)\\]"},
      {"undecided and critical, made critical", [](Rig& r, Lit b) { zelkor::PartitionTestAccess::crits(r.S)[toInt(~b)] = 1, r.S.moveToCrits(~b); },
       "!crits\\[toInt\\(crit\\)\\]"},
      {"undecided and redundant, made redundant",
       [](Rig& r, Lit b) { zelkor::PartitionTestAccess::redundant(r.S)[toInt(b)] = 1, r.S.markRedundant(b); }, "!redundant\\[toInt\\(red\\)\\]"},
      {"undecided and redundant, made critical",
       [](Rig& r, Lit b) { zelkor::PartitionTestAccess::redundant(r.S)[toInt(b)] = 1, r.S.moveToCrits(~b); }, "!redundant\\[toInt\\(~crit\\)\\]"},
      {"count already zero, redundant", [](Rig& r, Lit b) { zelkor::PartitionTestAccess::maybeSize(r.S) = 0, r.S.markRedundant(b); },
       "maybe_size > 0"},
      {"count already zero, critical", [](Rig& r, Lit b) { zelkor::PartitionTestAccess::maybeSize(r.S) = 0, r.S.moveToCrits(~b); },
       "maybe_size > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rig is built inside the death statement, so all forged marks live in the dying process
    // and the next case starts from a fresh partition.
    EXPECT_DEATH(
        {
          Rig r({{1, lits({1})}, {2, lits({-1})}});
          r.undecided({1, 2});
          c.act(r, r.S.ex2in(r.sel(1)));
        },
        c.assertion);
  }
}

TEST_F(MusTransitionsDeathTest, NegativeSelectorNeedsFbeq) {
  auto without_fbeq = [] {
    MUSSolver::Config config;
    config.fbeq = false;
    Rig r({{1, lits({1})}}, true, config);
    r.S.ensureSoftCls(~r.sel(1));
  };
  EXPECT_DEATH(without_fbeq(), "!sign\\(blit\\) \\|\\| opts\\.fbeq");
  // With fbeq the sign is ignored: the group enters under its positive selector.
  Rig r({{1, lits({1})}});
  r.S.ensureSoftCls(~r.sel(1));
  const Lit b = r.S.ex2in(r.sel(1)), x = r.S.ex2in(mkLit(0));
  EXPECT_EQ((std::vector<Clause>{{~b, ~x}, {b, x}}), r.rs.added);
}

//=================================================================================================
// Construction.

TEST(MusConstruction, OptionsAreCopiedAndAlgorithmsNamed) {
  struct Case {
    const char* alg;
    const char* all_alg;
    Algorithm want_alg;
    AllMusAlgorithm want_all;
  };
  for (const Case& c : {Case{"delete", "unguided", ALG_DELETE, ALL_ALG_UNGUIDED},
                        Case{"mishmash", "guided", ALG_MISHMASH, ALL_ALG_GUIDED}}) {
    OptionGuard<StringOption, const char*> a(opt_algorithm, c.alg), b(opt_allmus_algorithm, c.all_alg);
    OptionGuard<IntOption, int32_t> h(opt_clause_selection, 1), ic(opt_bound_amc_cf, 77),
        win(opt_mr_trigger_window, -1);
    OptionGuard<BoolOption, bool> cs(opt_use_cs, false), act(opt_print_activity_line, true);
    OptionGuard<DoubleOption, double> st(opt_stall_reset_timeout, 12.5);
    Rig r({}, true, musConfigFromOptions());
    EXPECT_EQ(c.want_alg, r.S.opts.algorithm);
    EXPECT_EQ(c.want_all, r.S.opts.allmus_algorithm);
    EXPECT_EQ(BACK, r.S.opts.clause_selection);
    EXPECT_EQ(77u, r.S.opts.bound_amc_cf);
    EXPECT_EQ(10u, r.S.opts.bound_amc_lb);
    EXPECT_EQ(0xffffffffu, r.S.opts.mr_trigger_window);
    EXPECT_FALSE(r.S.opts.use_cs);
    EXPECT_TRUE(r.S.opts.print_activity_line);
    EXPECT_EQ(12.5, r.S.opts.stall_reset_timeout);
    EXPECT_EQ(-1, r.S.stats.stime);
    EXPECT_EQ(-1, r.S.numbering.firstbvar);
    EXPECT_FALSE(r.S.single_mus || r.S.all_muses);
  }
}

TEST(MusConstruction, UnknownAlgorithmNamesEndTheRun) {
  struct Case {
    StringOption* opt;
    const char* value;
  };
  for (const Case& c :
       {Case{&opt_algorithm, "Delete"}, Case{&opt_algorithm, ""}, Case{&opt_allmus_algorithm, "both"}}) {
    SCOPED_TRACE(c.value);
    ProcResult p = runInChild([&] {
      *c.opt = c.value;
      musConfigFromOptions();
      return 0;
    });
    EXPECT_EQ(1, p.status);
    EXPECT_EQ(std::string("Unknown algorithm \"") + c.value + "\"\n", p.out);

    // In this process the reading throws the same text, and the option is
    // left as it was set.
    const char* const previous = *c.opt;
    *c.opt = c.value;
    try {
      musConfigFromOptions();
      ADD_FAILURE() << "no UsageError";
    } catch (const UsageError& e) {
      EXPECT_EQ(1, e.status());
      EXPECT_EQ(RunFailure::Stdout, e.stream());
      EXPECT_EQ(p.out, e.text());
    }
    EXPECT_STREQ(c.value, (const char*)*c.opt);
    *c.opt = previous;
  }
}

TEST(MusConstruction, OptionsAreRegisteredInOrderWithTheirRanges) {
  std::vector<std::string> names;
  for (Option* o : Option::getOptionList())
    if (strcmp(o->getCategory(), "MUS") == 0) names.push_back(o->getName());
  const std::vector<std::string> want = {
      "shuffle-conflict", "exactly-one",       "mr",                "recursivemr",       "eagerrmr",
      "mcs-rotate",       "mcs-backbone",      "amc",               "fbeq",              "cs",
      "mcs-ref",          "alg",               "all-alg",           "cs-heuristic",      "act-line",
      "allmus-find-mcses", "allmus-use-bt",    "bound-amc",         "bound-amc-init-cf", "bound-amc-decay",
      "bound-amc-bump",   "bound-amc-ub",      "force-unsat",       "force-unsat-timeout", "stall-reset",
      "stall-check-timeout", "mr-trigger-reset", "mr-trigger-ratio", "mr-trigger-window",
      "first-core",      "crit-walk",         "crit-walk-flips",   "mcs-proof-refine",  "first-core-budget",
      "first-core-conflicts", "hs-elim",      "hs-classic",        "mr-fixed",          "late-fbeq"};
  EXPECT_EQ(want, names);

  struct Bad {
    Option* opt;
    const char* arg;
    const char* err;
  };
  const std::vector<Bad> bad = {
      {&opt_clause_selection, "-cs-heuristic=4", "ERROR! value <4> is too large for option \"cs-heuristic\".\n"},
      {&opt_clause_selection, "-cs-heuristic=-1", "ERROR! value <-1> is too small for option \"cs-heuristic\".\n"},
      {&opt_bound_amc_ub, "-bound-amc-ub=-1", "ERROR! value <-1> is too small for option \"bound-amc-ub\".\n"},
      {&opt_bound_amc_decay, "-bound-amc-decay=1.5", nullptr},
      {&opt_bound_amc_decay, "-bound-amc-decay=-0.1", nullptr},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.arg);
    ProcResult p = runInChild([&] { return b.opt->parse(b.arg) ? 0 : 2; });
    EXPECT_EQ(1, p.status);
    if (b.err != nullptr) {
      EXPECT_EQ(b.err, p.err);
    }
  }
  for (const char* ok : {"-cs-heuristic=0", "-cs-heuristic=3", "-bound-amc-decay=0", "-bound-amc-decay=1",
                         "-mr-trigger-window=-5", "-force-unsat-timeout=-3"}) {
    SCOPED_TRACE(ok);
    ProcResult p = runInChild([&] {
      for (Option* o : Option::getOptionList())
        if (o->parse(ok)) return 0;
      return 2;
    });
    EXPECT_EQ(0, p.status) << p.err;
  }
}

//=================================================================================================
// Solves.

// n+1 pigeons in n holes.
std::vector<Clause> pigeonhole(int n) {
  std::vector<Clause> out;
  // Pigeon i in hole j is variable i * n + j. For n = 6 that gives 7 * 6 = 42 variables.
  auto p = [n](int i, int j) { return mkLit(i * n + j); };
  for (int i = 0; i <= n; i++) {
    Clause c;
    for (int j = 0; j < n; j++) c.push_back(p(i, j));
    out.push_back(c);
  }
  // No two pigeons may share a hole. For n = 6 there are 21 pairs in each of 6 holes, so 126 of
  // these clauses on top of the 7 long ones.
  for (int j = 0; j < n; j++)
    for (int i = 0; i <= n; i++)
      for (int k = i + 1; k <= n; k++) out.push_back({~p(i, j), ~p(k, j)});
  return out;
}

TEST(MusSolves, EverySolveIsRecordedUnderItsTypeAndOutcome) {
  Rig r({{0, lits({1, 2})}, {0, lits({-1, 2})}});
  BaseSolver& s = *r.S.solver;
  EXPECT_EQ(l_True, r.S.satsolve(s, CS_SOLVE));
  // The model is kept over internal variables; the trail stays for reuse.
  ASSERT_EQ(2u, r.S.mcs_witness.size());
  EXPECT_EQ(l_True, r.S.mcs_witness.value(r.S.ex2in(mkLit(1))));

  s.assumptions().push_back(r.S.ex2in(mkLit(1, true)));
  EXPECT_EQ(l_False, r.S.satsolve(s, TEST_SOLVE));
  EXPECT_EQ(0, s.decisionLevel());
  EXPECT_EQ(l_True, r.S.mcs_witness.value(r.S.ex2in(mkLit(1))));  // untouched by the refutation
  s.assumptions().clear();
  EXPECT_EQ(l_True, r.S.satsolve(s, CS_SOLVE));

  // An exhausted budget, on a formula that needs many conflicts.
  Rig h({}, false);
  for (const Clause& c : pigeonhole(6)) h.w.addClause(c, 0);
  h.w.numberInput();
  h.S.takeHardClauses();
  h.S.solver->setConflictBudget(0);
  EXPECT_EQ(l_Undef, h.S.satsolve(*h.S.solver, MCS_SOLVE));
  EXPECT_EQ(0, h.S.solver->decisionLevel());
  h.S.solver->setConflictBudget(-1);
  EXPECT_EQ(l_False, h.S.satsolve(*h.S.solver, MCS_SOLVE));
  EXPECT_LT(0u, h.S.stats.solvestats[MCS_SOLVE].conflicts_unsat.at(0));

  EXPECT_EQ(3, r.S.stats.sat_solves);
  EXPECT_EQ(2u, r.S.stats.solvestats.size());
  const SolveStats& cs = r.S.stats.solvestats[CS_SOLVE];
  const SolveStats& test = r.S.stats.solvestats[TEST_SOLVE];
  EXPECT_EQ(2u, cs.conflicts_sat.size());
  EXPECT_EQ(2u, cs.times_sat.size());
  EXPECT_TRUE(cs.conflicts_unsat.empty() && cs.conflicts_undef.empty() && cs.times_unsat.empty());
  EXPECT_EQ(1u, test.conflicts_unsat.size());
  EXPECT_EQ(1u, test.times_unsat.size());
  EXPECT_TRUE(test.conflicts_sat.empty());
  const SolveStats& tot = r.S.stats.solvestats_total;
  EXPECT_EQ(2u, tot.conflicts_sat.size());
  EXPECT_EQ(1u, tot.conflicts_unsat.size());
  uint64_t sum = 0;
  for (uint64_t c : tot.conflicts_sat) sum += c;
  for (uint64_t c : tot.conflicts_unsat) sum += c;
  EXPECT_EQ(s.getStats().conflicts, sum);
  // Times are successive differences of one clock, so they add up to it.
  double tsum = tot.times_sat[0] + tot.times_unsat[0] + tot.times_sat[1];
  EXPECT_NEAR(r.S.stats.prev_time, tsum, 1e-9);
  for (double t : tot.times_sat) EXPECT_LE(0, t);

  const SolveStats& m = h.S.stats.solvestats[MCS_SOLVE];
  EXPECT_EQ(1u, m.conflicts_undef.size());
  EXPECT_EQ(1u, m.conflicts_unsat.size());
  EXPECT_EQ(1u, h.S.stats.solvestats.size());
  EXPECT_EQ(2, h.S.stats.sat_solves);

  r.S.recordSolve(l_Undef, RS_SOLVE);
  EXPECT_EQ(4, r.S.stats.sat_solves);
  EXPECT_EQ(0u, r.S.stats.solvestats[RS_SOLVE].conflicts_undef.at(0));
  EXPECT_EQ(1u, r.S.stats.solvestats_total.conflicts_undef.size());
}

//=================================================================================================
// Result sinks.

struct SinkLog {
  std::vector<std::vector<Lit>> sets;
  std::vector<Model> models;
  std::vector<bool> minimal;
};

// Groups: 1 {x1}, 2 {x2}, 3 {x3}, 4 {-x1 v -x2}, 5 {x4, x5} (two clauses).
struct SinkRig : Rig {
  SinkLog cs, mus;
  SinkRig()
      : Rig({{1, lits({1})}, {2, lits({2})}, {3, lits({3})}, {4, lits({-1, -2})}, {5, lits({4})}, {5, lits({5})}}) {
    undecided({1, 2, 3, 4, 5});
    S.registerCsCallback([this](const std::vector<Lit>& s, const Model& m, bool min) {
      cs.sets.push_back(s);
      cs.models.push_back(m);
      cs.minimal.push_back(min);
    });
    S.registerMusCallback([this](const std::vector<Lit>& s, bool min) {
      mus.sets.push_back(s);
      mus.minimal.push_back(min);
    });
  }
  Lit in(int g) { return S.ex2in(sel(g)); }
  // An internal model from DIMACS values of x1..x5; selectors stay unset.
  Model model(const std::vector<int>& vals) {
    Model m;
    m.model.assign(rs.nUsedVars(), l_Undef);
    for (int v : vals) m[S.ex2in((v > 0 ? v : -v) - 1)] = v > 0 ? l_True : l_False;
    return m;
  }
};

TEST(MusReports, CorrectionSetsAreWidenedToWhatTheModelViolates) {
  struct Case {
    const char* name;
    std::vector<int> cs;
    std::vector<int> model;
    bool minimal;
    std::vector<int> want;
    bool want_minimal;
  };
  const std::vector<Case> cases = {
      {"exactly the given group", {2}, {1, -2, 3, 4, 5}, false, {2}, true},
      {"given first, then extra ones by selector", {2}, {1, -2, -3, 4, -5}, false, {2, 3, 5}, false},
      {"two given groups keep their order", {4, 2}, {1, 2, 3, 4, 5}, false, {4, 2}, false},
      {"minimal passed through", {4, 2}, {1, 2, 3, 4, 5}, true, {4, 2}, true},
      {"unset variables satisfy nothing", {1}, {2, 3, 4}, false, {1, 4, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SinkRig r;
    std::vector<Lit> cs;
    for (int g : c.cs) cs.push_back(r.in(g));
    r.S.reportCS(cs, r.model(c.model), c.minimal);
    ASSERT_EQ(1u, r.cs.sets.size());
    std::vector<Lit> want;
    for (int g : c.want) want.push_back(r.sel(g));
    EXPECT_EQ(want, r.cs.sets[0]);
    EXPECT_EQ(c.want_minimal, (bool)r.cs.minimal[0]);
    // The model handed over is in the model's numbering, selectors unset.
    const Model& m = r.cs.models[0];
    ASSERT_EQ((size_t)r.w.nVars(), m.size());
    for (int v : c.model) EXPECT_EQ(v > 0 ? l_True : l_False, m[(v > 0 ? v : -v) - 1]);
    for (int s : r.w.bvars()) EXPECT_EQ(l_Undef, m[s]);
  }
  // The scratch marks are cleared: the same set again gives the same report.
  SinkRig r;
  r.S.reportCS({r.in(2)}, r.model({1, -2, -3, 4, 5}), false);
  r.S.reportCS({r.in(3)}, r.model({1, -2, -3, 4, 5}), false);
  EXPECT_EQ((std::vector<Lit>{r.sel(2), r.sel(3)}), r.cs.sets[0]);
  EXPECT_EQ((std::vector<Lit>{r.sel(3), r.sel(2)}), r.cs.sets[1]);
  r.S.reportSingletonCS(r.in(1), r.model({-1, 2, 3, 4, 5}), false);
  EXPECT_EQ((std::vector<Lit>{r.sel(1)}), r.cs.sets[2]);
  EXPECT_TRUE(r.cs.minimal[2]);
}

TEST(MusReports, MusesAreTranslatedInOrder) {
  SinkRig r;
  // A MUS is given by its switched-on literals ~b, but the sink receives positive selectors in the
  // model's numbering, in the order given.
  r.S.reportMUS({~r.in(4), ~r.in(1)}, true);
  r.S.reportMUS({}, false);
  ASSERT_EQ(2u, r.mus.sets.size());
  EXPECT_EQ((std::vector<Lit>{r.sel(4), r.sel(1)}), r.mus.sets[0]);
  EXPECT_TRUE(r.mus.minimal[0]);
  EXPECT_TRUE(r.mus.sets[1].empty());
  EXPECT_FALSE(r.mus.minimal[1]);
  EXPECT_TRUE(r.cs.sets.empty());
}

TEST(MusReports, WithoutSinksReportsDoNothing) {
  Rig r({{1, lits({1})}, {2, lits({-1})}});
  r.undecided({1, 2});
  const Lit b1 = r.S.ex2in(r.sel(1));
  Model m;
  m.model.assign(r.rs.nUsedVars(), l_False);
  // Even inconsistent input: nothing is looked at.
  r.S.reportCS({b1}, m, true);
  r.S.reportSingletonCS(b1, m, true);
  r.S.reportMUS({~b1}, true);
  EXPECT_TRUE(r.S.sinks.external_csmus.empty());
  EXPECT_TRUE(r.S.sinks.external_model.empty());
}

using MusReportsDeathTest = ::testing::Test;

TEST_F(MusReportsDeathTest, InconsistentReportsStopTheRun) {
  // The model of a set claimed minimal, or of any correction set, may not
  // violate a further group that is critical or would break minimality.
  struct Case {
    const char* name;
    bool make_crit, minimal;
  };
  for (const Case& c : {Case{"minimal set", false, true}, Case{"critical group", true, false}}) {
    SCOPED_TRACE(c.name);
    // The explanatory line goes to standard output, while a death test matches standard error. The
    // child runner captures both streams and also the signal.
    ProcResult p = runInChild([&] {
      SinkRig r;
      if (c.make_crit) r.S.moveToCrits(~r.in(3));
      r.S.reportCS({r.in(2)}, r.model({1, -2, -3, 4, 5}), c.minimal);
      return 0;
    });
    EXPECT_EQ(SIGABRT, p.signal);
    // The five inputs take internal variables 0 to 4 and the selectors 5 to 9, so group 3 has
    // variable 7, which is printed one higher.
    EXPECT_EQ("Oops: Also violates x8\n", p.out);  // group 3's internal selector
    EXPECT_NE(std::string::npos, p.err.find("!minimal && !is_crit")) << p.err;
  }
  // The sign tells the two kinds of report apart: MUS literals must be negated selectors and
  // correction-set literals positive ones. Each statement passes the opposite sign.
  EXPECT_DEATH(
      {
        SinkRig r;
        r.S.reportMUS({r.in(1)}, true);
      },
      "sign\\(l\\)");
  EXPECT_DEATH(
      {
        SinkRig r;
        r.S.reportSingletonCS(~r.in(1), r.model({}), true);
      },
      "!sign\\(b\\)");
  EXPECT_DEATH(
      {
        SinkRig r;
        r.S.reportCS({~r.in(1)}, r.model({}), false);
      },
      "!sign\\(l\\)");
}

//=================================================================================================
// Console output.

std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  // A newline at the very end produces no extra entry, but blank lines in between do count, which
  // the exact line totals below depend on.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(MusConsole, HeaderAndFooterLayouts) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all);
    ProcResult p = runInChild([all] {
      Rig r({{1, lits({1, 2})}, {1, lits({-2})}, {0, lits({7})}});
      r.S.all_muses = all;
      r.S.printHeader(1.5);
      r.S.printFooter();
      return 0;
    });
    ASSERT_EQ(0, p.status);
    std::vector<std::string> ls = linesOf(p.out);
    ASSERT_EQ(11u, ls.size());
    // The wider all-MUSes table applies to the search box alone. The footer keeps the width of the
    // problem box, so in that mode it is shorter than the rule above it.
    const size_t w = all ? 111 : 126, search = all ? 142 : 126;
    for (int i = 0; i < 6; i++) EXPECT_EQ(w, ls[i].size()) << ls[i];
    for (int i = 6; i < 10; i++) EXPECT_EQ(search, ls[i].size()) << ls[i];
    EXPECT_NE(std::string::npos, ls[0].find("[ Problem Statistics ]"));
    EXPECT_NE(std::string::npos, ls[6].find("[ Search Statistics ]"));
    // Variables 1, 2 and 7 occur, so the count is 3: neither the highest number nor the selector
    // of group 1 enters into it. The clause count takes in two soft clauses and one hard one.
    EXPECT_EQ(0u, ls[2].find("|  Number of variables:             3 "));
    EXPECT_EQ(0u, ls[3].find("|  Number of clauses:               3 "));
    EXPECT_EQ(0u, ls[4].find("|  Parse time:                   1.50 s "));
    EXPECT_EQ(std::string(search, '='), ls[9]);
    EXPECT_EQ(std::string(all ? 111 : 126, '='), ls[10]);
  }
}

std::string rjust(int x, size_t w) {
  std::string t = std::to_string(x);
  // Longer numbers are returned whole, as printf does with a field width; the test on the size
  // keeps the unsigned difference from wrapping.
  return std::string(w > t.size() ? w - t.size() : 0, ' ') + t;
}

// The leading "| %8.2f |" time of a status line, checked and masked.
std::string maskTime(const std::string& line) {
  if (line.size() < 12 || line.compare(0, 2, "| ") != 0 || line[7] != '.') return line;
  for (int i = 2; i < 10; i++)
    if (i != 7 && !isdigit((unsigned char)line[i]) && !(line[i] == ' ' && i < 6)) return line;
  return line.substr(0, 2) + "TTTTTTTT" + line.substr(10);
}

TEST(MusConsole, StatusLineLayouts) {
  ProcResult p = runInChild([] {
    Rig r({{1, lits({1, 2})}, {2, lits({-1})}, {3, lits({-2})}, {4, lits({3})}});
    r.undecided({1, 2, 3, 4});
    r.S.moveToCrits(~r.S.ex2in(r.sel(1)));
    r.S.markRedundant(r.S.ex2in(r.sel(4)));
    r.S.stats.delete_iteration_stats.resize(3);
    r.S.stats.mishmash_iteration_stats.resize(2);
    r.S.printStatusLine();
    r.S.all_muses = true;
    r.S.hssolver = r.rs.cloneBlank();
    for (int i = 0; i < 5; i++) r.S.hssolver->newVar();
    r.S.stats.num_muses = 7;
    r.S.stats.num_mcses = 12;
    r.S.stats.num_singleton_mcses = 2;
    r.S.printStatusLine();
    printf("%d\n", r.rs.nClauses());
    return 0;
  });
  ASSERT_EQ(0, p.status);
  std::vector<std::string> ls = linesOf(p.out);
  ASSERT_EQ(3u, ls.size());
  const int ncl = std::stoi(ls[2]);
  // Variables: 3 input + 4 selectors. No learnt clauses: the average length
  // of none is 0.
  EXPECT_EQ("| TTTTTTTT |          5 |         1         2         1 |         0         0         0 |       7 " +
                rjust(ncl, 8) + "      0 | 50.000 % |",
            maskTime(ls[0]));
  EXPECT_EQ("| TTTTTTTT |        7        12               2 |        7 " + rjust(ncl, 9) +
                "         0 |        2         0         0 |        1         2         1 |",
            maskTime(ls[1]));
}

TEST(MusConsole, ActivityLines) {
  ProcResult p = runInChild([] {
    Rig r({{1, lits({1})}, {2, lits({-1})}});
    r.undecided({1, 2});
    r.S.moveToCrits(~r.S.ex2in(r.sel(2)));
    r.S.last_activity_time = Minisat::cpuTime() - 0.25;
    r.S.reportActivity("hs") << " val = " << valueChar(l_False) << " test = " << litName(~r.S.ex2in(r.sel(2)))
                              << "\n";
    r.S.reportActivityLn("verify");
    printf("after\n");
    return 0;
  });
  ASSERT_EQ(0, p.status);
  std::vector<std::string> ls = linesOf(p.out);
  ASSERT_EQ(3u, ls.size());
  // Two numbers right-aligned in nine columns each, the tag in eight.
  ASSERT_LE(26u, ls[0].size());
  EXPECT_NE(' ', ls[0][8]);
  EXPECT_NE(' ', ls[0][17]);
  EXPECT_LE(0, std::stod(ls[0].substr(0, 9)));
  EXPECT_NEAR(0.25, std::stod(ls[0].substr(9, 9)), 0.05);
  EXPECT_EQ("      hs ncrits 1 maybe 1 redundant 0 val = F test = ~x3", ls[0].substr(18));
  ASSERT_LE(26u, ls[1].size());
  EXPECT_EQ("  verify ncrits 1 maybe 1 redundant 0", ls[1].substr(18));
  EXPECT_EQ("after", ls[2]);
  EXPECT_EQ('T', valueChar(l_True));
  EXPECT_EQ('U', valueChar(l_Undef));
  EXPECT_EQ("x1", litName(mkLit(0)));
  EXPECT_EQ("lit_Undef", litName(lit_Undef));
}

// The category column of a series line: right-aligned in 21, then " :".
std::string cat(const std::string& c) { return std::string(21 - c.size(), ' ') + c + " :"; }

// The statistics block, searched for the lines that depend on the counters.
std::string statsOf(const std::function<void(MUSSolver&)>& setup, bool all = false) {
  ProcResult p = runInChild([&] {
    Rig r({{1, lits({1, 2})}, {2, lits({-1})}, {3, lits({-2})}});
    r.undecided({1, 2, 3});
    r.S.all_muses = all;
    setup(r.S);
    r.S.printStats();
    return 0;
  });
  EXPECT_EQ(0, p.status);
  return p.out;
}

TEST(MusConsole, StatisticsBlock) {
  // Series: 1..5 in scrambled order.
  std::string out = statsOf([](MUSSolver& S) { S.stats.mr_times = {4, 2, 5, 1, 3}; });
  EXPECT_NE(std::string::npos,
            out.find(cat("Model Rotations      ") + "    5, 15.000 sec, 3.000 avg, 3.000 median, 5.000 90th %, 1.000 min, "
                     "5.000 max\n"))
      << out;
  // An empty series: zeros, the average of nothing too, and no rate over no time.
  EXPECT_NE(std::string::npos, out.find(cat("Delete Iterations    ") + "    0, 0 instances, 0.000 avg, 0 median, "
                                            "0 90th %, 0 min, 0 max\n"))
      << out;
  EXPECT_EQ(0u, out.find("total\n" + cat("solver invocations") + "    0, 0 conflicts, 0 avg, 0 median, 0 90th %, "
                         "0 min, 0 max\n" + cat("") + "       0.000 sec, 0.000 avg, 0.000 median, 0.000 90th %, "
                         "0.000 min, 0.000 max\n" + cat("") + "       0 leaves/sec (conflicts+solutions)\n"))
      << out;
  EXPECT_EQ(std::string::npos, out.find("Easy MCS"));
  EXPECT_NE(std::string::npos, out.find("MR triggered resets   : 0 (0 blocked)\n"));
  EXPECT_NE(std::string::npos, out.find("Clauses\n   added by MR        : 0\n"));
  EXPECT_NE(std::string::npos, out.find("\nCPU time              : "));

  // Recorded solves appear per type, in type order, after the total.
  out = statsOf([](MUSSolver& S) {
    S.stats.solvestats[MCS_SOLVE].conflicts_sat = {3, 1};
    S.stats.solvestats[MCS_SOLVE].times_sat = {0.5, 0.5};
    S.stats.solvestats[MCS_SOLVE].conflicts_unsat = {6};
    S.stats.solvestats[MCS_SOLVE].times_unsat = {2.0};
    S.stats.solvestats[TEST_SOLVE].conflicts_undef = {8};
    S.stats.solvestats[TEST_SOLVE].times_undef = {4.0};
    S.stats.easymcses = 1;
    S.stats.trivialmcses = 3;
    S.stats.mcs_rotate_removals = 6;
    S.stats.mcs_backbone_literals = 5;
    S.stats.mishmash_iteration_stats.resize(2);
    S.stats.mishmash_iteration_stats[0].satsolves = 4;
    S.stats.mishmash_iteration_stats[1].satsolves = 2;
    S.stats.mishmash_iteration_stats[0].conflicts = 10;
    S.stats.refine_clauses = 9;
  });
  size_t lt = out.find("Literal test\n"), mcs = out.find("Minimal Correction Set\n");
  ASSERT_NE(std::string::npos, lt);
  ASSERT_NE(std::string::npos, mcs);
  EXPECT_LT(lt, mcs);
  EXPECT_NE(std::string::npos,
            out.find("Literal test\n" + cat("solver invocations") +
                     "    1, 8 conflicts, 8 avg, 8 median, 8 90th %, 8 min, 8 max\n" + cat("") +
                     "       4.000 sec, 4.000 avg, 4.000 median, 4.000 90th %, 4.000 min, 4.000 max\n"
                     "                      :       2 leaves/sec (conflicts+solutions)\n" +
                     cat("   interrupted") + "    1, 8 conflicts, 8 avg,"))
      << out;
  EXPECT_NE(std::string::npos,
            out.find("Minimal Correction Set\n" + cat("solver invocations") +
                     "    3, 10 conflicts, 3 avg, 3 median, 6 90th %, 1 min, 6 max\n"))
      << out;
  // (3 + 1 + 6 conflicts + 2 solutions) / 3 s, then the SAT share.
  EXPECT_NE(std::string::npos, out.find(":       4 leaves/sec (conflicts+solutions)\n" + cat("   SAT") + "    2, 4 conflicts"))
      << out;
  EXPECT_NE(std::string::npos, out.find(cat("   UNSAT") + "    1, 6 conflicts"));
  EXPECT_NE(std::string::npos, out.find(":       3 conflicts/sec\n"));
  EXPECT_NE(std::string::npos,
            out.find("Easy MCS instances    : 1 (33.33 %)\nTrivial MCS instances : 3 (100.00 %)\n"
                     "MCS rotations         : 6 (200.00 %)\nMCS backbone literals : 5 (2.5/iteration)\n"))
      << out;
  EXPECT_NE(std::string::npos,
            out.find(cat("zelkor Iterations    ") + "    2, 6 instances, 3.000 avg, 4 median, 4 90th %, 2 min, 4 max\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("   removed by test    : 9\n"));

  out = statsOf([](MUSSolver&) {}, true);
  EXPECT_EQ(std::string::npos, out.find("Clauses\n"));
  EXPECT_NE(std::string::npos, out.find("MR triggered resets"));
}

TEST(MusConsole, AReportRouteReachesTheEnginesPrintersWhileItLives) {
  ProcResult p = runInChild([] {
    Control& c = getGlobalControl();
    {
      Rig r;
      ReportRoute<MUSSolver> route(c, r.S);
      c.fn_printFooter();
      c.fn_printHeader(0.0);
      c.verbosity = 1;
      c.status_timeout = true;
      c.checkPrintStatusLine();
    }
    // Gone with the route.
    return c.fn_printFooter || c.fn_printStats || c.fn_printHeader || c.fn_printStatusLine ? 2 : 0;
  });
  EXPECT_EQ(0, p.status);
  std::vector<std::string> ls = linesOf(p.out);
  ASSERT_EQ(12u, ls.size()) << p.out;
  EXPECT_EQ(std::string(126, '='), ls[0]);
  EXPECT_NE(std::string::npos, ls[1].find("[ Problem Statistics ]"));
  EXPECT_EQ(0u, ls[11].find("| "));
}

//=================================================================================================
// Engines side by side.

// What one extraction gives and costs: the set, the reports, the partition
// and the engine's counters, which drift as soon as anything of one engine
// leaks into another.
struct SideOutcome {
  zelkortest::ExtractionOutcome o;
  uint64_t conflicts = 0, propagations = 0, decisions = 0;
};

std::string describe(const SideOutcome& r) {
  std::ostringstream out;
  out << zelkortest::groupList(r.o.groups) << (r.o.complete ? " complete" : " incomplete") << ", "
      << r.o.mus_reports << " MUS and " << r.o.cs_reports << " CS reports, crits " << r.o.crits_size
      << ", redundant " << r.o.redundant_size << ", conflicts " << r.conflicts << ", propagations "
      << r.propagations << ", decisions " << r.decisions;
  for (const auto& [kind, n] : r.o.solves) out << ", " << solve_type_desc[kind] << " " << n;
  return out.str();
}

// A configuration of the whole stack: the back end, its engine settings and
// the MUS engine's configuration.
struct SideConfig {
  const char* name;
  int backend;  // as zelkortest::makeBackend numbers them
  EngineSettings engine;
  zelkortest::MusSettings mus;
};

std::vector<SideConfig> sideConfigs() {
  std::vector<SideConfig> cs;
  {
    SideConfig c{"delete on minisat", 0, EngineSettings(), zelkortest::MusSettings()};
    c.mus.algorithm = ALG_DELETE;
    cs.push_back(c);
  }
  {
    // What the program's defaults make of the LBD back end, with mining.
    SideConfig c{"mishmash -amc on tuned glucose-simp, one level", 3, EngineSettings(), zelkortest::MusSettings()};
    c.engine.lbd_bump_selectors = c.engine.lbd_first_watch = true;
    c.engine.lbd_special_inc = 0;
    c.engine.lbd_selector_levels = 2;
    c.engine.assumption_level = true;
    c.engine.elim_budget = 3;
    c.engine.plain_forks = c.engine.lean_forks = true;
    c.mus.amc = true;
    cs.push_back(c);
  }
  {
    SideConfig c{"mishmash -no-mr on glucose", 2, EngineSettings(), zelkortest::MusSettings()};
    c.mus.mr = false;
    c.mus.clause_selection = FRONT;
    cs.push_back(c);
  }
  {
    SideConfig c{"delete -amc on minisat-simp, unbounded elimination, one level", 1, EngineSettings(),
                 zelkortest::MusSettings()};
    c.mus.algorithm = ALG_DELETE;
    c.mus.amc = true;
    c.engine.elim_budget = 0;
    c.engine.assumption_level = true;
    cs.push_back(c);
  }
  return cs;
}

// Unsatisfiable formulas of a few dozen groups, with hard clauses.
std::vector<zelkortest::Gcnf> sideFormulas() {
  std::vector<zelkortest::Gcnf> fs;
  for (uint64_t seed = 1; fs.size() < 4 && seed < 200; seed++) {
    zelkortest::Rng rng(seed * 7919);
    const int n = rng.range(12, 20);
    zelkortest::Cnf cnf = zelkortest::randomMixed(rng, n, n * 5, 2, 4);
    zelkortest::Gcnf g = zelkortest::groupClauses(rng, cnf, 0.1, 2, 0.05);
    if (zelkortest::oracle().solve(g.flatten()) == zelkortest::Answer::Unsat) fs.push_back(g);
  }
  return fs;
}

// One extraction, from building the back end to reading the counters; the
// engine lives as long as `keep` does when one is given.
struct SideRun {
  std::unique_ptr<zelkortest::Extraction> x;
  SideOutcome r;
  SideRun(const zelkortest::Gcnf& f, const SideConfig& c)
      : x(new zelkortest::Extraction(f, zelkortest::makeBackend(c.backend, c.engine), c.mus)) {
    x->record(r.o);
  }
  const SideOutcome& run() {
    x->run(r.o);
    const Statistics st = x->s->getStats();
    r.conflicts = st.conflicts;
    r.propagations = st.propagations;
    r.decisions = st.decisions;
    return r;
  }
};

TEST(MusSideBySide, EnginesWithDifferentConfigurationsGiveWhatEachGivesAlone) {
  const std::vector<SideConfig> configs = sideConfigs();
  const std::vector<zelkortest::Gcnf> formulas = sideFormulas();
  ASSERT_EQ(4u, formulas.size()) << "too few unsatisfiable formulas";
  zelkortest::MusChecker checker;
  for (size_t fi = 0; fi < formulas.size(); fi++) {
    const zelkortest::Gcnf& f = formulas[fi];
    SCOPED_TRACE(zelkortest::toGcnf(f));
    // Each alone, built and run before the next exists; its set is a MUS.
    std::vector<SideOutcome> alone;
    for (const SideConfig& c : configs) {
      SideRun one(f, c);
      alone.push_back(one.run());
      EXPECT_TRUE(alone.back().o.complete) << c.name;
      EXPECT_EQ("", checker.check(f, "side" + std::to_string(fi), alone.back().o.groups)) << c.name;
    }
    // The configurations differ where it shows, the engine settings too.
    EXPECT_NE(describe(alone[0]), describe(alone[1]));
    {
      SideConfig plain = configs[1];
      plain.engine = EngineSettings();
      SideRun one(f, plain);
      EXPECT_NE(describe(alone[1]), describe(one.run())) << "the engine settings make no difference";
    }
    // Side by side in one thread: every engine built first, then run in
    // the reverse order, all alive until the last one is done.
    {
      std::vector<std::unique_ptr<SideRun>> runs;
      for (const SideConfig& c : configs) runs.emplace_back(new SideRun(f, c));
      for (size_t i = configs.size(); i-- > 0;)
        EXPECT_EQ(describe(alone[i]), describe(runs[i]->run())) << configs[i].name << ", one thread";
    }
    // At once, each in a thread of its own.
    {
      std::vector<SideOutcome> got(configs.size());
      std::vector<std::thread> threads;
      for (size_t i = 0; i < configs.size(); i++)
        threads.emplace_back([&, i] {
          SideRun one(f, configs[i]);
          got[i] = one.run();
        });
      for (std::thread& t : threads) t.join();
      for (size_t i = 0; i < configs.size(); i++)
        EXPECT_EQ(describe(alone[i]), describe(got[i])) << configs[i].name << ", threads";
    }
  }
}

}  // namespace
