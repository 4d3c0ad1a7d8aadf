// Seed MUS extraction (allmus_find_mus), driven in-process the way guided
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
#include "zelkor/backends.h"
#include "zelkor/control.h"
#include "zelkor/zelkor.h"

namespace {

using namespace zelkortest;
using zelkor::BaseSolver;
using zelkor::Lit;
using zelkor::MUSSolver;

typedef std::unique_ptr<BaseSolver> (*Factory)();

struct Backend {
  const char* name;
  Factory make;
};

const Backend kBackends[] = {
    {"minisat", zelkor::make_minisat_solver},
    {"minisat-simp", zelkor::make_minisat_simp_solver},
    {"glucose", zelkor::make_glucose_solver},
    {"glucose-simp", zelkor::make_glucose_simp_solver},
};

struct Config {
  bool mr = true, eagerrmr = true, mcsrotate = true, fbeq = true;
  std::string name() const {
    std::ostringstream o;
    o << "mr=" << mr << " eagerrmr=" << eagerrmr << " mcs-rotate=" << mcsrotate << " fbeq=" << fbeq;
    return o.str();
  }
};

const Config kConfigs[] = {
    {true, true, true, true}, {false, true, true, true}, {true, false, true, true},
    {true, true, false, true}, {true, true, true, false},
};

// Runs an entry point with standard output captured (the searches print
// their closing lines there). An exception ends the capture first, so that
// the failure it causes is seen.
template <class F>
bool quietly(F run, std::string& out) {
  testing::internal::CaptureStdout();
  try {
    const bool r = run();
    out = testing::internal::GetCapturedStdout();
    return r;
  } catch (...) {
    out = testing::internal::GetCapturedStdout();
    throw;
  }
}

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string groupList(const std::vector<int>& gs) {
  std::string s = "{";
  for (size_t i = 0; i < gs.size(); i++) s += (i ? " " : "") + std::to_string(gs[i]);
  return s + "}";
}

bool subsetOf(const std::vector<int>& a, const std::vector<int>& b) {
  const std::set<int> bs(b.begin(), b.end());
  for (int x : a)
    if (!bs.count(x)) return false;
  return true;
}

// Why model m does not witness that removing groups cs from f leaves the rest
// satisfiable, or "".
std::string witnessError(const Gcnf& f, const std::vector<int>& cs, const zelkor::model_t& m) {
  const std::set<int> in(cs.begin(), cs.end());
  for (const auto& [g, c] : f.clauses) {
    if (g != 0 && in.count(g)) continue;
    bool sat = false;
    for (int x : c) {
      const int v = std::abs(x) - 1;
      if (v < (int)m.size() && m.value(Minisat::mkLit(v, x < 0)) == zelkor::l_True) sat = true;
    }
    if (!sat) return g == 0 ? "a hard clause is false" : "group " + std::to_string(g) + " is false";
  }
  return "";
}

// The engine prepared for enumeration over all soft groups, as the
// enumeration entry point leaves it, with recording sinks.
struct Harness {
  zelkor::Wcnf w;
  std::unique_ptr<BaseSolver> s;
  std::unique_ptr<MUSSolver> m;
  const Gcnf& f;
  std::vector<Lit> all;  // internal candidate literals
  // The hard clauses falsify a group at level 0; that group alone is then
  // the enumeration's only candidate.
  bool collapsed = false;

  std::vector<std::vector<int>> muses;
  int nonminimal_muses = 0;
  int cs_reports = 0;
  std::string bad_cs;
  int interrupt_after_cs = 0;
  bool learn = true;  // the sink learns correction sets in the hitting-set solver

  Harness(const Gcnf& f, const Backend& b, const Config& c) : s(b.make()), f(f) {
    m.reset(new MUSSolver(w, s.get()));
    m->single_mus = false;
    m->mr = c.mr;
    m->eager_rmr = c.eagerrmr;
    m->mcs_rotate = c.mcsrotate;
    m->fbeq = c.fbeq;
    m->amc = false;
    m->print_activity_line = false;
    for (const auto& [g, cl] : f.clauses) {
      std::vector<Lit> lits;
      for (int x : cl) lits.push_back(Minisat::mkLit(std::abs(x) - 1, x < 0));
      w.addClause(lits, g);
    }
    w.relax();
    m->register_mus_callback([this](const std::vector<Lit>& mus, bool minimal) {
      if (!minimal) nonminimal_muses++;
      muses.push_back(groups(mus));
    });
    m->register_cs_callback([this](const std::vector<Lit>& cs, const zelkor::model_t& model, bool) {
      cs_reports++;
      const std::string e = witnessError(this->f, groups(cs), model);
      if (bad_cs.empty() && !e.empty()) bad_cs = groupList(groups(cs)) + ": " + e;
      if (learn) learnCS(cs);
      if (interrupt_after_cs == cs_reports) zelkor::getGlobalControl().asynch_interrupt = true;
    });
  }
  ~Harness() { zelkor::getGlobalControl().asynch_interrupt = false; }

