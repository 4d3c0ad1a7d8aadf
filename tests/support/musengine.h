// What the in-process MUS-engine testers build alike: the four back ends by
// name, the engine's settings for a run, a test formula loaded into the
// engine's Wcnf, and reported selector literals read back as group numbers.
// One copy, so a change to how the engine is fed reaches every suite that
// drives it.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "support/gcnfgen.h"
#include "zelkor/basesolver.h"
#include "zelkor/zelkor.h"

namespace zelkortest {

struct Backend {
  const char* name;
  std::unique_ptr<zelkor::BaseSolver> (*make)();
};

// minisat, minisat-simp, glucose, glucose-simp: the -backend names.
extern const Backend kBackends[4];

// Back end number i % 4, so that walking through configurations also walks
// through the back ends.
std::unique_ptr<zelkor::BaseSolver> makeBackend(int i);

// The settings of a MUS-engine run, named as the engine's configuration
// names them. A test's configuration derives from this: it starts where the
// options leave the engine, but with mining and activity lines off (mining
// changes what most tests count, activity lines would flood the output);
// the test sets what it varies, and apply() hands the lot to the engine.
// Reading the options, it is made at run time, never as a namespace-scope
// constant: the options are not set up before main.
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

// Gives every clause of f to w in file order, then relaxes it: group numbers
// without clauses below the highest one become empty soft groups, as in the
// ground truth.
void loadGcnf(zelkor::Wcnf& w, const Gcnf& f);

// The partition an extraction starts from, set up by hand once the soft
// groups are in the SAT engine: the selectors declared to it, nothing
// assumed, the internal candidate literals `undecided` undecided, nothing
// critical, and `removed` groups counted as removed.
void startPartition(zelkor::MUSSolver& m, const std::vector<zelkor::Lit>& undecided, int removed = 0);

// The group numbers of selector literals, in their order.
std::vector<int> groupsOf(const zelkor::Wcnf& w, const std::vector<zelkor::Lit>& ls);

}  // namespace zelkortest
