// The solver interface over an engine wrapper. The MUS engine issues long
// series of solves whose assumption lists share long prefixes and adds
// blocking clauses in between, so besides forwarding this adapter adds what
// the engines lack for that use:
//   - a pending assumption list, and reuse of every decision level that still
//     agrees with it (the engine's search is entered without backtracking);
//   - its own final-conflict analysis, which keeps an assumption that
//     propagation had already made true in the core as itself;
//   - clause addition at any decision level, backtracking only as far as the
//     new clause needs;
//   - the four ways of copying a solver.
// It is one template for every back end; what differs between engines is
// collected in BackendTraits<W> (the wrappers give the rest the same names).
#ifndef ZELKOR_MINISOLVER_H
#define ZELKOR_MINISOLVER_H

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/System.h"
#include "backend/base_solver.h"
#include "backend/glucose_wrapper.h"
#include "backend/minisat_wrapper.h"

namespace zelkor {

// Engine-specific steps of the adapter. This primary template describes the
// CDCL engine without variable elimination; back ends that differ specialise
// it (below, next to their wrappers). The traits are friends of the wrappers,
// so they may reach the engines' protected lists.
template <class W>
struct BackendTraits {
    using Clause = Minisat::Clause;
    using CRef = Minisat::CRef;
    static CRef crefUndef() { return Minisat::CRef_Undef; }
    // Whether copies must carry elimination marks and keep eliminated
    // variables out of the clauses they rebuild.
    static constexpr bool eliminates = false;
    // The wrapper of the same family without variable elimination.
    using Plain = W;
    // The search without the final backtrack to level 0.
    static lbool search(W& s) { return s.solve_nocancel_(); }
    // Every list holding problem clauses, for the copies that rebuild them.
    template <class F>
    static void forProblemLists(const W& s, F f) {
        f(s.clauses);
    }
    static void removeLearnt(W& s, CRef cr) { s.removeClause(cr); }
    // Stores a clause that is satisfied at the current level (above 0), as
    // it is, watching positions 0 and 1. The engine's unchecked addition
    // rejects this shape (it wants position 0 unassigned).
    static void storeSatisfied(W& s, Minisat::vec<Lit>& c) {
        const CRef cr = s.ca.alloc(c, false);
        s.clauses.push(cr);
        s.attachClause(cr);
    }
};

// The CDCL engine with elimination: its search preprocesses when it starts at
// level 0, and its clause removal also updates the occurrence counts, which
// learnt clauses never entered.
template <>
struct BackendTraits<MinisatSimpWrapper> {
    using W = MinisatSimpWrapper;
    using Clause = Minisat::Clause;
    using CRef = Minisat::CRef;
    static CRef crefUndef() { return Minisat::CRef_Undef; }
    static constexpr bool eliminates = true;
    using Plain = MinisatWrapper;
    static lbool search(W& s) { return s.solve_nocancel_(true, false); }
    template <class F>
    static void forProblemLists(const W& s, F f) {
        f(s.clauses);
    }
    static void removeLearnt(W& s, CRef cr) { s.Minisat::Solver::removeClause(cr); }
    static void storeSatisfied(W& s, Minisat::vec<Lit>& c) { s.storeAttached_(c); }
};

// The LBD engine keeps problem clauses made only of selectors in a list of
// their own; its unchecked addition stores any clause shape.
template <>
struct BackendTraits<GlucoseWrapper> {
    using W = GlucoseWrapper;
    using Clause = Glucose::Clause;
    using CRef = Glucose::CRef;
    static CRef crefUndef() { return Glucose::CRef_Undef; }
    static constexpr bool eliminates = false;
    using Plain = GlucoseWrapper;
    static lbool search(W& s) { return s.solve_nocancel_(); }
    template <class F>
    static void forProblemLists(const W& s, F f) {
        f(s.clauses);
        f(s.blocking_clauses);
    }
    static void removeLearnt(W& s, CRef cr) { s.removeClause(cr); }
    static void storeSatisfied(W& s, Minisat::vec<Lit>& c) { s.addClauseR_unsafe_(c); }
};

template <>
struct BackendTraits<GlucoseSimpWrapper> {
    using W = GlucoseSimpWrapper;
    using Clause = Glucose::Clause;
    using CRef = Glucose::CRef;
    static CRef crefUndef() { return Glucose::CRef_Undef; }
    static constexpr bool eliminates = true;
    using Plain = GlucoseWrapper;
    static lbool search(W& s) { return s.solve_nocancel_(true, false); }
    template <class F>
    static void forProblemLists(const W& s, F f) {
        f(s.clauses);
        f(s.blocking_clauses);
    }
    static void removeLearnt(W& s, CRef cr) { s.Glucose::Solver::removeClause(cr); }
    // Files the clause in the occurrence lists as well.
    static void storeSatisfied(W& s, Minisat::vec<Lit>& c) { s.addClauseR_unsafe_(c); }
};

template <class W>
class MiniSolver : public BaseSolver {
    using Traits = BackendTraits<W>;
    using CRef = typename Traits::CRef;
    using Clause = typename Traits::Clause;

