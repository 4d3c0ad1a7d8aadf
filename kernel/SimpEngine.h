// The preprocessing that the CDCL engine's and the LBD engine's simplifying
// variants share: occurrence bookkeeping, backward subsumption with
// self-subsuming resolution, asymmetric branching, bounded variable
// elimination with saved clauses, and model extension. Engine is the base
// engine (Minisat::Solver or Glucose::Solver), which names its clause record
// and arena as Engine::ClauseRecord and Engine::ClauseArena; Self is the
// simplifying engine derived from this class, which supplies what differs
// (see the private part). The out-of-line members are in
// SimpEngineImpl.h, instantiated once by each engine's SimpSolver.cc.
#ifndef Minisat_SimpEngine_h
#define Minisat_SimpEngine_h

#include <cstdint>
#include <utility>

#include "kernel/SolverTypes.h"
#include "kernel/Alg.h"
#include "kernel/Heap.h"
#include "kernel/IntMap.h"
#include "kernel/Queue.h"
#include "kernel/Vec.h"

namespace Minisat {

template <class Engine, class Self>
class SimpEngine : public Engine {
   public:
    using Clause = typename Engine::ClauseRecord;
    using ClauseAllocator = typename Engine::ClauseArena;

    // The base engine's members the shared algorithms use, with the access
    // they have there.
    using Engine::budgetOff;
    using Engine::conflict;
    using Engine::model;
    using Engine::modelValue;
    using Engine::nVars;
    using Engine::setDecisionVar;
    using Engine::simplify;
    using Engine::value;
    using Engine::verbosity;

   protected:
    using Engine::add_tmp;
    using Engine::assumptions;
    using Engine::attachClause;
    using Engine::ca;
    using Engine::cancelUntil;
    using Engine::checkGarbage;
    using Engine::hook;
    using Engine::decisionLevel;
    using Engine::detachClause;
    using Engine::enqueue;
    using Engine::learnts;
    using Engine::newDecisionLevel;
    using Engine::ok;
    using Engine::propagate;
    using Engine::rebuildOrderHeap;
    using Engine::remove_satisfied;
    using Engine::satisfied;
    using Engine::seen;
    using Engine::trail;
    using Engine::uncheckedEnqueue;

   protected:
    void update_members_with_references() override;

   public:
    SimpEngine();
    ~SimpEngine() override;

    // See elim_budget; 0 for unbounded elimination.
    void setElimBudget(int steps_per_literal) { elim_budget = steps_per_literal; }

    void garbageCollect() override;

   protected:
    void relocAll(ClauseAllocator& to) override;

   public:
    // Variables and clauses. Every stored problem clause enters the
    // occurrence lists while simplification is on.
    Var newVar(lbool upol = l_Undef, bool dvar = true);
    void releaseVar(Lit l);

    bool addClause(const vec<Lit>& ps);
    bool addEmptyClause();
    bool addClause(Lit p);
    bool addClause(Lit p, Lit q);
    bool addClause(Lit p, Lit q, Lit r);
    bool addClause(Lit p, Lit q, Lit r, Lit s);
    bool addClause_(vec<Lit>& ps) { return addClauseR_(ps).first; }
    std::pair<bool, CRef> addClauseR_(vec<Lit>& ps);
    // As the base form, plus occurrence bookkeeping for clauses stored above
    // level 0, so that a later elimination sees them.
    std::pair<bool, CRef> addClauseR_unsafe_(vec<Lit>& ps);

    bool substitute(Var v, Lit x);

    void setFrozen(Var v, bool b);
    bool isEliminated(Var v) const { return eliminated[v]; }

    // Solving. do_simp allows preprocessing (only at decision level 0);
    // turn_off_simp ends simplification for good after this preprocessing.
    bool solve(const vec<Lit>& assumps, bool do_simp = true, bool turn_off_simp = false);
    lbool solveLimited(const vec<Lit>& assumps, bool do_simp = true, bool turn_off_simp = false);
    bool solve(bool do_simp = true, bool turn_off_simp = false);
    bool solve(Lit p, bool do_simp = true, bool turn_off_simp = false);
    bool solve(Lit p, Lit q, bool do_simp = true, bool turn_off_simp = false);
    bool solve(Lit p, Lit q, Lit r, bool do_simp = true, bool turn_off_simp = false);

