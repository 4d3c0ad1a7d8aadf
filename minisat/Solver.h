// The CDCL search engine: two watched literals with blockers, first-UIP
// learning with recursive minimisation, an activity heap in which an integer
// priority per variable overrides activity, phase saving, Luby or geometric
// restarts and activity-based learnt clause deletion. It is built for
// incremental use by the MUS engine: decision levels of assumptions survive a
// solve (solve_nocancel_), clauses may be added above level 0, variables can
// be released and recycled, and whole engines can be copied.
#ifndef Minisat_Solver_h
#define Minisat_Solver_h

#include <cstdint>
#include <cstdio>
#include <utility>

#include "kernel/AssumptionLevel.h"
#include "kernel/SearchHooks.h"
#include "kernel/SolverTypes.h"
#include "kernel/WatchHints.h"
#include "kernel/Alg.h"
#include "kernel/Heap.h"
#include "kernel/IntMap.h"
#include "kernel/Vec.h"

namespace Minisat {

class Solver {
   public:
    // The clause record and arena, for SimpEngine.
    using ClauseRecord = Minisat::Clause;
    using ClauseArena = Minisat::ClauseAllocator;

   protected:
    // First virtual slot: a copied engine must point its heap comparator and
    // watch-list predicate at its own arrays before it is used.
    virtual void update_members_with_references();

   public:
    Solver();
    virtual ~Solver();

    // Output; the engine wrappers redirect these to the owner's hook.
    virtual void printStats();
    virtual void printStatusLine();
    virtual void printHeader(double parse_time);
    virtual void printFooter();

    virtual void garbageCollect();

   protected:
    virtual void analyzeFinal(Lit p, LSet& out_conflict);
    // The final conflict of a conflict clause at the one assumption level:
    // the negations of the assumptions in the cone of its (false) literals.
    virtual void analyzeFinalClause(const vec<Lit>& falsified, LSet& out_conflict);
    // Pruning hooks run by simplify() at level 0 (no-ops here).
    virtual void removeUseless(vec<CRef>& cs);
    virtual void removeUselessVars();
    virtual void relocAll(ClauseAllocator& to);

   public:
    // Variables and clauses. Clause addition normalises at level 0 and
    // returns whether the clause set is still consistent.
    Var newVar(lbool upol = l_Undef, bool dvar = true);
    void releaseVar(Lit l);

    bool addClause(const vec<Lit>& ps);
    bool addEmptyClause();
    bool addClause(Lit p);
    bool addClause(Lit p, Lit q);
    bool addClause(Lit p, Lit q, Lit r);
    bool addClause(Lit p, Lit q, Lit r, Lit s);
    bool addClause_(vec<Lit>& ps);
    std::pair<bool, CRef> addClauseR_(vec<Lit>& ps);
    // Adds a clause exactly as given while decision levels are open; ps[0] and
    // ps[1] become the watches. The caller enqueues ps[0] if the clause is unit.
    std::pair<bool, CRef> addClauseR_unsafe_(vec<Lit>& ps);

    bool simplify(bool force = false);
    bool solve(const vec<Lit>& assumps);
    lbool solveLimited(const vec<Lit>& assumps);
    bool solve();
    bool solve(Lit p);
    bool solve(Lit p, Lit q);
    bool solve(Lit p, Lit q, Lit r);
    bool okay() const { return ok; }

    // Unit consequences of assumps at a fresh level; always returns to level 0.
    bool implies(const vec<Lit>& assumps, vec<Lit>& out);

    void toDimacs(FILE* f, const vec<Lit>& assumps);
    void toDimacs(const char* file, const vec<Lit>& assumps);
    void toDimacs(FILE* f, Clause& c, vec<Var>& map, Var& max);
    void toDimacs(const char* file);
    void toDimacs(const char* file, Lit p);
    void toDimacs(const char* file, Lit p, Lit q);
    void toDimacs(const char* file, Lit p, Lit q, Lit r);

    void setPolarity(Var v, lbool b) { user_pol[v] = b; }
    void setDecisionVar(Var v, bool b);

    lbool value(Var x) const { return assigns[x]; }
    lbool value(Lit p) const { return assigns[var(p)] ^ sign(p); }
    lbool modelValue(Var x) const { return model[x]; }
    lbool modelValue(Lit p) const { return model[var(p)] ^ sign(p); }
    int nAssigns() const { return trail.size(); }
    int nClauses() const { return num_clauses; }
    int nLearnts() const { return num_learnts; }
    int nVars() const { return next_var; }
    int nFreeVars() const { return (int)dec_vars - (trail_lim.size() == 0 ? trail.size() : trail_lim[0]); }

    // Budgets count from the current counters.
    void setConfBudget(int64_t x) { conflict_budget = conflicts + x; }
    void setPropBudget(int64_t x) { propagation_budget = propagations + x; }
    void budgetOff() { conflict_budget = propagation_budget = -1; }
    bool withinBudget() const;

