// The enumeration framework below the two algorithms: how the entry point
// prepares the engine and the hitting-set solver, what blocking a MUS and
// synchronising with the hitting-set trail do to the partition, and what
// the reporting functions hand to the sinks. Small formulas with known
// answers, on every back end, since the hitting-set solver is an engine of
// the main engine's kind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/enumrun.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/searchhook.h"
#include "app/writers.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using zelkor::l_False;
using zelkor::l_True;
using zelkor::l_Undef;
using zelkor::Lit;
using zelkor::MUSSolver;
using Minisat::mkLit;
using Minisat::toInt;
using Minisat::var;

// An engine over f, prepared for enumeration as the entry point prepares
// it, over every soft group, without enumerating.
struct Prepared {
  zelkor::Wcnf w;
  std::unique_ptr<zelkor::BaseSolver> s;
  std::unique_ptr<MUSSolver> m;
  std::vector<Lit> candidates;  // as the preparation leaves them

  Prepared(const Gcnf& f, int backend, bool fbeq = true) : s(makeBackend(backend)) {
    m.reset(new MUSSolver(w, s.get()));
    m->opts.fbeq = fbeq;
    for (const auto& [g, cl] : f.clauses) {
      std::vector<Lit> lits;
      for (int x : cl) lits.push_back(mkLit(std::abs(x) - 1, x < 0));
      w.addClause(lits, g);
    }
    w.relax();
    m->takeHardClauses();
    for (zelkor::Var v : w.bvars()) candidates.push_back(mkLit(v));
    m->prepareEnumeration(candidates);
  }

  // Candidate literal of group g.
  Lit b(int g) const { return m->ex2in(selectorOf(w, g)); }
  zelkor::BaseSolver& hs() const { return *m->hssolver; }
  bool critical(int g) const { return m->isCrit(~b(g)) != 0; }
  bool redundant(int g) const { return m->isRedundant(b(g)) != 0; }
  bool undecided(int g) const { return m->isUndecided(b(g)) != 0; }
  std::vector<Lit> all(int n) const {
    std::vector<Lit> v;
    for (int g = 1; g <= n; g++) v.push_back(b(g));
    return v;
  }
};

const Gcnf kFive = gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-2}}, {4, {3}}, {5, {-3, -1}}});

TEST(EnumerationEntry, PreparationLeavesEveryCandidateUndecided) {
  for (int backend = 0; backend < 4; backend++) {
    SCOPED_TRACE(kEnumBackends[backend]);
    Prepared p(kFive, backend);
    EXPECT_EQ(p.all(5), p.candidates);
    EXPECT_TRUE(p.m->all_muses);
    ASSERT_NE(nullptr, p.m->hssolver);
    EXPECT_EQ(5, p.m->maybeSize());
    EXPECT_EQ(0, p.m->critsSize());
    EXPECT_EQ(0, p.m->redundantSize());
    EXPECT_EQ(0u, p.m->stats.num_muses);
    for (int g = 1; g <= 5; g++) {
      EXPECT_TRUE(p.undecided(g)) << g;
      // Decided out first. The hitting-set solver is the engine without
      // elimination on every back end, so no frozen flag exists there.
      EXPECT_EQ(l_True, p.hs().varPolarity(var(p.b(g)))) << g;
      EXPECT_FALSE(p.hs().isFrozen(var(p.b(g)))) << g;
      EXPECT_EQ(l_Undef, p.hs().value(p.b(g))) << g;
    }
  }
}

