// Out-of-line members of SimpEngine (SimpEngine.h). Every step must
// keep the clause set equisatisfiable with the clauses the caller added, and
// keep models extendable: a clause only disappears when it is subsumed,
// satisfied at level 0, or saved in `elimclauses` with its eliminated
// variable. Only an engine's SimpSolver.cc includes this file, to
// instantiate the template for that engine.
#ifndef Minisat_SimpEngineImpl_h
#define Minisat_SimpEngineImpl_h

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kernel/SimpEngine.h"
#include "kernel/System.h"

namespace Minisat {

//=================================================================================================
// Parameters. The command line does not reach the engines, so these are
// the values in force in every run; each keeps the default and range of its
// option name (category "SIMP").

namespace simp_defaults {
constexpr bool opt_use_asymm = false;            // "asymm"
constexpr bool opt_use_rcheck = false;           // "rcheck"
constexpr bool opt_use_elim = true;              // "elim"
constexpr int opt_grow = 0;                      // "grow", INT32_MIN..INT32_MAX
constexpr int opt_clause_lim = 20;               // "cl-lim", -1..INT32_MAX
constexpr int opt_subsumption_lim = 1000;        // "sub-lim", -1..INT32_MAX
constexpr double opt_simp_garbage_frac = 0.5;    // "simp-gc-frac", (0, inf)

// Bounded mode: the steps one run may always take (a fraction of a second),
// and the elimination window: past the floor, a run whose last
// elim_window candidates gave fewer than elim_window / elim_min_yield
// eliminated variables stops trying the rest.
constexpr uint64_t elim_budget_floor = 1u << 24;
// The steps per literal of a bounded run, unless the owner sets another
// budget (setElimBudget) before the first variable.
constexpr int elim_budget = 10;
constexpr int elim_window = 1024;
constexpr int elim_min_yield = 32;

static_assert(opt_clause_lim >= -1, "cl-lim range");
static_assert(opt_subsumption_lim >= -1, "sub-lim range");
static_assert(opt_simp_garbage_frac > 0, "simp-gc-frac range");
}  // namespace simp_defaults

//=================================================================================================
// Construction and copying.

template <class Engine, class Self>
SimpEngine<Engine, Self>::SimpEngine()
    : grow(simp_defaults::opt_grow),
      clause_lim(simp_defaults::opt_clause_lim),
      subsumption_lim(simp_defaults::opt_subsumption_lim),
      simp_garbage_frac(simp_defaults::opt_simp_garbage_frac),
      use_asymm(simp_defaults::opt_use_asymm),
      use_rcheck(simp_defaults::opt_use_rcheck),
      use_elim(simp_defaults::opt_use_elim),
      merges(0),
      asymm_lits(0),
      eliminated_vars(0),
      elim_time(0),
      elim_budget(simp_defaults::elim_budget),
      elim_budget_floor(simp_defaults::elim_budget_floor),
      elim_steps(0),
      elim_cutoffs(0),
      use_simplification(true),
      max_simp_var(0),
      occurs(ClauseDeleted(ca)),
      elim_heap(ElimLt(n_occ)),
      bwdsub_assigns(0),
      n_touched(0),
      elim_fresh(0),
      run_steps(0),
      run_limit(UINT64_MAX) {
    // Subsumption needs an abstraction on every problem clause.
    ca.extra_clause_field = true;
    vec<Lit> dummy(1, lit_Undef);
    bwdsub_tmpunit = ca.alloc(dummy);
    // Satisfied clauses must stay in the occurrence lists' view until
    // subsumption by the top-level units removes them with bookkeeping.
    remove_satisfied = false;
}

template <class Engine, class Self>
SimpEngine<Engine, Self>::~SimpEngine() {}

template <class Engine, class Self>
SimpEngine<Engine, Self>::SimpEngine(const SimpEngine& other) = default;

//=================================================================================================
// Solving.

template <class Engine, class Self>
lbool SimpEngine<Engine, Self>::solve_nocancel_noextend_(bool do_simp, bool turn_off_simp) {
    vec<Var> extra_frozen;
    lbool result = l_True;

    do_simp &= use_simplification;
    do_simp &= decisionLevel() == 0;

    if (do_simp) {
        // Assumptions must survive preprocessing; they are frozen for this
        // solve only.
        for (int i = 0; i < assumptions.size(); i++) {
            Var v = var(assumptions[i]);
            assert(!isEliminated(v));
            if (!frozen[v]) {
                frozen[v] = 1;
                extra_frozen.push(v);
                if (bounded() && use_simplification && elim_heap.inHeap(v)) elim_heap.remove(v);
            }
        }

        double start = cpuTime();
        const int eliminated_before = eliminated_vars;
        result = lbool(eliminate(turn_off_simp));
        purgeElimLearnts(eliminated_before);
        elim_time += cpuTime() - start;
    }

    if (result == l_True)
        result = Engine::solve_nocancel_();
    else {
        // Refuted while preprocessing: no model and no final conflict.
        model.clear();
        conflict.clear();
        refutedByPreprocessing();
    }

    if (do_simp)
        for (int i = 0; i < extra_frozen.size(); i++) {
            frozen[extra_frozen[i]] = 0;
            if (use_simplification) updateElimHeap(extra_frozen[i]);
        }

    return result;
}

template <class Engine, class Self>
lbool SimpEngine<Engine, Self>::solve_(bool do_simp, bool turn_off_simp) {
    lbool result = self().solve_nocancel_(do_simp, turn_off_simp);
    cancelUntil(0);
    return result;
}

//=================================================================================================
// Garbage collection.

template <class Engine, class Self>
void SimpEngine<Engine, Self>::garbageCollect() {
    if (use_simplification) tidyClauseLists();

    // Sized for the live words; the target keeps the abstractions if we do.
    ClauseAllocator to(ca.size() - ca.wasted());
    to.extra_clause_field = ca.extra_clause_field;

    relocAll(to);
    Engine::relocAll(to);
    if (verbosity >= 2)
        printf("|  Garbage collection:   %12d bytes => %12d bytes             |\n", ca.size() * ClauseAllocator::Unit_Size,
               to.size() * ClauseAllocator::Unit_Size);
    to.moveTo(ca);
}

//=================================================================================================
// Occurrence lists and clause bookkeeping.

template <class Engine, class Self>
void SimpEngine<Engine, Self>::update_members_with_references() {
    Engine::update_members_with_references();
    elim_heap.setComp_Unsafe(ElimLt(n_occ));
    occurs.setDeletePred_Unsafe(ClauseDeleted(ca));
}

//=================================================================================================
// Variables and clauses.

template <class Engine, class Self>
Var SimpEngine<Engine, Self>::newVar(lbool upol, bool dvar) {
    Var v = Engine::newVar(upol, dvar);

    frozen.insert(v, (char)false);
    eliminated.insert(v, (char)false);

    if (use_simplification) {
        n_occ.insert(mkLit(v), 0);
        n_occ.insert(~mkLit(v), 0);
        occurs.init(v);
        touched.insert(v, 0);
        // Bounded: offered at the next run if still not frozen by then.
        if (!bounded()) elim_heap.insert(v);
    }
    return v;
}

// A variable that took part in simplification may be mentioned by saved
// clauses, so its number is never recycled.
template <class Engine, class Self>
void SimpEngine<Engine, Self>::releaseVar(Lit l) {
    assert(!isEliminated(var(l)));
    if (!use_simplification && var(l) >= max_simp_var)
        Engine::releaseVar(l);
    else
        Engine::addClause(l);
}

template <class Engine, class Self>
std::pair<bool, CRef> SimpEngine<Engine, Self>::addClauseR_(vec<Lit>& ps) {
    for (int i = 0; i < ps.size(); i++) assert(!isEliminated(var(ps[i])));

    if (use_rcheck && implied(ps)) return std::make_pair(true, CRef_Undef);

    std::pair<bool, CRef> res = Engine::addClauseR_(ps);
    if (!res.first || !use_simplification || res.second == CRef_Undef) return res;

    fileOccurrences(res.second);
    return res;
}

// A stored problem clause may subsume others, and its variables'
// elimination cost grew (they can only move back in the heap).
template <class Engine, class Self>
void SimpEngine<Engine, Self>::fileOccurrences(CRef cr) {
    const Clause& c = ca[cr];
    subsumption_queue.insert(cr);
    for (int i = 0; i < c.size(); i++) {
        occurs[var(c[i])].push(cr);
        n_occ[c[i]]++;
        touched[var(c[i])] = 1;
        n_touched++;
        if (elim_heap.inHeap(var(c[i]))) elim_heap.increase(var(c[i]));
    }
}

template <class Engine, class Self>
std::pair<bool, CRef> SimpEngine<Engine, Self>::addClauseR_unsafe_(vec<Lit>& ps) {
    if (decisionLevel() == 0) return addClauseR_(ps);

    for (int i = 0; i < ps.size(); i++) assert(!isEliminated(var(ps[i])));
    std::pair<bool, CRef> res = Engine::addClauseR_unsafe_(ps);
    if (!res.first || !use_simplification || res.second == CRef_Undef) return res;

    CRef cr = res.second;
    const Clause& c = ca[cr];

    // The clause is stored as given. A tautology constrains nothing, and a
    // resolvent taken on one of its pairs would not be implied: leave it out
    // of the occurrence lists. Repeated literals are harmless (counted twice,
    // removed twice). One pass: `seen` holds 1 + the sign of the literal met
    // for each variable, and is clear again afterwards.
    bool tautology = false;
    for (int i = 0; i < c.size() && !tautology; i++) {
        char& mark = seen[var(c[i])];
        const char mine = sign(c[i]) ? 2 : 1;
        tautology = mark != 0 && mark != mine;
        mark = mine;
    }
    for (int i = 0; i < c.size(); i++) seen[var(c[i])] = 0;
    if (tautology) return res;

    fileOccurrences(cr);
    return res;
}

template <class Engine, class Self>
void SimpEngine<Engine, Self>::removeClause(CRef cr) {
    const Clause& c = ca[cr];

    if (use_simplification)
        for (int i = 0; i < c.size(); i++) {
            n_occ[c[i]]--;
            updateElimHeap(var(c[i]));
            occurs.smudge(var(c[i]));
        }

    Engine::removeClause(cr);
}

template <class Engine, class Self>
bool SimpEngine<Engine, Self>::strengthenClause(CRef cr, Lit l) {
    Clause& c = ca[cr];
    assert(decisionLevel() == 0);
    assert(use_simplification);

    // The shorter clause may now subsume others.
    subsumption_queue.insert(cr);
    certifyStrengthened(c, l);

    if (c.size() == 2) {
        // A binary clause becomes a unit: it leaves the database, and its
        // remaining literal is asserted below.
        removeClause(cr);
        c.strengthen(l);
    } else {
        detachClause(cr, true);
        c.strengthen(l);
        attachClause(cr);
        remove(occurs[var(l)], cr);
        n_occ[l]--;
        updateElimHeap(var(l));
    }

    return c.size() == 1 ? enqueue(c[0]) && propagate() == CRef_Undef : true;
}

// Whether the clause follows from the clause set by unit propagation.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::implied(const vec<Lit>& c) {
    assert(decisionLevel() == 0);

