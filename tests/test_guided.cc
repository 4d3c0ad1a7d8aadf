// Guided MUS enumeration, run in-process on small formulas whose complete
// families of MUSes and MCSes are known by brute force: the MUSes reported
// must be exactly the formula's MUSes, each once, whether the seeds are
// shrunk by the backtracking search or by seed MUS extraction; every
// correction set must come with a model that witnesses it, and every one
// flagged minimal (the complement of a satisfiable seed) must be a true MCS.
// Over hand-made formulas with one trait each and over generated plain CNF
// and GCNF inputs (hard clauses, multi-clause and empty groups), on all four
// back ends and the options that change the path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/enumrun.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"

namespace {

using namespace zelkortest;

// Every combination of the options that guided enumeration or the searches
// and correction-set minimisation it runs consult.
std::vector<EnumConfig> guidedConfigs() {
  std::vector<EnumConfig> out;
  for (int m = 0; m < 32; m++) {
    EnumConfig c;
    c.setGuided(true);
    c.allmus_use_bt = m & 1;
    c.mr = m & 2;
    c.fbeq = m & 4;
    c.mcs_rotate = m & 8;
    c.mcs_backbone = m & 16;
    out.push_back(c);
  }
  return out;
}

void checkRun(const Gcnf& f, const GroundTruth& t, const EnumConfig& c) {
  SCOPED_TRACE(c.name());
  EnumResult r = runEnumeration(f, c);
  ASSERT_FALSE(r.sat_instance);
  EXPECT_EQ("", checkComplete(t, r, false));
  EXPECT_EQ(std::to_string(t.muses.size()) + " MUSes found", lastLine(r.stdout_text));
  EXPECT_NE(std::string::npos, r.stdout_text.find("HS is unsat\n"));
  // Every correction set of these small formulas is learnt, and the run's
  // sink sees each one once.
  uint64_t singletons = 0;
  for (const CsReport& cs : r.cses) singletons += cs.groups.size() == 1;
  EXPECT_EQ(r.cses.size(), r.num_mcses);
  EXPECT_EQ(singletons, r.num_singleton_mcses);
}

TEST(Guided, FixturesMatchTheGroundTruth) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    ASSERT_FALSE(t.satisfiable);
    int i = 0;
    for (EnumConfig c : guidedConfigs()) {
      setBackend(c, i++);
      checkRun(fx.f, t, c);
    }
  }
}

// Activity lines only add output: the results stay exact, and every
// hitting-set proposal is announced with its size.
TEST(Guided, ActivityLinesLeaveTheResultsExact) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    EnumConfig c;
    c.setGuided(true);
    c.print_activity_line = true;
    EnumResult r = runEnumeration(fx.f, c);
    EXPECT_EQ("", checkComplete(t, r, false));
    if (!t.hardUnsat) {
      EXPECT_NE(std::string::npos, r.stdout_text.find(" val = T HS size = ")) << r.stdout_text;
    }
  }
}

// A group in every MUS forms a correction set of one group; once learnt it
// stays switched on in the main engine for the rest of the run, as a
// level-0 fact. No other group is fixed there: guided enumeration gives the
// main engine nothing else to keep. (Unguided enumeration keeps the
// blocking clauses of its minimisations in the main engine, which by the end
// may leave it without any model, so there the check would say nothing.)
TEST(Guided, SingleGroupCorrectionSetsBecomeLevelZeroFacts) {
  const Gcnf f = gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-1, -2}}, {4, {-1, 3}}, {5, {-3}}, {6, {4}}});
  const GroundTruth t = groundTruth(f);
  std::vector<int> in_every_mus;
  for (const auto& m : t.mcses)
    if (m.size() == 1) in_every_mus.push_back(m[0]);
  ASSERT_FALSE(in_every_mus.empty());
  for (int backend = 0; backend < 4; backend++) {
    EnumConfig c;
    c.setGuided(true);
    c.backend = backend;
    SCOPED_TRACE(c.name());
    std::vector<int> fixed;
    EnumResult r = runEnumeration(f, c, EnumHook(), [&](zelkor::MUSSolver& m) {
      m.solver->cancelUntil(0);
      for (int g = 1; g <= f.maxGroup; g++) {
        const zelkor::Lit b = m.ex2in(Minisat::mkLit(m.theWcnf.varFromBvarIdx(g)));
        if (m.solver->value(b) == zelkor::l_False && m.solver->levelOf(Minisat::var(b)) == 0) fixed.push_back(g);
      }
    });
    EXPECT_EQ("", checkComplete(t, r, false));
    EXPECT_EQ(in_every_mus, fixed);
    EXPECT_EQ(in_every_mus.size(), r.num_singleton_mcses);
  }
}