// Groups whose selector the hard clauses fix take no part as undecided
// groups when the hard clauses satisfy them; a group they falsify stays, as
// it is one MUS among others.
// The MUS engine takes its main engine's hook, and the hitting-set solver
// of an enumeration answers to it too, whichever engine it is; moving the
// run to another hook moves all of them.
TEST(EnumerationEntry, TheHittingSetSolverAnswersToTheRunsHook) {
  const struct {
    const char* what;
    bool hs_elim, hs_classic;
  } cases[] = {{"base engine", false, false}, {"with elimination", true, false}, {"classic", false, true}};
  for (int backend = 0; backend < 4; backend++)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kEnumBackends[backend]) + " " + c.what);
      TestHook hook, moved;
      zelkor::Wcnf w;
      std::unique_ptr<zelkor::BaseSolver> s = makeBackend(backend);
      s->setSearchHooks(&hook);
      MUSSolver m(w, s.get());
      m.opts.hs_elim = c.hs_elim;
      m.opts.hs_classic = c.hs_classic;
      for (const auto& [g, cl] : kFive.clauses) {
        std::vector<Lit> lits;
        for (int x : cl) lits.push_back(mkLit(std::abs(x) - 1, x < 0));
        w.addClause(lits, g);
      }
      w.relax();
      std::vector<Lit> candidates;
      for (zelkor::Var v : w.bvars()) candidates.push_back(mkLit(v));
      ASSERT_TRUE(m.prepareEnumeration(candidates));
      EXPECT_EQ(m.hook.get(), &hook);
      ASSERT_NE(nullptr, m.hssolver);
      EXPECT_EQ(m.hssolver->searchHooks(), &hook);
      m.setSearchHooks(&moved);
      EXPECT_EQ(m.hook.get(), &moved);
      EXPECT_EQ(s->searchHooks(), &moved);
      EXPECT_EQ(m.hssolver->searchHooks(), &moved);
    }
}

TEST(EnumerationEntry, LevelZeroFiltering) {
  struct Case {
    std::string name;
    Gcnf f;
    std::vector<int> undecided, left_out;
  };
  const std::vector<Case> cases = {
      {"hard clauses satisfy group 1", gcnfOf({{0, {1}}, {1, {1}}, {2, {2}}, {3, {-2}}}), {2, 3}, {1}},
      {"hard clauses falsify group 1", gcnfOf({{0, {-1}}, {1, {1}}, {2, {2}}, {3, {-2}}}), {1, 2, 3}, {}},
      {"nothing fixed", gcnfOf({{1, {1}}, {2, {-1}}, {3, {2}}}), {1, 2, 3}, {}},
  };
  for (const Case& c : cases)
    for (int backend = 0; backend < 4; backend++) {
      SCOPED_TRACE(c.name + " " + kEnumBackends[backend]);
      Prepared p(c.f, backend);
      EXPECT_EQ((int)c.undecided.size(), p.m->maybeSize());
      std::vector<Lit> want;
      for (int g : c.undecided) want.push_back(p.b(g));
      EXPECT_EQ(want, p.candidates);
      for (int g : c.undecided) EXPECT_TRUE(p.undecided(g)) << g;
      for (int g : c.left_out) EXPECT_FALSE(p.undecided(g)) << g;
    }
}

TEST(HittingSet, BlockMUSExcludesTheSetAndItsSupersets) {
  for (int backend = 0; backend < 4; backend++) {
    SCOPED_TRACE(kEnumBackends[backend]);
    Prepared p(kFive, backend);
    p.m->blockMUS({~p.b(1), ~p.b(2), ~p.b(3)});
    zelkor::BaseSolver& hs = p.hs();
    // Any two members in force the third out.
    hs.newDecisionLevel();
    hs.enqueue(p.b(1));
    hs.enqueue(p.b(3));
    hs.enqueue(p.b(4));
    EXPECT_EQ(zelkor::PropResult::ok, hs.propagate());
    EXPECT_EQ(l_False, hs.value(p.b(2)));
    EXPECT_EQ(l_Undef, hs.value(p.b(5)));
    hs.cancelUntil(0);
    // Trying every group in first still never proposes the blocked set.
    for (int g = 1; g <= 5; g++) hs.setVarPolarity(var(p.b(g)), l_False);
    ASSERT_EQ(l_True, p.m->satsolve(hs, zelkor::HS_SOLVE));
    int in = 0;
    for (int g = 1; g <= 3; g++) in += hs.model().value(p.b(g)) == l_True;
    EXPECT_EQ(2, in);
    EXPECT_EQ(l_True, hs.model().value(p.b(4)));
    EXPECT_EQ(l_True, hs.model().value(p.b(5)));
    hs.cancelUntil(0);
    // The empty MUS excludes everything.
    p.m->blockMUS({});
    EXPECT_EQ(l_False, p.m->satsolve(hs, zelkor::HS_SOLVE));
  }
}