    ClauseIterator clausesBegin() const { return ClauseIterator(ca, (const CRef*)clauses); }
    ClauseIterator clausesEnd() const { return ClauseIterator(ca, (const CRef*)clauses + clauses.size()); }
    TrailIterator trailBegin() const { return TrailIterator((const Lit*)trail); }
    TrailIterator trailEnd() const { return TrailIterator((const Lit*)trail + trail.size()); }

    // Search entry points: solve_nocancel_ keeps the decision levels on the
    // trail (the adapter reuses assumption levels), solve_ returns to level 0.
    lbool solve_();
    lbool solve_nocancel_();

    vec<lbool> model;  // the model after l_True, else empty
    LSet conflict;     // negated assumptions implied false by the clauses

    // Parameters, fixed at construction (see Solver.cc).
    int verbosity;
    double var_decay;
    double clause_decay;
    double random_var_freq;
    double random_seed;
    bool luby_restart;
    int ccmin_mode;
    int phase_saving;
    bool rnd_pol;
    bool rnd_init_act;
    double garbage_frac;
    int min_learnts_lim;

    int restart_first;
    double restart_inc;
    double learntsize_factor;
    double learntsize_inc;

    int learntsize_adjust_start_confl;
    double learntsize_adjust_inc;

    // Every assumption on decision level 1 (see kernel/AssumptionLevel.h).
    bool one_level;

    // Counters.
    uint64_t solves, starts, decisions, rnd_decisions, propagations, conflicts;
    uint64_t dec_vars, num_clauses, num_learnts, clauses_literals, learnts_literals, max_literals, tot_literals;
    uint64_t solutions;

    // Whom the search asks whether to stop and tells of its progress (see
    // zelkor_SearchHooks.h); none at first, and a copy keeps its source's.
    void setSearchHooks(SearchHooks* h) { hook.install(h); }
    SearchHooks* searchHooks() const { return hook.get(); }

   protected:
    struct VarData {
        CRef reason;
        int level;
    };
    static inline VarData mkVarData(CRef cr, int l) {
        VarData d = {cr, l};
        return d;
    }

    struct Watcher {
        CRef cref;
        Lit blocker;
        Watcher() : cref(CRef_Undef), blocker(lit_Undef) {}
        Watcher(CRef cr, Lit p) : cref(cr), blocker(p) {}
        bool operator==(const Watcher& w) const { return cref == w.cref; }
        bool operator!=(const Watcher& w) const { return cref != w.cref; }
    };

    struct WatcherDeleted {
        const ClauseAllocator* ca;
        explicit WatcherDeleted(const ClauseAllocator& _ca) : ca(&_ca) {}
        bool operator()(const Watcher& w) const { return (*ca)[w.cref].mark() == 1; }
    };

    struct VarOrderLt {
        const VMap<double>* activity;
        const VMap<int>* priority;
        bool operator()(Var x, Var y) const {
            // Raw reads: the heap only holds created variables.
            const int px = priority->begin()[x], py = priority->begin()[y];
            return px > py || (px == py && activity->begin()[x] > activity->begin()[y]);
        }
        VarOrderLt(const VMap<double>& act, const VMap<int>& prio) : activity(&act), priority(&prio) {}
    };

    struct ShrinkStackElem {
        uint32_t i;
        Lit l;
        ShrinkStackElem() : i(0), l(lit_Undef) {}
        ShrinkStackElem(uint32_t _i, Lit _l) : i(_i), l(_l) {}
    };

    vec<CRef> clauses;
    vec<CRef> learnts;
    vec<Lit> trail;
    vec<int> trail_lim;
    vec<Lit> assumptions;
    // With one_level: how many leading assumptions level 1 holds, or -1
    // while level 1 is no assumption level (not open, or not opened by the
    // search).
    int assumps_placed;

    VMap<double> activity;
    VMap<int> priority;
    VMap<lbool> assigns;
    VMap<char> polarity;
    VMap<lbool> user_pol;
    VMap<char> decision;
    VMap<VarData> vardata;

    OccLists<Lit, vec<Watcher>, WatcherDeleted, MkIndexLit> watches;

    Heap<Var, VarOrderLt> order_heap;

    bool ok;
    double cla_inc;
    double var_inc;
    int qhead;
    int simpDB_assigns;
    int64_t simpDB_props;
    double progress_estimate;
    bool remove_satisfied;
    Var next_var;

    ClauseAllocator ca;
    WatchHints watchHints;  // where the search for a new watch may start in a long clause

    vec<Var> released_vars;
    vec<Var> free_vars;

    // Scratch state of the analyses, kept to avoid reallocation per conflict.
    VMap<char> seen;
    vec<ShrinkStackElem> analyze_stack;
    vec<Lit> analyze_toclear;
    vec<Lit> add_tmp;
    vec<Lit> final_tmp;

    double max_learnts;
    double learntsize_adjust_confl;
    int learntsize_adjust_cnt;