TEST(Guided, HardClausesAloneUnsatisfiableGiveTheEmptyMUSOnce) {
  Gcnf f = gcnfOf({{0, {1}}, {0, {-1}}, {1, {2}}, {2, {-2}}, {3, {3}}});
  for (bool bt : {false, true})
    for (int backend = 0; backend < 4; backend++) {
      EnumConfig c;
      c.allmus_use_bt = bt;
      c.backend = backend;
      SCOPED_TRACE(c.name());
      EnumResult r = runEnumeration(f, c);
      EXPECT_TRUE(r.complete);
      ASSERT_EQ(1u, r.muses.size());
      EXPECT_TRUE(r.muses[0].empty());
      EXPECT_EQ(1u, r.num_muses);
      EXPECT_EQ("1 MUSes found", lastLine(r.stdout_text));
    }
}

TEST(Guided, SatisfiableInputsRaiseSatInstance) {
  for (const EnumFixture& fx : satFixtures()) {
    SCOPED_TRACE(fx.name);
    ASSERT_TRUE(groundTruth(fx.f).satisfiable);
    for (bool bt : {false, true})
      for (int backend = 0; backend < 4; backend++) {
        EnumConfig c;
        c.allmus_use_bt = bt;
        c.backend = backend;
        SCOPED_TRACE(c.name());
        EnumResult r = runEnumeration(fx.f, c);
        EXPECT_TRUE(r.sat_instance);
        EXPECT_TRUE(r.muses.empty());
        EXPECT_TRUE(r.cses.empty());
      }
  }
}

// A formula whose only MUS is every group: each group alone is an MCS, and
// the hitting-set solver runs out of seeds only once it has learnt all of
// them as units next to the blocked MUS, so every MCS must have been
// reported, each as minimal.
TEST(Guided, SingleMUSFormulaReportsEveryMCSAsMinimal) {
  Gcnf f = gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-2, 3}}, {4, {-3}}});
  GroundTruth t = groundTruth(f);
  ASSERT_EQ(1u, t.muses.size());
  ASSERT_EQ(4u, t.mcses.size());
  for (bool bt : {false, true})
    for (int backend = 0; backend < 4; backend++) {
      EnumConfig c;
      c.allmus_use_bt = bt;
      c.backend = backend;
      SCOPED_TRACE(c.name());
      EnumResult r = runEnumeration(f, c);
      EXPECT_EQ("", checkComplete(t, r, false));
      std::vector<std::vector<int>> minimal;
      for (const CsReport& cs : r.cses)
        if (cs.minimal) minimal.push_back(cs.groups);
      std::sort(minimal.begin(), minimal.end());
      EXPECT_EQ(t.mcses, minimal) << familyList(minimal);
      EXPECT_EQ(4u, r.num_singleton_mcses);
    }
}