    newDecisionLevel();
    for (int i = 0; i < c.size(); i++)
        if (value(c[i]) == l_True) {
            cancelUntil(0);
            return true;
        } else if (value(c[i]) != l_False) {
            assert(value(c[i]) == l_Undef);
            uncheckedEnqueue(~c[i]);
        }

    bool result = propagate() != CRef_Undef;
    cancelUntil(0);
    return result;
}

// Replaces v by x in every clause. No clause is saved for v, so models are
// not extended to it.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::substitute(Var v, Lit x) {
    assert(!frozen[v]);
    assert(!isEliminated(v));
    assert(value(v) == l_Undef);

    if (!ok) return false;

    eliminated[v] = true;
    setDecisionVar(v, false);
    // A copy: removing and adding clauses touches the occurrence lists.
    vec<CRef> cls;
    occurs.lookup(v).copyTo(cls);

    vec<Lit>& subst_clause = add_tmp;
    for (int i = 0; i < cls.size(); i++) {
        Clause& c = ca[cls[i]];

        subst_clause.clear();
        for (int j = 0; j < c.size(); j++) {
            Lit p = c[j];
            subst_clause.push(var(p) == v ? x ^ sign(p) : p);
        }

        removeClause(cls[i]);

        if (!addClause_(subst_clause)) return ok = false;
    }

    return true;
}

