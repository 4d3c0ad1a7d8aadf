// Unguided MUS enumeration, run in-process on small formulas whose complete
// families of MUSes and MCSes are known by brute force: the MUSes reported
// must be exactly the formula's MUSes, each once; every correction set must
// come with a model that witnesses it, and with minimisation on every one
// must be a true MCS. Over hand-made formulas with one trait each and over
// generated plain CNF and GCNF inputs (hard clauses, multi-clause and empty
// groups), on all four back ends and the options that change the path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/enumrun.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"

namespace {

using namespace zelkortest;

// Every combination of the options that unguided enumeration or the
// correction-set search it calls consults.
std::vector<EnumConfig> unguidedConfigs() {
  std::vector<EnumConfig> out;
  for (int m = 0; m < 16; m++) {
    EnumConfig c;
    c.setGuided(false);
    c.allmus_find_mcses = m & 1;
    c.mcs_rotate = m & 2;
    c.fbeq = m & 4;
    c.mcs_backbone = m & 8;
    out.push_back(c);
  }
  return out;
}

void checkRun(const Gcnf& f, const GroundTruth& t, const EnumConfig& c) {
  SCOPED_TRACE(c.name());
  EnumResult r = runEnumeration(f, c);
  ASSERT_FALSE(r.sat_instance);
  EXPECT_EQ("", checkComplete(t, r, c.allmus_find_mcses));
  EXPECT_EQ(std::to_string(t.muses.size()) + " MUSes found", lastLine(r.stdout_text));
  // Without minimisation nothing reaches the correction-set sink.
  if (!c.allmus_find_mcses) {
    EXPECT_TRUE(r.cses.empty());
  }
  uint64_t singletons = 0;
  for (const auto& m : t.mcses) singletons += m.size() == 1;
  // A one-group MCS is found whatever the path: its group is in every MUS,
  // and no hitting set avoids it until it has been learnt.
  if (c.allmus_find_mcses) {
    EXPECT_EQ(singletons, r.num_singleton_mcses);
  }
  EXPECT_LE(r.num_singleton_mcses, r.num_mcses);
}

TEST(Unguided, FixturesMatchTheGroundTruth) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    ASSERT_FALSE(t.satisfiable);
    int i = 0;
    for (EnumConfig c : unguidedConfigs()) {
      setBackend(c, i++);
      checkRun(fx.f, t, c);
    }
  }
}

// Activity lines only add output: the results stay exact, and every
// hitting-set proposal is announced with its size.
TEST(Unguided, ActivityLinesLeaveTheResultsExact) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    EnumConfig c;
    c.setGuided(false);
    c.print_activity_line = true;
    EnumResult r = runEnumeration(fx.f, c);
    EXPECT_EQ("", checkComplete(t, r, true));
    if (!t.hardUnsat) {
      EXPECT_NE(std::string::npos, r.stdout_text.find(" val = T HS size = ")) << r.stdout_text;
    }
  }
}

TEST(Unguided, HardClausesAloneUnsatisfiableGiveTheEmptyMUSOnce) {
  Gcnf f = gcnfOf({{0, {1}}, {0, {-1}}, {1, {2}}, {2, {-2}}, {3, {3}}});
  for (int backend = 0; backend < 4; backend++) {
    EnumConfig c;
    c.setGuided(false);
    c.backend = backend;
    SCOPED_TRACE(c.name());
    EnumResult r = runEnumeration(f, c);
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(1u, r.muses.size());
    EXPECT_TRUE(r.muses[0].empty());
    EXPECT_EQ(1u, r.num_muses);
    EXPECT_TRUE(r.cses.empty());
    EXPECT_EQ("1 MUSes found", lastLine(r.stdout_text));
  }
}

TEST(Unguided, SatisfiableInputsRaiseSatInstance) {
  for (const EnumFixture& fx : satFixtures()) {
    SCOPED_TRACE(fx.name);
    ASSERT_TRUE(groundTruth(fx.f).satisfiable);
    for (bool find_mcses : {false, true})
      for (int backend = 0; backend < 4; backend++) {
        EnumConfig c;
        c.setGuided(false);
        c.allmus_find_mcses = find_mcses;
        c.backend = backend;
        SCOPED_TRACE(c.name());
        EnumResult r = runEnumeration(fx.f, c);
        EXPECT_TRUE(r.sat_instance);
        EXPECT_TRUE(r.muses.empty());
      }
  }
}

TEST(Unguided, GeneratedFormulasMatchTheGroundTruth) {
  const std::vector<EnumConfig> configs = unguidedConfigs();
  int unsat = 0, sat = 0, many = 0, k = 0;
  for (const EnumFamily& fam : enumFamilies()) {
    Rng rng(1000 + k);
    for (int i = 0; i < 60; i++) {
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
  // The families must produce what the check is about.
  EXPECT_GT(unsat, 120);
  EXPECT_GT(many, 40);
  EXPECT_GT(sat, 5);
}

TEST(Unguided, InterruptedRunsReportOnlyTrueMUSes) {
  Rng rng(424242);
  for (int i = 0; i < 6; i++) {
    Gcnf f;
    GroundTruth t;
    do {
      f = asGroups(randomMixed(rng, 5, 13, 1, 3));
      t = groundTruth(f);
    } while (t.satisfiable || t.muses.size() < 4);
    for (int k : {1, 2}) {
      EnumConfig c;
      c.setGuided(false);
      c.allmus_find_mcses = i % 2 == 0;
      c.backend = i % 4;
      SCOPED_TRACE(c.name() + " interrupted at MUS " + std::to_string(k) + "\n" + toGcnf(f));
      const std::string out = std::string(ZELKOR_BUILD_DIR) + "/test_unguided_interrupt_" +
                              std::to_string(getpid()) + ".txt";
      EXPECT_EXIT(interruptedRun(f, c, k, out), ::testing::ExitedWithCode(0), "");
      InterruptedOutcome o = readInterrupted(out);
      std::remove(out.c_str());
      ASSERT_EQ(0, o.nonminimal);
      // The next step after a MUS is a solve, which sees the flag.
      EXPECT_EQ((size_t)k, o.muses.size());
      for (const auto& m : o.muses) EXPECT_TRUE(std::binary_search(t.muses.begin(), t.muses.end(), m)) << groupList(m);
      EXPECT_NE(std::string::npos, o.output.find("Interrupted after " + std::to_string(k) + " MUSes, "));
    }
  }
}

}  // namespace
