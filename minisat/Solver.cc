// The CDCL search engine (see Solver.h for the design). Every answer of
// the MUS engine rests on this file, so the invariants are asserted where the
// state they protect is touched; the hot loops (propagate, analyze) read the
// dense per-variable arrays through raw pointers after those checks.
#include "minisat/Solver.h"

#include <cmath>
#include <cstdlib>

#include "kernel/Sort.h"
#include "kernel/System.h"

using namespace Minisat;

//=================================================================================================
// Engine parameters. The command line does not reach the engines, so these
// are the values in force in every run; each keeps the default and range of
// its option name.

namespace {
constexpr double opt_var_decay = 0.95;      // "var-decay", (0, 1)
constexpr double opt_clause_decay = 0.999;  // "cla-decay", (0, 1)
constexpr double opt_random_var_freq = 0;   // "rnd-freq", [0, 1]
constexpr double opt_random_seed = 91648253;  // "rnd-seed", (0, inf)
constexpr int opt_ccmin_mode = 2;           // "ccmin-mode", 0..2
constexpr int opt_phase_saving = 2;         // "phase-saving", 0..2
constexpr bool opt_rnd_init_act = false;    // "rnd-init"
constexpr bool opt_luby_restart = true;     // "luby"
constexpr int opt_restart_first = 100;      // "rfirst", 1..INT32_MAX
constexpr double opt_restart_inc = 2;       // "rinc", (1, inf)
constexpr double opt_garbage_frac = 0.20;   // "gc-frac", (0, inf)
constexpr int opt_min_learnts_lim = 0;      // "min-learnts", 0..INT32_MAX

static_assert(opt_var_decay > 0 && opt_var_decay < 1, "var-decay range");
static_assert(opt_clause_decay > 0 && opt_clause_decay < 1, "cla-decay range");
static_assert(opt_ccmin_mode >= 0 && opt_ccmin_mode <= 2, "ccmin-mode range");
static_assert(opt_phase_saving >= 0 && opt_phase_saving <= 2, "phase-saving range");
static_assert(opt_restart_first >= 1 && opt_restart_inc > 1, "restart parameters");
}  // namespace

//=================================================================================================
// Construction and copying.

Solver::Solver()
    : verbosity(0),
      var_decay(opt_var_decay),
      clause_decay(opt_clause_decay),
      random_var_freq(opt_random_var_freq),
      random_seed(opt_random_seed),
      luby_restart(opt_luby_restart),
      ccmin_mode(opt_ccmin_mode),
      phase_saving(opt_phase_saving),
      rnd_pol(false),
      rnd_init_act(opt_rnd_init_act),
      garbage_frac(opt_garbage_frac),
      min_learnts_lim(opt_min_learnts_lim),
      restart_first(opt_restart_first),
      restart_inc(opt_restart_inc),
      learntsize_factor((double)1 / (double)3),
      learntsize_inc(1.1),
      learntsize_adjust_start_confl(100),
      learntsize_adjust_inc(1.5),
      one_level(false),
      solves(0),
      starts(0),
      decisions(0),
      rnd_decisions(0),
      propagations(0),
      conflicts(0),
      dec_vars(0),
      num_clauses(0),
      num_learnts(0),
      clauses_literals(0),
      learnts_literals(0),
      max_literals(0),
      tot_literals(0),
      solutions(0),
      assumps_placed(-1),
      watches(WatcherDeleted(ca)),
      order_heap(VarOrderLt(activity, priority)),
      ok(true),
      cla_inc(1),
      var_inc(1),
      qhead(0),
      simpDB_assigns(-1),
      simpDB_props(0),
      progress_estimate(0),
      remove_satisfied(true),
      next_var(0),
      ca(1024 * 1024),
      max_learnts(0),
      learntsize_adjust_confl(0),
      learntsize_adjust_cnt(0),
      conflict_budget(-1),
      propagation_budget(-1) {}

Solver::~Solver() {}