   public:
    // The settings reach the engine before its first variable, which is as
    // if it had been built with them.
    explicit MiniSolver(const EngineSettings& s = EngineSettings()) {
        settings_ = s;
        applySettings();
        installHooks();
    }

    // The engine copy is exact (trail, learnt clauses, heuristics, settings);
    // the hook must then be pointed at this adapter instead of the source.
    MiniSolver(const MiniSolver& other)
        : solver(other.solver), last_model(other.last_model), next_assumptions(other.next_assumptions), time(0) {
        settings_ = other.settings_;
        installHooks();
    }
    MiniSolver& operator=(const MiniSolver&) = delete;
    ~MiniSolver() override = default;

    W& getSolver() { return solver; }
    const W& getSolver() const { return solver; }

    //------------------------------------------------------------------------
    // Copies.

    // Every copy answers to this solver's hook, as the engine copy of
    // clone() does by itself.
    std::unique_ptr<BaseSolver> clone() const override { return std::unique_ptr<BaseSolver>(new MiniSolver(*this)); }
    std::unique_ptr<BaseSolver> cloneBlank() const override { return blank(); }
    std::unique_ptr<BaseSolver> cloneBlankPlain() const override {
        std::unique_ptr<BaseSolver> r(new MiniSolver<typename Traits::Plain>(settings_));
        r->setSearchHooks(searchHooks());
        return r;
    }

    std::unique_ptr<BaseSolver> fork() const override {
        std::unique_ptr<MiniSolver> r = blank();
        // A fork lives for a few short solves: filing every clause for
        // elimination and preprocessing them costs more than those solves
        // gain. Switched off before the first clause, so none is filed.
        if constexpr (Traits::eliminates)
            if (settings_.plain_forks) r->solver.eliminate(true);
        r->next_assumptions = next_assumptions;
        for (Lit a : next_assumptions) r->addUnit(a);
        // The LBD engine keeps many more learnt clauses on a small formula
        // than the CDCL engine (a reduction only every few thousand
        // conflicts); copied, they outweigh the problem clauses tenfold and
        // more, and every propagation of the fork pays for them.
        copyRestricted(*r, !settings_.lean_forks);
        return r;
    }

    std::unique_ptr<BaseSolver> cloneInput() const override {
        std::unique_ptr<MiniSolver> r = blank();
        const Minisat::vec<Lit>& as = solver.assumptions;
        for (int i = 0; i < as.size(); i++) r->addUnit(as[i]);
        as.copyTo(r->solver.assumptions);
        copyRestricted(*r, false);
        return r;
    }

    //------------------------------------------------------------------------
    // Problem.