    // Absolute limits on `conflicts` and `propagations`; -1 means none.
    int64_t conflict_budget;
    int64_t propagation_budget;
    // The hook: asked whether to stop at every budget check, told of
    // progress once per conflict and once per solve.
    SearchHookSlot hook;

    // A copy shares nothing with its source but the hook;
    // the copier calls update_members_with_references() on it right after.
    Solver(const Solver& other);
    Solver& operator=(const Solver&) = delete;

    void insertVarOrder(Var x);
    Lit pickBranchLit();
    void newDecisionLevel() { trail_lim.push(trail.size()); }
    void uncheckedEnqueue(Lit p, CRef from = CRef_Undef);
    bool enqueue(Lit p, CRef from = CRef_Undef);
    CRef propagate();
    void cancelUntil(int level);
    void analyze(CRef confl, vec<Lit>& out_learnt, int& out_btlevel);
    bool litRedundant(Lit p);
    lbool search(int nof_conflicts);
    void reduceDB();
    void removeSatisfied(vec<CRef>& cs);
    void rebuildOrderHeap();

    // Activities grow by an increasing increment instead of decaying.
    void varDecayActivity() { var_inc *= (1 / var_decay); }
    void varBumpActivity(Var v) { varBumpActivity(v, var_inc); }
    void varBumpActivity(Var v, double inc);
    void claDecayActivity() { cla_inc *= (1 / clause_decay); }
    void claBumpActivity(Clause& c);

    void attachClause(CRef cr);
    void detachClause(CRef cr, bool strict = false);
    void removeClause(CRef cr);
    bool isRemoved(CRef cr) const { return ca[cr].mark() == 1; }
    bool locked(const Clause& c) const;
    bool satisfied(const Clause& c) const;

    void relocAll_(ClauseAllocator& to);
    void checkGarbage(double gf);
    void checkGarbage() { checkGarbage(garbage_frac); }

    double progressEstimate() const;
    void reportDimacsWritten(int nvars, int nclauses) const;

    int decisionLevel() const { return trail_lim.size(); }
    // The decision levels the assumptions take, from level 1 on.
    int assumptionLevels() const { return one_level ? (assumptions.size() > 0 ? 1 : 0) : assumptions.size(); }
    void analyzeFinalWalk(LSet& out_conflict);
    CRef reason(Var x) const { return vardata[x].reason; }
    int level(Var x) const { return vardata[x].level; }

    // Deterministic pseudo-random numbers shared by all random choices.
    static double drand(double& seed);
    static int irand(double& seed, int size);
};

//=================================================================================================
// Inline methods on the hot paths.

#define ZELKOR_ENGINE Minisat::Solver
#include "kernel/EngineInline.inc"
#undef ZELKOR_ENGINE

inline bool Solver::locked(const Clause& c) const {
    return value(c[0]) == l_True && reason(var(c[0])) != CRef_Undef && ca.lea(reason(var(c[0]))) == &c;
}

inline bool Solver::addClause(const vec<Lit>& ps) {
    ps.copyTo(add_tmp);
    return addClause_(add_tmp);
}
inline bool Solver::addEmptyClause() {
    add_tmp.clear();
    return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p) {
    add_tmp.clear();
    add_tmp.push(p);
    return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p, Lit q) {
    add_tmp.clear();
    add_tmp.push(p);
    add_tmp.push(q);
    return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p, Lit q, Lit r) {
    add_tmp.clear();
    add_tmp.push(p);
    add_tmp.push(q);
    add_tmp.push(r);
    return addClause_(add_tmp);
}
inline bool Solver::addClause(Lit p, Lit q, Lit r, Lit s) {
    add_tmp.clear();
    add_tmp.push(p);
    add_tmp.push(q);
    add_tmp.push(r);
    add_tmp.push(s);
    return addClause_(add_tmp);
}
inline bool Solver::addClause_(vec<Lit>& ps) { return addClauseR_(ps).first; }

inline bool Solver::solve() {
    budgetOff();
    assumptions.clear();
    return solve_() == l_True;
}
inline bool Solver::solve(Lit p) {
    budgetOff();
    assumptions.clear();
    assumptions.push(p);
    return solve_() == l_True;
}
inline bool Solver::solve(Lit p, Lit q) {
    budgetOff();
    assumptions.clear();
    assumptions.push(p);
    assumptions.push(q);
    return solve_() == l_True;
}
inline bool Solver::solve(Lit p, Lit q, Lit r) {
    budgetOff();
    assumptions.clear();
    assumptions.push(p);
    assumptions.push(q);
    assumptions.push(r);
    return solve_() == l_True;
}
inline bool Solver::solve(const vec<Lit>& assumps) {
    budgetOff();
    assumps.copyTo(assumptions);
    return solve_() == l_True;
}
inline lbool Solver::solveLimited(const vec<Lit>& assumps) {
    assumps.copyTo(assumptions);
    return solve_();
}

}  // namespace Minisat

#endif
