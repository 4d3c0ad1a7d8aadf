// Seed MUS extraction (allMusFindMus), driven in-process the way guided
// enumeration drives it: the engine prepared for enumeration, a hitting-set
// solver whose last model is the seed, and a correction-set sink that
// learns every set it is given in the hitting-set solver at once.
//
// Over generated formulas with brute-force ground truth and several seeds
// each (all groups, random supersets of every MUS, with and without earlier
// correction sets and MUS-blocking clauses in the hitting-set solver), the
// MUS returned must be a MUS of the formula inside the seed, and every
// correction set reported on the way must be witnessed by its model. Seeds
// that the hitting-set solver decides alone must come back without a SAT
// call, and an interrupt must give false with nothing reported. Finally
// guided enumeration over each MUS search (this one and the backtracking
// search) must produce exactly the formula's MUSes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/musengine.h"
#include "support/searchrun.h"
#include "support/witness.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using zelkor::BaseSolver;
using zelkor::Lit;
using zelkor::MUSSolver;

using Config = SearchConfig;

// recursivemr keeps its default here; the partial suite walks it. Made on
// first use: a configuration starts from the options, which are not set up
// before main.
const std::vector<Config>& configs() {
  static const std::vector<Config> v = {
      {true, true, true, true, true}, {false, true, true, true, true}, {true, false, true, true, true},
      {true, true, true, false, true}, {true, true, true, true, false},
  };
  return v;
}

const auto& groupList = groupSet;

bool subsetOf(const std::vector<int>& a, const std::vector<int>& b) {
  const std::set<int> bs(b.begin(), b.end());
  for (int x : a)
    if (!bs.count(x)) return false;
  return true;
}

// The engine prepared for enumeration over all soft groups, as the
// enumeration entry point leaves it, with recording sinks.
struct Harness : SearchHarness {
  std::vector<Lit> all;  // internal candidate literals
  // The hard clauses falsify a group at level 0; that group alone is then
  // the enumeration's only candidate.
  bool collapsed = false;
  bool learn = true;  // the sink learns correction sets in the hitting-set solver

  Harness(const Gcnf& f, const Backend& b, const Config& c) : SearchHarness(f, b, c) {
    on_cs = [this](const std::vector<Lit>& cs) {
      if (learn) learnCS(cs);
    };
  }

  Lit internal(int g) const { return m->ex2in(selectorOf(w, g)); }

  // What the enumeration's sink does with a correction set while a MUS
  // search holds the hitting-set solver at level 1 (no level-0 facts exist
  // in these runs, so nothing needs deferring).
  void learnCS(const std::vector<Lit>& cs) {
    std::vector<Lit> ps;
    for (Lit l : cs) ps.push_back(m->ex2in(l));
    if (ps.size() == 1)
      m->hssolver->enqueue(ps[0]);
    else
      m->hssolver->addClause(ps);
  }

  void prepare() {
    m->all_muses = true;
    m->hssolver = s->cloneBlank();
    for (zelkor::Var v : w.bvars()) all.push_back(Minisat::mkLit(v));
    m->ensureSoftCls(all);
    m->preProcessConflict(all);
    collapsed = all.size() == 1 && s->value(all[0]) == zelkor::l_True;
    const size_t nv = (size_t)s->nUsedVars();
    zelkor::PartitionTestAccess::crits(*m).assign(2 * nv, 0);
    zelkor::PartitionTestAccess::maybe(*m).assign(2 * nv, 0);
    zelkor::PartitionTestAccess::redundant(*m).assign(2 * nv, 0);
    m->assumed.assign(nv, 0);
    for (Lit b : all) zelkor::PartitionTestAccess::maybe(*m)[Minisat::toInt(b)] = 1;
    zelkor::PartitionTestAccess::critsSize(*m) = 0;
    zelkor::PartitionTestAccess::maybeSize(*m) = (int)all.size();
    zelkor::PartitionTestAccess::redundantSize(*m) = 0;
    s->assumptions().clear();
    s->setBvars(m->numbering.firstbvar);
    for (zelkor::Var v : w.bvars()) {
      const zelkor::Var x = m->ex2in(v);
      while (x >= m->hssolver->nUsedVars()) m->hssolver->newVar();
      // Reported sets may name groups outside the candidates too.
      m->hssolver->setFrozen(x, true);
    }
  }