TEST(HittingSet, SyncBeforeAnySolveRemovesNothing) {
  for (int backend = 0; backend < 4; backend++) {
    SCOPED_TRACE(kEnumBackends[backend]);
    Prepared p(kFive, backend);
    std::vector<Lit> maybes = p.all(5);
    p.hs().newDecisionLevel();
    p.m->syncWithHS(p.all(5), maybes);
    EXPECT_EQ(p.all(5), maybes);
    EXPECT_EQ(5, p.m->maybeSize());
    EXPECT_EQ(0, p.m->critsSize());
    EXPECT_EQ(0, p.m->redundantSize());
    EXPECT_TRUE(p.m->solver->assumptions().empty());
  }
}

TEST(HittingSet, SyncBeforeAnySolveTakesUnitClausesAsCritical) {
  for (int backend = 0; backend < 4; backend++) {
    SCOPED_TRACE(kEnumBackends[backend]);
    Prepared p(kFive, backend);
    p.hs().addClause(std::vector<Lit>{p.b(4)});
    std::vector<Lit> maybes = p.all(5);
    p.hs().newDecisionLevel();
    p.m->syncWithHS(p.all(5), maybes);
    EXPECT_EQ((std::vector<Lit>{p.b(1), p.b(2), p.b(3), p.b(5)}), maybes);
    EXPECT_TRUE(p.critical(4));
    EXPECT_EQ(1, p.m->critsSize());
    EXPECT_EQ(4, p.m->maybeSize());
    EXPECT_EQ(std::vector<Lit>{~p.b(4)}, p.m->solver->assumptions());
  }
}

// After a solve: the groups the model leaves out are removed and set false
// at the new level, and what the learnt clauses then force in becomes
// critical; only the open groups stay, in their order.
TEST(HittingSet, SyncAfterASolveRemovesOutsideAndPropagates) {
  for (int backend = 0; backend < 4; backend++) {
    SCOPED_TRACE(kEnumBackends[backend]);
    Prepared p(kFive, backend);
    zelkor::BaseSolver& hs = p.hs();
    for (int g = 1; g <= 5; g++) hs.setVarPolarity(var(p.b(g)), l_False);
    // Group 2 is tried out first; the correction set {2, 4} then forces 4
    // in, but only once 2 is out, at the search's level.
    hs.setVarPolarity(var(p.b(2)), l_True);
    hs.addClause(std::vector<Lit>{p.b(2), p.b(4)});
    ASSERT_EQ(l_True, p.m->satsolve(hs, zelkor::HS_SOLVE));
    hs.cancelUntil(0);
    ASSERT_EQ(l_False, hs.model().value(p.b(2)));
    ASSERT_EQ(l_Undef, hs.value(p.b(4)));

    std::vector<Lit> seed;
    for (Lit l : p.all(5))
      if (hs.model().value(l) == l_True) seed.push_back(l);
    hs.newDecisionLevel();
    p.m->syncWithHS(p.all(5), seed);
    EXPECT_TRUE(p.redundant(2));
    EXPECT_EQ(l_False, hs.value(p.b(2)));
    EXPECT_EQ(1, hs.levelOf(var(p.b(2))));
    EXPECT_TRUE(p.critical(4));
    EXPECT_EQ(1, hs.levelOf(var(p.b(4))));
    EXPECT_EQ((std::vector<Lit>{p.b(1), p.b(3), p.b(5)}), seed);
    EXPECT_EQ(1, p.m->critsSize());
    EXPECT_EQ(1, p.m->redundantSize());
    EXPECT_EQ(3, p.m->maybeSize());
    EXPECT_EQ(std::vector<Lit>{~p.b(4)}, p.m->solver->assumptions());
    // Back at level 0 the search's decisions are gone from the trail.
    hs.cancelUntil(0);
    EXPECT_EQ(l_Undef, hs.value(p.b(2)));
    EXPECT_EQ(l_Undef, hs.value(p.b(4)));
  }
}

