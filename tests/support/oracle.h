// An external oracle for satisfiability answers, built on Debian's cadical.
//
// Our engines are trusted on nothing: a satisfiable answer is checked by
// evaluating the model on every clause (no oracle needed), an unsatisfiable
// one by asking cadical about the same formula, or about the formula plus the
// unit clauses of a set of literals (a final conflict, a MUS candidate with
// its context). cadical is only ever run as a separate program; its answer
// is read from its exit status (10 SAT, 20 UNSAT).
//
// Queries are written as DIMACS files into a working directory inside the
// build tree and removed once answered. Testers usually collect many small
// queries and answer them with `solveAll`, which keeps several cadical
// processes running at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/cnfgen.h"

namespace zelkortest {

enum class Answer { Sat, Unsat, Unknown };
const char* answerName(Answer a);

// A (partial) assignment: value[v - 1] is 1 (true), 0 (false) or -1
// (unassigned) for variable v; variables past the end are unassigned.
using Assignment = std::vector<int8_t>;

// Whether the literal is true under the assignment.
bool isTrue(const Assignment& a, int lit);
// Index of the first clause with no true literal, or -1 when all are
// satisfied (a clause is never satisfied by an unassigned literal).
long firstFalsified(const Cnf& f, const Assignment& a);

class Oracle {
 public:
  // Queries go to `dir` (created if missing); at most `jobs` cadical
  // processes run at once (0: a few, depending on the machine).
  explicit Oracle(std::string dir, int jobs = 0);

  Answer solve(const Cnf& f);
  // The answers for every formula, in order.
  std::vector<Answer> solveAll(const std::vector<Cnf>& fs);
  // The formula with a unit clause for each of `lits` added.
  static Cnf withUnits(const Cnf& f, const std::vector<int>& lits);
  Answer solveUnder(const Cnf& f, const std::vector<int>& lits) { return solve(withUnits(f, lits)); }

  // A MUS check: "" when f is unsatisfiable and removing any one clause
  // makes it satisfiable; otherwise what is wrong. Clause indices in the
  // message count from 0.
  std::string checkMUS(const Cnf& f);
  // The same for a group MUS: the hard clauses with every group are
  // unsatisfiable, and dropping any one group makes them satisfiable. Group
  // indices in the message count from 0.
  std::string checkGroupMUS(const Cnf& hard, const std::vector<Cnf>& groups);

  // Writes f as `name` into the working directory (kept) and returns the path.
  std::string save(const Cnf& f, const std::string& name) const;
  const std::string& directory() const { return dir; }
  // Number of cadical runs so far.
  long runs() const { return nruns; }

 private:
  std::string dir;
  int jobs;
  long nruns = 0;
  long nfiles = 0;
};

// A claim of ours about a formula, for judging in one batch: f has the
// answer `want`. `replay`, when given, answers the same question on another
// formula the way our engine did on f, so that a refuted claim can be
// shrunk to a small formula on which the engine still errs.
struct Claim {
  std::string what;
  Cnf f;
  Answer want;
  std::function<Answer(const Cnf&)> replay;
};

// The claims cadical refutes: their indices and a message each, which names
// the case kept for replay (keepFinding, as `<name>_<index>`).
std::vector<std::pair<size_t, std::string>> judgeClaims(class Oracle& o, const std::vector<Claim>& cs,
                                                        const std::string& name);

// The test program's oracle, working in <build>/oracle/<program>: formulas
// saved there outlive the program, for a look by hand.
Oracle& oracle();

}  // namespace zelkortest
