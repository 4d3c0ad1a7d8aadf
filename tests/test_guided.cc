// Guided MUS enumeration, the checks only it promises, run in-process on
// formulas whose families of MUSes and MCSes are known: by brute force, by
// construction at sizes brute force cannot reach, or from unguided
// enumeration. Correction sets it learns, the sink it wraps while it runs,
// and the large correction sets it does not learn. The checks guided and
// unguided enumeration share are in test_enum_modes.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/cnfgen.h"
#include "support/enumrun.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "backend/backends.h"

namespace {

using namespace zelkortest;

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
      for (int g : f.softGroups()) {
        const zelkor::Lit b = m.ex2in(zelkortest::selectorOf(m.the_wcnf, g));
        if (m.solver->value(b) == zelkor::l_False && m.solver->levelOf(Minisat::var(b)) == 0) fixed.push_back(g);
      }
    });
    EXPECT_EQ("", checkComplete(t, r, false));
    EXPECT_EQ(in_every_mus, fixed);
    EXPECT_EQ(in_every_mus.size(), r.num_singleton_mcses);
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
  for (const EnumConfig& c : splitConfigs(true)) {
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
      m.sinks.report_cs(std::vector<zelkor::Lit>{Minisat::mkLit(m.the_wcnf.varFromBvarIdx(1))}, zelkor::Model(), true);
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

// A complete run that reported the reference family (sorted), each set once
// as a MUS, every correction set with a valid witness and every minimal one
// a true MCS.
void expectSameFamily(const Gcnf& f, const std::vector<std::vector<int>>& want, const EnumResult& r) {
  ASSERT_FALSE(r.sat_instance);
  EXPECT_TRUE(r.complete);
  std::vector<std::vector<int>> got = r.muses;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(want, got);
  EXPECT_EQ(0, r.nonminimal_mus_reports);
  for (const CsReport& cs : r.cses) {
    EXPECT_EQ("", cs.witness_error) << groupList(cs.groups);
    if (cs.minimal) {
      EXPECT_TRUE(isMCS(f, cs.groups)) << groupList(cs.groups);
    }
  }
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
      expectSameFamily(f, want.muses, runEnumeration(f, c));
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
// Seed MUS extraction (guided enumeration without backtracking) works on a
// fork of the main engine for every seed. The fork may start with
// preprocessing off and without the main engine's learnt clauses; either way
// the family must be the one unguided enumeration finds, on every back end.
TEST(Guided, SeedForksWithAndWithoutPreprocessingAndLearntClauses) {
  Rng rng(4242);
  int compared = 0, tried = 0;
  while (compared < 6 && tried < 200) {
    tried++;
    Cnf cnf = randomMixed(rng, rng.range(7, 10), rng.range(24, 32), 2, 3);
    Gcnf f = tried % 2 == 0 ? groupClauses(rng, cnf, 0.2, 2, 0.1) : asGroups(cnf);
    if (dpllSatisfiable(f.flatten())) continue;
    EnumConfig ref;
    ref.setGuided(false);
    EnumResult want = runEnumeration(f, ref);
    // Enough MUSes that the main engine has learnt clauses to hand on.
    if (!want.complete || want.muses.size() < 10 || want.muses.size() > 300) continue;
    std::sort(want.muses.begin(), want.muses.end());
    compared++;
    SCOPED_TRACE(toGcnf(f));
    for (const auto& [plain, lean] : std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {true, true}})
      for (int backend = 0; backend < 4; backend++) {
        EnumConfig c;
        c.engine.plain_forks = plain;
        c.engine.lean_forks = lean;
        c.setGuided(true);
        c.allmus_use_bt = false;
        c.backend = backend;
        SCOPED_TRACE(c.name() + (plain ? " plain-forks" : "") + (lean ? " lean-forks" : ""));
        expectSameFamily(f, want.muses, runEnumeration(f, c));
      }
  }
  EXPECT_EQ(6, compared) << "too few unsatisfiable formulas with 10 to 300 MUSes";
}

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

}  // namespace