// The wrapper that learns correction sets lives only while the enumeration
// runs; afterwards a report reaches the run's own sink and is neither
// learnt nor counted.
TEST(Guided, RunSinkIsReinstalledAfterTheRun) {
  Gcnf f = gcnfOf({{1, {1}}, {2, {-1}}, {3, {2}}, {4, {-2}}});
  for (bool bt : {false, true}) {
    EnumConfig c;
    c.allmus_use_bt = bt;
    SCOPED_TRACE(c.name());
    uint64_t mcses_after = 0;
    EnumResult r = runEnumeration(f, c, EnumHook(), [&](zelkor::MUSSolver& m) {
      m.sinks.report_cs(std::vector<zelkor::Lit>{Minisat::mkLit(m.theWcnf.varFromBvarIdx(1))}, zelkor::model_t(), true);
      mcses_after = m.stats.num_mcses;
    });
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.num_mcses, mcses_after);
    ASSERT_FALSE(r.cses.empty());
    EXPECT_EQ(std::vector<int>{1}, r.cses.back().groups);
  }
}

// With the backtracking search, a correction set reported as not minimal
// with more than 100 groups reaches the run's sink but is not learnt. Here
// the hard clauses falsify each of n groups, so each alone is a MUS and the
// only correction set is all n groups; the search in a seed of one group
// reports it widened by the n - 1 groups outside the seed, not minimal.
TEST(Guided, LargeUnminimisedCorrectionSetsAreNotLearnt) {
  for (int n : {100, 101}) {
    Gcnf f;
    f.add(0, {-1});
    for (int g = 1; g <= n; g++) f.add(g, {1});
    for (int backend = 0; backend < 4; backend++) {
      EnumConfig c;
      c.backend = backend;
      SCOPED_TRACE(std::to_string(n) + " groups, " + c.name());
      EnumResult r = runEnumeration(f, c);
      EXPECT_TRUE(r.complete);
      ASSERT_EQ((size_t)n, r.muses.size());
      std::sort(r.muses.begin(), r.muses.end());
      for (int g = 1; g <= n; g++) EXPECT_EQ(std::vector<int>{g}, r.muses[(size_t)g - 1]);
      uint64_t learnable = 0, unminimised = 0;
      for (const CsReport& rep : r.cses) {
        EXPECT_EQ((size_t)n, rep.groups.size());
        EXPECT_EQ("", rep.witness_error);
        learnable += rep.minimal || rep.groups.size() <= 100;
        unminimised += !rep.minimal;
      }
      EXPECT_GT(unminimised, 0u);
      EXPECT_EQ(learnable, r.num_mcses);
      // Learnt, the one set ends the enumeration at the next seed; not
      // learnt, it comes back from seed after seed until the empty seed
      // reports it as minimal.
      if (n == 100) {
        EXPECT_EQ(1u, r.cses.size());
      } else {
        EXPECT_TRUE(r.cses.back().minimal);
        EXPECT_EQ(1u, r.num_mcses);
      }
    }
  }
}

TEST(Guided, GeneratedFormulasMatchTheGroundTruth) {
  const std::vector<EnumConfig> configs = guidedConfigs();
  int unsat = 0, sat = 0, many = 0, k = 0;
  for (const EnumFamily& fam : enumFamilies()) {
    Rng rng(2000 + k);
    for (int i = 0; i < 80; i++) {
      Gcnf f = fam.make(rng);
      if (f.maxGroup > 14) continue;
      SCOPED_TRACE(std::string(fam.name) + " #" + std::to_string(i) + "\n" + toGcnf(f));
      GroundTruth t = groundTruth(f);
      EnumConfig c = configs[(size_t)k % configs.size()];
      setBackend(c, k / (int)configs.size());
      k++;
      if (t.satisfiable) {
        sat++;
        EnumResult r = runEnumeration(f, c);
        EXPECT_TRUE(r.sat_instance) << c.name();
        continue;
      }
      unsat++;
      many += t.muses.size() > 2;
      checkRun(f, t, c);
    }
  }
  EXPECT_GT(unsat, 160);
  EXPECT_GT(many, 50);
  EXPECT_GT(sat, 5);
}

