// The simplifying CDCL engine (see zelkor_SimpSolver.h for the design). Every
// step here must keep the clause set equisatisfiable with the clauses the
// caller added, and keep models extendable: a clause only disappears when it
// is subsumed, satisfied at level 0, or saved in `elimclauses` with its
// eliminated variable.
#include "minisat/simp/zelkor_SimpSolver.h"

#include <cstdio>

#include "minisat/utils/zelkor_System.h"
#include "zelkor/control.h"

using namespace Minisat;

//=================================================================================================
// Parameters. The engines' option registry is never parsed, so these are
// the values in force in every run; each keeps the default and range of its
// option name (category "SIMP").

namespace {
constexpr bool opt_use_asymm = false;            // "asymm"
constexpr bool opt_use_rcheck = false;           // "rcheck"
constexpr bool opt_use_elim = true;              // "elim"
constexpr int opt_grow = 0;                      // "grow", INT32_MIN..INT32_MAX
constexpr int opt_clause_lim = 20;               // "cl-lim", -1..INT32_MAX
constexpr int opt_subsumption_lim = 1000;        // "sub-lim", -1..INT32_MAX
constexpr double opt_simp_garbage_frac = 0.5;    // "simp-gc-frac", (0, inf)

static_assert(opt_clause_lim >= -1, "cl-lim range");
static_assert(opt_subsumption_lim >= -1, "sub-lim range");
static_assert(opt_simp_garbage_frac > 0, "simp-gc-frac range");
}  // namespace

//=================================================================================================
// Construction and copying.

SimpSolver::SimpSolver()
    : grow(opt_grow),
      clause_lim(opt_clause_lim),
      subsumption_lim(opt_subsumption_lim),
      simp_garbage_frac(opt_simp_garbage_frac),
      use_asymm(opt_use_asymm),
      use_rcheck(opt_use_rcheck),
      use_elim(opt_use_elim),
      extend_model(true),
      merges(0),
      asymm_lits(0),
      eliminated_vars(0),
      elim_time(0),
      use_simplification(true),
      max_simp_var(0),
      occurs(ClauseDeleted(ca)),
      elim_heap(ElimLt(n_occ)),
      bwdsub_assigns(0),
      n_touched(0) {
    // Subsumption needs an abstraction on every problem clause.
    ca.extra_clause_field = true;
    vec<Lit> dummy(1, lit_Undef);
    bwdsub_tmpunit = ca.alloc(dummy);
    // Satisfied clauses must stay in the occurrence lists' view until
    // subsumption by the top-level units removes them with bookkeeping.
    remove_satisfied = false;
}

SimpSolver::~SimpSolver() {}

SimpSolver::SimpSolver(const SimpSolver& other) = default;

void SimpSolver::update_members_with_references() {
    Solver::update_members_with_references();
    elim_heap.setComp_Unsafe(ElimLt(n_occ));
    occurs.setDeletePred_Unsafe(ClauseDeleted(ca));
}

//=================================================================================================
// Variables and clauses.

Var SimpSolver::newVar(lbool upol, bool dvar) {
    Var v = Solver::newVar(upol, dvar);

    frozen.insert(v, (char)false);
    eliminated.insert(v, (char)false);

    if (use_simplification) {
        n_occ.insert(mkLit(v), 0);
        n_occ.insert(~mkLit(v), 0);
        occurs.init(v);
        touched.insert(v, 0);
        elim_heap.insert(v);
    }
    return v;
}

// A variable that took part in simplification may be mentioned by saved
// clauses, so its number is never recycled.
void SimpSolver::releaseVar(Lit l) {
    assert(!isEliminated(var(l)));
    if (!use_simplification && var(l) >= max_simp_var)
        Solver::releaseVar(l);
    else
        Solver::addClause(l);
}