  // Makes the hitting-set solver's last model exactly `seed` (group
  // numbers), after learning the given correction sets and MUS-blocking
  // clauses; returns the seed as internal candidate literals.
  std::vector<Lit> propose(const std::vector<int>& seed, const std::vector<std::vector<int>>& mcses,
                           const std::vector<std::vector<int>>& blocked) {
    BaseSolver& hs = *m->hssolver;
    const std::set<int> in(seed.begin(), seed.end());
    for (const auto& c : mcses) {
      std::vector<Lit> cl;
      for (int g : c) cl.push_back(internal(g));
      hs.addClause(cl);
    }
    for (const auto& mu : blocked) {
      std::vector<Lit> cl;
      for (int g : mu) cl.push_back(~internal(g));
      hs.addClause(cl);
    }
    std::vector<Lit> out;
    for (Lit b : all) {
      const bool want = in.count(w.groupNumber(w.bvarIdx(m->in2ex(b)))) > 0;
      hs.setVarPolarity(Minisat::var(b), want ? zelkor::l_False : zelkor::l_True);
      if (want) out.push_back(b);
    }
    const zelkor::lbool r = hs.solve();
    EXPECT_EQ(r, zelkor::l_True);
    hs.cancelUntil(0);
    for (Lit b : all)
      EXPECT_EQ(hs.model().value(b), std::find(out.begin(), out.end(), b) != out.end() ? zelkor::l_True
                                                                                        : zelkor::l_False);
    return out;
  }
};

std::vector<Named> formulas(int count, uint64_t salt) { return searchFormulas(count, 6007, salt); }

std::vector<int> allGroups(const Gcnf& f) { return f.softGroups(); }

// The seeds tried on a formula: all groups, then every MUS with random
// extra groups; each with earlier knowledge in the hitting-set solver or not.
struct SeedCase {
  std::vector<int> seed;
  bool with_mcses, with_blocks;
};

std::vector<SeedCase> seedsFor(const Gcnf& f, const GroundTruth& gt, Rng& rng) {
  std::vector<SeedCase> out = {{allGroups(f), false, false}, {allGroups(f), true, false}};
  for (const auto& mu : gt.muses) {
    std::vector<int> seed = mu;
    for (int g : f.softGroups())
      if (!std::count(mu.begin(), mu.end(), g) && rng.chance(0.4)) seed.push_back(g);
    const int k = (int)rng.below(3);
    out.push_back({sorted(seed), k >= 1, k == 2});
  }
  return out;
}

TEST(SeedMus, ReturnsAMusInsideTheSeed) {
  const std::vector<Named> fs = formulas(60, 3);
  int runs = 0, unsat = 0, hs_decided = 0;
  for (const Named& nf : fs) {
    const GroundTruth gt = groundTruth(nf.f);
    if (gt.satisfiable) continue;
    unsat++;
    const std::set<std::vector<int>> truth(gt.muses.begin(), gt.muses.end());
    Rng rng(runs + 17);
    const std::vector<SeedCase> seeds = seedsFor(nf.f, gt, rng);
    // Every seed on every back end, each time under another option set.
    const size_t nconfigs = configs().size();
    for (size_t bi = 0; bi < 4; bi++)
      for (size_t si = 0; si < seeds.size(); si++) {
        const SeedCase& sc = seeds[si];
        const Config& c = configs()[(si + bi + (size_t)unsat) % nconfigs];
        const Backend& b = kBackends[bi];
        const std::string ctx = nf.name + " " + b.name + " " + c.name() + " seed " + groupList(sc.seed) +
                                (sc.with_mcses ? " +mcses" : "") + (sc.with_blocks ? " +blocks" : "");
        Harness h(nf.f, b, c);
        h.prepare();
        // Only the collapsed group takes part then; seeds without it have
        // nothing to extract from.
        if (h.collapsed && !subsetOf(h.groups(h.m->in2ex(h.all)), sc.seed)) continue;
        std::vector<std::vector<int>> blocked;
        if (sc.with_blocks)
          for (const auto& mu : gt.muses)
            if (!subsetOf(mu, sc.seed)) blocked.push_back(mu);
        std::vector<Lit> cand_maybes =
            h.propose(sc.seed, sc.with_mcses ? gt.mcses : std::vector<std::vector<int>>(), blocked);
        std::vector<Lit> cand_crits = {Minisat::mkLit(0)};  // emptied on entry
        const int solves_before = h.m->stats.sat_solves;
        const bool ret = h.m->allMusFindMus(h.all, cand_crits, cand_maybes);
        runs++;
        if (h.m->stats.sat_solves == solves_before) hs_decided++;
        EXPECT_TRUE(ret) << ctx;
        ASSERT_EQ(h.muses.size(), 1u) << ctx;
        EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
        const std::vector<int> mus = sorted(h.muses[0]);
        EXPECT_TRUE(truth.count(mus)) << ctx << ": " << groupList(mus) << " is no MUS";
        EXPECT_TRUE(subsetOf(mus, sc.seed)) << ctx << ": " << groupList(mus) << " leaves the seed";
        EXPECT_EQ(h.bad_cs, "") << ctx;
        // The MUS stays on the main engine's assumption list for the caller.
        std::vector<int> left;
        for (Lit a : h.s->assumptions()) left.push_back(h.w.groupNumber(h.w.bvarIdx(h.m->in2ex(~a))));
        EXPECT_EQ(sorted(left), mus) << ctx;
        EXPECT_TRUE(cand_maybes.empty()) << ctx;
        EXPECT_EQ(h.m->maybeSize(), 0) << ctx;
        EXPECT_EQ(h.m->critsSize(), (int)mus.size()) << ctx;
        EXPECT_EQ(h.m->hssolver->decisionLevel(), 0) << ctx;
        // Groups proved critical other than by model rotation are listed.
        std::vector<int> listed = h.groups(h.m->in2ex(cand_crits));
        EXPECT_TRUE(subsetOf(listed, mus)) << ctx;
        if (!c.mr) {
          EXPECT_EQ(sorted(listed), mus) << ctx;
        }
      }
  }
  EXPECT_GE(unsat, 30);
  RecordProperty("seed_runs", runs);
  RecordProperty("decided_by_hitting_set", hs_decided);
}

