// Runs MUS enumeration in-process and records everything the sinks see, for
// the enumeration tests. A run is judged against the brute-force ground
// truth of groundtruth.h: what matters is which sets reach the sinks, with
// which flag and with which witness model, and what the entry point returns.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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
#include "support/shrink.h"
#include "support/witness.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

namespace zelkortest {

// The options that change the path an enumeration takes: the algorithm,
// allmus_find_mcses (unguided: minimise every correction set),
// allmus_use_bt (guided: backtracking search inside a seed), mr, fbeq,
// mcs_rotate, mcs_backbone, print_activity_line, hs_elim (hitting-set
// solver with the back end's elimination) and hs_classic (the CDCL engine as
// the hitting-set solver under the LBD back ends).
struct EnumConfig : MusSettings {
  int backend = 0;       // index into kEnumBackends
  bool partial = false;  // findSomeMus instead of findAllMus
  zelkor::EngineSettings engine;  // of the back end and every engine copied from it

  EnumConfig() {
    allmus_algorithm = zelkor::ALL_ALG_GUIDED;
    allmus_find_mcses = allmus_use_bt = true;
    mr = fbeq = mcs_rotate = true;
    mcs_backbone = false;
    hs_elim = false;
  }
  bool guided() const { return allmus_algorithm == zelkor::ALL_ALG_GUIDED; }
  void setGuided(bool g) { allmus_algorithm = g ? zelkor::ALL_ALG_GUIDED : zelkor::ALL_ALG_UNGUIDED; }
  std::string name() const;
};

inline const char* const kEnumBackends[4] = {"minisat", "minisat-simp", "glucose", "glucose-simp"};

inline std::string EnumConfig::name() const {
  std::ostringstream o;
  o << kEnumBackends[backend];
  if (partial)
    o << " partial";
  else if (guided())
    o << " guided" << (allmus_use_bt ? " bt" : " seed");
  else
    o << " unguided" << (allmus_find_mcses ? " find-mcses" : " no-find-mcses");
  o << (mr ? " mr" : " no-mr") << (fbeq ? " fbeq" : " no-fbeq") << (mcs_rotate ? " mcs-rotate" : " no-mcs-rotate")
    << (mcs_backbone ? " mcs-backbone" : "") << (print_activity_line ? " act-line" : "")
    << (hs_elim ? " hs-elim" : "") << (hs_classic ? " hs-classic" : "");
  return o.str();
}

// Back end number i % 4, so that walking through configurations also walks
// through the back ends.
inline void setBackend(EnumConfig& c, int i) { c.backend = i % 4; }

// Every combination of the options that guided enumeration or the searches
// and correction-set minimisation it runs consult.
inline std::vector<EnumConfig> guidedConfigs() {
  EnumConfig c;
  c.setGuided(true);
  return everyCombination(c, {&EnumConfig::allmus_use_bt, &EnumConfig::mr, &EnumConfig::fbeq, &EnumConfig::mcs_rotate,
                              &EnumConfig::mcs_backbone});
}

// Every combination of the options that unguided enumeration or the
// correction-set search it calls consults.
inline std::vector<EnumConfig> unguidedConfigs() {
  EnumConfig c;
  c.setGuided(false);
  return everyCombination(
      c, {&EnumConfig::allmus_find_mcses, &EnumConfig::mcs_rotate, &EnumConfig::fbeq, &EnumConfig::mcs_backbone});
}

// The option that splits a mode's path in two: guided, the backtracking
// search or seed MUS extraction; unguided, minimising every correction set
// or not.
inline void setSplit(EnumConfig& c, bool on) {
  if (c.guided())
    c.allmus_use_bt = on;
  else
    c.allmus_find_mcses = on;
}

// The mode's split both ways, each on every back end.
inline std::vector<EnumConfig> splitConfigs(bool guided) {
  std::vector<EnumConfig> out;
  for (bool on : {false, true})
    for (int backend = 0; backend < 4; backend++) {
      EnumConfig c;
      c.setGuided(guided);
      setSplit(c, on);
      c.backend = backend;
      out.push_back(c);
    }
  return out;
}

// Whether every correction set a run of c reports must be an MCS, flagged
// minimal or not: only unguided runs that minimise each one promise that.
inline bool everyCsIsMcs(const EnumConfig& c) { return !c.guided() && c.allmus_find_mcses; }

struct CsReport {
  std::vector<int> groups;  // sorted
  bool minimal = false;
  std::string witness_error;  // "" when the model witnesses the set
};

struct EnumResult {
  bool complete = false;
  bool sat_instance = false;  // SatInstance was raised
  std::vector<std::vector<int>> muses;         // reported with minimal = true, sorted, in report order
  int nonminimal_mus_reports = 0;
  std::vector<CsReport> cses;
  uint64_t num_muses = 0, num_mcses = 0, num_singleton_mcses = 0;
  std::string stdout_text;  // what the run printed
  // What ran, so that a failing run can be replayed and shrunk; `hooked`:
  // a hook took part, which a replay cannot repeat.
  Gcnf formula;
  EnumConfig config;
  bool hooked = false;
};

// Small formulas, each with a trait the enumeration must get right; the
// expected families come from the ground truth.
struct EnumFixture {
  std::string name;
  Gcnf f;
};

inline std::vector<EnumFixture> enumFixtures() {
  return {
      {"a group of two clauses is a MUS by itself, {2,3} another", gcnfOf({{1, {1}}, {1, {-1}}, {2, {2}}, {3, {-2}}})},
      {"hard clauses falsify group 1; {2,3} is a second MUS", gcnfOf({{0, {-1}}, {1, {1}}, {2, {2}}, {3, {-2}}})},
      {"hard clauses satisfy group 1", gcnfOf({{0, {1}}, {1, {1, 3}}, {2, {2}}, {3, {-2, -1}}})},
      {"hard clauses alone unsatisfiable", gcnfOf({{0, {1}}, {0, {-1}}, {1, {2}}, {2, {-2}}})},
      {"no soft group, hard clauses unsatisfiable", gcnfOf({{0, {1}}, {0, {-1, 2}}, {0, {-2}}})},
      {"group 1 in every MUS", gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-1, -2}}, {4, {-1}}})},
      {"empty groups 2 and 4", gcnfOf({{1, {1}}, {3, {-1}}, {5, {2}}, {6, {-2}}})},
      {"the only MUS is every group", gcnfOf({{1, {1}}, {2, {-1, 2}}, {3, {-2, 3}}, {4, {-3}}})},
      {"overlapping MUSes", gcnfOf({{1, {1}}, {2, {2}}, {3, {-1, -2}}, {4, {-1}}, {5, {-2}}})},
      {"multi-clause groups over hard clauses",
       gcnfOf({{0, {1, 2}}, {1, {-1}}, {1, {3}}, {2, {-2}}, {3, {-3, 4}}, {4, {-4}}, {4, {2, 5}}, {5, {-5, -3}}})},
      {"pigeonhole 3 into 2", asGroups(pigeonhole(2))},
      {"a soft empty clause", gcnfOf({{1, {1}}, {2, {-1}}, {3, {}}})},
      {"duplicate groups", gcnfOf({{1, {1}}, {2, {1}}, {3, {-1}}, {4, {-1}}})},
      {"tautology and repeated literals", gcnfOf({{1, {1, -1}}, {2, {2, 2}}, {3, {-2}}, {4, {3, -2}}, {5, {-3}}})},
  };
}