std::pair<bool, CRef> SimpSolver::addClauseR_(vec<Lit>& ps) {
    for (int i = 0; i < ps.size(); i++) assert(!isEliminated(var(ps[i])));

    if (use_rcheck && implied(ps)) return std::make_pair(true, CRef_Undef);

    std::pair<bool, CRef> res = Solver::addClauseR_(ps);
    if (!res.first || !use_simplification || res.second == CRef_Undef) return res;

    CRef cr = res.second;
    const Clause& c = ca[cr];

    // The new clause may subsume others, and its variables' elimination
    // cost grew (it can only move back in the heap).
    subsumption_queue.insert(cr);
    for (int i = 0; i < c.size(); i++) {
        occurs[var(c[i])].push(cr);
        n_occ[c[i]]++;
        touched[var(c[i])] = 1;
        n_touched++;
        if (elim_heap.inHeap(var(c[i]))) elim_heap.increase(var(c[i]));
    }
    return res;
}

std::pair<bool, CRef> SimpSolver::addClauseR_unsafe_(vec<Lit>& ps) {
    if (decisionLevel() == 0) return addClauseR_(ps);

    for (int i = 0; i < ps.size(); i++) assert(!isEliminated(var(ps[i])));
    std::pair<bool, CRef> res = Solver::addClauseR_unsafe_(ps);
    if (!res.first || !use_simplification || res.second == CRef_Undef) return res;

    CRef cr = res.second;
    const Clause& c = ca[cr];

    // The clause is stored as given. A tautology constrains nothing, and a
    // resolvent taken on one of its pairs would not be implied: leave it out
    // of the occurrence lists. Repeated literals are harmless (counted twice,
    // removed twice).
    bool tautology = false;
    for (int i = 0; i < c.size() && !tautology; i++)
        for (int j = i + 1; j < c.size(); j++)
            if (c[i] == ~c[j]) {
                tautology = true;
                break;
            }
    if (tautology) return res;

    subsumption_queue.insert(cr);
    for (int i = 0; i < c.size(); i++) {
        occurs[var(c[i])].push(cr);
        n_occ[c[i]]++;
        touched[var(c[i])] = 1;
        n_touched++;
        if (elim_heap.inHeap(var(c[i]))) elim_heap.increase(var(c[i]));
    }
    return res;
}

void SimpSolver::removeClause(CRef cr) {
    const Clause& c = ca[cr];

    if (use_simplification)
        for (int i = 0; i < c.size(); i++) {
            n_occ[c[i]]--;
            updateElimHeap(var(c[i]));
            occurs.smudge(var(c[i]));
        }

    Solver::removeClause(cr);
}

bool SimpSolver::strengthenClause(CRef cr, Lit l) {
    Clause& c = ca[cr];
    assert(decisionLevel() == 0);
    assert(use_simplification);

    // The shorter clause may now subsume others.
    subsumption_queue.insert(cr);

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
bool SimpSolver::implied(const vec<Lit>& c) {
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
bool SimpSolver::substitute(Var v, Lit x) {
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
// Solving.

lbool SimpSolver::solve_nocancel_noextend_(bool do_simp, bool turn_off_simp) {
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
            }
        }

        double start = cpuTime();
        result = lbool(eliminate(turn_off_simp));
        removeElimLearnts();
        elim_time += cpuTime() - start;
    }

    if (result == l_True)
        result = Solver::solve_nocancel_();
    else {
        // Refuted while preprocessing: no model and no final conflict.
        model.clear();
        conflict.clear();
        if (verbosity >= 1) printf("===============================================================================\n");
    }

    if (do_simp)
        for (int i = 0; i < extra_frozen.size(); i++) {
            frozen[extra_frozen[i]] = 0;
            if (use_simplification) updateElimHeap(extra_frozen[i]);
        }

    return result;
}

lbool SimpSolver::solve_nocancel_(bool do_simp, bool turn_off_simp) {
    lbool result = solve_nocancel_noextend_(do_simp, turn_off_simp);
    if (result == l_True && extend_model) extendModel();
    return result;
}

lbool SimpSolver::solve_(bool do_simp, bool turn_off_simp) {
    lbool result = solve_nocancel_(do_simp, turn_off_simp);
    cancelUntil(0);
    return result;
}

// The most recently eliminated variable is decided first: its saved clauses
// mention only variables eliminated later or never. A variable gets the value
// of its last record unless a saved clause is false without it.
void SimpSolver::extendModel() {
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
void SimpSolver::removeElimLearnts() {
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
            Solver::removeClause(learnts[i]);
        else
            learnts[j++] = learnts[i];
    }
    learnts.shrink(i - j);
}

//=================================================================================================
// Subsumption.