// Members are copied deeply in declaration order; only the heap comparator
// and the watch-list predicate still point at the source afterwards.
Solver::Solver(const Solver& other) = default;

void Solver::update_members_with_references() {
    watches.setDeletePred_Unsafe(WatcherDeleted(ca));
    order_heap.setComp_Unsafe(VarOrderLt(activity, priority));
}

//=================================================================================================
// Variables, clauses and the trail.

// Recycled numbers come first; every per-variable entry is reset, so a
// recycled variable is indistinguishable from a fresh one.
Var Solver::newVar(lbool upol, bool dvar) {
    Var v;
    if (free_vars.size() > 0) {
        v = free_vars.last();
        free_vars.pop();
    } else
        v = next_var++;

    watches.init(mkLit(v, false));
    watches.init(mkLit(v, true));
    assigns.insert(v, l_Undef);
    vardata.insert(v, mkVarData(CRef_Undef, 0));
    activity.insert(v, rnd_init_act ? drand(random_seed) * 0.00001 : 0);
    priority.insert(v, 0);
    seen.insert(v, 0);
    polarity.insert(v, 1);
    user_pol.insert(v, upol);
    decision.reserve(v);
    trail.capacity(v + 1);
    setDecisionVar(v, dvar);
    return v;
}

// The variable stays assigned through its unit clause until simplify()
// purges it from the trail and hands its number to free_vars.
void Solver::releaseVar(Lit l) {
    if (value(l) == l_Undef) {
        addClause(l);
        released_vars.push(var(l));
    }
}

std::pair<bool, CRef> Solver::addClauseR_(vec<Lit>& ps) {
    assert(decisionLevel() == 0);
    if (!ok) return std::make_pair(false, CRef_Undef);

    // Sorting puts duplicates and complementary literals side by side.
    sort(ps);
    Lit p;
    int i, j;
    for (i = j = 0, p = lit_Undef; i < ps.size(); i++)
        if (value(ps[i]) == l_True || ps[i] == ~p)
            return std::make_pair(true, CRef_Undef);
        else if (value(ps[i]) != l_False && ps[i] != p)
            ps[j++] = p = ps[i];
    ps.shrink(i - j);

    if (ps.size() == 0) {
        ok = false;
        return std::make_pair(false, CRef_Undef);
    } else if (ps.size() == 1) {
        uncheckedEnqueue(ps[0]);
        ok = (propagate() == CRef_Undef);
        return std::make_pair(ok, CRef_Undef);
    } else {
        CRef cr = ca.alloc(ps, false);
        clauses.push(cr);
        attachClause(cr);
        return std::make_pair(true, cr);
    }
}

static void printFailingLiteral(const Solver& s, Lit l, int lvl) {
    if (l == lit_Undef) {
        printf("lit_Undef ");
        return;
    }
    lbool v = s.value(l);
    printf("%s%d:%c", sign(l) ? "~x" : "x", var(l) + 1, v == l_True ? 'T' : (v == l_False ? 'F' : 'U'));
    if (v != l_Undef) printf("@%d", lvl);
    printf(" ");
}

std::pair<bool, CRef> Solver::addClauseR_unsafe_(vec<Lit>& ps) {
    if (decisionLevel() == 0) return addClauseR_(ps);

    assert(ok);
    assert(ps.size() > 1);
    assert(value(ps[0]) == l_Undef);

    // An assigned watch ps[1] means the clause is unit on ps[0], which the
    // caller then assigns with this clause as its reason: that is justified
    // only when the literals after ps[0] are false.
    if (value(ps[1]) != l_Undef) {
        bool cond = true;
        for (int i = 1; i < ps.size() - 1; i++) cond = cond && value(ps[i]) == l_False;
        if (!cond) {
            printf("failing clause: ");
            for (int i = 0; i < ps.size(); i++)
                printFailingLiteral(*this, ps[i], ps[i] == lit_Undef ? 0 : level(var(ps[i])));
            printf("\n");
            fflush(stdout);
        }
        assert(cond);
    }

    CRef cr = ca.alloc(ps, false);
    clauses.push(cr);
    attachClause(cr);
    return std::make_pair(true, cr);
}

