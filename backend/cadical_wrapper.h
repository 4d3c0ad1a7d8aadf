// The solver interface over the CaDiCaL library, used only through its
// public API. That API solves under assumptions, names the failed ones,
// gives models and root-level values, takes phases, a terminator and a
// conflict limit per solve, freezes variables and copies the irredundant
// clauses; it has no trail to push on, no activities and no clause removal.
// So this engine always stands at level 0 for the MUS engine, its copies
// drop the learnt clauses, and the run refuses what needs more (see
// abilities()).
//
// Variables: the MUS engine numbers them densely from 0, CaDiCaL from 1, so
// variable v is CaDiCaL's v + 1 and literal ~v its negation.
#ifndef ZELKOR_CADICAL_WRAPPER_H
#define ZELKOR_CADICAL_WRAPPER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "backend/base_solver.h"

namespace CaDiCaL {
class Solver;
}

namespace zelkor {

class CadicalSolver : public BaseSolver {
   public:
    explicit CadicalSolver(const EngineSettings& s = EngineSettings());
    ~CadicalSolver() override;
    CadicalSolver(const CadicalSolver&) = delete;
    CadicalSolver& operator=(const CadicalSolver&) = delete;

    Abilities abilities() const override;

    // Every copy is a fresh library solver with the source's irredundant
    // clauses and units (the library's copy), plus what this adapter keeps.
    std::unique_ptr<BaseSolver> clone() const override;
    std::unique_ptr<BaseSolver> fork() const override;
    std::unique_ptr<BaseSolver> cloneBlank() const override;
    std::unique_ptr<BaseSolver> cloneInput() const override;

    void addClause(const std::vector<Lit>& ps) override;
    void addClause(const std::vector<Lit>&& ps) override;
    Var newVar() override;
    void releaseVar(Lit l) override;
    int nVars() override { return nvars; }
    int nUsedVars() override { return nvars; }
    int nClauses() override { return (int)nclauses; }

    // Level 0 only: the values are the library's root-level ones, and the
    // trail is the literals fixed there (in variable order).
    PropResult propagate() override;
    lbool value(Var v) override;
    lbool value(Lit l) override;
    int levelOf(Var v) override;
    Lit decisionAtLevel(int lvl) override;
    std::vector<Lit> entailed() override;
    std::vector<Lit> forced() override { return entailed(); }
    std::vector<Lit> forcedAt(int lvl) override;
    void enqueue(Lit l) override;
    void newDecisionLevel() override;
    void cancelUntil(int lvl) override;
    int decisionLevel() override { return 0; }

    std::vector<Lit>& assumptions() override { return next_assumptions; }
    void shrinkAssumptions(int n) override;
    lbool solve() override;
    const Model& model() const override { return last_model; }
    const Minisat::LSet& core() const override { return last_core; }

    // Decision flags and priorities are kept and reported but not honoured:
    // the library branches on every variable. Polarities are its forced
    // phases; an initial phase holds for the next solve only.
    void setDecisionVar(int v, bool b) override;
    bool isDecisionVar(int v) override;
    void setVarPriority(int v, int p) override;
    int varPriority(int v) override;
    void setVarPolarity(int v, lbool b) override;
    lbool varPolarity(int v) override;
    void initializePhase(int v, lbool b) override;
    double varActivity(int v) const override;
    void resetHeuristics() override;

    void setBvars(int /*firstbvar*/) override {}
    void setRedundantBvar(int v) override;
    void setFrozen(Var v, bool b) override;
    bool isFrozen(Var v) const override;
    // The library restores what it eliminated when a variable is used
    // again, so no variable is ever off limits to the MUS engine.
    bool isEliminated(Var /*v*/) const override { return false; }

    int64_t conflictBudget() const override { return conflict_budget; }
    int64_t propagationBudget() const override { return propagation_budget; }
    void setConflictBudget(int64_t b) override { conflict_budget = b; }
    void setPropagationBudget(int64_t b) override;
    bool withinBudget() const override;
    Statistics getStats() const override;
    void setSearchHooks(Minisat::SearchHooks* h) override { search_hook.install(h); }
    Minisat::SearchHooks* searchHooks() const override { return search_hook.get(); }

    // Called by the library through the terminator and the learner.
    bool stopRequested() const;
    void countConflict() { conflicts++; }

   private:
    struct Hooks;
    std::unique_ptr<CaDiCaL::Solver> lib;
    std::unique_ptr<Hooks> hooks;
    Minisat::SearchHookSlot search_hook;

    int nvars = 0;
    int reserved = 0;  // the library knows variables 1..reserved
    uint64_t nclauses = 0;
    bool inconsistent = false;  // an empty clause, or a refutation without assumptions
    bool solving = false;

    std::vector<Lit> next_assumptions;
    std::vector<Lit> last_assumptions;  // of the last solve, for cloneInput
    Model last_model;
    Minisat::LSet last_core;

    std::vector<uint8_t> frozen, decision;
    std::vector<int> priority;
    std::vector<lbool> polarity;        // l_True: false first, as the other engines read it
    std::vector<Lit> initial_phases;    // for the next solve only

    int64_t conflict_budget = -1, propagation_budget = -1;
    uint64_t conflicts = 0, solves = 0;
    uint64_t learnts_now = 0;  // the library's redundant clauses after the last solve
    double time = 0;

    void attach();
    void grow(int nv);
    void reserveAll();
    void addLits(const std::vector<Lit>& ps);
    void addUnit(Lit l);
    // A fresh adapter over the library's copy of this one, with the
    // adapter's own records; the caller adds what the kind of copy needs.
    std::unique_ptr<CadicalSolver> copyOf() const;
    void applyPhase(int v, lbool b);
};

}  // namespace zelkor

#endif