// Formulas beyond the reach of the brute-force ground truth (up to 30
// groups): every algorithm must report the same family, each set a true
// MUS (checked one by one), unguided enumeration serving as the reference.
TEST(Guided, LargerFormulasAgreeWithUnguidedEnumeration) {
  Rng rng(777);
  int compared = 0, tried = 0;
  const std::vector<EnumConfig> configs = guidedConfigs();
  while (compared < 40 && tried < 400) {
    tried++;
    Cnf cnf = randomMixed(rng, rng.range(6, 10), rng.range(18, 30), 2, 3);
    Gcnf f = tried % 3 == 0 ? groupClauses(rng, cnf, 0.2, 2, 0.1) : asGroups(cnf);
    if (dpllSatisfiable(f.flatten())) continue;
    EnumConfig ref;
    ref.setGuided(false);
    EnumResult want = runEnumeration(f, ref);
    if (!want.complete || want.muses.size() > 300) continue;
    std::sort(want.muses.begin(), want.muses.end());
    compared++;
    SCOPED_TRACE(toGcnf(f));
    for (const auto& m : want.muses) ASSERT_TRUE(isMUS(f, m)) << groupList(m);
    for (int k = 0; k < 4; k++) {
      EnumConfig c = configs[(size_t)(compared * 4 + k) % configs.size()];
      setBackend(c, compared + k);
      SCOPED_TRACE(c.name());
      EnumResult r = runEnumeration(f, c);
      ASSERT_FALSE(r.sat_instance);
      EXPECT_TRUE(r.complete);
      std::vector<std::vector<int>> got = r.muses;
      std::sort(got.begin(), got.end());
      EXPECT_EQ(want.muses, got);
      EXPECT_EQ(0, r.nonminimal_mus_reports);
      for (const CsReport& cs : r.cses) {
        EXPECT_EQ("", cs.witness_error) << groupList(cs.groups);
        if (cs.minimal) {
          EXPECT_TRUE(isMCS(f, cs.groups)) << groupList(cs.groups);
        }
      }
    }
  }
  EXPECT_EQ(40, compared);
}

// Routes from x1 to a last variable t: the unit x1, the unit -t, and per
// route a chain of links, link j implying its next variable through several
// copies of the same binary clause. A MUS is the two units and one copy of
// every link of one route, so the family is known at sizes brute force
// cannot reach, and with hundreds of MUSes the hitting-set solver carries
// hundreds of correction-set and blocking clauses over shared selectors.
struct Routes {
  Gcnf f;
  std::vector<std::vector<int>> muses;  // sorted family of sorted MUSes
};

Routes routes(const std::vector<std::vector<int>>& copies_per_link) {
  Routes r;
  const int t = 2;  // x1 is the start, x2 the end; inner variables follow
  int next_var = 3, g = 1;
  r.f.add(g++, {1});
  r.f.add(g++, {-t});
  for (const std::vector<int>& route : copies_per_link) {
    std::vector<std::vector<int>> partial = {{1, 2}};
    int from = 1;
    for (size_t j = 0; j < route.size(); j++) {
      const int to = j + 1 == route.size() ? t : next_var++;
      std::vector<std::vector<int>> grown;
      for (int c = 0; c < route[j]; c++) {
        for (std::vector<int> p : partial) {
          p.push_back(g);
          grown.push_back(p);
        }
        r.f.add(g++, {-from, to});
      }
      partial.swap(grown);
      from = to;
    }
    r.muses.insert(r.muses.end(), partial.begin(), partial.end());
  }
  for (auto& m : r.muses) std::sort(m.begin(), m.end());
  std::sort(r.muses.begin(), r.muses.end());
  return r;
}