void Solver::attachClause(CRef cr) {
    const Clause& c = ca[cr];
    assert(c.size() > 1);
    watches[~c[0]].push(Watcher(cr, c[1]));
    watches[~c[1]].push(Watcher(cr, c[0]));
    if (c.learnt())
        num_learnts++, learnts_literals += c.size();
    else
        num_clauses++, clauses_literals += c.size();
}

void Solver::detachClause(CRef cr, bool strict) {
    const Clause& c = ca[cr];
    assert(c.size() > 1);
    watchHints.forget(cr, c.size());

    // Lazy by default: the lists are cleaned at their next lookup.
    if (strict) {
        remove(watches[~c[0]], Watcher(cr, c[1]));
        remove(watches[~c[1]], Watcher(cr, c[0]));
    } else {
        watches.smudge(~c[0]);
        watches.smudge(~c[1]);
    }

    if (c.learnt())
        num_learnts--, learnts_literals -= c.size();
    else
        num_clauses--, clauses_literals -= c.size();
}

void Solver::removeClause(CRef cr) {
    Clause& c = ca[cr];
    detachClause(cr);
    // Never leave a reason pointing at freed words.
    if (locked(c)) vardata[var(c[0])].reason = CRef_Undef;
    c.mark(1);
    ca.free(cr);
}

//=================================================================================================
// Search.

// First-UIP learning. out_learnt[0] is the asserting literal and, for a
// non-unit clause, out_learnt[1] a literal of the backtrack level, so both
// can be watched right after backtracking.
void Solver::analyze(CRef confl, vec<Lit>& out_learnt, int& out_btlevel) {
    int pathC = 0;
    Lit p = lit_Undef;

    out_learnt.push();  // room for the asserting literal
    int index = trail.size() - 1;
    char* const seen_ = seen.begin();
    const int dl = decisionLevel();

    do {
        assert(confl != CRef_Undef);
        Clause& c = ca[confl];

        if (c.learnt()) claBumpActivity(c);

        for (int j = (p == lit_Undef) ? 0 : 1; j < c.size(); j++) {
            Lit q = c[j];
            Var vq = var(q);
            if (!seen_[vq] && level(vq) > 0) {
                varBumpActivity(vq);
                seen_[vq] = 1;
                if (level(vq) >= dl)
                    pathC++;
                else
                    out_learnt.push(q);
            }
        }

        // The next marked literal of the current level, walking back the trail:
        while (!seen_[var(trail[index--])]);
        p = trail[index + 1];
        confl = reason(var(p));
        seen_[var(p)] = 0;
        pathC--;

    } while (pathC > 0);
    out_learnt[0] = ~p;

    int i, j;
    out_learnt.copyTo(analyze_toclear);
    if (ccmin_mode == 2) {
        for (i = j = 1; i < out_learnt.size(); i++)
            if (reason(var(out_learnt[i])) == CRef_Undef || !litRedundant(out_learnt[i]))
                out_learnt[j++] = out_learnt[i];

    } else if (ccmin_mode == 1) {
        for (i = j = 1; i < out_learnt.size(); i++) {
            Var x = var(out_learnt[i]);

            if (reason(x) == CRef_Undef)
                out_learnt[j++] = out_learnt[i];
            else {
                const Clause& c = ca[reason(x)];
                for (int k = 1; k < c.size(); k++)
                    if (!seen_[var(c[k])] && level(var(c[k])) > 0) {
                        out_learnt[j++] = out_learnt[i];
                        break;
                    }
            }
        }
    } else
        i = j = out_learnt.size();

    max_literals += out_learnt.size();
    out_learnt.shrink(i - j);
    tot_literals += out_learnt.size();

    if (out_learnt.size() == 1)
        out_btlevel = 0;
    else {
        int max_i = 1;
        for (int k = 2; k < out_learnt.size(); k++)
            if (level(var(out_learnt[k])) > level(var(out_learnt[max_i]))) max_i = k;
        Lit q = out_learnt[max_i];
        out_learnt[max_i] = out_learnt[1];
        out_learnt[1] = q;
        out_btlevel = level(var(q));
    }

    for (int k = 0; k < analyze_toclear.size(); k++) seen_[var(analyze_toclear[k])] = 0;
}