// Satisfiable inputs, on which enumeration raises SatInstance.
inline std::vector<EnumFixture> satFixtures() {
  return {
      {"no clauses at all", Gcnf()},
      {"two compatible groups", gcnfOf({{1, {1}}, {2, {2}}})},
      {"no soft group, hard clauses satisfiable", gcnfOf({{0, {1}}, {0, {-1, 2}}})},
      {"hard clauses and groups satisfiable together", gcnfOf({{0, {1, 2}}, {1, {-1}}, {2, {-1, 3}}, {3, {3}}})},
  };
}

using EnumHook = std::function<void(zelkor::MUSSolver&)>;

// Builds the engine over f with configuration c, lets `hook` adjust it, and
// runs findAllMus (findSomeMus when c.partial); `after` sees the engine once the run is over. Sinks
// installed by the hook are wrapped, not replaced.
inline EnumResult runEnumeration(const Gcnf& f, const EnumConfig& c, const EnumHook& hook = EnumHook(),
                                 const EnumHook& after = EnumHook()) {
  zelkor::Wcnf w;
  std::unique_ptr<zelkor::BaseSolver> s = makeBackend(c.backend, c.engine);
  zelkor::MUSSolver m(w, s.get());
  m.single_mus = false;
  m.all_muses = true;
  c.apply(m);

  loadGcnf(w, m, f);

  EnumResult r;
  r.formula = f;
  r.config = c;
  r.hooked = (bool)hook || (bool)after;
  auto toGroups = [&w](const std::vector<zelkor::Lit>& ls) {
    std::vector<int> gs = groupsOf(w, ls);
    std::sort(gs.begin(), gs.end());
    return gs;
  };
  if (hook) hook(m);
  zelkor::MUSSolver::MusCallback prev_mus = m.sinks.report_mus;
  zelkor::MUSSolver::CsCallback prev_cs = m.sinks.report_cs;
  m.registerMusCallback([&](const std::vector<zelkor::Lit>& mus, bool minimal) {
    if (minimal)
      r.muses.push_back(toGroups(mus));
    else
      r.nonminimal_mus_reports++;
    if (prev_mus) prev_mus(mus, minimal);
  });
  m.registerCsCallback([&](const std::vector<zelkor::Lit>& cs, const zelkor::Model& model, bool minimal) {
    CsReport rep;
    rep.groups = toGroups(cs);
    rep.minimal = minimal;
    rep.witness_error = witnessError(f, rep.groups, inputModel(w, model));
    r.cses.push_back(rep);
    if (prev_cs) prev_cs(cs, model, minimal);
  });

  testing::internal::CaptureStdout();
  try {
    r.complete = c.partial ? m.findSomeMus() : m.findAllMus();
  } catch (zelkor::SatInstance&) {
    r.sat_instance = true;
  }
  r.stdout_text = testing::internal::GetCapturedStdout();
  r.num_muses = m.stats.num_muses;
  r.num_mcses = m.stats.num_mcses;
  r.num_singleton_mcses = m.stats.num_singleton_mcses;
  if (after) after(m);
  return r;
}

