// Correction-set search and minimisation, driven in-process on the MUS
// engine with a hand-made partition: some groups critical, a conflict of
// undecided ones, the rest left out.
//
// The main check is differential over generated group formulas: every set
// findMCS returns must be a correction set of the working formula (the hard
// clauses, the critical groups and the conflict without the set are
// satisfiable) and minimal (putting back any one member makes it
// unsatisfiable), decided by the tests' own DPLL procedure; the witness must
// show it, the assumption list must be as on entry, and what the sink
// receives must be witnessed by its model. That runs on all four back ends
// with correction-set rotation, backbone literals, the f_b^eq encoding and
// single-MUS mode each on and off. Fixtures pin what a right answer does not
// show: which shortcut removed a group, how many solves it took, and what a
// minimisation leaves behind in the problem model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/musengine.h"
#include "support/testutil.h"
#include "backend/backends.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using Minisat::mkLit;
using zelkor::BaseSolver;
using zelkor::lbool;
using zelkor::Lit;
using zelkor::Model;
using zelkor::MUSSolver;

struct Opts {
  int backend = 0;
  bool fbeq = true, rotate = true, backbone = false, single = true;
  std::string name() const {
    std::ostringstream o;
    o << kBackends[backend].name << (fbeq ? " fbeq" : " no-fbeq") << (rotate ? " mcs-rotate" : " no-mcs-rotate")
      << (backbone ? " mcs-backbone" : " no-mcs-backbone") << (single ? " single-mus" : " enumeration");
    return o.str();
  }
};

// The engine over f with every soft group in the SAT engine, `crits`
// critical and `conflict` undecided; groups in neither are redundant.
struct Rig {
  const Gcnf& f;
  zelkor::Wcnf w;
  std::unique_ptr<BaseSolver> s;
  std::unique_ptr<MUSSolver> m;
  std::vector<int> conflictGroups;
  std::vector<Lit> conflict;  // internal candidate literals
  int cs_reports = 0;
  std::vector<int> reported;  // groups of the last correction-set report
  Model reportedModel;
  bool reportedMinimal = true;

  Rig(const Gcnf& formula, const Opts& o, const std::vector<int>& crits, const std::vector<int>& conf)
      : f(formula), s(makeBackend(o.backend)), conflictGroups(conf) {
    m.reset(new MUSSolver(w, s.get()));
    m->single_mus = o.single;
    m->opts.fbeq = o.fbeq;
    m->opts.mcs_rotate = o.rotate;
    m->opts.mcs_backbone = o.backbone;
    m->opts.print_activity_line = false;
    loadGcnf(w, *m, f);
    // Numbers no clause carries are no groups.
    EXPECT_EQ(f.softGroups().size() + 1, w.groups().size());
    std::vector<Lit> all;
    for (zelkor::Var v : w.bvars()) all.push_back(mkLit(v));
    m->ensureSoftCls(all);
    for (int g : conf) conflict.push_back(sel(g));
    std::vector<Lit> undecided = conflict;
    for (int g : crits) undecided.push_back(sel(g));
    startPartition(*m, undecided, (int)f.softGroups().size() - (int)undecided.size());
    for (int g : crits) m->moveToCrits(~sel(g));
    m->registerCsCallback([this](const std::vector<Lit>& cs, const Model& model, bool minimal) {
      cs_reports++;
      reported.clear();
      reported = groupsOf(w, cs);
      reportedModel = inputModel(w, model);
      reportedMinimal = minimal;
    });
  }

  Lit sel(int g) const { return m->ex2in(selectorOf(w, g)); }
  std::vector<int> groups(const std::vector<Lit>& bs) const { return groupsOf(w, m->in2ex(bs)); }
  // An internal model: the listed DIMACS literals true and every other
  // input variable false; the selectors of `off` true, the others false.
  Model model(const std::vector<int>& trueLits, const std::vector<int>& off) const {
    Model mo(std::vector<lbool>((size_t)s->nUsedVars(), zelkor::l_False));
    for (int d : trueLits) {
      const zelkor::Var v = m->ex2in(w.modelVar(std::abs(d) - 1));
      if (v != var_Undef) mo[v] = d > 0 ? zelkor::l_True : zelkor::l_False;
    }
    for (int g : off) mo[Minisat::var(sel(g))] = zelkor::l_True;
    return mo;
  }
  int solvesOf(zelkor::SolveType t) const {
    auto it = m->stats.solvestats.find(t);
    if (it == m->stats.solvestats.end()) return 0;
    const zelkor::SolveStats& st = it->second;
    return (int)(st.times_sat.size() + st.times_unsat.size() + st.times_undef.size());
  }
  // The hard clauses the engine derived; the model's own stay as read.
  size_t hardClauses() const {
    EXPECT_EQ((size_t)f.subset({}).clauses.size(), w.getGroupClauses(0).size());
    return m->derived.clauses.size();
  }
};