// What the sinks receive: the input's selector literals, a correction set
// widened to every group its model violates, a one-group set always flagged
// minimal, a MUS in the order given.
TEST(Reporting, SinksReceiveTheInputNumbering) {
  const Gcnf f = gcnfOf({{1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}});
  for (int backend = 0; backend < 4; backend++) {
    SCOPED_TRACE(kEnumBackends[backend]);
    Prepared p(f, backend);
    std::vector<std::vector<int>> cs_groups;
    std::vector<bool> cs_minimal;
    std::vector<int> mus_groups;
    bool mus_minimal = false;
    zelkor::Model seen_model;
    p.m->registerCsCallback([&](const std::vector<Lit>& cs, const zelkor::Model& model, bool minimal) {
      std::vector<int> gs;
      gs = groupsOf(p.w, cs);
      cs_groups.push_back(gs);
      cs_minimal.push_back(minimal);
      seen_model = model;
    });
    p.m->registerMusCallback([&](const std::vector<Lit>& mus, bool minimal) {
      mus_groups = groupsOf(p.w, mus);
      mus_minimal = minimal;
    });

    // A model over the engine's variables: input variable v (1-based) is
    // false for v in `falsified`, true otherwise; selectors unset.
    auto modelFalsifying = [&](std::vector<int> falsified) {
      zelkor::Model m;
      m.model.assign((size_t)p.s->nUsedVars(), l_Undef);
      for (int v = 1; v <= 5; v++) {
        const zelkor::Var iv = p.m->ex2in((zelkor::Var)(v - 1));
        m[iv] = std::find(falsified.begin(), falsified.end(), v) != falsified.end() ? l_False : l_True;
      }
      return m;
    };

    p.m->reportCS({p.b(2)}, modelFalsifying({2}), false);
    p.m->reportCS({p.b(2)}, modelFalsifying({2, 5, 3}), false);
    p.m->reportCS({p.b(4), p.b(1)}, modelFalsifying({1, 4}), false);
    p.m->reportSingletonCS(p.b(3), modelFalsifying({3}), false);
    ASSERT_EQ(4u, cs_groups.size());
    EXPECT_EQ(std::vector<int>{2}, cs_groups[0]);
    EXPECT_TRUE(cs_minimal[0]);
    EXPECT_EQ((std::vector<int>{2, 3, 5}), cs_groups[1]);
    EXPECT_FALSE(cs_minimal[1]);
    EXPECT_EQ((std::vector<int>{4, 1}), cs_groups[2]);
    EXPECT_FALSE(cs_minimal[2]);
    EXPECT_EQ(std::vector<int>{3}, cs_groups[3]);
    EXPECT_TRUE(cs_minimal[3]);
    // The model is passed in the input's numbering.
    ASSERT_GE(seen_model.size(), 5u);
    EXPECT_EQ(l_False, seen_model[2]);
    EXPECT_EQ(l_True, seen_model[0]);

    p.m->reportMUS({~p.b(4), ~p.b(1)}, true);
    EXPECT_EQ((std::vector<int>{4, 1}), mus_groups);
    EXPECT_TRUE(mus_minimal);
  }
}

// With no sink installed the enumeration runs unchanged: the counters are
// those of a run with sinks.
TEST(Reporting, NoSinksSameCounts) {
  Rng rng(99);
  int checked = 0;
  while (checked < 12) {
    Gcnf f = asGroups(randomMixed(rng, 4, 10, 1, 3));
    GroundTruth t = groundTruth(f);
    if (t.satisfiable) continue;
    for (bool guided : {false, true}) {
      EnumConfig c;
      c.setGuided(guided);
      c.backend = checked % 4;
      SCOPED_TRACE(c.name() + "\n" + toGcnf(f));
      EnumResult with = runEnumeration(f, c);
      zelkor::Wcnf w;
      std::unique_ptr<zelkor::BaseSolver> s = makeBackend(c.backend);
      MUSSolver m(w, s.get());
      m.opts.allmus_algorithm = guided ? zelkor::ALL_ALG_GUIDED : zelkor::ALL_ALG_UNGUIDED;
      for (const auto& [g, cl] : f.clauses) {
        std::vector<Lit> lits;
        for (int x : cl) lits.push_back(mkLit(std::abs(x) - 1, x < 0));
        w.addClause(lits, g);
      }
      w.relax();
      m.takeHardClauses();
      testing::internal::CaptureStdout();
      const bool complete = m.findAllMus();
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(complete);
      EXPECT_EQ(t.muses.size(), m.stats.num_muses);
      EXPECT_EQ(with.num_muses, m.stats.num_muses);
      EXPECT_EQ(with.num_mcses, m.stats.num_mcses);
      EXPECT_EQ(with.num_singleton_mcses, m.stats.num_singleton_mcses);
    }
    checked++;
  }
}

