/*
 * Feeds group formulas to the MUS engine and turns what comes back into group numbers. loadGcnf
 * gives each clause to the Wcnf and has the engine take the hard ones; Extraction does this in its
 * constructor, after which record() installs the sinks and run() extracts and copies out the
 * counters, so record() has to come first for reports to be seen. MusChecker then judges a
 * returned set, by the tests' own DPLL or by cadical.
 */
#include "support/musengine.h"

#include <algorithm>
#include <cstdlib>

#include "support/groundtruth.h"
#include "support/oracle.h"
#include "support/witness.h"
#include "backend/backends.h"

namespace zelkortest {

const Backend kBackends[4] = {
    {"minisat", zelkor::makeMinisatSolver, zelkor::makeMinisatSolver},
    {"minisat-simp", zelkor::makeMinisatSimpSolver, zelkor::makeMinisatSimpSolver},
    {"glucose", zelkor::makeGlucoseSolver, zelkor::makeGlucoseSolver},
    {"glucose-simp", zelkor::makeGlucoseSimpSolver, zelkor::makeGlucoseSimpSolver},
};

// Adding 4 before the second remainder keeps a negative i in range: -1 % 4 is -1, which becomes 3,
// glucose-simp.
std::unique_ptr<zelkor::BaseSolver> makeBackend(int i) { return kBackends[((i % 4) + 4) % 4].make(); }
std::unique_ptr<zelkor::BaseSolver> makeBackend(int i, const zelkor::EngineSettings& s) {
  return kBackends[((i % 4) + 4) % 4].make_with(s);
}

void loadGcnf(zelkor::Wcnf& w, zelkor::MUSSolver& m, const Gcnf& f) {
  for (const auto& [g, cl] : f.clauses) {
    std::vector<zelkor::Lit> lits;
    // DIMACS variables start at 1 and the engine's at 0, so -3 becomes the negated literal of
    // variable 2.
    for (int x : cl) lits.push_back(Minisat::mkLit(std::abs(x) - 1, x < 0));
    w.addClause(lits, g);
  }
  w.relax();
  m.takeHardClauses();
}

zelkor::Lit selectorOf(const zelkor::Wcnf& w, int g) {
  const int i = w.groupIndex(g);
  if (i < 0) std::abort();  // a test naming a group its formula does not have
  return Minisat::mkLit(w.varFromBvarIdx(i));
}

zelkor::Lit modelLit(const zelkor::Wcnf& w, int dimacs) {
  const zelkor::Var v = w.modelVar(std::abs(dimacs) - 1);
  return v == var_Undef ? zelkor::lit_Undef : Minisat::mkLit(v, dimacs < 0);
}

zelkor::Model inputModel(const zelkor::Wcnf& w, const zelkor::Model& m) {
  // Entries start unassigned and stay so for input variables the model has no number for or that
  // lie past the end of m.
  std::vector<zelkor::lbool> out((size_t)w.maxInputVar() + 1, zelkor::l_Undef);
  for (int v = 0; v < w.nXVars() && v < (int)m.size(); v++) out[(size_t)w.inputVar(v)] = m[v];
  return zelkor::Model(std::move(out));
}

void startPartition(zelkor::MUSSolver& m, const std::vector<zelkor::Lit>& undecided, int removed) {
  using zelkor::PartitionTestAccess;
  m.solver->setBvars(m.numbering.firstbvar);
  const size_t nv = (size_t)m.solver->nUsedVars();
  // These marks are indexed by toInt(literal), two slots per variable, while assumed has one per
  // variable. maybeSize is taken from the length of undecided, so a literal listed twice would be
  // counted twice but marked once.
  PartitionTestAccess::crits(m).assign(2 * nv, 0);
  PartitionTestAccess::maybe(m).assign(2 * nv, 0);
  PartitionTestAccess::redundant(m).assign(2 * nv, 0);
  m.assumed.assign(nv, 0);
  for (zelkor::Lit b : undecided) PartitionTestAccess::maybe(m)[Minisat::toInt(b)] = 1;
  PartitionTestAccess::maybeSize(m) = (int)undecided.size();
  PartitionTestAccess::critsSize(m) = 0;
  PartitionTestAccess::redundantSize(m) = removed;
}

std::vector<int> groupsOf(const zelkor::Wcnf& w, const std::vector<zelkor::Lit>& ls) {
  std::vector<int> gs;
  for (zelkor::Lit l : ls) gs.push_back(w.groupNumber(w.bvarIdx(l)));
  return gs;
}

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string groupList(const std::vector<int>& gs) {
  std::string s = "{";
  for (size_t i = 0; i < gs.size(); i++) s += (i ? "," : "") + std::to_string(gs[i]);
  return s + "}";
}

std::string familyList(const std::vector<std::vector<int>>& fam) {
  std::string s;
  for (const auto& g : fam) s += groupList(g) + " ";
  return s;
}

// f is kept by reference and must outlive the extraction. m is built over w and s, so the class
// has to declare it after both. The settings are applied before the formula is loaded.
Extraction::Extraction(const Gcnf& f, std::unique_ptr<zelkor::BaseSolver> solver, const MusSettings& c)
    : f(f), s(std::move(solver)), m(w, s.get()) {
  m.single_mus = true;
  c.apply(m);
  loadGcnf(w, m, f);
}

// The sinks hold a reference to o, which must therefore live through the runs that follow.
void Extraction::record(ExtractionOutcome& o, CsJudge judge) {
  if (!judge) judge = [this](const std::vector<int>& cs, const zelkor::Model& model) { return witnessError(f, cs, model); };
  m.registerMusCallback([this, &o](const std::vector<zelkor::Lit>& mus, bool minimal) {
    o.mus_reports++;
    o.reported = groups(mus);
    o.reported_minimal = minimal;
  });
  m.registerCsCallback([this, &o, judge](const std::vector<zelkor::Lit>& cs, const zelkor::Model& model, bool) {
    o.cs_reports++;
    const std::string e = judge(groups(cs), inputModel(w, model));
    if (o.bad_witness.empty() && !e.empty()) o.bad_witness = e;
  });
}

void Extraction::run(ExtractionOutcome& o, int64_t budget, const std::vector<int>& candidates) {
  // findMus gets this vector empty and fills it; musBudget starts from the candidates placed in it
  // and leaves the result there.
  std::vector<zelkor::Lit> mus;
  if (budget < 0 && candidates.empty()) {
    o.complete = m.findMus(mus, false);
  } else {
    if (candidates.empty())
      for (zelkor::Var v : w.bvars()) mus.push_back(Minisat::mkLit(v));
    for (int g : candidates) mus.push_back(selectorOf(w, g));
    o.complete = m.musBudget(mus, false, budget);
  }
  o.groups = groups(mus);
  o.crits_size = m.critsSize();
  o.redundant_size = m.redundantSize();
  o.csunsatremoved = m.stats.csunsatremoved;
  for (const auto& [t, st] : m.stats.solvestats) {
    o.solves[t] = (int)(st.times_sat.size() + st.times_unsat.size() + st.times_undef.size());
    o.undefs[t] = (int)st.times_undef.size();
  }
}

std::string MusChecker::check(const Gcnf& f, const std::string& fname, const std::vector<int>& gs) {
  checks++;
  if (dpll_for_small && f.nvars <= 16 && f.clauses.size() <= 80) return isMUS(f, gs) ? "" : "not a MUS: " + groupList(gs);
  // The key sorts the set, so {3,1} and {1,3} share an answer. It names the formula by fname
  // alone, so two different formulas must not come under one name.
  auto key = std::make_pair(fname, sorted(gs));
  auto it = memo.find(key);
  if (it != memo.end()) return it->second;
  std::vector<Cnf> groups;
  for (int g : key.second) {
    Cnf c;
    c.nvars = f.nvars;
    for (const auto& [h, cl] : f.clauses)
      if (h == g) c.add(cl);
    groups.push_back(c);
  }
  std::string r = oracle().checkGroupMUS(f.subset({}), groups);
  memo[key] = r;
  return r;
}

}  // namespace zelkortest
