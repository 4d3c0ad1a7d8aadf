// What the in-process MUS-engine testers build alike: the four back ends by
// name, the engine's settings for a run, a test formula loaded into the
// engine's Wcnf, reported selector literals read back as group numbers, a
// single-MUS extraction with what its sinks and counters show, and the
// check of the MUS it returns. One copy, so a change to how the engine is
// fed or read reaches every suite that drives it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/gcnfgen.h"
#include "backend/base_solver.h"
#include "mus/mus_solver.h"

namespace zelkortest {

struct Backend {
  const char* name;
  std::unique_ptr<zelkor::BaseSolver> (*make)();
  std::unique_ptr<zelkor::BaseSolver> (*make_with)(const zelkor::EngineSettings&);
};

// minisat, minisat-simp, glucose, glucose-simp: the -backend names.
extern const Backend kBackends[4];

// Back end number i % 4, so that walking through configurations also walks
// through the back ends.
std::unique_ptr<zelkor::BaseSolver> makeBackend(int i);
// The same with the given engine settings.
std::unique_ptr<zelkor::BaseSolver> makeBackend(int i, const zelkor::EngineSettings& s);

// The settings of a MUS-engine run, named as the engine's configuration
// names them. A test's configuration derives from this: it starts from the
// options' defaults, but with mining and activity lines off (mining
// changes what most tests count, activity lines would flood the output);
// the test sets what it varies, and apply() hands the lot to the engine.
struct MusSettings : decltype(zelkor::MUSSolver::opts) {
  MusSettings() {
    amc = false;
    print_activity_line = false;
  }
  void apply(zelkor::MUSSolver& m) const { m.opts = *this; }
};

// An on/off setting of the engine, named by its member.
using MusSwitch = bool decltype(zelkor::MUSSolver::opts)::*;

// Every combination of the switches on and off, the other settings as in
// `base`: in combination m the i-th switch is on when bit i of m is set.
template <class C>
std::vector<C> everyCombination(const C& base, std::initializer_list<MusSwitch> switches) {
  std::vector<C> out;
  for (unsigned m = 0; m < (1u << switches.size()); m++) {
    C c = base;
    unsigned i = 0;
    for (MusSwitch s : switches) c.*s = (m >> i++) & 1;
    out.push_back(c);
  }
  return out;
}

// Gives every clause of f to w in file order, then relaxes it and has m
// (an engine over w) take the hard clauses, as the program does once the
// input is read. The model numbers only the groups and variables that
// occur, densely; the helpers below speak the formula's numbers.
void loadGcnf(zelkor::Wcnf& w, zelkor::MUSSolver& m, const Gcnf& f);

// The positive selector literal of group number g of the input (which must
// occur), and the model's literal of a DIMACS literal of the input.
zelkor::Lit selectorOf(const zelkor::Wcnf& w, int g);
zelkor::Lit modelLit(const zelkor::Wcnf& w, int dimacs);
// A model over the model's variables as one over the input's variable
// indices (what the tests' formulas speak); variables that occur in no
// clause are unassigned.
zelkor::Model inputModel(const zelkor::Wcnf& w, const zelkor::Model& m);

// The partition an extraction starts from, set up by hand once the soft
// groups are in the SAT engine: the selectors declared to it, nothing
// assumed, the internal candidate literals `undecided` undecided, nothing
// critical, and `removed` groups counted as removed.
void startPartition(zelkor::MUSSolver& m, const std::vector<zelkor::Lit>& undecided, int removed = 0);

// The input's group numbers of selector literals, in their order.
std::vector<int> groupsOf(const zelkor::Wcnf& w, const std::vector<zelkor::Lit>& ls);

// Group numbers in increasing order.
std::vector<int> sorted(std::vector<int> v);

// "{1,2,3}", for messages.
std::string groupList(const std::vector<int>& gs);
std::string familyList(const std::vector<std::vector<int>>& fam);

struct Named {
  std::string name;
  Gcnf f;
};

// What a single-MUS extraction reported and counted.
struct ExtractionOutcome {
  bool complete = false;
  std::vector<int> groups;  // the returned set, in its order
  // report_mus calls, and the set and flag of the last one.
  int mus_reports = 0;
  std::vector<int> reported;
  bool reported_minimal = false;
  // Correction-set reports, and the first one the judge found fault with.
  int cs_reports = 0;
  std::string bad_witness;
  int crits_size = 0, redundant_size = 0, csunsatremoved = 0;
  // Per kind of solve: how many were made, and how many of them ended l_Undef.
  std::map<zelkor::SolveType, int> solves, undefs;
};

// The engine of one single-MUS extraction over f, on SAT engine s with the
// settings c.
class Extraction {
 public:
  // What is wrong with a reported correction set (its groups) and its model;
  // "" when nothing.
  using CsJudge = std::function<std::string(const std::vector<int>& cs, const zelkor::Model& model)>;

  Extraction(const Gcnf& f, std::unique_ptr<zelkor::BaseSolver> s, const MusSettings& c);
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  // From now on o counts every report the sinks receive; each correction set
  // goes to `judge` (witnessError on f when none is given) with its model
  // over the input's variables.
  void record(ExtractionOutcome& o, CsJudge judge = CsJudge());
  // findMus; with a budget or candidate groups, musBudget over those groups
  // (every group when none are named). Then o gets the returned set and the
  // counters.
  void run(ExtractionOutcome& o, int64_t budget = -1, const std::vector<int>& candidates = {});
  std::vector<int> groups(const std::vector<zelkor::Lit>& ls) const { return groupsOf(w, ls); }

  const Gcnf& f;
  zelkor::Wcnf w;
  std::unique_ptr<zelkor::BaseSolver> s;
  zelkor::MUSSolver m;
};

// "" when the groups with the hard clauses of f form a group MUS, decided by
// cadical; with `dpll_for_small` formulas the tests' own DPLL decides in
// reach (up to 16 variables and 80 clauses) are left to it. Answers are
// remembered per formula name and set: different options often agree.
class MusChecker {
 public:
  explicit MusChecker(bool dpll_for_small = false) : dpll_for_small(dpll_for_small) {}
  std::string check(const Gcnf& f, const std::string& fname, const std::vector<int>& gs);
  long checks = 0;  // calls
  size_t distinct() const { return memo.size(); }

 private:
  bool dpll_for_small;
  std::map<std::pair<std::string, std::vector<int>>, std::string> memo;
};

}  // namespace zelkortest
