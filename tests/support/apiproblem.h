// The public API's problems built from the tests' formulas, and the
// questions the API tests ask of what a run hands back, answered by
// evaluation in the test rather than by any engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zelkor/zelkor.h>

#include "support/gcnfgen.h"

namespace zelkortest {

// The clauses of f in their order, each with its group (0: hard).
zelkor::Problem problemOf(const Gcnf& f);
// Each clause of f a group of its own, by addSoft: the clause numbers.
zelkor::Problem problemOfCnf(const Cnf& f);

// Group numbers as the API has them.
std::vector<int64_t> wide(const std::vector<int>& groups);
std::vector<int> narrow(const std::vector<int64_t>& groups);

// Why `assignment` (DIMACS literals) is no witness of `group` within the
// MUS `mus` of f, or "": it must assign every variable of the hard clauses
// and of the MUS's clauses, in increasing order of variable, satisfy the
// hard clauses and every other group of the MUS, and falsify some clause of
// `group`.
std::string witnessProblem(const Gcnf& f, const std::vector<int64_t>& mus, int64_t group,
                           const std::vector<int>& assignment);

// "{1, 2, 3}", for messages.
std::string showGroups(const std::vector<int64_t>& groups);

}  // namespace zelkortest
