// Delta debugging by clause removal: a failing formula found among thousands
// of random ones is usually far bigger than the fault needs. The shrinker
// removes chunks of clauses, then single clauses, as long as the failure
// persists, so that the case left in the build directory is small enough to
// read and to turn into a regression fixture.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"

namespace zelkortest {

// A formula with a subset of f's clauses (in their order) on which
// `fails` still holds; `fails(f)` must hold on entry. At most `maxTries`
// candidates are tried, so the result is small but not always minimal.
Cnf shrinkClauses(const Cnf& f, const std::function<bool(const Cnf&)>& fails, int maxTries = 2000);
// The same over the clauses of a group formula; group numbers stay as they
// are, so maxGroup does too (its empty groups still count).
Gcnf shrinkClauses(const Gcnf& f, const std::function<bool(const Gcnf&)>& fails, int maxTries = 2000);

// Keeps a randomised case that failed, for replay in the manner of
// fuzz/findings/: f is shrunk while `fails` holds (kept as found when the
// replay does not fail, e.g. because the failure needed a hook the replay
// lacks) and written as <build>/findings/<program>/<name>.cnf (.gcnf), with
// `args`, what the replay needs besides the formula (the zelkor options
// that matter, or the engine parameters), in the same name plus ".args".
// `units`, the assumptions of a case that failed under them, are not shrunk
// and follow the clauses as its last unit clauses. Returns a sentence for
// the failure message that names the file.
std::string keepFinding(const Cnf& f, const std::function<bool(const Cnf&)>& fails, const std::string& name,
                        const std::string& args = "", int maxTries = 500, const std::vector<int>& units = {});
std::string keepFinding(const Gcnf& f, const std::function<bool(const Gcnf&)>& fails, const std::string& name,
                        const std::string& args = "", int maxTries = 500);

}  // namespace zelkortest