// The model's clauses as (input group number, DIMACS literals), group by
// group in the model's order; a literal over no input variable (a
// selector) shows as 0.
std::vector<std::pair<int, std::vector<int>>> modelClauses(const zelkor::Wcnf& w) {
  std::vector<std::pair<int, std::vector<int>>> out;
  for (int g = 0; g < (int)w.groups().size(); g++)
    for (Minisat::CRef cr : w.getGroupClauses(g)) {
      const Minisat::Clause& c = w.getClause(cr);
      std::vector<int> d;
      for (int k = 0; k < c.size(); k++) {
        if (var(c[k]) >= w.nXVars()) {
          d.push_back(0);
          continue;
        }
        const Lit l = w.inputLit(c[k]);
        d.push_back(Minisat::sign(l) ? -(var(l) + 1) : var(l) + 1);
      }
      out.emplace_back(w.groupNumber(g), d);
    }
  return out;
}

// The clauses of "p cnf" text (group -1) or of "p gcnf" text, sorted; a
// header whose clause count disagrees with the lines is reported as group
// -2.
std::vector<std::pair<int, std::vector<int>>> writtenClauses(const std::string& text) {
  std::vector<std::pair<int, std::vector<int>>> out;
  std::istringstream in(text);
  std::string line, p, kind;
  std::getline(in, line);
  long vars = 0, count = -1;
  std::istringstream(line) >> p >> kind >> vars >> count;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    int g = -1;
    if (line[0] == '{') {
      char brace;
      ls >> brace >> g >> brace;
    }
    std::vector<int> c;
    for (int x; ls >> x && x != 0;) c.push_back(x);
    out.emplace_back(g, c);
  }
  if (count != (long)out.size()) out.emplace_back(-2, std::vector<int>{(int)count});
  std::sort(out.begin(), out.end());
  return out;
}

// The clauses of f in the groups `groups` (0 for the hard clauses), sorted,
// carrying `as` for their group, or their group when `as` is 0.
std::vector<std::pair<int, std::vector<int>>> inputClauses(const Gcnf& f, const std::vector<int>& groups, int as) {
  std::vector<std::pair<int, std::vector<int>>> out;
  for (const auto& [g, cl] : f.clauses)
    if (std::find(groups.begin(), groups.end(), g) != groups.end()) out.emplace_back(as != 0 ? as : g, cl);
  std::sort(out.begin(), out.end());
  return out;
}

// The clauses an enumeration blocks its correction sets with belong to the
// engine: after the run the model holds the clauses as read, and the files
// written while it ran (MUS as CNF and GCNF, MSS as CNF) hold input clauses
// only, exactly those of their sets.
TEST(Reporting, BlockingClausesLeaveTheModelAsRead) {
  size_t derived = 0;
  for (const EnumFixture& fx : enumFixtures()) {
    const std::vector<int> soft = fx.f.softGroups();
    std::vector<EnumConfig> configs = splitConfigs(true);
    for (const EnumConfig& c : splitConfigs(false)) configs.push_back(c);
    EnumConfig partial;
    partial.partial = true;
    configs.push_back(partial);
    for (const EnumConfig& c : configs) {
      SCOPED_TRACE(fx.name + ", " + c.name());
      std::vector<std::pair<int, std::vector<int>>> before;
      std::vector<std::string> faults;
      auto hook = [&](MUSSolver& m) {
        const zelkor::Wcnf& w = m.the_wcnf;
        before = modelClauses(w);
        m.registerMusCallback([&](const std::vector<Lit>& mus, bool) {
          const std::vector<int> gs = groupsOf(w, mus);
          std::vector<int> with_hard = gs;
          with_hard.push_back(0);
          std::ostringstream cnf, gcnf;
          zelkor::printMus(w, mus, cnf);
          zelkor::printGmus(w, mus, gcnf);
          if (writtenClauses(cnf.str()) != inputClauses(fx.f, with_hard, -1))
            faults.push_back("MUS " + groupList(gs) + " as CNF:\n" + cnf.str());
          if (writtenClauses(gcnf.str()) != inputClauses(fx.f, with_hard, 0))
            faults.push_back("MUS " + groupList(gs) + " as GCNF:\n" + gcnf.str());
        });
        m.registerCsCallback([&](const std::vector<Lit>& cs, const zelkor::Model&, bool) {
          const std::vector<int> gs = groupsOf(w, cs);
          std::vector<int> rest;
          for (int g : soft)
            if (std::find(gs.begin(), gs.end(), g) == gs.end()) rest.push_back(g);
          std::ostringstream mss;
          zelkor::printMss(w, cs, mss);
          if (writtenClauses(mss.str()) != inputClauses(fx.f, rest, -1))
            faults.push_back("MSS of " + groupList(gs) + ":\n" + mss.str());
        });
      };
      auto after = [&](MUSSolver& m) {
        EXPECT_EQ(before, modelClauses(m.the_wcnf));
        EXPECT_EQ((int)fx.f.clauses.size(), m.the_wcnf.nClauses());
        derived += m.derived.clauses.size();
      };
      runEnumeration(fx.f, c, hook, after);
      std::vector<int> every = soft;
      every.push_back(0);
      std::vector<std::pair<int, std::vector<int>>> read = before;
      std::sort(read.begin(), read.end());
      EXPECT_EQ(inputClauses(fx.f, every, 0), read);
      for (const std::string& s : faults) ADD_FAILURE() << s;
      ASSERT_FALSE(HasFailure());
    }
  }
  // The runs did block correction sets with hard clauses.
  EXPECT_GT(derived, 0u);
}