// "" when a complete run r is exactly right: every MUS of f reported
// once with minimal = true and nothing else as a MUS, every correction set
// witnessed by its model, and every set flagged minimal a true MCS.
// `all_cs_minimal` also requires the sets flagged non-minimal to be MCSes.
inline std::string checkRun(const GroundTruth& t, const EnumResult& r, bool all_cs_minimal) {
  std::ostringstream err;
  if (!r.complete) err << "enumeration reported incomplete\n";
  std::vector<std::vector<int>> got = r.muses;
  std::sort(got.begin(), got.end());
  if (std::adjacent_find(got.begin(), got.end()) != got.end()) err << "a MUS was reported twice\n";
  got.erase(std::unique(got.begin(), got.end()), got.end());
  if (got != t.muses) err << "MUSes: got " << familyList(got) << "\nwant " << familyList(t.muses) << "\n";
  if (r.nonminimal_mus_reports != 0) err << r.nonminimal_mus_reports << " MUS reports flagged non-minimal\n";
  if (r.num_muses != t.muses.size()) err << "num_muses " << r.num_muses << ", want " << t.muses.size() << "\n";
  std::set<std::vector<int>> mcses(t.mcses.begin(), t.mcses.end());
  for (const CsReport& c : r.cses) {
    if (!c.witness_error.empty()) err << "CS " << groupList(c.groups) << ": " << c.witness_error << "\n";
    if ((c.minimal || all_cs_minimal) && !mcses.count(c.groups))
      err << "CS " << groupList(c.groups) << (c.minimal ? " flagged minimal" : "") << " is no MCS\n";
  }
  return err.str();
}

// The zelkor options that take the path configuration c takes.
inline std::string enumArgs(const EnumConfig& c) {
  std::string a = std::string("-backend=") + kEnumBackends[c.backend];
  a += c.partial ? " -some-cores" : std::string(" -all-cores -all-alg=") + (c.guided() ? "guided" : "unguided");
  if (!c.allmus_find_mcses) a += " -no-allmus-find-mcses";
  if (!c.allmus_use_bt) a += " -no-allmus-use-bt";
  if (!c.mr) a += " -no-mr";
  if (!c.fbeq) a += " -no-fbeq";
  if (!c.mcs_rotate) a += " -no-mcs-rotate";
  if (c.mcs_backbone) a += " -mcs-backbone";
  return a;
}