void SimpSolver::gatherTouchedClauses() {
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
bool SimpSolver::backwardSubsumptionCheck(bool verbose) {
    int cnt = 0;
    int subsumed = 0;
    int deleted_literals = 0;
    assert(decisionLevel() == 0);

    while (subsumption_queue.size() > 0 || bwdsub_assigns < trail.size()) {
        // Dropping pending work is sound: it only simplifies.
        if (control->asynch_interrupt) {
            subsumption_queue.clear();
            bwdsub_assigns = trail.size();
            return true;
        }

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

bool SimpSolver::asymm(Var v, CRef cr) {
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

bool SimpSolver::asymmVar(Var v) {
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
static void mkElimClause(vec<uint32_t>& elimclauses, Var v, const Clause& c) {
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

static void mkElimClause(vec<uint32_t>& elimclauses, Lit x) {
    elimclauses.push((uint32_t)toInt(x));
    elimclauses.push(1);
}

// The resolvent on v, walking the longer clause once per literal of the
// shorter; false when it is tautological.
bool SimpSolver::merge(const Clause& _ps, const Clause& _qs, Var v, vec<Lit>& out_clause) {
    merges++;
    out_clause.clear();

    bool ps_smallest = _ps.size() < _qs.size();
    const Clause& ps = ps_smallest ? _qs : _ps;
    const Clause& qs = ps_smallest ? _ps : _qs;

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
bool SimpSolver::merge(const Clause& _ps, const Clause& _qs, Var v, int& size) {
    merges++;

    bool ps_smallest = _ps.size() < _qs.size();
    const Clause& ps = ps_smallest ? _qs : _ps;
    const Clause& qs = ps_smallest ? _ps : _qs;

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
bool SimpSolver::eliminateVar(Var v) {
    assert(!frozen[v]);
    assert(!isEliminated(v));
    assert(value(v) == l_Undef);

    const vec<CRef>& cls = occurs.lookup(v);
    vec<CRef> pos, neg;
    for (int i = 0; i < cls.size(); i++) (find(ca[cls[i]], mkLit(v)) ? pos : neg).push(cls[i]);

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

    if (watches[mkLit(v)].size() == 0) watches[mkLit(v)].clear(true);
    if (watches[~mkLit(v)].size() == 0) watches[~mkLit(v)].clear(true);

    return backwardSubsumptionCheck();
}

//=================================================================================================
// The preprocessing loop.

bool SimpSolver::eliminate(bool turn_off_elim) {
    if (!simplify())
        return false;
    else if (!use_simplification)
        return true;

    // Subsumption and elimination feed each other until neither finds work.
    while (n_touched > 0 || bwdsub_assigns < trail.size() || elim_heap.size() > 0) {
        gatherTouchedClauses();

        if ((subsumption_queue.size() > 0 || bwdsub_assigns < trail.size()) && !backwardSubsumptionCheck(true)) {
            ok = false;
            goto cleanup;
        }

        if (control->asynch_interrupt) {
            assert(bwdsub_assigns == trail.size());
            assert(subsumption_queue.size() == 0);
            assert(n_touched == 0);
            elim_heap.clear();
            goto cleanup;
        }

        for (int cnt = 0; !elim_heap.empty(); cnt++) {
            Var elim = elim_heap.removeMin();

            if (control->asynch_interrupt) break;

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

            if (use_elim && value(elim) == l_Undef && !frozen[elim] && !eliminateVar(elim)) {
                ok = false;
                goto cleanup;
            }

            checkGarbage(simp_garbage_frac);
        }

        assert(subsumption_queue.size() == 0);
    }
cleanup:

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

//=================================================================================================
// Garbage collection.

void SimpSolver::relocAll(ClauseAllocator& to) {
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

void SimpSolver::garbageCollect() {
    // Sized for the live words; the target keeps the abstractions if we do.
    ClauseAllocator to(ca.size() - ca.wasted());
    to.extra_clause_field = ca.extra_clause_field;

    relocAll(to);
    Solver::relocAll(to);
    if (verbosity >= 2)
        printf("|  Garbage collection:   %12d bytes => %12d bytes             |\n", ca.size() * ClauseAllocator::Unit_Size,
               to.size() * ClauseAllocator::Unit_Size);
    to.moveTo(ca);
}
