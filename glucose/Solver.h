// The LBD search engine. Its skeleton is the CDCL engine's (two watched
// literals with blockers, first-UIP learning with recursive minimisation, a
// priority/activity heap, phase saving, assumptions kept as decision levels
// between solves, clause addition above level 0, release and copying); what
// it learns and keeps differs. Each learnt clause records its literal block
// distance (the number of decision levels among its literals), restarts
// follow moving averages of LBDs and trail sizes instead of a fixed
// schedule, the learnt clauses are halved at a growing conflict schedule
// keeping the low-LBD ones, and two-literal clauses have watch lists of
// their own that propagation visits first.
//
// Incremental mode exists for the MUS engine: variables above
// `nbVarsInitialFormula` are selectors. They are not bumped, are moved to
// the back of learnt clauses, do not count towards a clause's LBD, and are
// avoided as new watches while the search is still placing assumptions.
// Tuning (bumpSelectors, firstWatch, selectorLbd) may bump them, avoid nothing, and count them in an LBD, each at its
// level or all as the one level of the assumptions: a learnt clause that
// rests on many assumptions then no longer looks as good as one that rests
// on none, and the reductions are no longer put off for clauses of LBD 2.
#ifndef Glucose_Solver_h
#define Glucose_Solver_h

#include <cstdint>
#include <cstdio>
#include <utility>

#include "glucose/BoundedQueue.h"
#include "glucose/SolverTypes.h"
#include "kernel/AssumptionLevel.h"
#include "kernel/SearchHooks.h"
#include "kernel/WatchHints.h"
#include "kernel/Alg.h"
#include "kernel/Heap.h"
#include "kernel/Vec.h"

namespace Glucose {

using Minisat::Heap;
using Minisat::WatchHints;

class Solver {
   public:
    // The clause record and arena, for SimpEngine.
    using ClauseRecord = Glucose::Clause;
    using ClauseArena = Glucose::ClauseAllocator;

   protected:
    // A copied engine points its predicates and comparator at its own arrays.
    virtual void update_members_with_references();

   public:
    Solver();
    virtual ~Solver();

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
    virtual void relocAll(ClauseAllocator& to);
    // Pruning hooks run by simplify() at level 0 (no-ops here).
    virtual void removeUseless(vec<CRef>& cs);
    virtual void removeUselessVars();

   public:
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
    // Stores ps exactly as given while decision levels are open; ps[0] and
    // ps[1] become the watches, and the caller enqueues ps[0] if it is unit.
    std::pair<bool, CRef> addClauseR_unsafe_(vec<Lit>& ps);

    bool simplify(bool force = false);
    bool solve(const vec<Lit>& assumps);
    lbool solveLimited(const vec<Lit>& assumps);
    bool solve();
    bool solve(Lit p);
    bool solve(Lit p, Lit q);
    bool solve(Lit p, Lit q, Lit r);
    bool okay() const { return ok; }

    void toDimacs(FILE* f, const vec<Lit>& assumps);
    void toDimacs(const char* file, const vec<Lit>& assumps);
    void toDimacs(FILE* f, Clause& c, vec<Var>& map, Var& max);
    void toDimacs(const char* file);
    void toDimacs(const char* file, Lit p);
    void toDimacs(const char* file, Lit p, Lit q);
    void toDimacs(const char* file, Lit p, Lit q, Lit r);

    void setPolarity(Var v, lbool b) { user_pol[v] = b; }
    void setDecisionVar(Var v, bool b);

    // Selector variables: everything above the initial formula's variables.
    void setIncrementalMode() { incremental = 1; }
    void initNbInitialVars(int nb) { nbVarsInitialFormula = nb; }
    bool isIncremental() const { return incremental != 0; }
    bool isSelector(Var v) const { return incremental && v > nbVarsInitialFormula; }

    lbool value(Var x) const { return assigns[x]; }
    lbool value(Lit p) const { return assigns[var(p)] ^ sign(p); }
    lbool modelValue(Var x) const { return model[x]; }
    lbool modelValue(Lit p) const { return model[var(p)] ^ sign(p); }
    int nAssigns() const { return trail.size(); }
    int nClauses() const { return clauses.size(); }
    int nLearnts() const { return learnts.size(); }
    int nVars() const { return vardata.size(); }
    int nFreeVars() const { return (int)dec_vars - (trail_lim.size() == 0 ? trail.size() : trail_lim[0]); }