// Every algorithm on every back end, against the known family; a correction
// set reported as minimal must be a minimal hitting set of that family.
TEST(Guided, KnownLargeFamiliesOnEveryBackEnd) {
  const std::vector<std::pair<const char*, std::vector<std::vector<int>>>> cases = {
      {"one chain, 2^8 MUSes", {{2, 2, 2, 2, 2, 2, 2, 2}}},
      {"one chain of mixed widths", {{3, 1, 2, 4, 1, 3, 2}}},
      {"two routes", {{2, 3, 2, 2}, {3, 2, 2, 1, 2}}},
      {"three routes, one a single link", {{4}, {2, 2, 3}, {1, 3, 2, 2}}},
  };
  for (const auto& [name, shape] : cases) {
    const Routes want = routes(shape);
    // Backends 4 and 5: the simplifying ones with elimination in the
    // hitting-set solver too.
    for (int backend = 0; backend < 6; backend++)
      for (int mode = 0; mode < 4; mode++) {
        EnumConfig c;
        c.backend = backend < 4 ? backend : (backend == 4 ? 1 : 3);
        c.hs_elim = backend >= 4;
        c.setGuided(mode < 2);
        c.allmus_use_bt = mode == 0;
        c.allmus_find_mcses = mode != 3;
        SCOPED_TRACE(std::string(name) + " " + c.name());
        EnumResult r = runEnumeration(want.f, c);
        ASSERT_FALSE(r.sat_instance);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.muses.size(), r.num_muses);
        std::vector<std::vector<int>> got = r.muses;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(want.muses, got);
        for (const CsReport& cs : r.cses) {
          EXPECT_EQ("", cs.witness_error) << groupList(cs.groups);
          if (!cs.minimal) continue;
          // Minimal: it hits every MUS, and each of its groups alone hits one.
          std::vector<int> sole_hits;
          bool hits_all = true;
          for (const std::vector<int>& m : want.muses) {
            std::vector<int> both;
            std::set_intersection(m.begin(), m.end(), cs.groups.begin(), cs.groups.end(), std::back_inserter(both));
            hits_all &= !both.empty();
            if (both.size() == 1) sole_hits.push_back(both[0]);
          }
          EXPECT_TRUE(hits_all) << "misses a MUS: " << groupList(cs.groups);
          for (int g : cs.groups)
            EXPECT_NE(sole_hits.end(), std::find(sole_hits.begin(), sole_hits.end(), g))
                << "not minimal, " << g << " can go: " << groupList(cs.groups);
        }
      }
  }
}

TEST(Guided, InterruptedRunsReportOnlyTrueMUSes) {
  Rng rng(515151);
  for (int i = 0; i < 8; i++) {
    Gcnf f;
    GroundTruth t;
    do {
      f = asGroups(randomMixed(rng, 5, 13, 1, 3));
      t = groundTruth(f);
    } while (t.satisfiable || t.muses.size() < 4);
    for (int k : {1, 2}) {
      EnumConfig c;
      c.allmus_use_bt = i % 2 == 0;
      c.backend = i % 4;
      SCOPED_TRACE(c.name() + " interrupted at MUS " + std::to_string(k) + "\n" + toGcnf(f));
      const std::string out =
          std::string(ZELKOR_BUILD_DIR) + "/test_guided_interrupt_" + std::to_string(getpid()) + ".txt";
      EXPECT_EXIT(interruptedRun(f, c, k, out), ::testing::ExitedWithCode(0), "");
      InterruptedOutcome o = readInterrupted(out);
      std::remove(out.c_str());
      ASSERT_EQ(0, o.nonminimal);
      // The next step after a MUS is a solve, which sees the flag.
      EXPECT_EQ((size_t)k, o.muses.size());
      for (const auto& m : o.muses) EXPECT_TRUE(std::binary_search(t.muses.begin(), t.muses.end(), m)) << groupList(m);
      // Seed extraction returns to the hitting-set solve, which is the one
      // interrupted; the backtracking search stops in its own next solve.
      if (!c.allmus_use_bt) {
        EXPECT_NE(std::string::npos, o.output.find("HS interrupted\n"));
      }
    }
  }
}

}  // namespace