// Whether p is implied by the other literals of the learnt clause. An
// explicit stack replaces recursion; removable and failed marks make each
// literal explored at most once per conflict.
bool Solver::litRedundant(Lit p) {
    enum { seen_undef = 0, seen_source = 1, seen_removable = 2, seen_failed = 3 };
    assert(seen[var(p)] == seen_undef || seen[var(p)] == seen_source);
    assert(reason(var(p)) != CRef_Undef);

    char* const seen_ = seen.begin();
    const Clause* c = &ca[reason(var(p))];
    vec<ShrinkStackElem>& stack = analyze_stack;
    stack.clear();

    for (uint32_t i = 1;; i++) {
        if (i < (uint32_t)c->size()) {
            Lit l = (*c)[i];
            Var vl = var(l);

            if (level(vl) == 0 || seen_[vl] == seen_source || seen_[vl] == seen_removable) continue;

            if (reason(vl) == CRef_Undef || seen_[vl] == seen_failed) {
                stack.push(ShrinkStackElem(0, p));
                for (int k = 0; k < stack.size(); k++)
                    if (seen_[var(stack[k].l)] == seen_undef) {
                        seen_[var(stack[k].l)] = seen_failed;
                        analyze_toclear.push(stack[k].l);
                    }
                return false;
            }

            stack.push(ShrinkStackElem(i, p));
            i = 0;
            p = l;
            c = &ca[reason(vl)];
        } else {
            if (seen_[var(p)] == seen_undef) {
                seen_[var(p)] = seen_removable;
                analyze_toclear.push(p);
            }

            if (stack.size() == 0) break;

            i = stack.last().i;
            p = stack.last().l;
            c = &ca[reason(var(p))];
            stack.pop();
        }
    }

    return true;
}

// The final conflict: the negations of the decisions (assumptions) in the
// cone of p. The search calls it with p = the negation of a failed assumption.
void Solver::analyzeFinal(Lit p, LSet& out_conflict) {
    out_conflict.clear();
    out_conflict.insert(p);

    if (decisionLevel() == 0) return;

    seen[var(p)] = 1;
    analyzeFinalWalk(out_conflict);
    seen[var(p)] = 0;
}

void Solver::analyzeFinalClause(const vec<Lit>& falsified, LSet& out_conflict) {
    out_conflict.clear();
    if (decisionLevel() == 0) return;
    for (int i = 0; i < falsified.size(); i++)
        if (level(var(falsified[i])) > 0) seen[var(falsified[i])] = 1;
    analyzeFinalWalk(out_conflict);
}

// Walks the trail above level 0 back from its end: a marked literal without
// a reason is an assumption and joins the conflict negated, a marked implied
// one marks its reason. Every mark above level 0 is cleared on the way.
void Solver::analyzeFinalWalk(LSet& out_conflict) {
    for (int i = trail.size() - 1; i >= trail_lim[0]; i--) {
        Var x = var(trail[i]);
        if (seen[x]) {
            if (reason(x) == CRef_Undef) {
                assert(level(x) > 0);
                out_conflict.insert(~trail[i]);
            } else {
                const Clause& c = ca[reason(x)];
                for (int j = 1; j < c.size(); j++)
                    if (level(var(c[j])) > 0) seen[var(c[j])] = 1;
            }
            seen[x] = 0;
        }
    }
}