//=================================================================================================
// Model extension and learnt clauses of eliminated variables.

// The most recently eliminated variable is decided first: its saved clauses
// mention only variables eliminated later or never. A variable gets the value
// of its last record unless a saved clause is false without it.
template <class Engine, class Self>
void SimpEngine<Engine, Self>::extendModel() {
    int i = elimclauses.size() - 1;
    while (i > 0) {
        int j = (int)elimclauses[i--];  // record length; i now at its last literal
        int first = i - j + 1;
        bool satisfied_by_rest = false;
        for (; i > first; i--)
            if (modelValue(toLit((int)elimclauses[i])) != l_False) {
                satisfied_by_rest = true;
                break;
            }
        if (!satisfied_by_rest) {
            Lit x = toLit((int)elimclauses[first]);
            model[var(x)] = lbool(!sign(x));
        }
        i = first - 1;
    }
}

// Learnt clauses are not saved with an eliminated variable; those that
// mention one must go before the search can propagate them.
template <class Engine, class Self>
void SimpEngine<Engine, Self>::removeElimLearnts() {
    int i, j;
    for (i = j = 0; i < learnts.size(); i++) {
        const Clause& c = ca[learnts[i]];
        bool elim = false;
        for (int k = 0; k < c.size(); k++)
            if (isEliminated(var(c[k]))) {
                elim = true;
                break;
            }
        // The base removal: learnt clauses are not in the occurrence counts.
        if (elim)
            Engine::removeClause(learnts[i]);
        else
            learnts[j++] = learnts[i];
    }
    learnts.shrink(i - j);
}