// Clause truth under a model over the model's own numbering (external).
bool trueUnder(const Clause& c, const Model& ext) {
  for (int x : c) {
    const int v = std::abs(x) - 1;
    if (v < (int)ext.size() && ext.value(mkLit(v, x < 0)) == zelkor::l_True) return true;
  }
  return false;
}

Model toExternal(const Rig& r, const Model& in) {
  Model ext(std::vector<lbool>((size_t)r.f.nvars, zelkor::l_Undef));
  for (int v = 0; v < (int)in.size(); v++) {
    const zelkor::Var e = r.m->in2ex(v);
    if (e != var_Undef && e < r.w.nXVars()) ext[r.w.inputVar(e)] = in[v];
  }
  return ext;
}

// Why groups cs are not witnessed by the external model: every hard clause
// and every clause of `on` true, some clause of each cs group false.
std::string witnessFault(const Gcnf& f, const Model& ext, const std::vector<int>& on, const std::vector<int>& cs) {
  std::vector<char> isOn((size_t)f.maxGroup + 1, 0), violated((size_t)f.maxGroup + 1, 0);
  isOn[0] = 1;
  for (int g : on) isOn[(size_t)g] = 1;
  for (const auto& [g, c] : f.clauses) {
    if (trueUnder(c, ext)) continue;
    if (isOn[(size_t)g]) return "the model falsifies a clause of switched-on group " + std::to_string(g);
    violated[(size_t)g] = 1;
  }
  for (int g : cs)
    if (!violated[(size_t)g]) return "the model satisfies group " + std::to_string(g) + " of the set";
  return "";
}

std::vector<int> minus(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> out;
  for (int x : a)
    if (std::find(b.begin(), b.end(), x) == b.end()) out.push_back(x);
  return out;
}