// A seed that is exactly a MUS, with every MCS of the formula learnt: each
// group of the MUS is the only one of some MCS inside the seed, so the
// hitting-set solver proves the whole MUS critical and no SAT call is made.
// With the interrupt flag raised the result is still complete.
TEST(SeedMus, SeedDecidedByTheHittingSetNeedsNoSolve) {
  int checked = 0;
  for (const Named& nf : formulas(30, 9)) {
    const GroundTruth gt = groundTruth(nf.f);
    if (gt.satisfiable || gt.hardUnsat) continue;
    for (const auto& mu : gt.muses) {
      Harness h(nf.f, kBackends[checked % 4], Config());
      h.prepare();
      if (h.collapsed) break;
      std::vector<Lit> cand_maybes = h.propose(mu, gt.mcses, {});
      std::vector<Lit> cand_crits;
      const int solves_before = h.m->stats.sat_solves;
      zelkor::getGlobalControl().asynch_interrupt = true;
      const bool ret = h.m->allMusFindMus(h.all, cand_crits, cand_maybes);
      zelkor::getGlobalControl().asynch_interrupt = false;
      EXPECT_TRUE(ret) << nf.name;
      EXPECT_EQ(h.m->stats.sat_solves, solves_before) << nf.name;
      ASSERT_EQ(h.muses.size(), 1u) << nf.name;
      EXPECT_EQ(sorted(h.muses[0]), mu) << nf.name;
      EXPECT_EQ(sorted(h.groups(h.m->in2ex(cand_crits))), mu) << nf.name;
      checked++;
    }
  }
  EXPECT_GE(checked, 20);
}

// Hard clauses alone unsatisfiable: the first core test has an empty core,
// every group of the seed goes, and the empty MUS is reported.
TEST(SeedMus, HardUnsatGivesTheEmptyMus) {
  Gcnf f;
  f.add(0, {1, 2});
  f.add(0, {-1});
  f.add(0, {-2});
  f.add(1, {3});
  f.add(2, {-3, 1});
  f.add(3, {2});
  for (const Backend& b : kBackends) {
    Harness h(f, b, Config());
    h.prepare();
    std::vector<Lit> cand_maybes = h.propose(allGroups(f), {}, {});
    std::vector<Lit> cand_crits;
    EXPECT_TRUE(h.m->allMusFindMus(h.all, cand_crits, cand_maybes)) << b.name;
    ASSERT_EQ(h.muses.size(), 1u) << b.name;
    EXPECT_TRUE(h.muses[0].empty()) << b.name;
    EXPECT_TRUE(h.s->assumptions().empty()) << b.name;
    EXPECT_EQ(h.m->redundantSize(), (int)h.all.size()) << b.name;
    EXPECT_EQ(h.all.size(), 3u) << b.name;
  }
}