//=================================================================================================
// Subsumption.

template <class Engine, class Self>
void SimpEngine<Engine, Self>::gatherTouchedClauses() {
    if (n_touched == 0) return;

    // Mark 2: already queued, so each clause enters at most once.
    for (int i = 0; i < subsumption_queue.size(); i++)
        if (ca[subsumption_queue[i]].mark() == 0) ca[subsumption_queue[i]].mark(2);

    for (int v = 0; v < nVars(); v++)
        if (touched[v]) {
            const vec<CRef>& cs = occurs.lookup(v);
            for (int j = 0; j < cs.size(); j++)
                if (ca[cs[j]].mark() == 0) {
                    subsumption_queue.insert(cs[j]);
                    ca[cs[j]].mark(2);
                }
            touched[v] = 0;
        }

    for (int i = 0; i < subsumption_queue.size(); i++)
        if (ca[subsumption_queue[i]].mark() == 2) ca[subsumption_queue[i]].mark(0);

    n_touched = 0;
}

// Uses every queued clause, and every new top-level unit, to remove the
// clauses it subsumes and to strengthen those it subsumes but for one
// negated literal.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::backwardSubsumptionCheck(bool verbose) {
    int cnt = 0;
    int subsumed = 0;
    int deleted_literals = 0;
    assert(decisionLevel() == 0);

    while (subsumption_queue.size() > 0 || bwdsub_assigns < trail.size()) {
        // Dropping pending work is sound: it only simplifies.
        if (hook.stopRequested()) {
            subsumption_queue.clear();
            bwdsub_assigns = trail.size();
            return true;
        }
        // Bounded: the rest waits for the next run.
        if (outOfBudget()) return true;

        // A top-level unit subsumes through the scratch clause.
        if (subsumption_queue.size() == 0 && bwdsub_assigns < trail.size()) {
            Lit l = trail[bwdsub_assigns++];
            ca[bwdsub_tmpunit][0] = l;
            ca[bwdsub_tmpunit].calcAbstraction();
            subsumption_queue.insert(bwdsub_tmpunit);
        }

        CRef cr = subsumption_queue.peek();
        subsumption_queue.pop();
        Clause& c = ca[cr];

        if (c.mark()) continue;

        if (verbose && verbosity >= 2 && cnt++ % 1000 == 0)
            printf("subsumption left: %10d (%10d subsumed, %10d deleted literals)\r", subsumption_queue.size(),
                   subsumed, deleted_literals);

        assert(c.size() > 1 || value(c[0]) == l_True);  // units are propagated, not stored

        // Every clause that c subsumes contains best's variable.
        Var best = var(c[0]);
        for (int i = 1; i < c.size(); i++)
            if (occurs[var(c[i])].size() < occurs[best].size()) best = var(c[i]);

        // Neither removal nor strengthening reallocates this list; a
        // strengthening on best's variable shrinks it in place.
        vec<CRef>& cs = occurs.lookup(best);
        run_steps += cs.size();
        for (int j = 0; j < cs.size(); j++) {
            if (c.mark()) break;
            CRef dr = cs[j];
            const Clause& d = ca[dr];
            if (d.mark() || dr == cr || (subsumption_lim != -1 && d.size() >= subsumption_lim)) continue;

            Lit l = c.subsumes(d);
            if (l == lit_Undef) {
                subsumed++;
                removeClause(dr);
            } else if (l != lit_Error) {
                deleted_literals++;
                if (!strengthenClause(dr, ~l)) return false;
                // d left best's list: the next candidate is now at index j.
                if (var(l) == best) j--;
            }
        }
    }

    return true;
}

