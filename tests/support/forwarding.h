// A SAT engine behind the BaseSolver interface that hands every call to an
// inner engine. Suites derive from it to record what the MUS engine asks of
// its SAT engine, or to answer some calls themselves, while the rest is
// answered for real.
#pragma once

#include <memory>
#include <vector>

#include "backend/base_solver.h"

namespace zelkortest {

// Turns each virtual call into a call on the wrapped engine, so the trail, assumptions, model,
// core and budgets live in that engine and this class holds nothing but the pointer to it. A
// derived class overrides the methods it wants to watch or answer and reaches the real engine
// through in. Calls the inner engine makes on itself do not come back here: an override of
// propagate() sees what callers ask for, not the propagation that happens inside solve().
class ForwardingSolver : public zelkor::BaseSolver {
 public:
  using Lit = zelkor::Lit;
  using Var = zelkor::Var;
  using lbool = zelkor::lbool;

  // Takes ownership of the inner engine. It must not be null, since the methods dereference it
  // without a check.
  explicit ForwardingSolver(std::unique_ptr<zelkor::BaseSolver> inner) : in(std::move(inner)) {}

  // Copies are of the inner engine: they answer for real and record nothing.
  std::unique_ptr<BaseSolver> clone() const override { return in->clone(); }
  std::unique_ptr<BaseSolver> fork() const override { return in->fork(); }
  std::unique_ptr<BaseSolver> cloneBlank() const override { return in->cloneBlank(); }
  std::unique_ptr<BaseSolver> cloneBlankPlain() const override { return in->cloneBlankPlain(); }
  std::unique_ptr<BaseSolver> cloneInput() const override { return in->cloneInput(); }

  // The one way clauses reach the inner engine. In the overload below ps is a named reference and
  // so an lvalue, which makes its call pick this overload instead of itself; the call is virtual,
  // so a derived class's override gets those clauses too.
  void addClause(const std::vector<Lit>& ps) override { in->addClause(ps); }
  // Through the overload above, so that a recorder overrides only that one.
  void addClause(const std::vector<Lit>&& ps) override { addClause(ps); }
  Var newVar() override { return in->newVar(); }
  void releaseVar(Lit l) override { in->releaseVar(l); }
  int nVars() override { return in->nVars(); }
  int nUsedVars() override { return in->nUsedVars(); }
  int nClauses() override { return in->nClauses(); }

  zelkor::PropResult propagate() override { return in->propagate(); }
  lbool value(Var v) override { return in->value(v); }
  lbool value(Lit l) override { return in->value(l); }
  int levelOf(Var v) override { return in->levelOf(v); }
  Lit decisionAtLevel(int lvl) override { return in->decisionAtLevel(lvl); }
  std::vector<Lit> entailed() override { return in->entailed(); }
  std::vector<Lit> forced() override { return in->forced(); }
  std::vector<Lit> forcedAt(int lvl) override { return in->forcedAt(lvl); }
  void enqueue(Lit l) override { in->enqueue(l); }
  void newDecisionLevel() override { in->newDecisionLevel(); }
  void cancelUntil(int lvl) override { in->cancelUntil(lvl); }
  int decisionLevel() override { return in->decisionLevel(); }

  // The inner engine's reference is passed on, so a caller that assigns a list through it makes no
  // further call here. A recorder that wants the assumptions of a solve has to read them when
  // solve() is called.
  std::vector<Lit>& assumptions() override { return in->assumptions(); }
  void shrinkAssumptions(int n) override { in->shrinkAssumptions(n); }
  lbool solve() override { return in->solve(); }
  const zelkor::Model& model() const override { return in->model(); }
  const Minisat::LSet& core() const override { return in->core(); }

  void setDecisionVar(int v, bool b) override { in->setDecisionVar(v, b); }
  bool isDecisionVar(int v) override { return in->isDecisionVar(v); }
  void setVarPriority(int v, int p) override { in->setVarPriority(v, p); }
  int varPriority(int v) override { return in->varPriority(v); }
  void setVarPolarity(int v, lbool b) override { in->setVarPolarity(v, b); }
  lbool varPolarity(int v) override { return in->varPolarity(v); }
  void initializePhase(int v, lbool b) override { in->initializePhase(v, b); }
  double varActivity(int v) const override { return in->varActivity(v); }
  void resetHeuristics() override { in->resetHeuristics(); }

  void setBvars(int firstbvar) override { in->setBvars(firstbvar); }
  void setRedundantBvar(int v) override { in->setRedundantBvar(v); }
  void setFrozen(Var v, bool b) override { in->setFrozen(v, b); }
  bool isFrozen(Var v) const override { return in->isFrozen(v); }
  bool isEliminated(Var v) const override { return in->isEliminated(v); }

  int64_t conflictBudget() const override { return in->conflictBudget(); }
  int64_t propagationBudget() const override { return in->propagationBudget(); }
  void setConflictBudget(int64_t b) override { in->setConflictBudget(b); }
  void setPropagationBudget(int64_t b) override { in->setPropagationBudget(b); }
  bool withinBudget() const override { return in->withinBudget(); }
  zelkor::Statistics getStats() const override { return in->getStats(); }
  // The hooks are handed to the inner engine as a plain pointer; this class neither owns them nor
  // sees the calls made to them.
  void setSearchHooks(Minisat::SearchHooks* h) override { in->setSearchHooks(h); }
  Minisat::SearchHooks* searchHooks() const override { return in->searchHooks(); }

 protected:
  std::unique_ptr<zelkor::BaseSolver> in;
};

}  // namespace zelkortest