// Every enumeration mode stopped just before a randomly chosen SAT call of
// a seeded run: the run ends without failing a check, incomplete unless the
// stop came too late to matter, and every MUS it reported is one, once.
TEST(Interrupts, StoppedAtARandomSolveEveryModeReportsOnlyMuses) {
  struct Mode {
    const char* name;
    bool guided, use_bt, partial;
  };
  const std::vector<Mode> modes = {{"guided bt", true, true, false},
                                   {"guided no-bt", true, false, false},
                                   {"unguided", false, true, false},
                                   {"partial", true, true, true}};
  const std::vector<EnumFamily> families = enumFamilies();
  const std::string out =
      std::string(ZELKOR_BUILD_DIR) + "/test_enumerate_interrupt_" + std::to_string(getpid()) + ".txt";
  Rng rng(160316);
  for (const Mode& mode : modes) {
    int runs = 0, incomplete = 0;
    for (int i = 0; i < 12; i++) {
      Gcnf f;
      GroundTruth t;
      do {
        f = families[(size_t)i % families.size()].make(rng);
        t = groundTruth(f);
      } while (t.satisfiable || t.muses.size() < 2);
      EnumConfig c;
      c.setGuided(mode.guided);
      c.allmus_use_bt = mode.use_bt;
      c.partial = mode.partial;
      c.backend = i % 4;
      int solves = 0;
      const EnumResult alone = runEnumeration(f, c, [&](MUSSolver& m) { m.before_satsolve = [&] { solves++; }; });
      ASSERT_TRUE(alone.complete) << c.name() << "\n" << toGcnf(f);
      const int k = 1 + (int)rng.below((uint64_t)solves);
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name() + ", stopped at solve " + std::to_string(k) + " of " +
                   std::to_string(solves) + "\n" + toGcnf(f));
      int status = -1;
      EXPECT_EXIT(interruptedRun(f, c, k, out, StopAt::Solve),
                  [&status](int st) {
                    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                    return status == 0 || status == 3;
                  },
                  "");
      const InterruptedOutcome o = readInterrupted(out);
      std::remove(out.c_str());
      ASSERT_EQ(0, o.nonminimal);
      runs++;
      std::vector<std::vector<int>> got = o.muses;
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got.end(), std::adjacent_find(got.begin(), got.end())) << "a MUS reported twice";
      for (const auto& m : got) EXPECT_TRUE(std::binary_search(t.muses.begin(), t.muses.end(), m)) << groupList(m);
      if (status == 0) {
        incomplete++;
      } else if (!mode.partial) {
        // Complete although stopped: nothing may be missing.
        EXPECT_EQ(t.muses, got);
      }
    }
    // A solve decided by propagation alone never looks at the flag, so a
    // stop among the last, easy calls may let the run finish; still, most
    // stops must land inside the search, or the table tests nothing.
    EXPECT_GE(incomplete, runs / 2) << mode.name;
  }
}

}  // namespace