//=================================================================================================
// Asymmetric branching.

template <class Engine, class Self>
bool SimpEngine<Engine, Self>::asymm(Var v, CRef cr) {
    Clause& c = ca[cr];
    assert(decisionLevel() == 0);

    if (c.mark() || satisfied(c)) return true;

    // If the negations of the other literals propagate to a conflict, the
    // literal of v (or a false one) is redundant.
    newDecisionLevel();
    Lit l = lit_Undef;
    for (int i = 0; i < c.size(); i++)
        if (var(c[i]) != v && value(c[i]) != l_False)
            uncheckedEnqueue(~c[i]);
        else
            l = c[i];

    if (propagate() != CRef_Undef) {
        cancelUntil(0);
        assert(l != lit_Undef);
        asymm_lits++;
        if (!strengthenClause(cr, l)) return false;
    } else
        cancelUntil(0);

    return true;
}

template <class Engine, class Self>
bool SimpEngine<Engine, Self>::asymmVar(Var v) {
    assert(use_simplification);

    if (value(v) != l_Undef || occurs.lookup(v).size() == 0) return true;

    // A copy: strengthening on v removes entries from v's list.
    vec<CRef> cls;
    occurs.lookup(v).copyTo(cls);
    for (int i = 0; i < cls.size(); i++)
        if (!asymm(v, cls[i])) return false;

    return backwardSubsumptionCheck();
}

//=================================================================================================
// Variable elimination.

// Saves a clause with v's literal moved to the front, then its length.
template <class Engine, class Self>
void SimpEngine<Engine, Self>::mkElimClause(vec<uint32_t>& elimclauses, Var v, const Clause& c) {
    int first = elimclauses.size();
    int v_pos = -1;

    for (int i = 0; i < c.size(); i++) {
        elimclauses.push((uint32_t)toInt(c[i]));
        if (var(c[i]) == v) v_pos = i + first;
    }
    assert(v_pos != -1);

    uint32_t tmp = elimclauses[v_pos];
    elimclauses[v_pos] = elimclauses[first];
    elimclauses[first] = tmp;

    elimclauses.push((uint32_t)c.size());
}

template <class Engine, class Self>
void SimpEngine<Engine, Self>::mkElimClause(vec<uint32_t>& elimclauses, Lit x) {
    elimclauses.push((uint32_t)toInt(x));
    elimclauses.push(1);
}

// The resolvent on v, walking the longer clause once per literal of the
// shorter; false when it is tautological.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::merge(const Clause& _ps, const Clause& _qs, Var v, vec<Lit>& out_clause) {
    merges++;
    out_clause.clear();

    bool ps_smallest = _ps.size() < _qs.size();
    const Clause& ps = ps_smallest ? _qs : _ps;
    const Clause& qs = ps_smallest ? _ps : _qs;
    run_steps += ps.size() + qs.size();

    for (int i = 0; i < qs.size(); i++) {
        if (var(qs[i]) == v) continue;
        bool present = false;
        for (int j = 0; j < ps.size(); j++)
            if (var(ps[j]) == var(qs[i])) {
                if (ps[j] == ~qs[i]) return false;
                present = true;
                break;
            }
        if (!present) out_clause.push(qs[i]);
    }

    for (int i = 0; i < ps.size(); i++)
        if (var(ps[i]) != v) out_clause.push(ps[i]);

    return true;
}