// checkRun, and when it finds a fault the formula shrunk to a case that still
// shows one, kept for replay; the message names the file.
inline std::string checkComplete(const GroundTruth& t, const EnumResult& r, bool all_cs_minimal) {
  std::string err = checkRun(t, r, all_cs_minimal);
  if (err.empty()) return err;
  static int kept = 0;
  const EnumConfig c = r.config;
  auto fails = [&](const Gcnf& g) {
    const GroundTruth tg = groundTruth(g);
    return !tg.satisfiable && !checkRun(tg, runEnumeration(g, c), all_cs_minimal).empty();
  };
  // A replay of a hooked run lacks the hook, so it is kept as found.
  auto replay = [&](const Gcnf& g) { return !r.hooked && fails(g); };
  return err + keepFinding(r.formula, replay, "enum_" + std::to_string(getpid()) + "_" + std::to_string(++kept),
                           enumArgs(c));
}

// The last line a run printed.
inline std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Generated formulas: plain CNF with every clause a group, and GCNF with
// hard clauses, runs of clauses as groups and skipped group numbers. Small
// enough for the ground truth, dense enough to be mostly unsatisfiable with
// several MUSes.
struct EnumFamily {
  const char* name;
  std::function<Gcnf(Rng&)> make;
};

inline std::vector<EnumFamily> enumFamilies() {
  return {
      {"cnf", [](Rng& rng) { return asGroups(randomMixed(rng, rng.range(3, 6), rng.range(6, 13), 1, 3)); }},
      {"cnf 3-sat", [](Rng& rng) { return asGroups(randomKSat(rng, 4, 14, 3)); }},
      {"gcnf",
       [](Rng& rng) {
         Cnf c = randomMixed(rng, rng.range(4, 7), rng.range(10, 22), 1, 3);
         return groupClauses(rng, c, 0.2, 3, 0.1);
       }},
      {"gcnf noisy",
       [](Rng& rng) {
         Cnf c = randomMixed(rng, rng.range(3, 6), rng.range(8, 16), 1, 3);
         addNoise(rng, c, 0.2, 0.1);
         return groupClauses(rng, c, 0.3, 2, 0.2);
       }},
  };
}

enum class StopAt { Mus, Solve };

// The interrupt flag is process-wide and never cleared, so an interrupted
// run happens in a child (a death test). The flag is raised from the sink of
// the k-th MUS, or just before the k-th SAT call; the child writes the MUSes
// it saw and its output to `out` and exits 0 when the entry point reported
// the run incomplete, 3 when complete.
inline void interruptedRun(const Gcnf& f, const EnumConfig& c, int k, const std::string& out,
                           StopAt at = StopAt::Mus) {
  int seen = 0;
  auto count = [&]() {
    if (++seen == k) zelkor::getGlobalControl().interrupt();
  };
  EnumResult r = runEnumeration(f, c, [&](zelkor::MUSSolver& m) {
    m.setSearchHooks(&zelkor::getGlobalControl());
    if (at == StopAt::Solve)
      m.before_satsolve = count;
    else
      m.registerMusCallback([&](const std::vector<zelkor::Lit>&, bool) { count(); });
  });
  std::ofstream os(out);
  for (const auto& m : r.muses) {
    os << "mus";
    for (int g : m) os << ' ' << g;
    os << "\n";
  }
  os << "nonminimal " << r.nonminimal_mus_reports << "\n" << r.stdout_text;
  os.close();
  std::exit(r.complete ? 3 : 0);
}

struct InterruptedOutcome {
  std::vector<std::vector<int>> muses;
  int nonminimal = -1;  // -1: the child wrote nothing
  std::string output;
};

inline InterruptedOutcome readInterrupted(const std::string& out) {
  InterruptedOutcome o;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (o.nonminimal >= 0) {
      o.output += line + "\n";
    } else if (line.rfind("mus", 0) == 0) {
      std::vector<int> m;
      std::istringstream ls(line.substr(3));
      for (int g; ls >> g;) m.push_back(g);
      o.muses.push_back(m);
    } else if (line.rfind("nonminimal ", 0) == 0) {
      o.nonminimal = std::stoi(line.substr(11));
    }
  }
  return o;
}

}  // namespace zelkortest