std::vector<int> plus(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string list(const std::vector<int>& gs) {
  std::string s;
  for (int g : gs) s += " " + std::to_string(g);
  return s;
}

// "" when cs is a correction set of hard + crits + conflict, and with
// `minimal` also one no member of which can be put back.
std::string csFault(const Gcnf& f, const std::vector<int>& crits, const std::vector<int>& conflict,
                    const std::vector<int>& cs, bool minimal) {
  if (cs.empty()) return "empty set";
  std::set<int> seen;
  for (int g : cs) {
    if (!seen.insert(g).second) return "group " + std::to_string(g) + " twice";
    if (std::find(conflict.begin(), conflict.end(), g) == conflict.end())
      return "group " + std::to_string(g) + " is not undecided";
  }
  const std::vector<int> rest = plus(crits, minus(conflict, cs));
  if (!dpllSatisfiable(f.subset(rest))) return "not a correction set:" + list(cs);
  if (minimal)
    for (int g : cs)
      if (dpllSatisfiable(f.subset(plus(rest, {g}))))
        return "not minimal: group " + std::to_string(g) + " can stay in:" + list(cs);
  return "";
}

// A working formula over a generated group formula: critical groups whose
// hard part is satisfiable, and a conflict of other groups that makes it
// unsatisfiable, so that correction sets exist and none is empty.
struct Work {
  Gcnf f;
  std::vector<int> crits, conflict;
};

bool makeWork(uint64_t seed, Work& out) {
  Rng rng(seed);
  const int n = rng.range(4, 9);
  Cnf base = rng.coin() ? randomKSat(rng, n, n * rng.range(4, 7), 3) : randomMixed(rng, n, n * rng.range(3, 6), 1, 4);
  Gcnf f = groupClauses(rng, base, rng.chance(0.5) ? 0.0 : 0.15, rng.range(1, 3), 0.1);
  if (f.maxGroup < 3 || f.maxGroup > 40) return false;
  if (!dpllSatisfiable(f.subset({})) || dpllSatisfiable(f.flatten())) return false;
  std::vector<int> order;
  for (int g : f.softGroups()) order.push_back(g);
  for (size_t i = order.size(); i > 1; i--) std::swap(order[i - 1], order[rng.below(i)]);
  // Critical: a satisfiable prefix, sometimes none.
  std::vector<int> crits;
  const int want = rng.coin() ? 0 : rng.range(1, std::max(1, f.maxGroup / 3));
  for (int g : order) {
    if ((int)crits.size() >= want) break;
    if (dpllSatisfiable(f.subset(plus(crits, {g})))) crits.push_back(g);
  }
  std::vector<int> conflict = minus(order, crits);
  // Drop some undecided groups while the working formula stays
  // unsatisfiable: a conflict short of all the other groups.
  for (size_t i = 0; i < conflict.size();) {
    if (rng.chance(0.3)) {
      std::vector<int> less = conflict;
      less.erase(less.begin() + (long)i);
      if (!dpllSatisfiable(f.subset(plus(crits, less)))) {
        conflict = less;
        continue;
      }
    }
    i++;
  }
  out = {f, crits, conflict};
  return true;
}

//------------------------------------------------------------------------------------------------

TEST(McsDifferential, EveryMcsIsAMinimalCorrectionSet) {
  int formulas = 0, calls = 0, nontrivial = 0, hardAdded = 0, rotated = 0, backboned = 0;
  for (uint64_t seed = 1; formulas < 160 && seed < 5000; seed++) {
    Work wk;
    if (!makeWork(seed, wk)) continue;
    formulas++;
    for (int combo = 0; combo < 16; combo++) {
      Opts o;
      o.backend = (int)((seed + (uint64_t)combo) % 4);
      o.fbeq = combo & 1;
      o.rotate = combo & 2;
      o.backbone = combo & 4;
      o.single = combo & 8;
      SCOPED_TRACE("seed " + std::to_string(seed) + " " + o.name() + "\n" + toGcnf(wk.f) + "critical:" +
                   list(wk.crits) + "\nconflict:" + list(wk.conflict));
      Rig r(wk.f, o, wk.crits, wk.conflict);
      const std::vector<Lit> asBefore = r.s->assumptions();
      const size_t hardBefore = r.hardClauses();
      std::vector<Lit> cs;
      lbool val;
      std::vector<int> first;  // the set before minimisation, when known
      if (seed % 2) {
        val = r.m->findMCS(*r.s, r.conflict, {}, false, true, cs);
      } else {
        // The two halves by hand: the set of the first solve is known.
        val = r.m->findCS(*r.s, r.conflict, cs);
        ASSERT_EQ(zelkor::l_True, val);
        first = r.groups(cs);
        ASSERT_EQ("", csFault(wk.f, wk.crits, wk.conflict, first, false));
        // A group switched off may still be satisfied (no f_b^eq for it).
        ASSERT_EQ("", witnessFault(wk.f, toExternal(r, r.m->mcs_witness), plus(wk.crits, minus(wk.conflict, first)),
                                   {}));
        val = r.m->findMCSHint(*r.s, r.conflict, {}, false, true, cs, r.m->mcs_witness);
      }
      calls++;
      ASSERT_EQ(zelkor::l_True, val);
      const std::vector<int> gs = r.groups(cs);
      ASSERT_EQ("", csFault(wk.f, wk.crits, wk.conflict, gs, true));
      // The witness shows the set, as does what the sink got.
      EXPECT_EQ("", witnessFault(wk.f, toExternal(r, r.m->mcs_witness), plus(wk.crits, minus(wk.conflict, gs)), gs));
      ASSERT_EQ(1, r.cs_reports);
      EXPECT_FALSE(r.reportedMinimal && r.reported.size() > 1);
      for (int g : gs) EXPECT_NE(r.reported.end(), std::find(r.reported.begin(), r.reported.end(), g)) << g;
      EXPECT_EQ("", witnessFault(wk.f, r.reportedModel, wk.crits, r.reported));
      // The engine is back where it was.
      EXPECT_EQ(asBefore, r.s->assumptions());
      EXPECT_EQ(0, r.s->decisionLevel());
      // csadded counts a first set of one group, which needs no solve.
      if (!first.empty()) {
        EXPECT_EQ(first.size() == 1 ? 1 : 0, r.m->stats.csadded);
      }
      EXPECT_LE(r.m->stats.csadded, 1);
      if (r.m->stats.csadded == 1) {
        EXPECT_EQ(0, r.solvesOf(zelkor::MCS_SOLVE));
      }
      if (!o.rotate) {
        EXPECT_EQ(0, r.m->stats.mcs_rotate_removals);
        EXPECT_TRUE(r.m->stats.mcs_rotate_times.empty());
      }
      if (!o.backbone) {
        EXPECT_EQ(0, r.m->stats.mcs_backbone_literals);
      }
      rotated += r.m->stats.mcs_rotate_removals;
      backboned += r.m->stats.mcs_backbone_literals;
      if (r.solvesOf(zelkor::MCS_SOLVE) > 0) nontrivial++;

      // Only enumeration on the main engine keeps the last blocking clause
      // as a hard clause: the negated selectors of a set between the MCS
      // and the first set found.
      if (o.single) {
        EXPECT_EQ(hardBefore, r.hardClauses());
      } else {
        EXPECT_LE(r.hardClauses(), hardBefore + 1);
        if (r.hardClauses() == hardBefore + 1) {
          hardAdded++;
          const std::vector<Lit>& c = r.m->derived.clauses[hardBefore];
          std::vector<int> blocked;
          for (size_t k = 0; k < c.size(); k++) {
            ASSERT_TRUE(Minisat::sign(c[k]));
            ASSERT_TRUE(r.w.isBvar(c[k]));
            blocked.push_back(r.w.groupNumber(r.w.bvarIdx(c[k])));
          }
          EXPECT_GE(blocked.size(), 2u);
          for (int g : gs) EXPECT_NE(blocked.end(), std::find(blocked.begin(), blocked.end(), g)) << g;
          for (int g : blocked) {
            if (!first.empty()) {
              EXPECT_NE(first.end(), std::find(first.begin(), first.end(), g)) << g;
            }
          }
        }
      }
      if (HasFailure()) return;
    }
  }
  std::printf("[ figures  ] %d formulas, %d MCSes checked (%d needed minimisation solves), %d blocking clauses "
              "kept as hard clauses, %d rotation removals, %d backbone literals\n",
              formulas, calls, nontrivial, hardAdded, rotated, backboned);
  EXPECT_GE(formulas, 100);
  // The paths the checks are about were taken.
  EXPECT_GT(nontrivial, calls / 10);
  EXPECT_GT(hardAdded, 0);
  EXPECT_GT(rotated, 0);
  EXPECT_GT(backboned, 0);
}

// Successive searches on one engine, as extraction makes them: each MCS
// decided (one group critical, the rest out of the conflict), and the next
// search must still return a minimal correction set of what is left, with
// every earlier blocking clause still in the engine.
TEST(McsDifferential, SuccessiveSearchesStayMinimal) {
  int formulas = 0, searches = 0;
  for (uint64_t seed = 7000; formulas < 60 && seed < 9000; seed++) {
    Work wk;
    if (!makeWork(seed, wk)) continue;
    formulas++;
    Opts o;
    o.backend = (int)(seed % 4);
    o.rotate = seed % 3 != 0;
    o.backbone = seed % 5 < 2;
    o.fbeq = seed % 7 != 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + " " + o.name() + "\n" + toGcnf(wk.f));
    Rig r(wk.f, o, wk.crits, wk.conflict);
    std::vector<int> crits = wk.crits, conflict = wk.conflict;
    while (!conflict.empty()) {
      std::vector<Lit> cs;
      const lbool val = r.m->findMCS(r.conflict, {}, false, true, cs);
      if (val == zelkor::l_False) {
        // The critical groups alone are unsatisfiable.
        EXPECT_FALSE(dpllSatisfiable(wk.f.subset(crits)));
        break;
      }
      ASSERT_EQ(zelkor::l_True, val);
      searches++;
      const std::vector<int> gs = r.groups(cs);
      ASSERT_EQ("", csFault(wk.f, crits, conflict, gs, true)) << "critical:" << list(crits)
                                                               << " conflict:" << list(conflict);
      r.m->moveToCrits(~cs[0]);
      crits.push_back(gs[0]);
      for (size_t i = 1; i < cs.size(); i++) r.m->markRedundant(cs[i]);
      conflict = minus(conflict, gs);
      std::vector<Lit> left;
      for (Lit b : r.conflict)
        if (r.m->isUndecided(b)) left.push_back(b);
      r.conflict = left;
    }
    // What is left critical is unsatisfiable: every step kept the working
    // formula so.
    EXPECT_FALSE(dpllSatisfiable(wk.f.subset(crits)));
    if (HasFailure()) return;
  }
  std::printf("[ figures  ] %d formulas, %d successive MCSes checked\n", formulas, searches);
  EXPECT_GE(formulas, 40);
}