// Unit propagation over the watch lists. A true blocker skips the clause
// without touching its words; the false literal is kept at c[1] so that c[0]
// is the implied literal of a reason clause.
CRef Solver::propagate() {
    CRef confl = CRef_Undef;
    int num_props = 0;
    if (qhead >= trail.size()) return confl;

    const lbool* const vals = assigns.begin();
    auto val = [vals](Lit l) { return vals[var(l)] ^ sign(l); };

    while (qhead < trail.size()) {
        Lit p = trail[qhead++];
        vec<Watcher>& ws = watches.lookup(p);
        Watcher *i, *j, *end;
        num_props++;

        for (i = j = (Watcher*)ws, end = i + ws.size(); i != end;) {
            Lit blocker = i->blocker;
            if (val(blocker) == l_True) {
                *j++ = *i++;
                continue;
            }

            CRef cr = i->cref;
            Clause& c = ca[cr];
            Lit false_lit = ~p;
            if (c[0] == false_lit) c[0] = c[1], c[1] = false_lit;
            assert(c[1] == false_lit);
            i++;

            Lit first = c[0];
            Watcher w = Watcher(cr, first);
            if (first != blocker && val(first) == l_True) {
                *j++ = w;
                continue;
            }

            const int sz = c.size();
            for (int k = watchHints.start(cr, sz, decisionLevel()); k < sz; k++)
                if (val(c[k]) != l_False) {
                    c[1] = c[k];
                    c[k] = false_lit;
                    watches[~c[1]].push(w);
                    watchHints.record(cr, sz, k + 1, decisionLevel());
                    goto NextClause;
                }

            // Unit or conflicting under the current assignment:
            watchHints.record(cr, sz, sz, decisionLevel());
            *j++ = w;
            if (val(first) == l_False) {
                confl = cr;
                qhead = trail.size();
                while (i < end) *j++ = *i++;
            } else
                uncheckedEnqueue(first, cr);

        NextClause:;
        }
        ws.shrink_(i - j);
    }
    propagations += num_props;
    simpDB_props -= num_props;

    return confl;
}

namespace {
// Long clauses first, by increasing activity; binary clauses last (they are
// never deleted).
struct reduceDB_lt {
    ClauseAllocator& ca;
    explicit reduceDB_lt(ClauseAllocator& ca_) : ca(ca_) {}
    bool operator()(CRef x, CRef y) {
        return ca[x].size() > 2 && (ca[y].size() == 2 || ca[x].activity() < ca[y].activity());
    }
};
}  // namespace

void Solver::reduceDB() {
    int i, j;
    // Clauses below this activity go even from the better half.
    double extra_lim = cla_inc / learnts.size();

    sort(learnts, reduceDB_lt(ca));
    // The less active half goes, but never binary clauses or reasons.
    for (i = j = 0; i < learnts.size(); i++) {
        Clause& c = ca[learnts[i]];
        if (c.size() > 2 && !locked(c) && (i < learnts.size() / 2 || c.activity() < extra_lim))
            removeClause(learnts[i]);
        else
            learnts[j++] = learnts[i];
    }
    learnts.shrink(i - j);
    checkGarbage();
}

void Solver::removeSatisfied(vec<CRef>& cs) {
    int i, j;
    for (i = j = 0; i < cs.size(); i++) {
        Clause& c = ca[cs[i]];
        if (satisfied(c))
            removeClause(cs[i]);
        else {
            // After level-0 propagation both watches of a live clause are unassigned.
            assert(value(c[0]) == l_Undef && value(c[1]) == l_Undef);
            for (int k = 2; k < c.size(); k++)
                if (value(c[k]) == l_False) {
                    c[k--] = c[c.size() - 1];
                    c.pop();
                }
            cs[j++] = cs[i];
        }
    }
    cs.shrink(i - j);
}