  std::vector<int> groups(const std::vector<Lit>& ls) const {
    std::vector<int> gs;
    for (Lit l : ls) gs.push_back(w.bvarIdx(l));
    return gs;
  }
  Lit internal(int g) const { return m->ex2in(Minisat::mkLit(w.varFromBvarIdx(g))); }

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
    m->hssolver = s->clone_blank();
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
    s->setBvars(m->firstbvar);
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
      const bool want = in.count(w.bvarIdx(m->in2ex(b))) > 0;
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

struct Named {
  std::string name;
  Gcnf f;
};

// Small unsatisfiable-leaning formulas of 6 to 14 soft groups, as in the
// other enumeration tests: CNF as groups, grouped CNF with hard clauses and
// empty groups, grouped 3-SAT with large groups.
std::vector<Named> formulas(int count, uint64_t salt) {
  std::vector<Named> out;
  for (uint64_t seed = 0; (int)out.size() < count; seed++) {
    Rng rng(seed * 6007 + salt);
    const int kind = (int)(seed % 3);
    Gcnf f;
    if (kind == 0) {
      f = asGroups(randomMixed(rng, rng.range(3, 5), rng.range(6, 14), 1, 3));
    } else if (kind == 1) {
      f = groupClauses(rng, randomMixed(rng, rng.range(4, 6), rng.range(10, 22), 1, 3), 0.2, 3, 0.15);
    } else {
      f = groupClauses(rng, randomKSat(rng, rng.range(6, 7), rng.range(30, 40), 3), 0.1, 4, 0.1);
    }
    if (kind > 0 && (f.maxGroup < 6 || f.maxGroup > 14)) continue;
    static const char* const names[] = {"cnf", "gcnf", "grouped 3-sat"};
    out.push_back({std::string(names[kind]) + " seed " + std::to_string(seed), f});
  }
  return out;
}

std::vector<int> allGroups(const Gcnf& f) {
  std::vector<int> gs;
  for (int g = 1; g <= f.maxGroup; g++) gs.push_back(g);
  return gs;
}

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
    for (int g = 1; g <= f.maxGroup; g++)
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
    const size_t nconfigs = sizeof kConfigs / sizeof kConfigs[0];
    for (size_t bi = 0; bi < 4; bi++)
      for (size_t si = 0; si < seeds.size(); si++) {
        const SeedCase& sc = seeds[si];
        const Config& c = kConfigs[(si + bi + (size_t)unsat) % nconfigs];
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
        const int solves_before = h.m->satSolves;
        const bool ret = h.m->allmus_find_mus(h.all, cand_crits, cand_maybes);
        runs++;
        if (h.m->satSolves == solves_before) hs_decided++;
        EXPECT_TRUE(ret) << ctx;
        ASSERT_EQ(h.muses.size(), 1u) << ctx;
        EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
        const std::vector<int> mus = sorted(h.muses[0]);
        EXPECT_TRUE(truth.count(mus)) << ctx << ": " << groupList(mus) << " is no MUS";
        EXPECT_TRUE(subsetOf(mus, sc.seed)) << ctx << ": " << groupList(mus) << " leaves the seed";
        EXPECT_EQ(h.bad_cs, "") << ctx;
        // The MUS stays on the main engine's assumption list for the caller.
        std::vector<int> left;
        for (Lit a : h.s->assumptions()) left.push_back(h.w.bvarIdx(h.m->in2ex(~a)));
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
      const int solves_before = h.m->satSolves;
      zelkor::getGlobalControl().asynch_interrupt = true;
      const bool ret = h.m->allmus_find_mus(h.all, cand_crits, cand_maybes);
      zelkor::getGlobalControl().asynch_interrupt = false;
      EXPECT_TRUE(ret) << nf.name;
      EXPECT_EQ(h.m->satSolves, solves_before) << nf.name;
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
    EXPECT_TRUE(h.m->allmus_find_mus(h.all, cand_crits, cand_maybes)) << b.name;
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
      ASSERT_TRUE(ref.m->allmus_find_mus(ref.all, cc, cm));
      for (int k = 0; k <= ref.cs_reports; k++) {
        const std::string ctx = nf.name + " " + b.name + " interrupt after CS " + std::to_string(k);
        Harness h(nf.f, b, Config());
        h.prepare();
        std::vector<Lit> cand_maybes = h.propose(allGroups(nf.f), {}, {}), cand_crits;
        if (k == 0)
          zelkor::getGlobalControl().asynch_interrupt = true;
        else
          h.interrupt_after_cs = k;
        const bool ret = h.m->allmus_find_mus(h.all, cand_crits, cand_maybes);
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
    h.m->print_activity_line = true;
    std::vector<Lit> cand_maybes = h.propose(allGroups(nf.f), {}, {}), cand_crits;
    std::string out;
    EXPECT_TRUE(quietly([&] { return h.m->allmus_find_mus(h.all, cand_crits, cand_maybes); }, out));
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
        h.m->allmus_algorithm = zelkor::ALL_ALG_GUIDED;
        h.m->allmus_use_bt = bt;
        std::string out;
        const bool ret = quietly([&] { return h.m->find_all_mus(); }, out);
        EXPECT_TRUE(ret) << ctx;
        EXPECT_NE(out.find(std::to_string(gt.muses.size()) + " MUSes found\n"), std::string::npos) << ctx << out;
        EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
        EXPECT_EQ(h.bad_cs, "") << ctx;
        std::vector<std::vector<int>> got;
        for (const auto& mu : h.muses) got.push_back(sorted(mu));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, gt.muses) << ctx;
        EXPECT_EQ(h.m->num_muses, gt.muses.size()) << ctx;
      }
  }
  EXPECT_GE(unsat, 25);
}

