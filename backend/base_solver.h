// The SAT solver as the MUS engine sees it. The MUS algorithms never name a
// concrete engine: they add clauses, solve under a pending assumption list,
// read models and final conflicts, push literals by hand to read their
// consequences, copy solvers and tune branching, all through this interface,
// so that the back end can be chosen at run time.
#ifndef ZELKOR_BASESOLVER_H
#define ZELKOR_BASESOLVER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/SearchHooks.h"
#include "kernel/SolverTypes.h"

namespace zelkor {

using Var = Minisat::Var;
using Lit = Minisat::Lit;
using lbool = Minisat::lbool;

// var_Undef is a macro of the core types and needs no alias.
using Minisat::l_False;
using Minisat::l_True;
using Minisat::l_Undef;
using Minisat::lit_Error;
using Minisat::lit_Undef;

// A model, indexed by variable. Accessors do not check the index: callers
// only ask for variables the model covers.
struct Model {
    std::vector<lbool> model;

    Model() = default;
    Model(const std::vector<lbool>& m) : model(m) {}
    Model(std::vector<lbool>&& m) : model(std::move(m)) {}

    lbool value(Var v) const { return model[v]; }
    lbool value(Lit p) const { return model[Minisat::var(p)] ^ Minisat::sign(p); }
    lbool operator[](Var v) const { return model[v]; }
    lbool& operator[](Var v) { return model[v]; }

    std::size_t size() const { return model.size(); }
    bool empty() const { return model.empty(); }
    void clear() { model.clear(); }
};

// A snapshot of an engine's counters.
struct Statistics {
    uint64_t solves = 0;
    uint64_t starts = 0;
    uint64_t dec_vars = 0;
    uint64_t num_clauses = 0;
    uint64_t decisions = 0;
    uint64_t rnd_decisions = 0;
    uint64_t propagations = 0;
    uint64_t conflicts = 0;
    uint64_t num_learnts = 0;
    uint64_t clauses_literals = 0;
    uint64_t learnts_literals = 0;
    uint64_t max_literals = 0;
    uint64_t tot_literals = 0;
    uint64_t solutions = 0;
    double time = 0;      // CPU seconds inside solve calls of this solver object
    double pre_time = 0;  // CPU seconds of preprocessing; 0 without elimination
};

enum class PropResult : int32_t { ok = 0, failed = 1 };

// What an engine offers beyond clauses, solves under assumptions, models,
// final conflicts, phases, copies and conflict budgets. An engine that lacks
// one of these is never asked for it: the command line refuses every option
// that would need it (refusal() in backends.h).
struct Abilities {
    // propagate, enqueue, newDecisionLevel, and trail reads above level 0.
    bool manual_search = true;
    // varActivity, which the most-active selection of a group reads.
    bool activities = true;
    // clone() carries learnt clauses and heuristics, so that the copy's
    // searches go exactly as its source's would.
    bool exact_copies = true;
    // setPropagationBudget with a limit (no option of the run sets one).
    bool propagation_budget = true;
    // Running out of memory under -mem-lim ends in this program's report.
    bool memory_limit = true;
};

// What an engine instance is set to beyond the constants of its own
// sources: given to it by the back-end factory and carried over to every
// copy and fresh engine made from it, so that two engines in one process
// may differ. The defaults are the engines' own behaviour; the program sets
// them from its options.
struct EngineSettings {
    // The two LBD back ends: whether selector variables gain activity in
    // conflict analysis, the extra conflicts before the next learnt-clause
    // reduction when the kept clauses look good (-1: the engine's own
    // value), whether a moved watch takes the first non-false literal also
    // while assumptions are being placed, and how selectors count in an LBD
    // (0 not at all, 1 each at its level, 2 all as one level).
    bool lbd_bump_selectors = false;
    int lbd_special_inc = -1;
    bool lbd_first_watch = false;
    int lbd_selector_levels = 0;
    // The two simplifying back ends: steps per literal of the problem
    // clauses in one preprocessing run, 0 for unbounded elimination.
    int elim_budget = 10;
    // The own engines: every assumption on one decision level instead of
    // one level each.
    bool assumption_level = false;
    // The copy that one short search works on (fork): plain, a simplifying
    // back end's copy does not preprocess; lean, the copy takes no learnt
    // clauses along.
    bool plain_forks = false;
    bool lean_forks = false;
};

class BaseSolver {
   public:
    virtual ~BaseSolver() = default;