// Level-0 cleanup: drops satisfied clauses and false literals, runs the
// pruning hooks, and purges released variables from the trail.
bool Solver::simplify(bool force) {
    assert(decisionLevel() == 0);

    if (!ok || propagate() != CRef_Undef) return ok = false;

    if (!force && (nAssigns() == simpDB_assigns || (simpDB_props > 0))) return true;

    // Trimming moves literals, and released variables leave the trail.
    watchHints.clear();
    removeSatisfied(learnts);
    if (remove_satisfied) {
        removeSatisfied(clauses);

        removeUseless(clauses);
        removeUseless(learnts);
        removeUselessVars();

        // Their unit clauses are satisfied and gone; the numbers can be reused.
        for (int i = 0; i < released_vars.size(); i++) {
            assert(seen[released_vars[i]] == 0);
            seen[released_vars[i]] = 1;
        }

        int i, j;
        for (i = j = 0; i < trail.size(); i++)
            if (seen[var(trail[i])] == 0) trail[j++] = trail[i];
        trail.shrink_(i - j);
        qhead = trail.size();

        for (int k = 0; k < released_vars.size(); k++) seen[released_vars[k]] = 0;

        append(released_vars, free_vars);
        released_vars.clear();
    }
    checkGarbage();
    rebuildOrderHeap();

    simpDB_assigns = nAssigns();
    // Wait for about one propagation per stored literal before cleaning again.
    simpDB_props = clauses_literals + learnts_literals;

    return true;
}

// One restart period: at most nof_conflicts conflicts (negative: unlimited).
// On l_Undef the assumption levels stay on the trail.
lbool Solver::search(int nof_conflicts) {
    assert(ok);
    int backtrack_level;
    int conflictC = 0;
    vec<Lit> learnt_clause;
    starts++;

    for (;;) {
        CRef confl = propagate();
        if (confl != CRef_Undef) {
            conflicts++;
            if (decisionLevel() == 0) return l_False;
            if (decisionLevel() == 1 && assumps_placed >= 0) {
                // Nothing above the assumptions: the clauses refute them.
                assert(assumptions.size() > 0);
                const Clause& c = ca[confl];
                final_tmp.clear();
                for (int k = 0; k < c.size(); k++) final_tmp.push(c[k]);
                analyzeFinalClause(final_tmp, conflict);
                // A level with a false clause, or with assumptions still to
                // propagate, must not stand for a later solve.
                cancelUntil(0);
                return l_False;
            }

            learnt_clause.clear();
            analyze(confl, learnt_clause, backtrack_level);
            cancelUntil(backtrack_level);

            if (learnt_clause.size() == 1) {
                uncheckedEnqueue(learnt_clause[0]);
            } else {
                CRef cr = ca.alloc(learnt_clause, true);
                learnts.push(cr);
                attachClause(cr);
                claBumpActivity(ca[cr]);
                uncheckedEnqueue(learnt_clause[0], cr);
            }

            varDecayActivity();
            claDecayActivity();

            if (--learntsize_adjust_cnt == 0) {
                learntsize_adjust_confl *= learntsize_adjust_inc;
                learntsize_adjust_cnt = (int)learntsize_adjust_confl;
                max_learnts *= learntsize_inc;
            }

            hook.progress();
            conflictC++;

        } else {
            if ((nof_conflicts >= 0 && conflictC >= nof_conflicts) || !withinBudget()) {
                progress_estimate = progressEstimate();
                if (decisionLevel() > assumptionLevels()) cancelUntil(assumptionLevels());
                return l_Undef;
            }

            if (decisionLevel() == 0 && !simplify(false)) return l_False;

            if ((double)learnts.size() - nAssigns() >= max_learnts)
                reduceDB();

            if (one_level && assumptions.size() > 0 && (decisionLevel() == 0 || assumps_placed < assumptions.size())) {
                // All at once, each in order; what they imply is propagated
                // before the first decision. A level 1 left by the last
                // solve holds the first assumps_placed of them already.
                if (decisionLevel() == 0) {
                    newDecisionLevel();
                    assumps_placed = 0;
                }
                assert(decisionLevel() == 1 && assumps_placed >= 0);
                for (; assumps_placed < assumptions.size(); assumps_placed++) {
                    const Lit p = assumptions[assumps_placed];
                    if (value(p) == l_False) {
                        analyzeFinal(~p, conflict);
                        cancelUntil(0);
                        return l_False;
                    }
                    if (value(p) == l_Undef) uncheckedEnqueue(p);
                }
                continue;
            }

            Lit next = lit_Undef;
            while (decisionLevel() < assumptionLevels()) {
                Lit p = assumptions[decisionLevel()];
                if (value(p) == l_True) {
                    // An empty level keeps level i + 1 paired with assumptions[i].
                    newDecisionLevel();
                } else if (value(p) == l_False) {
                    analyzeFinal(~p, conflict);
                    return l_False;
                } else {
                    next = p;
                    break;
                }
            }

            if (next == lit_Undef) {
                decisions++;
                next = pickBranchLit();

                if (next == lit_Undef) return l_True;  // every decision variable assigned
            }

            newDecisionLevel();
            uncheckedEnqueue(next);
        }
    }
}