    void addClause(const std::vector<Lit>& ps) override { addClause_(ps); }
    void addClause(const std::vector<Lit>&& ps) override { addClause_(ps); }

    Var newVar() override { return solver.newVar(l_Undef, true); }
    void releaseVar(Lit l) override { solver.releaseVar(l); }
    int nVars() override { return solver.nVars(); }
    int nUsedVars() override { return solver.nVars(); }
    int nClauses() override { return solver.nClauses(); }

    //------------------------------------------------------------------------
    // Assignment and manual search.

    PropResult propagate() override {
        return solver.propagate() == Traits::crefUndef() ? PropResult::ok : PropResult::failed;
    }
    lbool value(Var v) override { return solver.value(v); }
    lbool value(Lit l) override { return solver.value(l); }
    int levelOf(Var v) override { return solver.level(v); }

    Lit decisionAtLevel(int lvl) override {
        assert(lvl >= 1 && lvl <= solver.decisionLevel());
        const int beg = levelStart(lvl), end = levelEnd(lvl);
        return beg < end ? solver.trail[beg] : lit_Undef;
    }
    std::vector<Lit> entailed() override { return trailSlice(0, levelEnd(0)); }
    std::vector<Lit> forced() override { return trailSlice(0, solver.trail.size()); }
    std::vector<Lit> forcedAt(int lvl) override {
        assert(lvl >= 0 && lvl <= solver.decisionLevel());
        return trailSlice(levelStart(lvl), levelEnd(lvl));
    }

    void enqueue(Lit l) override {
        if (solver.value(l) == l_Undef) solver.uncheckedEnqueue(l);
    }
    void newDecisionLevel() override { solver.newDecisionLevel(); }
    void cancelUntil(int lvl) override { solver.cancelUntil(lvl); }
    int decisionLevel() override { return solver.decisionLevel(); }

    //------------------------------------------------------------------------
    // Solving.

    std::vector<Lit>& assumptions() override { return next_assumptions; }
    void shrinkAssumptions(int n) override {
        assert(n >= 0 && n <= (int)next_assumptions.size());
        next_assumptions.resize(next_assumptions.size() - n);
    }

    lbool solve() override {
        const double t0 = Minisat::cpuTime();
        solver.cancelUntil(agreeingLevels());
        Minisat::vec<Lit>& as = solver.assumptions;
        as.clear();
        for (Lit a : next_assumptions) as.push(a);

        const lbool r = Traits::search(solver);

        if (r == l_True)
            last_model.model.assign((const lbool*)solver.model, (const lbool*)solver.model + solver.model.size());
        else
            last_model.clear();
        time += Minisat::cpuTime() - t0;
        return r;
    }

    const Model& model() const override { return last_model; }
    const Minisat::LSet& core() const override { return solver.conflict; }

    //------------------------------------------------------------------------
    // Branching heuristics.

    void setDecisionVar(int v, bool b) override { solver.setDecisionVar(v, b); }
    bool isDecisionVar(int v) override { return solver.decision[v]; }

    // The heap orders by priority before activity, so a changed priority must
    // restore the heap at once; a non-decision variable is inserted too and
    // skipped when popped.
    void setVarPriority(int v, int p) override {
        if (v < 0 || v >= solver.nVars()) return;
        solver.priority[v] = p;
        solver.order_heap.update(v);
    }
    int varPriority(int v) override { return solver.priority[v]; }

    // Both are stored as the sign of the decision literal: l_True (sign 1)
    // makes the engine decide v false first.
    void setVarPolarity(int v, lbool b) override { solver.setPolarity(v, b); }
    lbool varPolarity(int v) override { return solver.user_pol[v]; }
    void initializePhase(int v, lbool b) override {
        if (b != l_Undef) solver.polarity[v] = (b == l_True);
    }
    double varActivity(int v) const override { return solver.activity[v]; }