    lbool solve_nocancel_noextend_(bool do_simp = true, bool turn_off_simp = false);
    lbool solve_(bool do_simp = true, bool turn_off_simp = false);

    bool eliminate(bool turn_off_elim = false);

    // Parameters, fixed at construction (see SimpEngineImpl.h).
    int grow;
    int clause_lim;
    int subsumption_lim;
    double simp_garbage_frac;
    bool use_asymm;
    bool use_rcheck;
    bool use_elim;

    // Counters.
    int merges;
    int asymm_lits;
    int eliminated_vars;
    double elim_time;

    // Bounded preprocessing. With elim_budget > 0 one preprocessing run may
    // take elim_budget steps per literal of the problem clauses, or
    // elim_budget_floor steps if that is more (a step is about one literal
    // or occurrence visited); what is left over waits in the queues for the
    // next run. Past the floor, elimination also ends when a window of
    // candidates yields almost no eliminated variable, and the remaining
    // candidates are dropped until their occurrences change. Frozen
    // variables are never candidates. 0 = unbounded: every candidate is
    // tried in every run.
    int elim_budget;
    uint64_t elim_budget_floor;
    uint64_t elim_steps;  // steps of all preprocessing runs
    int elim_cutoffs;     // runs ended by the budget or by stalling

   protected:
    // Cheapest elimination candidate first: fewest resolvents in the worst case.
    struct ElimLt {
        const LMap<int>* n_occ;
        explicit ElimLt(const LMap<int>& no) : n_occ(&no) {}
        uint64_t cost(Var x) const {
            return (uint64_t)(*n_occ)[mkLit(x)] * (uint64_t)(*n_occ)[~mkLit(x)];
        }
        bool operator()(Var x, Var y) const { return cost(x) < cost(y); }
    };

    struct ClauseDeleted {
        const ClauseAllocator* ca;
        explicit ClauseDeleted(const ClauseAllocator& _ca) : ca(&_ca) {}
        bool operator()(const CRef& cr) const { return (*ca)[cr].mark() == 1; }
    };

    bool use_simplification;
    Var max_simp_var;  // variables from here on never took part in simplification
    // Saved clauses of eliminated variables: records of literal codes, each
    // followed by its length; the eliminated variable's literal comes first.
    vec<uint32_t> elimclauses;
    VMap<char> touched;
    OccLists<Var, vec<CRef>, ClauseDeleted> occurs;
    LMap<int> n_occ;  // dense, indexed by literal code
    Heap<Var, ElimLt> elim_heap;
    Queue<CRef> subsumption_queue;
    VMap<char> frozen;
    VMap<char> eliminated;
    int bwdsub_assigns;
    int n_touched;
    CRef bwdsub_tmpunit;  // one-literal clause that lets top-level units subsume

    // Bounded mode: variables from elim_fresh on have not been offered as
    // candidates yet; run_steps and run_limit count the current run.
    Var elim_fresh;
    uint64_t run_steps;
    uint64_t run_limit;
    vec<CRef> elim_pos, elim_neg;  // eliminateVar's split, kept for its capacity

    bool bounded() const { return elim_budget > 0; }
    bool outOfBudget() const { return run_steps > run_limit; }
    void offerFreshCandidates();
    bool garbageWorthCollecting() const;

    // Deep copy of every member; the copier then calls
    // update_members_with_references() on the copy.
    SimpEngine(const SimpEngine& other);
    SimpEngine& operator=(const SimpEngine&) = delete;

    bool asymm(Var v, CRef cr);
    bool asymmVar(Var v);
    void updateElimHeap(Var v);
    void gatherTouchedClauses();
    bool merge(const Clause& _ps, const Clause& _qs, Var v, vec<Lit>& out_clause);
    bool merge(const Clause& _ps, const Clause& _qs, Var v, int& size);
    bool backwardSubsumptionCheck(bool verbose = false);
    bool eliminateVar(Var v);
    void extendModel();

    // Enters a stored problem clause into the occurrence lists, the counts
    // and the subsumption queue (simplification must be on).
    void fileOccurrences(CRef cr);
    void removeClause(CRef cr);
    bool strengthenClause(CRef cr, Lit l);
    void removeElimLearnts();
    bool implied(const vec<Lit>& c);

