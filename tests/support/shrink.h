// Delta debugging by clause removal: a failing formula found among thousands
// of random ones is usually far bigger than the fault needs. The shrinker
// removes chunks of clauses, then single clauses, as long as the failure
// persists, so that the case left in the build directory is small enough to
// read and to turn into a regression fixture.
#pragma once

#include <functional>

#include "support/cnfgen.h"

namespace zelkortest {

// A formula with a subset of f's clauses (in their order) on which
// `fails` still holds; `fails(f)` must hold on entry. At most `maxTries`
// candidates are tried, so the result is small but not always minimal.
Cnf shrinkClauses(const Cnf& f, const std::function<bool(const Cnf&)>& fails, int maxTries = 2000);

}  // namespace zelkortest