// The same, counting only the resolvent's size.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::merge(const Clause& _ps, const Clause& _qs, Var v, int& size) {
    merges++;

    bool ps_smallest = _ps.size() < _qs.size();
    const Clause& ps = ps_smallest ? _qs : _ps;
    const Clause& qs = ps_smallest ? _ps : _qs;
    run_steps += ps.size() + qs.size();

    size = ps.size() - 1;

    for (int i = 0; i < qs.size(); i++) {
        if (var(qs[i]) == v) continue;
        bool present = false;
        for (int j = 0; j < ps.size(); j++)
            if (var(ps[j]) == var(qs[i])) {
                if (ps[j] == ~qs[i]) return false;
                present = true;
                break;
            }
        if (!present) size++;
    }

    return true;
}

// Replaces v's clauses by their non-tautological resolvents, unless that
// grows the clause set by more than `grow` or yields a resolvent longer than
// `clause_lim`.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::eliminateVar(Var v) {
    assert(!frozen[v]);
    assert(!isEliminated(v));
    assert(value(v) == l_Undef);

    const vec<CRef>& cls = occurs.lookup(v);
    vec<CRef>& pos = elim_pos;
    vec<CRef>& neg = elim_neg;
    pos.clear();
    neg.clear();
    for (int i = 0; i < cls.size(); i++) (find(ca[cls[i]], mkLit(v)) ? pos : neg).push(cls[i]);
    run_steps += cls.size();

    int cnt = 0;
    int clause_size = 0;
    for (int i = 0; i < pos.size(); i++)
        for (int j = 0; j < neg.size(); j++)
            if (merge(ca[pos[i]], ca[neg[j]], v, clause_size) &&
                (++cnt > cls.size() + grow || (clause_lim != -1 && clause_size > clause_lim)))
                return true;

    eliminated[v] = true;
    setDecisionVar(v, false);
    eliminated_vars++;

    // Saving the smaller side suffices: v's value is then chosen to satisfy
    // it, and the resolvents guarantee the other side.
    if (pos.size() > neg.size()) {
        for (int i = 0; i < neg.size(); i++) mkElimClause(elimclauses, v, ca[neg[i]]);
        mkElimClause(elimclauses, mkLit(v));
    } else {
        for (int i = 0; i < pos.size(); i++) mkElimClause(elimclauses, v, ca[pos[i]]);
        mkElimClause(elimclauses, ~mkLit(v));
    }

    // Removed clauses keep their words until the next collection, so they
    // can still be resolved below.
    for (int i = 0; i < cls.size(); i++) removeClause(cls[i]);

    vec<Lit>& resolvent = add_tmp;
    for (int i = 0; i < pos.size(); i++)
        for (int j = 0; j < neg.size(); j++)
            if (merge(ca[pos[i]], ca[neg[j]], v, resolvent) && !addClause_(resolvent)) return false;

    occurs[v].clear(true);

    dropWatchLists(v);

    return backwardSubsumptionCheck();
}

//=================================================================================================
// The preprocessing loop.

