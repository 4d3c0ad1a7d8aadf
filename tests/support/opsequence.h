// Random sequences of the operations the MUS engine interleaves on a solver
// behind the BaseSolver interface: solves under assumption lists sharing
// prefixes, clauses added at whatever level the trail stands, manual pushes,
// backtracks, budgets, resets and the three copies, over a first solver and
// the copies split off it. Every answer is checked against what the solver
// must answer for (models here, cores by cadical through UnsatClaims), and
// every step leaves one line in a log that a failure reports. The adapter's
// tester and the back ends' tester share the operations, the replay loop
// and the log; each brings its formulas, its draws of assumptions, its own
// operations and what it excuses after a clause addition.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/solverchecks.h"
#include "backend/base_solver.h"

namespace zelkortest {

// What one solver of a sequence must answer for. `all` is every clause it
// was given (or that its copy was promised): an unsatisfiable answer must
// follow from it. `must` leaves out the clauses it may have dropped — those
// of retired selectors, and in a copy of an eliminating engine those of
// variables eliminated in the source — and every model must satisfy it.
struct Subject {
  std::unique_ptr<zelkor::BaseSolver> s;
  Cnf all, must;
  std::set<int> retired;            // DIMACS variables of retired selectors
  std::vector<int> selectors;       // DIMACS variables, live or retired
  std::vector<zelkor::Lit> solved;  // the assumptions of its last solve
  bool refuted = false;             // its clauses alone are unsatisfiable
};

// Checks one answer r of s under the assumptions `as`: a model must assign
// every variable but a retired selector (which may have stopped being a
// decision variable), satisfy `must` and the assumptions, and leave every
// variable the search may decide on the trail; a core is checked for shape
// here and queued on `claims` against `all`.
void checkAnswer(zelkor::BaseSolver& s, const Cnf& all, const Cnf& must, const std::set<int>& retired,
                 const std::vector<zelkor::Lit>& as, zelkor::lbool r, UnsatClaims& claims, const std::string& ctx);

// A clause of 1..maxLen literals over x1..x_nvars, leaving out variables
// that s has eliminated.
std::vector<int> randomClause(Rng& rng, zelkor::BaseSolver& s, int nvars, int maxLen);

// How the trail disagrees with clause c just added: false, or unit but not
// assigned; "" when it agrees. The literals follow with their values and
// levels.
std::string addedClauseProblem(zelkor::BaseSolver& s, const std::vector<int>& c);

class OpSequence {
 public:
  // An operation and how often it is drawn against the others.
  struct Op {
    const char* name;
    int weight;
    std::function<void(Subject&, const std::string& ctx)> run;
  };

  // `prefix` starts every context of a failure message.
  OpSequence(std::string prefix, uint64_t seed, UnsatClaims& claims, std::string& log);
  virtual ~OpSequence() = default;

  // Runs `steps` operations, each on a solver picked at random, then a last
  // solve on every solver: each still answers for its own formula, whatever
  // the others did to theirs. The tester has built subjects[0] and `ops`.
  void run(int steps);

  std::vector<Subject> subjects;

 protected:
  Rng rng;
  UnsatClaims& claims;
  std::string& log;
  int n = 0;                // input variables x1..xn; selectors follow them
  bool eliminates = false;  // the engine may eliminate variables
  std::vector<Op> ops;

  virtual std::vector<zelkor::Lit> randomAssumptions(Subject& sub) = 0;
  // Called right after addClause with the clause given.
  virtual void checkAddedClause(Subject& sub, const std::vector<int>& c, const std::string& ctx) = 0;
  virtual void checkAnswer(Subject& sub, const std::vector<zelkor::Lit>& as, zelkor::lbool r,
                           const std::string& ctx);
  // What a tester adds to the checks of a copy of kind 0 (clone), 1 (fork)
  // or 2 (cloneInput) made of src.
  virtual void checkCopy(const Subject&, const Subject&, int, const std::string&) {}
  // Whether an exact copy must go on exactly as its source.
  virtual bool cloneFollowsSource(const Subject&) const { return true; }

  // The shared operations.
  void solve(Subject& sub, const std::string& ctx);
  // A solve cut short by a budget of a few conflicts.
  void budgetSolve(Subject& sub, const std::string& ctx);
  // Adds c where the trail stands, which may only backtrack.
  void addClause(Subject& sub, const std::vector<int>& c, const std::string& ctx);
  // A manual push of l (none for lit_Undef), as the MUS engine reads
  // consequences: pending assignments are propagated before a new level is
  // opened.
  void push(Subject& sub, zelkor::Lit l, const std::string& ctx);
  void backtrack(Subject& sub);
  void shrinkAssumptions(Subject& sub);
  void resetHeuristics(Subject& sub, const std::string& ctx);
  // One of the three copies, with what it must hold from the source's
  // state now; at most four solvers.
  void copy(Subject& sub, const std::string& ctx);

  static void addGroupClause(Subject& sub, const std::vector<int>& c);

 private:
  std::string prefix;
  uint64_t seed;
};

// Runs `one` over seeds 1..seeds, answering the claims in batches; on a
// failure adds the log of the failing seed and returns false.
bool runSeeds(uint64_t seeds, UnsatClaims& claims, const std::function<void(uint64_t seed, std::string& log)>& one);

// Answers the claims left and checks that the workload exercised both
// answers, or the checks say little; returns the tally for the output.
std::string settleClaims(UnsatClaims& claims);

}  // namespace zelkortest