    virtual Abilities abilities() const { return Abilities(); }

    // The settings this engine was made with (EngineSettings).
    const EngineSettings& settings() const { return settings_; }

    // Copies; each returns a new owned solver of the same engine kind.
    virtual std::unique_ptr<BaseSolver> clone() const = 0;        // exact copy, solve time reset
    virtual std::unique_ptr<BaseSolver> fork() const = 0;         // fresh engine, problem under the current assignment
    virtual std::unique_ptr<BaseSolver> cloneBlank() const = 0;  // fresh empty engine
    // Fresh empty engine of the same family without variable elimination
    // (the simplifying back ends give their base engine).
    virtual std::unique_ptr<BaseSolver> cloneBlankPlain() const { return cloneBlank(); }
    virtual std::unique_ptr<BaseSolver> cloneInput() const = 0;  // fork without learnt clauses, last solve's assumptions

    // Problem. Clauses may be added at any decision level; variables are
    // created as needed.
    virtual void addClause(const std::vector<Lit>& ps) = 0;
    virtual void addClause(const std::vector<Lit>&& ps) = 0;
    virtual Var newVar() = 0;
    virtual void releaseVar(Lit l) = 0;
    virtual int nVars() = 0;
    virtual int nUsedVars() = 0;
    virtual int nClauses() = 0;

    // Assignment and manual search.
    virtual PropResult propagate() = 0;
    virtual lbool value(Var v) = 0;
    virtual lbool value(Lit l) = 0;
    virtual int levelOf(Var v) = 0;
    virtual Lit decisionAtLevel(int lvl) = 0;  // lit_Undef for an empty level
    virtual std::vector<Lit> entailed() = 0;
    virtual std::vector<Lit> forced() = 0;
    virtual std::vector<Lit> forcedAt(int lvl) = 0;
    virtual void enqueue(Lit l) = 0;
    virtual void newDecisionLevel() = 0;
    virtual void cancelUntil(int lvl) = 0;
    virtual int decisionLevel() = 0;

    // Solving. solve() leaves the trail in place so that the next call can
    // keep the assumption levels it shares with this one.
    virtual std::vector<Lit>& assumptions() = 0;
    virtual void shrinkAssumptions(int n) = 0;
    virtual lbool solve() = 0;
    virtual const Model& model() const = 0;
    virtual const Minisat::LSet& core() const = 0;

    // Branching heuristics.
    virtual void setDecisionVar(int v, bool b) = 0;
    virtual bool isDecisionVar(int v) = 0;
    virtual void setVarPriority(int v, int p) = 0;
    virtual int varPriority(int v) = 0;
    virtual void setVarPolarity(int v, lbool b) = 0;  // l_True: decide v false first
    virtual lbool varPolarity(int v) = 0;
    virtual void initializePhase(int v, lbool b) = 0;
    virtual double varActivity(int v) const = 0;
    virtual void resetHeuristics() = 0;

    // Selector support.
    virtual void setBvars(int firstbvar) = 0;
    virtual void setRedundantBvar(int v) = 0;
    virtual void setFrozen(Var v, bool b) = 0;
    virtual bool isFrozen(Var v) const = 0;
    virtual bool isEliminated(Var v) const = 0;

    // Budgets (negative: unlimited) and statistics.
    virtual int64_t conflictBudget() const = 0;
    virtual int64_t propagationBudget() const = 0;
    virtual void setConflictBudget(int64_t b) = 0;
    virtual void setPropagationBudget(int64_t b) = 0;
    virtual bool withinBudget() const = 0;
    virtual Statistics getStats() const = 0;

    // Whom the engine asks whether to stop and tells of its progress; none
    // (null) at first. Every copy takes its source's hook along.
    virtual void setSearchHooks(Minisat::SearchHooks* h) = 0;
    virtual Minisat::SearchHooks* searchHooks() const = 0;

   protected:
    EngineSettings settings_;
};

}  // namespace zelkor

#endif