// A propagation budget cuts the search short: findCS gives l_Undef and no
// set, or minimisation gives l_Undef with a correction set that is still
// reported (as not minimal) and the assumption list restored.
TEST(McsDifferential, ExhaustedBudgetLeavesACorrectionSet) {
  int undefCS = 0, undefMin = 0, complete = 0;
  for (uint64_t seed = 20000; seed < 20400; seed++) {
    Work wk;
    if (!makeWork(seed, wk)) continue;
    for (int64_t budget : {0, 3, 10, 30, 100}) {
      Opts o;
      o.backend = (int)(seed % 4);
      o.rotate = seed % 2;
      SCOPED_TRACE("seed " + std::to_string(seed) + " budget " + std::to_string(budget) + " " + o.name());
      Rig r(wk.f, o, wk.crits, wk.conflict);
      const std::vector<Lit> asBefore = r.s->assumptions();
      r.s->setPropagationBudget((int64_t)r.s->getStats().propagations + budget);
      std::vector<Lit> cs;
      const lbool val = r.m->findMCS(r.conflict, {}, false, true, cs);
      EXPECT_EQ(asBefore, r.s->assumptions());
      EXPECT_EQ(0, r.s->decisionLevel());
      if (val == zelkor::l_Undef && cs.empty()) {
        undefCS++;
        EXPECT_EQ(0, r.cs_reports);
      } else if (val == zelkor::l_Undef) {
        undefMin++;
        EXPECT_EQ("", csFault(wk.f, wk.crits, wk.conflict, r.groups(cs), false));
        EXPECT_EQ(1, r.cs_reports);
      } else {
        ASSERT_EQ(zelkor::l_True, val);
        complete++;
        EXPECT_EQ("", csFault(wk.f, wk.crits, wk.conflict, r.groups(cs), true));
      }
      if (HasFailure()) return;
    }
  }
  std::printf("[ figures  ] budget runs: %d stopped in the first solve, %d during minimisation, %d complete\n",
              undefCS, undefMin, complete);
  EXPECT_GT(undefCS, 0);
  EXPECT_GT(undefMin, 0);
  EXPECT_GT(complete, 0);
}