    // Every activity becomes 0 and priorities are untouched, so the heap
    // order (priority first) stays valid without a rebuild.
    void resetHeuristics() override {
        solver.cancelUntil(0);
        auto& ls = solver.learnts;
        for (int i = 0; i < ls.size(); i++)
            if (!solver.isRemoved(ls[i])) Traits::removeLearnt(solver, ls[i]);
        ls.clear();
        for (Var v = 0; v < solver.nVars(); v++) {
            solver.activity[v] = 0;
            solver.polarity[v] = 1;
        }
        solver.simplify();
    }

    //------------------------------------------------------------------------
    // Selector support.

    void setBvars(int firstbvar) override { solver.setBvars(firstbvar); }
    void setRedundantBvar(int v) override { solver.setRedundantBvar(v); }
    void setFrozen(Var v, bool b) override { solver.setFrozen(v, b); }
    bool isFrozen(Var v) const override { return solver.isFrozen(v); }
    bool isEliminated(Var v) const override { return solver.isEliminated(v); }

    //------------------------------------------------------------------------
    // Budgets and statistics.

    int64_t conflictBudget() const override { return solver.conflict_budget; }
    int64_t propagationBudget() const override { return solver.propagation_budget; }
    void setConflictBudget(int64_t b) override { solver.conflict_budget = b; }
    void setPropagationBudget(int64_t b) override { solver.propagation_budget = b; }
    bool withinBudget() const override { return solver.withinBudget(); }
    void setSearchHooks(Minisat::SearchHooks* h) override { solver.setSearchHooks(h); }
    Minisat::SearchHooks* searchHooks() const override { return solver.searchHooks(); }

    Statistics getStats() const override {
        Statistics s;
        s.solves = solver.solves;
        s.starts = solver.starts;
        s.dec_vars = solver.dec_vars;
        s.num_clauses = solver.nClauses();
        s.decisions = solver.decisions;
        s.rnd_decisions = solver.rnd_decisions;
        s.propagations = solver.propagations;
        s.conflicts = solver.conflicts;
        s.num_learnts = solver.nLearnts();
        s.clauses_literals = solver.clauses_literals;
        s.learnts_literals = solver.learnts_literals;
        s.max_literals = solver.max_literals;
        s.tot_literals = solver.tot_literals;
        s.solutions = solver.solutions;
        s.time = time;
        s.pre_time = solver.preprocessingTime();
        return s;
    }

    //------------------------------------------------------------------------
    // The final conflict, installed as the wrapper's hook. Unlike the
    // engine's own analysis it stops at assumptions even when they were
    // implied: the MUS engine reads the core as a set of groups, and an
    // implied group is still a group that the refutation used. Every variable
    // in the cone gains activity, steering later searches towards it.
    void analyzeFinal(W& afsolver, Lit p, Minisat::LSet& out_conflict) {
        out_conflict.clear();
        out_conflict.insert(p);
        if (afsolver.decisionLevel() == 0) return;

        std::vector<char> mark(afsolver.nVars() + 1, 0);
        mark[var(p)] = 1;
        finalWalk(afsolver, mark, out_conflict);
    }

    // The same from a conflict clause at the one assumption level: its
    // literals above level 0 are the cone's start.
    void analyzeFinalClause(W& afsolver, const Minisat::vec<Lit>& falsified, Minisat::LSet& out_conflict) {
        out_conflict.clear();
        if (afsolver.decisionLevel() == 0) return;

        std::vector<char> mark(afsolver.nVars() + 1, 0);
        for (int i = 0; i < falsified.size(); i++)
            if (afsolver.level(var(falsified[i])) > 0) mark[var(falsified[i])] = 1;
        finalWalk(afsolver, mark, out_conflict);
    }