// Guided enumeration over seed extraction on formulas of about 20 to 30
// groups, too many for the brute force: its family of MUSes must equal that
// of unguided enumeration, each MUS once. These runs learn many correction
// sets while a MUS search holds the hitting-set solver above level 0.
TEST(SeedMus, GuidedAgreesWithUnguidedOnLargerFormulas) {
  int compared = 0;
  size_t total = 0;
  for (uint64_t seed = 0; seed < 40; seed++) {
    Rng rng(seed + 5000);
    const int n = rng.range(5, 6);
    // Even seeds: a clause per group; odd ones: hard clauses and groups of
    // up to two clauses.
    const Gcnf f = seed % 2 == 0 ? asGroups(randomKSat(rng, n, (int)(n * 4.5), 3))
                                 : groupClauses(rng, randomKSat(rng, n + 1, (int)(n * 6), 3), 0.1, 2, 0.05);
    if (dpllSatisfiable(f.flatten())) continue;
    std::vector<std::vector<int>> fam[2];
    for (int alg = 0; alg < 2; alg++) {
      Harness h(f, kBackends[seed % 4], Config());
      h.learn = false;  // the enumeration learns through its own wrapper
      h.m->allmus_algorithm = alg == 0 ? zelkor::ALL_ALG_GUIDED : zelkor::ALL_ALG_UNGUIDED;
      h.m->allmus_use_bt = false;
      std::string out;
      const bool ret = quietly([&] { return h.m->find_all_mus(); }, out);
      EXPECT_TRUE(ret) << seed;
      EXPECT_EQ(h.nonminimal_muses, 0) << seed;
      EXPECT_EQ(h.bad_cs, "") << seed;
      for (const auto& mu : h.muses) fam[alg].push_back(sorted(mu));
      std::sort(fam[alg].begin(), fam[alg].end());
      EXPECT_EQ(std::adjacent_find(fam[alg].begin(), fam[alg].end()), fam[alg].end()) << seed << " duplicate";
    }
    EXPECT_EQ(fam[0], fam[1]) << "seed " << seed;
    if (!fam[0].empty()) {
      EXPECT_TRUE(isMUS(f, fam[0][0])) << seed;
    }
    compared++;
    total += fam[0].size();
  }
  EXPECT_GE(compared, 8);
  RecordProperty("muses_compared", (int)total);
}

}  // namespace