    static void mkElimClause(vec<uint32_t>& elimclauses, Var v, const Clause& c);
    static void mkElimClause(vec<uint32_t>& elimclauses, Lit x);

    // Where the two engines differ. Each engine's SimpSolver.cc defines
    // these for its own instantiation: dropWatchLists (the LBD engine has
    // two watch structures), tidyClauseLists (its collection does not filter
    // removed clauses), certifyStrengthened (its proof output),
    // purgeElimLearnts (it keeps its learnt clauses when nothing was
    // eliminated) and refutedByPreprocessing (it prints no footer).
    void dropWatchLists(Var v);
    void tidyClauseLists();
    void certifyStrengthened(const Clause& c, Lit l);
    void purgeElimLearnts(int eliminated_before);
    void refutedByPreprocessing();

   private:
    // Self defines solve_nocancel_, which decides on model extension.
    Self& self() { return static_cast<Self&>(*this); }
};

//=================================================================================================
// Inline methods.

template <class Engine, class Self>
inline void SimpEngine<Engine, Self>::updateElimHeap(Var v) {
    assert(use_simplification);
    if (elim_heap.inHeap(v) || (!frozen[v] && !isEliminated(v) && value(v) == l_Undef)) elim_heap.update(v);
}

template <class Engine, class Self>
inline void SimpEngine<Engine, Self>::setFrozen(Var v, bool b) {
    frozen[v] = (char)b;
    if (!use_simplification) return;
    if (!b)
        updateElimHeap(v);
    else if (bounded() && elim_heap.inHeap(v))
        elim_heap.remove(v);
}

template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::addClause(const vec<Lit>& ps) {
    ps.copyTo(add_tmp);
    return addClause_(add_tmp);
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::addEmptyClause() {
    add_tmp.clear();
    return addClause_(add_tmp);
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::addClause(Lit p) {
    add_tmp.clear();
    add_tmp.push(p);
    return addClause_(add_tmp);
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::addClause(Lit p, Lit q) {
    add_tmp.clear();
    add_tmp.push(p);
    add_tmp.push(q);
    return addClause_(add_tmp);
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::addClause(Lit p, Lit q, Lit r) {
    add_tmp.clear();
    add_tmp.push(p);
    add_tmp.push(q);
    add_tmp.push(r);
    return addClause_(add_tmp);
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::addClause(Lit p, Lit q, Lit r, Lit s) {
    add_tmp.clear();
    add_tmp.push(p);
    add_tmp.push(q);
    add_tmp.push(r);
    add_tmp.push(s);
    return addClause_(add_tmp);
}

template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::solve(bool do_simp, bool turn_off_simp) {
    budgetOff();
    assumptions.clear();
    return solve_(do_simp, turn_off_simp) == l_True;
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::solve(Lit p, bool do_simp, bool turn_off_simp) {
    budgetOff();
    assumptions.clear();
    assumptions.push(p);
    return solve_(do_simp, turn_off_simp) == l_True;
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::solve(Lit p, Lit q, bool do_simp, bool turn_off_simp) {
    budgetOff();
    assumptions.clear();
    assumptions.push(p);
    assumptions.push(q);
    return solve_(do_simp, turn_off_simp) == l_True;
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::solve(Lit p, Lit q, Lit r, bool do_simp, bool turn_off_simp) {
    budgetOff();
    assumptions.clear();
    assumptions.push(p);
    assumptions.push(q);
    assumptions.push(r);
    return solve_(do_simp, turn_off_simp) == l_True;
}
template <class Engine, class Self>
inline bool SimpEngine<Engine, Self>::solve(const vec<Lit>& assumps, bool do_simp, bool turn_off_simp) {
    budgetOff();
    assumps.copyTo(assumptions);
    return solve_(do_simp, turn_off_simp) == l_True;
}
template <class Engine, class Self>
inline lbool SimpEngine<Engine, Self>::solveLimited(const vec<Lit>& assumps, bool do_simp, bool turn_off_simp) {
    assumps.copyTo(assumptions);
    return solve_(do_simp, turn_off_simp);
}

}  // namespace Minisat

#endif