double Solver::progressEstimate() const {
    if (nVars() == 0) return 0;  // nothing to assign: the status line shows 0 %
    double progress = 0;
    double F = 1.0 / nVars();

    for (int i = 0; i <= decisionLevel(); i++) {
        int beg = i == 0 ? 0 : trail_lim[i - 1];
        int end = i == decisionLevel() ? trail.size() : trail_lim[i];
        progress += pow(F, i) * (end - beg);
    }

    return progress / nVars();
}

// y raised to the x-th term of the Luby exponents 0, 0, 1, 0, 0, 1, 2, 0, ...
static double luby(double y, int x) {
    // Smallest complete subsequence (2^k - 1 entries) that contains index x:
    int size, seq;
    for (size = 1, seq = 0; size < x + 1; seq++, size = 2 * size + 1);

    while (size - 1 != x) {
        size = (size - 1) >> 1;
        seq--;
        x = x % size;
    }

    return pow(y, seq);
}

// Decision levels already on the trail are taken as the levels of the first
// assumptions; nothing is undone at the end.
lbool Solver::solve_nocancel_() {
    model.clear();
    conflict.clear();
    if (!ok) return l_False;

    solves++;
    hook.progress();

    max_learnts = nClauses() * learntsize_factor;
    if (max_learnts < min_learnts_lim) max_learnts = min_learnts_lim;

    learntsize_adjust_confl = learntsize_adjust_start_confl;
    learntsize_adjust_cnt = (int)learntsize_adjust_confl;
    lbool status = l_Undef;

    int curr_restarts = 0;
    while (status == l_Undef) {
        double rest_base = luby_restart ? luby(restart_inc, curr_restarts) : pow(restart_inc, curr_restarts);
        status = search((int)(rest_base * restart_first));
        if (!withinBudget()) break;
        curr_restarts++;
    }

    if (status == l_True) {
        model.growTo(nVars());
        for (int i = 0; i < nVars(); i++) model[i] = value(i);
        solutions++;
    } else if (status == l_False && conflict.size() == 0)
        ok = false;

    return status;
}

bool Solver::implies(const vec<Lit>& assumps, vec<Lit>& out) {
    trail_lim.push(trail.size());
    for (int i = 0; i < assumps.size(); i++) {
        Lit a = assumps[i];

        if (value(a) == l_False) {
            cancelUntil(0);
            return false;
        } else if (value(a) == l_Undef)
            uncheckedEnqueue(a);
    }

    unsigned trail_before = trail.size();
    bool ret = true;
    if (propagate() == CRef_Undef) {
        out.clear();
        for (int j = trail_before; j < trail.size(); j++) out.push(trail[j]);
    } else
        ret = false;

    cancelUntil(0);
    return ret;
}

//=================================================================================================
// DIMACS output (the writer itself is shared, see kernel/EngineImpl.inc).

void Solver::reportDimacsWritten(int nvars, int nclauses) const {
    printf("Wrote DIMACS with %d variables and %d clauses.\n", nvars, nclauses);
}