   private:
    // Back along the trail above level 0 from its end, through the reasons
    // of the marked literals, stopping at assumptions.
    void finalWalk(W& afsolver, std::vector<char>& mark, Minisat::LSet& out_conflict) {
        Minisat::LSet assumed;
        for (int i = 0; i < afsolver.assumptions.size(); i++) assumed.insert(afsolver.assumptions[i]);

        for (int i = afsolver.trail.size() - 1; i >= afsolver.trail_lim[0]; i--) {
            const Lit t = afsolver.trail[i];
            const Var x = var(t);
            if (!mark[x]) continue;
            const CRef r = afsolver.reason(x);
            if (r != Traits::crefUndef() && !assumed.has(t)) {
                const Clause& c = afsolver.ca[r];
                for (int j = 0; j < c.size(); j++) {
                    const Var y = var(c[j]);
                    if (y != x && afsolver.level(y) > 0) {
                        mark[y] = 1;
                        afsolver.varBumpActivity(y);
                    }
                }
            } else {
                // Every decision below the failed assumption is an
                // assumption (free decisions start after the last one; on
                // the one assumption level, every literal without a reason
                // is one). When
                // the list assumes both signs of var(p), the earlier one is
                // the decision met here and both negations form the core.
                assert(afsolver.level(x) > 0);
                out_conflict.insert(~t);
                afsolver.varBumpActivity(x);
            }
            mark[x] = 0;
        }
    }

    W solver;
    Model last_model;
    std::vector<Lit> next_assumptions;
    double time = 0;
    Minisat::vec<Lit> addClause_tmp;
    std::vector<uint8_t> lit_mark;  // by toInt(lit), all clear outside normalise

    // A fresh engine with this one's settings and hook.
    std::unique_ptr<MiniSolver> blank() const {
        std::unique_ptr<MiniSolver> r(new MiniSolver(settings_));
        r->solver.setSearchHooks(solver.searchHooks());
        return r;
    }

    void applySettings() {
        const EngineSettings& s = settings_;
        solver.one_level = s.assumption_level;
        if constexpr (Traits::eliminates) solver.setElimBudget(s.elim_budget);
        if constexpr (std::is_base_of_v<Glucose::Solver, W>) {
            solver.bumpSelectors = s.lbd_bump_selectors;
            if (s.lbd_special_inc >= 0) solver.specialIncReduceDB = s.lbd_special_inc;
            solver.firstWatch = s.lbd_first_watch;
            solver.selectorLbd = s.lbd_selector_levels;
        }
    }

    void installHooks() {
        solver.ovr.fn_analyzeFinal = [this](W& s, Lit p, Minisat::LSet& out) { analyzeFinal(s, p, out); };
        solver.ovr.fn_analyzeFinalClause = [this](W& s, const Minisat::vec<Lit>& c, Minisat::LSet& out) {
            analyzeFinalClause(s, c, out);
        };
    }

    //------------------------------------------------------------------------
    // Trail reads.

    int levelStart(int lvl) const { return lvl == 0 ? 0 : solver.trail_lim[lvl - 1]; }
    int levelEnd(int lvl) const {
        return lvl < solver.decisionLevel() ? solver.trail_lim[lvl] : solver.trail.size();
    }
    std::vector<Lit> trailSlice(int beg, int end) const {
        return std::vector<Lit>((const Lit*)solver.trail + beg, (const Lit*)solver.trail + end);
    }

    // The number of leading decision levels that still stand for the pending
    // assumptions. A level agrees when its first literal is the assumption,
    // or when it is empty because the assumption was already true below it
    // (the engine opens an empty level for an assumption that holds).
    int agreeingLevels() {
        const int dl = solver.decisionLevel();
        if (dl == 0) return 0;
        const int n = (int)next_assumptions.size();
        if (solver.one_level) {
            // Level 1 stands when what it holds is where the pending list
            // starts; the search then places the rest of the list on it.
            const int k = solver.assumps_placed;
            if (n == 0 || k < 0 || k > n) return 0;
            for (int i = 0; i < k; i++)
                if (solver.assumptions[i] != next_assumptions[i]) return 0;
            return 1;
        }
        for (int i = 0; i < n; i++) {
            const int L = i + 1;
            const Lit a = next_assumptions[i];
            const Lit d = decisionAtLevel(L);
            const bool agrees =
                d == a || (d == lit_Undef && solver.value(a) == l_True && solver.level(var(a)) < L);
            if (!agrees) return i;
            if (L == dl) return L;
        }
        return n;
    }