template <class Engine, class Self>
bool SimpEngine<Engine, Self>::eliminate(bool turn_off_elim) {
    if (!simplify())
        return false;
    else if (!use_simplification)
        return true;

    run_steps = 0;
    run_limit = UINT64_MAX;
    if (bounded()) {
        const uint64_t lits = this->clauses_literals;
        run_limit = std::max(elim_budget_floor, lits * (uint64_t)elim_budget);
        offerFreshCandidates();
    }

    // Subsumption and elimination feed each other until neither finds work.
    while (n_touched > 0 || bwdsub_assigns < trail.size() || elim_heap.size() > 0) {
        gatherTouchedClauses();

        if ((subsumption_queue.size() > 0 || bwdsub_assigns < trail.size()) && !backwardSubsumptionCheck(true)) {
            ok = false;
            goto cleanup;
        }
        if (outOfBudget()) {
            elim_cutoffs++;
            goto cleanup;
        }

        if (hook.stopRequested()) {
            assert(bwdsub_assigns == trail.size());
            assert(subsumption_queue.size() == 0);
            assert(n_touched == 0);
            elim_heap.clear();
            goto cleanup;
        }

        int window_tried = 0, window_eliminated = 0;
        for (int cnt = 0; !elim_heap.empty(); cnt++) {
            if (outOfBudget()) {
                // The candidates left keep their places for the next run.
                elim_cutoffs++;
                goto cleanup;
            }
            Var elim = elim_heap.removeMin();

            if (hook.stopRequested()) break;

            if (isEliminated(elim) || value(elim) != l_Undef) continue;

            if (verbosity >= 2 && cnt % 100 == 0) printf("elimination left: %10d\r", elim_heap.size());

            if (use_asymm) {
                // Frozen meanwhile, so that strengthening does not requeue it.
                bool was_frozen = frozen[elim];
                frozen[elim] = true;
                if (!asymmVar(elim)) {
                    frozen[elim] = was_frozen;
                    ok = false;
                    goto cleanup;
                }
                frozen[elim] = was_frozen;
            }

            if (use_elim && value(elim) == l_Undef && !frozen[elim]) {
                const int before = eliminated_vars;
                if (!eliminateVar(elim)) {
                    ok = false;
                    goto cleanup;
                }
                window_tried++;
                window_eliminated += eliminated_vars - before;
            }

            if (bounded() && window_tried == simp_defaults::elim_window) {
                if (run_steps > elim_budget_floor && window_eliminated < window_tried / simp_defaults::elim_min_yield) {
                    // They come back when their occurrences change.
                    elim_heap.clear();
                    elim_cutoffs++;
                }
                window_tried = window_eliminated = 0;
            }

            if (!bounded())
                checkGarbage(simp_garbage_frac);
            else if (garbageWorthCollecting())
                garbageCollect();
        }

        assert(subsumption_queue.size() == 0 || outOfBudget());
    }
cleanup:
    elim_steps += run_steps;
    // A large formula leaves a large queue buffer behind.
    if (subsumption_queue.size() == 0) subsumption_queue.clear(true);

    // Before the occurrence lists go: the collection below must not carry
    // removed clauses along.
    tidyClauseLists();

    if (turn_off_elim) {
        touched.clear(true);
        occurs.clear(true);
        n_occ.clear(true);
        elim_heap.clear(true);
        subsumption_queue.clear(true);

        use_simplification = false;
        remove_satisfied = true;
        ca.extra_clause_field = false;
        max_simp_var = nVars();

        // Eliminated variables are non-decision; the heap may still hold them.
        rebuildOrderHeap();
        garbageCollect();
    } else {
        checkGarbage();
    }

    return ok;
}

// Bounded mode: every variable is offered once when it first meets a run,
// unless frozen by then; later it comes back through updateElimHeap.
template <class Engine, class Self>
void SimpEngine<Engine, Self>::offerFreshCandidates() {
    for (Var v = elim_fresh; v < nVars(); v++)
        if (!frozen[v] && !isEliminated(v) && value(v) == l_Undef && !elim_heap.inHeap(v)) elim_heap.insert(v);
    elim_fresh = nVars();
}

// A collection walks every variable's occurrence and watch lists whatever it
// frees: while elimination removes clauses, collect only once the waste is
// worth that walk too.
template <class Engine, class Self>
bool SimpEngine<Engine, Self>::garbageWorthCollecting() const {
    const double wasted = ca.wasted();
    return wasted > ca.size() * simp_garbage_frac && wasted > 32.0 * nVars();
}

//=================================================================================================
// Garbage collection.

template <class Engine, class Self>
void SimpEngine<Engine, Self>::relocAll(ClauseAllocator& to) {
    if (!use_simplification) return;

    occurs.cleanAll();
    for (int v = 0; v < nVars(); v++) {
        vec<CRef>& cs = occurs[v];
        for (int j = 0; j < cs.size(); j++) ca.reloc(cs[j], to);
    }

    // Removed clauses leave the queue; the others keep their order.
    for (int i = subsumption_queue.size(); i > 0; i--) {
        CRef cr = subsumption_queue.peek();
        subsumption_queue.pop();
        if (ca[cr].mark()) continue;
        ca.reloc(cr, to);
        subsumption_queue.insert(cr);
    }

    ca.reloc(bwdsub_tmpunit, to);
}

}  // namespace Minisat

#endif