//=================================================================================================
// Console output.

void Solver::printHeader(double parse_time) {
    printf("============================[ Problem Statistics ]=============================\n");
    printf("|                                                                             |\n");
    printf("|  Number of variables:  %12d                                         |\n", nVars());
    printf("|  Number of clauses:    %12d                                         |\n", nClauses());
    printf("|  Parse time:           %12.2f s                                       |\n", parse_time);
    printf("|                                                                             |\n");
    printf("============================[ Search Statistics ]==============================\n");
    printf("| Conflicts |          ORIGINAL         |          LEARNT          | Progress |\n");
    printf("|           |    Vars  Clauses Literals |    Limit  Clauses Lit/Cl |          |\n");
    printf("===============================================================================\n");
}

void Solver::printStatusLine() {
    int level0 = trail_lim.size() == 0 ? trail.size() : trail_lim[0];
    printf("| %9d | %7d %8d %8d | %8d %8d %6.0f | %6.3f %% |\n", (int)conflicts, (int)dec_vars - level0, nClauses(),
           (int)clauses_literals, (int)max_learnts, nLearnts(), ratio((double)learnts_literals, nLearnts()),
           progressEstimate() * 100);
    fflush(stdout);
}

void Solver::printFooter() {
    printf("===============================================================================\n");
}

void Solver::printStats() {
    double cpu_time = cpuTime();
    double mem_used = memUsedPeak();
    printf("restarts              : %lu\n", (unsigned long)starts);
    printf("conflicts             : %-12lu   (%.0f /sec)\n", (unsigned long)conflicts,
           ratio((double)conflicts, cpu_time));
    printf("decisions             : %-12lu   (%4.2f %% random) (%.0f /sec)\n", (unsigned long)decisions,
           100 * ratio((double)rnd_decisions, (double)decisions), ratio((double)decisions, cpu_time));
    printf("propagations          : %-12lu   (%.0f /sec)\n", (unsigned long)propagations,
           ratio((double)propagations, cpu_time));
    printf("conflict literals     : %-12lu   (%4.2f %% deleted)\n", (unsigned long)tot_literals,
           100 * ratio((double)(max_literals - tot_literals), (double)max_literals));
    if (mem_used != 0) printf("Memory used           : %.2f MB\n", mem_used);
    printf("CPU time              : %g s\n", cpu_time);
}

//=================================================================================================
// Garbage collection: live clauses are copied into a fresh arena.

// Relocates every clause reference the engine holds; removed clauses are
// dropped from the lists. Overrides relocate their own references first.
void Solver::relocAll_(ClauseAllocator& to) {
    watchHints.clear();
    watches.cleanAll();
    for (int v = 0; v < nVars(); v++)
        for (int s = 0; s < 2; s++) {
            Lit p = mkLit(v, s);
            vec<Watcher>& ws = watches[p];
            for (int j = 0; j < ws.size(); j++) ca.reloc(ws[j].cref, to);
        }

    // Reasons of current assignments:
    for (int i = 0; i < trail.size(); i++) {
        Var v = var(trail[i]);

        if (reason(v) != CRef_Undef && (ca[reason(v)].reloced() || locked(ca[reason(v)]))) {
            assert(!isRemoved(reason(v)));
            ca.reloc(vardata[v].reason, to);
        }
    }

    int i, j;
    for (i = j = 0; i < learnts.size(); i++)
        if (!isRemoved(learnts[i])) {
            ca.reloc(learnts[i], to);
            learnts[j++] = learnts[i];
        }
    learnts.shrink(i - j);

    for (i = j = 0; i < clauses.size(); i++)
        if (!isRemoved(clauses[i])) {
            ca.reloc(clauses[i], to);
            clauses[j++] = clauses[i];
        }
    clauses.shrink(i - j);
}

// Members shared word for word with the LBD engine.
#define ZELKOR_ENGINE Minisat::Solver
#include "kernel/EngineImpl.inc"
#undef ZELKOR_ENGINE