    void setConfBudget(int64_t x) { conflict_budget = conflicts + x; }
    void setPropBudget(int64_t x) { propagation_budget = propagations + x; }
    void budgetOff() { conflict_budget = propagation_budget = -1; }
    bool withinBudget() const;

    // The adapter keeps assumption levels between calls (solve_nocancel_);
    // solve_ returns to level 0.
    lbool solve_();
    lbool solve_nocancel_();

    void printIncrementalStats();

    vec<lbool> model;  // the model after l_True, else empty
    LSet conflict;     // negated assumptions implied false by the clauses

    // Parameters, fixed at construction (see Solver.cc).
    int verbosity;
    int verbEveryConflicts;
    double K;  // restart when recent LBDs exceed the overall mean by 1/K
    double R;  // block a restart when the trail exceeds R times its recent mean
    double sizeLBDQueue;
    double sizeTrailQueue;
    int firstReduceDB;
    int incReduceDB;
    int specialIncReduceDB;
    // Tuning for the MUS workload, off unless the owner of the engine sets
    // it before the first variable (copies take it along).
    bool bumpSelectors;  // selectors gain activity in conflict analysis
    bool firstWatch;     // a moved watch takes the first non-false literal, always
    int selectorLbd;     // selectors in an LBD: 0 none, 1 each level, 2 one level for all
    bool one_level;      // every assumption on level 1 (kernel/AssumptionLevel.h)
    unsigned int lbLBDFrozenClause;
    int lbSizeMinimizingClause;
    unsigned int lbLBDMinimizingClause;

    double var_decay;
    double clause_decay;
    double random_var_freq;
    double random_seed;
    int ccmin_mode;
    int phase_saving;
    bool rnd_pol;
    bool rnd_init_act;
    double garbage_frac;

    FILE* certifiedOutput;
    bool certifiedUNSAT;

    uint64_t nbRemovedClauses, nbReducedClauses, nbDL2, nbBin, nbUn, nbReduceDB;
    uint64_t solves, starts, decisions, rnd_decisions, propagations, conflicts, conflictsRestarts;
    uint64_t nbstopsrestarts, nbstopsrestartssame, lastblockatrestart;
    uint64_t dec_vars, clauses_literals, learnts_literals, max_literals, tot_literals;
    uint64_t solutions;

    // Whom the search asks whether to stop and tells of its progress (see
    // zelkor_SearchHooks.h); none at first, and a copy keeps its source's.
    void setSearchHooks(Minisat::SearchHooks* h) { hook.install(h); }
    Minisat::SearchHooks* searchHooks() const { return hook.get(); }

   protected:
    int64_t curRestart;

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
        const vec<double>* activity;
        const vec<int>* priority;
        bool operator()(Var x, Var y) const {
            const int px = (*priority)[x], py = (*priority)[y];
            return px > py || (px == py && (*activity)[x] > (*activity)[y]);
        }
        VarOrderLt(const vec<double>& act, const vec<int>& prio) : activity(&act), priority(&prio) {}
    };

    struct ShrinkStackElem {
        uint32_t i;
        Lit l;
        ShrinkStackElem() : i(0), l(lit_Undef) {}
        ShrinkStackElem(uint32_t _i, Lit _l) : i(_i), l(_l) {}
    };

    typedef OccLists<Lit, vec<Watcher>, WatcherDeleted, MkIndexLit> WatchLists;

    bool ok;
    double cla_inc;
    vec<double> activity;
    vec<int> priority;  // higher is decided first, whatever the activity
    double var_inc;
    WatchLists watches;     // clauses of three or more literals
    WatchLists watchesBin;  // two-literal clauses
    vec<CRef> clauses;
    vec<CRef> blocking_clauses;  // problem clauses made only of selectors
    vec<CRef> learnts;