// An interrupt before the call or after any correction-set report: false
// and nothing reported, unless the hitting-set solver settled the rest
// without another solve, in which case the MUS reported is a true one.
TEST(SeedMus, InterruptsReportNothingOrATrueMus) {
  int false_results = 0, runs = 0;
  for (const Named& nf : formulas(24, 41)) {
    const GroundTruth gt = groundTruth(nf.f);
    if (gt.satisfiable) continue;
    const std::set<std::vector<int>> truth(gt.muses.begin(), gt.muses.end());
    for (const Backend& b : kBackends) {
      Harness ref(nf.f, b, Config());
      ref.prepare();
      std::vector<Lit> cm = ref.propose(allGroups(nf.f), {}, {}), cc;
      ASSERT_TRUE(ref.m->allMusFindMus(ref.all, cc, cm));
      for (int k = 0; k <= ref.cs_reports; k++) {
        const std::string ctx = nf.name + " " + b.name + " interrupt after CS " + std::to_string(k);
        Harness h(nf.f, b, Config());
        h.prepare();
        std::vector<Lit> cand_maybes = h.propose(allGroups(nf.f), {}, {}), cand_crits;
        if (k == 0)
          zelkor::getGlobalControl().asynch_interrupt = true;
        else
          h.interrupt_after_cs = k;
        const bool ret = h.m->allMusFindMus(h.all, cand_crits, cand_maybes);
        zelkor::getGlobalControl().asynch_interrupt = false;
        runs++;
        EXPECT_EQ(h.bad_cs, "") << ctx;
        if (!ret) {
          false_results++;
          EXPECT_TRUE(h.muses.empty()) << ctx;
        } else {
          ASSERT_EQ(h.muses.size(), 1u) << ctx;
          EXPECT_TRUE(truth.count(sorted(h.muses[0]))) << ctx;
        }
        if (k == 0) {
          EXPECT_FALSE(ret) << ctx;
        }
      }
    }
  }
  EXPECT_GT(false_results, runs / 2);
}

// With activity lines on, each step writes its line: the fork, every core
// test (whose value can only be F: a satisfiable one is impossible), the
// correction sets and the hitting-set updates.
TEST(SeedMus, ActivityLinesNameTheSteps) {
  int checked = 0;
  for (const Named& nf : formulas(20, 13)) {
    const GroundTruth gt = groundTruth(nf.f);
    if (gt.satisfiable || gt.hardUnsat) continue;
    Harness h(nf.f, kBackends[checked % 4], Config());
    h.prepare();
    if (h.collapsed) continue;
    h.m->opts.print_activity_line = true;
    std::vector<Lit> cand_maybes = h.propose(allGroups(nf.f), {}, {}), cand_crits;
    std::string out;
    EXPECT_TRUE(quietly([&] { return h.m->allMusFindMus(h.all, cand_crits, cand_maybes); }, out));
    std::istringstream lines(out);
    int tests = 0, forks = 0, ups = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string t0, t1, tag;
      words >> t0 >> t1 >> tag;
      if (tag == "fork") forks++;
      if (tag == "up") ups++;
      if (tag == "test") {
        tests++;
        EXPECT_NE(line.find(" val = F may remove "), std::string::npos) << line;
      }
    }
    EXPECT_EQ(forks, 1) << out;
    EXPECT_GE(tests, 1) << out;
    EXPECT_GE(ups, tests) << out;
    ASSERT_EQ(h.muses.size(), 1u);
    EXPECT_TRUE(std::count(gt.muses.begin(), gt.muses.end(), sorted(h.muses[0])));
    checked++;
  }
  EXPECT_GE(checked, 5);
}

// Guided enumeration with each MUS search finds exactly the MUSes of the
// formula, each once.
TEST(SeedMus, GuidedEnumerationOverEitherSearchIsExact) {
  int unsat = 0;
  for (const Named& nf : formulas(45, 77)) {
    const GroundTruth gt = groundTruth(nf.f);
    if (gt.satisfiable) continue;
    {
      // A group the hard clauses falsify outright is all that enumeration
      // looks at; the family is then that group alone.
      Harness probe(nf.f, kBackends[0], Config());
      probe.prepare();
      if (probe.collapsed) continue;
    }
    unsat++;
    for (const Backend& b : kBackends)
      for (bool bt : {false, true}) {
        const std::string ctx = nf.name + " " + b.name + (bt ? " backtracking" : " seed extraction");
        Harness h(nf.f, b, Config());
        h.learn = false;  // the enumeration learns through its own wrapper
        h.m->opts.allmus_algorithm = zelkor::ALL_ALG_GUIDED;
        h.m->opts.allmus_use_bt = bt;
        std::string out;
        const bool ret = quietly([&] { return h.m->findAllMus(); }, out);
        EXPECT_TRUE(ret) << ctx;
        EXPECT_NE(out.find(std::to_string(gt.muses.size()) + " MUSes found\n"), std::string::npos) << ctx << out;
        EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
        EXPECT_EQ(h.bad_cs, "") << ctx;
        std::vector<std::vector<int>> got;
        for (const auto& mu : h.muses) got.push_back(sorted(mu));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, gt.muses) << ctx;
        EXPECT_EQ(h.m->stats.num_muses, gt.muses.size()) << ctx;
      }
  }
  EXPECT_GE(unsat, 25);
}

}  // namespace