    //------------------------------------------------------------------------
    // Clause addition at any level.

    void addClause_(const std::vector<Lit>& ps) {
        Minisat::vec<Lit>& c = addClause_tmp;
        c.clear();
        for (Lit l : ps) {
            while (var(l) >= solver.nVars()) solver.newVar();
            c.push(l);
        }
        if (!solver.okay()) return;
        // An eliminating engine files every stored clause in the occurrence
        // lists of its variables; a repeated literal would be filed (and
        // later removed) twice, and a tautology resolved on. Neither
        // constrains anything, so they are normalised away here.
        if constexpr (Traits::eliminates)
            if (!normalise(c)) return;

        if (c.size() <= 1) {
            solver.cancelUntil(0);
            solver.addClause_(c);
            return;
        }

        // Watch candidates first: unassigned, then true literals, then the
        // false ones.
        int nonfalse = 0;
        for (int i = 0; i < c.size(); i++)
            if (solver.value(c[i]) == l_Undef) std::swap(c[i], c[nonfalse++]);
        for (int i = nonfalse; i < c.size(); i++)
            if (solver.value(c[i]) == l_True) std::swap(c[i], c[nonfalse++]);

        if (nonfalse <= 1) {
            // The clause is unit or false at the current level: the false
            // literals assigned last fill the free watch positions, and the
            // trail is cut back to where the clause first becomes unit
            // (or false-free when two of its literals share the top level).
            for (int w = nonfalse; w < 2; w++) {
                int best = w;
                for (int i = w + 1; i < c.size(); i++)
                    if (solver.level(var(c[i])) > solver.level(var(c[best]))) best = i;
                std::swap(c[w], c[best]);
            }
            const int l1 = solver.level(var(c[1]));
            const int lvl = nonfalse == 1 ? l1 : std::max(0, std::min(l1, solver.level(var(c[0])) - 1));
            solver.cancelUntil(lvl);
        }

        if (solver.decisionLevel() == 0) {
            solver.addClause_(c);
            return;
        }

        if (solver.value(c[0]) == l_Undef && solver.value(c[1]) != l_True) {
            const CRef cr = solver.addClauseR_unsafe_(c).second;
            if (solver.value(c[1]) == l_False) solver.uncheckedEnqueue(c[0], cr);
        } else {
            // Satisfied at the current level with a true watch that stays
            // assigned at least as long as the other watch: sound to attach
            // as it is.
            Traits::storeSatisfied(solver, c);
        }
    }

    // Drops repeated literals, keeping first occurrences in their order;
    // false for a tautology. One pass over the clause with the literal
    // marks, which are clear again on return.
    bool normalise(Minisat::vec<Lit>& c) {
        const size_t nlits = 2 * (size_t)solver.nVars();
        if (lit_mark.size() < nlits) lit_mark.resize(nlits, 0);
        int k = 0;
        bool tautology = false;
        for (int i = 0; i < c.size() && !tautology; i++) {
            const Lit l = c[i];
            if (lit_mark[toInt(~l)])
                tautology = true;
            else if (!lit_mark[toInt(l)]) {
                lit_mark[toInt(l)] = 1;
                c[k++] = l;
            }
        }
        for (int i = 0; i < k; i++) lit_mark[toInt(c[i])] = 0;
        if (tautology) return false;
        c.shrink(c.size() - k);
        return true;
    }

    //------------------------------------------------------------------------
    // Copies restricted by the current assignment (fork, cloneInput).