    vec<lbool> assigns;
    vec<char> polarity;  // 1: the negative literal is decided
    vec<lbool> user_pol;
    vec<char> decision;
    vec<Lit> trail;
    vec<int> trail_lim;
    vec<VarData> vardata;
    int qhead;
    int simpDB_assigns;
    int64_t simpDB_props;
    vec<Lit> assumptions;
    // With one_level: how many leading assumptions level 1 holds, or -1
    // while level 1 is no assumption level (not open, or not opened by the
    // search).
    int assumps_placed;
    Heap<Var, VarOrderLt> order_heap;
    double progress_estimate;
    bool remove_satisfied;

    // Stamp per decision level for counting distinct levels; MYFLAG is the
    // current stamp, so no clearing is needed between counts.
    vec<unsigned int> permDiff;
    vec<Lit> lastDecisionLevel;

    ClauseAllocator ca;
    WatchHints watchHints;  // where the search for a new watch may start in a long clause

    vec<Var> released_vars;
    vec<Var> free_vars;

    int nbclausesbeforereduce;
    bqueue<unsigned int> trailQueue, lbdQueue;
    float sumLBD;

    vec<char> seen;
    vec<char> isreleased;
    vec<ShrinkStackElem> analyze_stack;
    vec<Lit> analyze_toclear;
    vec<Lit> add_tmp;
    vec<Lit> final_tmp;
    unsigned int MYFLAG;

    int64_t conflict_budget;  // absolute limits; -1 means none
    int64_t propagation_budget;
    // The hook: asked whether to stop at every budget check, told of
    // progress once per conflict and once per solve.
    Minisat::SearchHookSlot hook;

    int incremental;
    int nbVarsInitialFormula;
    int nbSatCalls, nbUnsatCalls;

    // The copy shares only the hook (and a certificate handle, if any); the
    // copier calls update_members_with_references().
    Solver(const Solver& other);
    Solver& operator=(const Solver&) = delete;

    void insertVarOrder(Var x);
    Lit pickBranchLit();
    void newDecisionLevel() { trail_lim.push(trail.size()); }
    void uncheckedEnqueue(Lit p, CRef from = CRef_Undef);
    bool enqueue(Lit p, CRef from = CRef_Undef);
    CRef propagate();
    void cancelUntil(int level);
    void analyze(CRef confl, vec<Lit>& out_learnt, vec<Lit>& selectors, int& out_btlevel, unsigned int& lbd,
                 unsigned int& szWithoutSelectors);
    bool litRedundant(Lit p);
    lbool search(int nof_conflicts);
    void reduceDB();
    void removeSatisfied(vec<CRef>& cs);
    void rebuildOrderHeap();

    unsigned int computeLBD(const vec<Lit>& lits, int end = -1);
    unsigned int computeLBD(const Clause& c);
    template <class Lits>
    unsigned int countLevels(const Lits& lits, int size);
    void minimisationWithBinaryResolution(vec<Lit>& out_learnt);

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

    double progressEstimate() const { return 0; }

    int decisionLevel() const { return trail_lim.size(); }
    // The decision levels the assumptions take, from level 1 on.
    int assumptionLevels() const { return one_level ? (assumptions.size() > 0 ? 1 : 0) : assumptions.size(); }
    void analyzeFinalWalk(LSet& out_conflict);
    CRef reason(Var x) const { return vardata[x].reason; }
    int level(Var x) const { return vardata[x].level; }

    void writeCertificateClause(const vec<Lit>& lits, bool deletion);
    void reportDimacsWritten(int nvars, int nclauses) const;

    static double drand(double& seed);
    static int irand(double& seed, int size);
};

//=================================================================================================
// Inline methods on the hot paths.

#define ZELKOR_ENGINE Glucose::Solver
#include "kernel/EngineInline.inc"
#undef ZELKOR_ENGINE

// A two-literal reason may have its implied literal at either position.
inline bool Solver::locked(const Clause& c) const {
    auto reasonOf = [&](Lit p) {
        return value(p) == l_True && reason(var(p)) != CRef_Undef && ca.lea(reason(var(p))) == &c;
    };
    return reasonOf(c[0]) || (c.size() == 2 && reasonOf(c[1]));
}

}  // namespace Glucose

#endif