//------------------------------------------------------------------------------------------------
// Fixtures: a given correction set and witness (findMCSHint), so that the
// path through rotation, backbone and solves is known.

TEST(McsFixtures, KnownMinimisations) {
  struct Case {
    const char* name;
    Gcnf f;
    std::vector<int> crits, conflict;
    std::vector<int> cs;         // the given set, in conflict order
    std::vector<int> trueLits;   // of the given witness (others false)
    bool rotate, backbone, single;
    std::vector<int> expectCs;   // the result, in order
    int mcsSolves, rotateRemovals, backboneLits;
    bool hardAdded;
  };
  // x = 1, y = 2, z = 3.
  const Gcnf twoUnits = gcnfOf({{1, {1}}, {2, {2}}, {3, {-1}}});
  const Gcnf hardBlocksY = gcnfOf({{0, {-2, 3}}, {1, {1}}, {2, {2}}, {3, {-1}}});
  const Gcnf threeCopies = gcnfOf({{1, {1}}, {2, {1}}, {3, {1}}, {4, {-1}}});
  const Gcnf twoClauseGroup = gcnfOf({{1, {1}}, {1, {2}}, {2, {2}}, {3, {-1}}});
  // Groups 1 (y or a) and 2 (~y or b) with ~a, ~b and y critical: y occurs
  // in both clauses but with both signs, so it is no backbone literal; the
  // only MCS is {2}.
  const Gcnf bothSigns = gcnfOf({{1, {2, 4}}, {2, {-2, 5}}, {3, {-4}}, {4, {-5}}, {5, {2}}});
  const std::vector<Case> cases = {
      // Rotation off: one solve switches group 2 on, and {1} is left.
      {"one solve", twoUnits, {3}, {1, 2}, {1, 2}, {}, false, false, true, {1}, 1, 0, 0, false},
      // Rotation on: flipping y satisfies group 2 with no solve; x cannot
      // be flipped, as the critical {~x} would break.
      {"rotation instead of a solve", twoUnits, {3}, {1, 2}, {1, 2}, {}, true, false, true, {1}, 0, 1, 0, false},
      // The same flip of y would break the hard (~y or z).
      {"rotation refused by a hard clause", hardBlocksY, {3}, {1, 2}, {1, 2}, {}, true, false, true, {1}, 1, 0, 0,
       false},
      // An MCS of three: the closing solve is unsatisfiable. Enumeration
      // keeps its blocking clause as a hard clause; single-MUS mode does
      // not.
      {"mcs of three, enumeration", threeCopies, {4}, {1, 2, 3}, {1, 2, 3}, {}, true, false, false, {1, 2, 3}, 1, 0,
       0, true},
      {"mcs of three, single", threeCopies, {4}, {1, 2, 3}, {1, 2, 3}, {}, true, false, true, {1, 2, 3}, 1, 0, 0,
       false},
      // x is in every clause of the set: assumed false, once.
      {"backbone literal", threeCopies, {4}, {1, 2, 3}, {1, 2, 3}, {}, false, true, false, {1, 2, 3}, 1, 0, 1, true},
      {"both signs are no backbone", bothSigns, {3, 4, 5}, {1, 2}, {1, 2}, {2}, false, true, true, {2}, 1, 0, 0,
       false},
      // A group of two clauses: neither rotation nor backbone acts.
      {"two-clause group", twoClauseGroup, {3}, {1, 2}, {1, 2}, {}, true, true, true, {1}, 1, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Opts o;
    o.rotate = k.rotate;
    o.backbone = k.backbone;
    o.single = k.single;
    Rig r(k.f, o, k.crits, k.conflict);
    std::vector<Lit> cs;
    for (int g : k.cs) cs.push_back(r.sel(g));
    const size_t hardBefore = r.hardClauses();
    const lbool val = r.m->findMCSHint(r.conflict, {}, false, true, cs, r.model(k.trueLits, k.cs));
    EXPECT_EQ(zelkor::l_True, val);
    EXPECT_EQ(k.expectCs, r.groups(cs));
    EXPECT_EQ(k.mcsSolves, r.solvesOf(zelkor::MCS_SOLVE));
    EXPECT_EQ(k.rotateRemovals, r.m->stats.mcs_rotate_removals);
    EXPECT_EQ(k.backboneLits, r.m->stats.mcs_backbone_literals);
    EXPECT_EQ(k.hardAdded ? hardBefore + 1 : hardBefore, r.hardClauses());
    EXPECT_EQ(k.crits.size(), r.s->assumptions().size());
    EXPECT_EQ(1, r.cs_reports);
  }
}

TEST(McsFixtures, MinimisationOnACopyLeavesTheModelAlone) {
  // Enumeration minimises on copies of the main engine too; only the main
  // engine's last blocking clause becomes a hard clause of the engine.
  const Gcnf f = gcnfOf({{1, {1}}, {2, {1}}, {3, {1}}, {4, {-1}}});
  for (int b = 0; b < 4; b++) {
    Opts o;
    o.backend = b;
    o.single = false;
    SCOPED_TRACE(o.name());
    Rig r(f, o, {4}, {1, 2, 3});
    std::unique_ptr<BaseSolver> copy = r.s->clone();
    copy->assumptions() = r.s->assumptions();
    const std::vector<Lit> asBefore = copy->assumptions();
    const size_t hardBefore = r.hardClauses();
    std::vector<Lit> cs = {r.sel(1), r.sel(2), r.sel(3)};
    EXPECT_EQ(zelkor::l_True, r.m->findMCSHint(*copy, r.conflict, {}, false, true, cs, r.model({}, {1, 2, 3})));
    EXPECT_EQ(std::vector<int>({1, 2, 3}), r.groups(cs));
    EXPECT_EQ(hardBefore, r.hardClauses());
    EXPECT_EQ(asBefore, copy->assumptions());
    // The blocking clause stays in the copy: the three cannot all be
    // switched off there any more, with group 4 on.
    copy->assumptions().push_back(r.sel(1));
    copy->assumptions().push_back(r.sel(2));
    copy->assumptions().push_back(r.sel(3));
    EXPECT_EQ(zelkor::l_False, copy->solve());
    copy->cancelUntil(0);
    // The main engine has no such clause.
    r.s->assumptions().push_back(r.sel(1));
    r.s->assumptions().push_back(r.sel(2));
    r.s->assumptions().push_back(r.sel(3));
    EXPECT_EQ(zelkor::l_True, r.s->solve());
    r.s->cancelUntil(0);
  }
}

TEST(McsFixtures, SingletonSetNeedsNoMinimisation) {
  // With {x} critical only {~x} can be switched off.
  const Gcnf f = gcnfOf({{1, {1}}, {2, {-1}}});
  for (int b = 0; b < 4; b++) {
    Opts o;
    o.backend = b;
    SCOPED_TRACE(o.name());
    Rig r(f, o, {1}, {2});
    std::vector<Lit> cs;
    EXPECT_EQ(zelkor::l_True, r.m->findMCS(r.conflict, {}, false, true, cs));
    EXPECT_EQ(std::vector<int>({2}), r.groups(cs));
    EXPECT_EQ(1, r.m->stats.csadded);
    EXPECT_EQ(1, r.solvesOf(zelkor::CS_SOLVE));
    EXPECT_EQ(0, r.solvesOf(zelkor::MCS_SOLVE));
    // A set of one group is minimal, whatever the search says.
    EXPECT_EQ(1, r.cs_reports);
    EXPECT_TRUE(r.reportedMinimal);
  }
}

TEST(McsFixtures, CriticalGroupsAloneUnsatisfiable) {
  const Gcnf f = gcnfOf({{1, {1}}, {2, {-1}}, {3, {2}}});
  Rig r(f, Opts(), {1, 2}, {3});
  std::vector<Lit> cs;
  EXPECT_EQ(zelkor::l_False, r.m->findMCS(r.conflict, {}, false, true, cs));
  EXPECT_TRUE(cs.empty());
  EXPECT_EQ(0, r.cs_reports);
}

TEST(McsFixtures, RotationToAModelOfEverythingIsASatInstance) {
  // Nothing needs switching off: flipping x and then y satisfies both
  // groups of the given set, so the witness becomes a model of the whole
  // working formula.
  const Gcnf f = gcnfOf({{1, {1}}, {2, {2}}});
  for (int b = 0; b < 4; b++) {
    Opts o;
    o.backend = b;
    SCOPED_TRACE(o.name());
    Rig r(f, o, {}, {1, 2});
    std::vector<Lit> cs = {r.sel(1), r.sel(2)};
    EXPECT_THROW(r.m->findMCSHint(r.conflict, {}, false, true, cs, r.model({}, {1, 2})), zelkor::SatInstance);
    EXPECT_EQ(0, r.solvesOf(zelkor::MCS_SOLVE));
  }
}

TEST(McsFixtures, ActivityLines) {
  struct Case {
    bool rotate;
    std::vector<std::string> wanted;
  };
  const Gcnf f = gcnfOf({{1, {1}}, {2, {2}}, {3, {-1}}});
  const Case cases[] = {
      // Rotation removes group 2 before any solve: the closing line shows T.
      {true, {"  MCSrot ", ", 1 clauses removed\n", " val = T, finishing, cs size = 1\n"}},
      {false, {" minimizing CS size 1 conflicts = ", " diff = ", " val = T, finishing, cs size = 1\n"}},
  };
  for (const Case& k : cases) {
    Opts o;
    o.rotate = k.rotate;
    Rig r(f, o, {3}, {1, 2});
    r.m->opts.print_activity_line = true;
    std::vector<Lit> cs = {r.sel(1), r.sel(2)};
    testing::internal::CaptureStdout();
    r.m->findMCSHint(r.conflict, {}, false, true, cs, r.model({}, {1, 2}));
    const std::string out = testing::internal::GetCapturedStdout();
    for (const std::string& w : k.wanted) EXPECT_NE(std::string::npos, out.find(w)) << w << " in\n" << out;
  }
}

TEST(McsFixtures, UnsupportedModesAreRefused) {
  const Gcnf f = gcnfOf({{1, {1}}, {2, {-1}}});
  Rig r(f, Opts(), {}, {1, 2});
  std::vector<Lit> cs;
  EXPECT_THROW(r.m->findMCS(r.conflict, {}, true, true, cs), std::runtime_error);
  EXPECT_THROW(r.m->findMCS(r.conflict, {}, false, false, cs), std::runtime_error);
}

}  // namespace
