// Whether a model reported with a correction set witnesses it. Every
// correction-set sink in the tests judges its reports here, so a check made
// stricter once is stricter for every algorithm.
#pragma once

#include <string>
#include <vector>

#include "support/gcnfgen.h"
#include "backend/base_solver.h"

namespace zelkortest {

// Why model m (the input's numbering) is no witness for correction set cs of
// f, or "": every hard clause and every group outside cs must be satisfied,
// every group of cs violated.
std::string witnessError(const Gcnf& f, const std::vector<int>& cs, const zelkor::Model& m);

// The same without the last condition. A run stopped while it minimised a
// correction set reports the set it had so far, which may still hold groups
// the model happens to satisfy; only that report may be judged this way.
std::string witnessErrorCutShort(const Gcnf& f, const std::vector<int>& cs, const zelkor::Model& m);

// The hard clauses of f and its groups in `keep`, numbered as in f: a run
// over a subset of the groups is judged as if the others were not there.
Gcnf onlyGroups(const Gcnf& f, const std::vector<int>& keep);

}  // namespace zelkortest