    void addUnit(Lit l) {
        while (var(l) >= solver.nVars()) solver.newVar();
        solver.addClause(l);
    }

    // Appends to `out` the literals of c that are neither false in this
    // engine's current assignment nor false at level 0 of `d`; false when a
    // literal is true in either, i.e. the clause is satisfied there.
    bool reduceClause(const Clause& c, const W& d, Minisat::vec<Lit>& out, Var& maxvar) const {
        out.clear();
        maxvar = var_Undef;
        for (int i = 0; i < c.size(); i++) {
            const Lit l = c[i];
            if (var(l) > maxvar) maxvar = var(l);
            const lbool vs = solver.value(l);
            const lbool vd = var(l) < d.nVars() ? d.value(l) : l_Undef;
            if (vs == l_True || vd == l_True) return false;
            if (vs == l_False || vd == l_False) continue;
            if constexpr (Traits::eliminates) assert(!solver.isEliminated(var(l)));
            out.push(l);
        }
        return true;
    }

    // Level 0 of this engine and its problem (and, for fork, learnt) clauses
    // under the current assignment, into the fresh adapter r, whose own
    // units are already in place. r stays at level 0 throughout.
    void copyRestricted(MiniSolver& r, bool with_learnts) const {
        W& d = r.solver;
        // Every variable, also those no copied clause mentions (a selector
        // whose group was dropped as a tautology): callers read the copy's
        // values by the original's numbering.
        while (d.nVars() < solver.nVars()) d.newVar();
        for (int i = 0; i < levelEnd(0); i++) r.addUnit(solver.trail[i]);
        // An engine that found its clauses unsatisfiable stops storing new
        // ones, so its lists no longer say so; the copy must.
        if (!solver.okay()) d.addEmptyClause();

        Minisat::vec<Lit> tmp;
        Var maxvar;
        Traits::forProblemLists(solver, [&](const Minisat::vec<CRef>& cs) {
            for (int i = 0; i < cs.size(); i++) {
                const Clause& c = solver.ca[cs[i]];
                if (c.mark() == 1) continue;
                if (!reduceClause(c, d, tmp, maxvar)) continue;
                while (maxvar >= d.nVars()) d.newVar();
                d.addClause_(tmp);
            }
        });

        if (with_learnts) {
            for (int i = 0; i < solver.learnts.size(); i++) {
                const Clause& c = solver.ca[solver.learnts[i]];
                if (c.mark() == 1) continue;
                if (!reduceClause(c, d, tmp, maxvar)) continue;
                while (maxvar >= d.nVars()) d.newVar();
                if (tmp.size() == 0) {
                    // The source's assignment refutes a learnt clause: the
                    // copy is unsatisfiable and nothing more is needed.
                    d.addEmptyClause();
                    return;
                } else if (tmp.size() == 1) {
                    d.addClause_(tmp);
                } else {
                    const CRef cr = d.ca.alloc(tmp, true);
                    d.learnts.push(cr);
                    d.attachClause(cr);
                }
            }
        }

        if constexpr (Traits::eliminates) {
            for (Var v = 0; v < solver.nVars(); v++) {
                if (!solver.isEliminated(v) && !solver.isFrozen(v)) continue;
                while (v >= d.nVars()) d.newVar();
                if (solver.isEliminated(v)) d.markEliminatedUnsafe(v);
                if (solver.isFrozen(v)) d.setFrozen(v, true);
            }
        }

        solver.elimclauses.copyTo(d.elimclauses);
    }
};

// Instantiated once, next to the wrappers (minisat_wrapper.cc,
// glucose_wrapper.cc).
extern template class MiniSolver<MinisatWrapper>;
extern template class MiniSolver<MinisatSimpWrapper>;
extern template class MiniSolver<GlucoseWrapper>;
extern template class MiniSolver<GlucoseSimpWrapper>;

}  // namespace zelkor

#endif
