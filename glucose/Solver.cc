// The LBD search engine (see Solver.h for the design). The invariants are
// asserted where the state they protect is touched; the hot loops
// (propagate, analyze) read the per-variable arrays through raw pointers.
#include "glucose/Solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kernel/Sort.h"
#include "kernel/System.h"

using namespace Glucose;
using Minisat::cpuTime;

//=================================================================================================
// Engine parameters. The command line does not reach the engines, so these
// are the values in force in every run; each keeps the default and range of
// its option name.

namespace {
constexpr bool opt_incremental = false;        // "incremental"
constexpr double opt_K = 0.8;                  // "K", (0, 1)
constexpr double opt_R = 1.4;                  // "R", (1, 5)
constexpr int opt_size_lbd_queue = 50;         // "szLBDQueue", 10..INT32_MAX
constexpr int opt_size_trail_queue = 5000;     // "szTrailQueue", 10..INT32_MAX
constexpr int opt_first_reduce_db = 2000;      // "firstReduceDB", 0..INT32_MAX
constexpr int opt_inc_reduce_db = 300;         // "incReduceDB", 0..INT32_MAX
constexpr int opt_spec_inc_reduce_db = 1000;   // "specialIncReduceDB", 0..INT32_MAX
constexpr int opt_lb_lbd_frozen_clause = 30;   // "minLBDFrozenClause", 0..INT32_MAX
constexpr int opt_lb_size_minimzing_clause = 30;  // "minSizeMinimizingClause", 3..INT32_MAX
constexpr int opt_lb_lbd_minimzing_clause = 6;    // "minLBDMinimizingClause", 3..INT32_MAX
constexpr double opt_var_decay = 0.8;          // "var-decay", (0, 1)
constexpr double opt_clause_decay = 0.999;     // "cla-decay", (0, 1)
constexpr double opt_random_var_freq = 0;      // "rnd-freq", [0, 1]
constexpr double opt_random_seed = 91648253;   // "rnd-seed", (0, inf)
constexpr int opt_ccmin_mode = 2;              // "ccmin-mode", 0..2
constexpr int opt_phase_saving = 2;            // "phase-saving", 0..2
constexpr bool opt_rnd_init_act = false;       // "rnd-init"
constexpr double opt_garbage_frac = 0.20;      // "gc-frac", (0, inf)
constexpr bool opt_certified = false;          // "certified"
constexpr const char* opt_certified_file = "NULL";  // "certified-output"

static_assert(opt_K > 0 && opt_K < 1 && opt_R > 1 && opt_R < 5, "restart constants");
static_assert(opt_size_lbd_queue >= 10 && opt_size_trail_queue >= 10, "queue sizes");
static_assert(opt_lb_size_minimzing_clause >= 3 && opt_lb_lbd_minimzing_clause >= 3, "minimisation bounds");
static_assert(opt_var_decay > 0 && opt_var_decay < 1, "var-decay range");
static_assert(opt_clause_decay > 0 && opt_clause_decay < 1, "cla-decay range");
static_assert(opt_ccmin_mode >= 0 && opt_ccmin_mode <= 2, "ccmin-mode range");
static_assert(opt_phase_saving >= 0 && opt_phase_saving <= 2, "phase-saving range");
}  // namespace

//=================================================================================================
// Construction and copying.

Solver::Solver()
    : verbosity(0),
      verbEveryConflicts(10000),
      K(opt_K),
      R(opt_R),
      sizeLBDQueue(opt_size_lbd_queue),
      sizeTrailQueue(opt_size_trail_queue),
      firstReduceDB(opt_first_reduce_db),
      incReduceDB(opt_inc_reduce_db),
      specialIncReduceDB(opt_spec_inc_reduce_db),
      bumpSelectors(false),
      firstWatch(false),
      selectorLbd(0),
      one_level(false),
      lbLBDFrozenClause(opt_lb_lbd_frozen_clause),
      lbSizeMinimizingClause(opt_lb_size_minimzing_clause),
      lbLBDMinimizingClause(opt_lb_lbd_minimzing_clause),
      var_decay(opt_var_decay),
      clause_decay(opt_clause_decay),
      random_var_freq(opt_random_var_freq),
      random_seed(opt_random_seed),
      ccmin_mode(opt_ccmin_mode),
      phase_saving(opt_phase_saving),
      rnd_pol(false),
      rnd_init_act(opt_rnd_init_act),
      garbage_frac(opt_garbage_frac),
      certifiedOutput(NULL),
      certifiedUNSAT(opt_certified),
      nbRemovedClauses(0),
      nbReducedClauses(0),
      nbDL2(0),
      nbBin(0),
      nbUn(0),
      nbReduceDB(0),
      solves(0),
      starts(0),
      decisions(0),
      rnd_decisions(0),
      propagations(0),
      conflicts(0),
      conflictsRestarts(0),
      nbstopsrestarts(0),
      nbstopsrestartssame(0),
      lastblockatrestart(0),
      dec_vars(0),
      clauses_literals(0),
      learnts_literals(0),
      max_literals(0),
      tot_literals(0),
      solutions(0),
      curRestart(1),
      ok(true),
      cla_inc(1),
      var_inc(1),
      watches(WatcherDeleted(ca)),
      watchesBin(WatcherDeleted(ca)),
      qhead(0),
      simpDB_assigns(-1),
      simpDB_props(0),
      assumps_placed(-1),
      order_heap(VarOrderLt(activity, priority)),
      progress_estimate(0),
      remove_satisfied(true),
      ca(1024 * 1024),
      nbclausesbeforereduce(opt_first_reduce_db),
      sumLBD(0),
      MYFLAG(0),
      conflict_budget(-1),
      propagation_budget(-1),
      incremental(opt_incremental),
      nbVarsInitialFormula(INT32_MAX),
      nbSatCalls(0),
      nbUnsatCalls(0) {
    lbdQueue.initSize((int)sizeLBDQueue);
    trailQueue.initSize((int)sizeTrailQueue);
    // Decision levels run from 0 to the number of variables.
    permDiff.push(0);
    if (certifiedUNSAT) {
        const bool toStdout = strcmp(opt_certified_file, "NULL") == 0;
        certifiedOutput = fopen(toStdout ? "/dev/stdout" : opt_certified_file, "wb");
    }
}

Solver::~Solver() {}

Solver::Solver(const Solver& other) = default;

void Solver::update_members_with_references() {
    watches.setDeletePred_Unsafe(WatcherDeleted(ca));
    watchesBin.setDeletePred_Unsafe(WatcherDeleted(ca));
    order_heap.setComp_Unsafe(VarOrderLt(activity, priority));
}

//=================================================================================================
// Variables.

// A recycled number gets every per-variable entry reset, so it is
// indistinguishable from a fresh one.
Var Solver::newVar(lbool upol, bool dvar) {
    Var v;
    if (free_vars.size() > 0) {
        v = free_vars.last();
        free_vars.pop();
    } else
        v = nVars();

    for (Lit p : {mkLit(v, false), mkLit(v, true)}) {
        watches.init(p);
        watchesBin.init(p);
    }
    const double act = rnd_init_act ? drand(random_seed) * 0.00001 : 0;
    if (v == nVars()) {
        assigns.push(l_Undef);
        vardata.push(mkVarData(CRef_Undef, 0));
        activity.push(act);
        priority.push(0);
        seen.push(0);
        permDiff.push(0);
        polarity.push(1);
        user_pol.push(upol);
        isreleased.push(0);
        decision.push(0);
    } else {
        assigns[v] = l_Undef;
        vardata[v] = mkVarData(CRef_Undef, 0);
        activity[v] = act;
        priority[v] = 0;
        seen[v] = 0;
        permDiff[v] = 0;
        polarity[v] = 1;
        user_pol[v] = upol;
        isreleased[v] = 0;
    }
    trail.capacity(v + 1);
    setDecisionVar(v, dvar);
    return v;
}

// The literal is made true outside the trail: backtracking never undoes it,
// and the next simplify() drops what it satisfies and frees the number.
void Solver::releaseVar(Lit l) {
    assert(decisionLevel()==0);
    if (isreleased[var(l)]) return;
    isreleased[var(l)] = 1;
    assigns[var(l)] = lbool((uint8_t)sign(l));
    vardata[var(l)] = mkVarData(CRef_Undef, 0);
    released_vars.push(var(l));
}

//=================================================================================================
// Clauses.

namespace {
bool fillAndAdd(Solver& s, vec<Lit>& tmp, std::initializer_list<Lit> lits) {
    tmp.clear();
    for (Lit l : lits) tmp.push(l);
    return s.addClause_(tmp);
}
}  // namespace

bool Solver::addClause(const vec<Lit>& ps) {
    ps.copyTo(add_tmp);
    return addClause_(add_tmp);
}
bool Solver::addEmptyClause() { return fillAndAdd(*this, add_tmp, {}); }
bool Solver::addClause(Lit p) { return fillAndAdd(*this, add_tmp, {p}); }
bool Solver::addClause(Lit p, Lit q) { return fillAndAdd(*this, add_tmp, {p, q}); }
bool Solver::addClause(Lit p, Lit q, Lit r) { return fillAndAdd(*this, add_tmp, {p, q, r}); }
bool Solver::addClause(Lit p, Lit q, Lit r, Lit s) { return fillAndAdd(*this, add_tmp, {p, q, r, s}); }

void Solver::writeCertificateClause(const vec<Lit>& lits, bool deletion) {
    if (certifiedOutput == NULL) return;
    if (deletion) fprintf(certifiedOutput, "d ");
    for (int i = 0; i < lits.size(); i++) fprintf(certifiedOutput, "%i ", (var(lits[i]) + 1) * (-2 * sign(lits[i]) + 1));
    fprintf(certifiedOutput, "0\n");
}

std::pair<bool, CRef> Solver::addClauseR_(vec<Lit>& ps) {
    assert(decisionLevel() == 0);
    if (!ok) return std::make_pair(false, CRef_Undef);

    // The certificate needs the clause as given when normalisation changes it.
    vec<Lit> original;
    if (certifiedUNSAT) ps.copyTo(original);

    // Sorting puts duplicates and complementary literals side by side.
    Minisat::sort(ps);
    Lit prev = lit_Undef;
    bool anyAssigned = false, nonSelector = false;
    int kept = 0;
    for (int i = 0; i < ps.size(); i++) {
        const lbool val = value(ps[i]);
        if (val != l_Undef) anyAssigned = true;
        if (val == l_True || ps[i] == ~prev) return std::make_pair(true, CRef_Undef);
        if (val == l_False || ps[i] == prev) continue;
        ps[kept++] = prev = ps[i];
        if (!isSelector(var(prev))) nonSelector = true;
    }
    ps.shrink(ps.size() - kept);

    if (certifiedUNSAT && anyAssigned) {
        writeCertificateClause(ps, false);
        writeCertificateClause(original, true);
    }

    if (ps.size() == 0) {
        ok = false;
        return std::make_pair(false, CRef_Undef);
    }
    if (ps.size() == 1) {
        uncheckedEnqueue(ps[0]);
        ok = propagate() == CRef_Undef;
        return std::make_pair(ok, CRef_Undef);
    }
    CRef cr = ca.alloc(ps, false);
    (nonSelector ? clauses : blocking_clauses).push(cr);
    attachClause(cr);
    return std::make_pair(true, cr);
}

std::pair<bool, CRef> Solver::addClauseR_unsafe_(vec<Lit>& ps) {
    if (decisionLevel() == 0) return addClauseR_(ps);
    assert(ok);
    assert(ps.size() > 1);

    bool nonSelector = false;
    for (int i = 0; i < ps.size() && !nonSelector; i++) nonSelector = !isSelector(var(ps[i]));
    CRef cr = ca.alloc(ps, false);
    (nonSelector ? clauses : blocking_clauses).push(cr);
    attachClause(cr);
    return std::make_pair(true, cr);
}

void Solver::attachClause(CRef cr) {
    const Clause& c = ca[cr];
    assert(c.size() > 1);
    WatchLists& ws = c.size() == 2 ? watchesBin : watches;
    ws[~c[0]].push(Watcher(cr, c[1]));
    ws[~c[1]].push(Watcher(cr, c[0]));
    (c.learnt() ? learnts_literals : clauses_literals) += c.size();
}

void Solver::detachClause(CRef cr, bool strict) {
    const Clause& c = ca[cr];
    assert(c.size() > 1);
    watchHints.forget(cr, c.size());
    WatchLists& ws = c.size() == 2 ? watchesBin : watches;
    // Lazy by default: the lists are cleaned before the next propagation.
    if (strict) {
        Minisat::remove(ws[~c[0]], Watcher(cr, c[1]));
        Minisat::remove(ws[~c[1]], Watcher(cr, c[0]));
    } else {
        ws.smudge(~c[0]);
        ws.smudge(~c[1]);
    }
    (c.learnt() ? learnts_literals : clauses_literals) -= c.size();
}

void Solver::removeClause(CRef cr) {
    Clause& c = ca[cr];
    if (certifiedUNSAT && certifiedOutput != NULL) {
        fprintf(certifiedOutput, "d ");
        for (int i = 0; i < c.size(); i++) fprintf(certifiedOutput, "%i ", (var(c[i]) + 1) * (-2 * sign(c[i]) + 1));
        fprintf(certifiedOutput, "0\n");
    }
    detachClause(cr);
    // Never leave a reason pointing at freed words.
    if (locked(c)) {
        const Lit implied = (c.size() == 2 && value(c[0]) != l_True) ? c[1] : c[0];
        vardata[var(implied)].reason = CRef_Undef;
    }
    c.mark(1);
    ca.free(cr);
}

//=================================================================================================
// Literal block distance.

// Every literal counts, selectors too: each at its level, or (selectorLbd 2)
// all selectors together as one level, the one of the assumptions.
template <class Lits>
unsigned int Solver::countLevels(const Lits& lits, int size) {
    unsigned int nblevels = 0;
    unsigned int* const stamp = permDiff;
    bool anySelector = false;
    for (int i = 0; i < size; i++) {
        const Var v = var(lits[i]);
        int l = level(v);
        if (selectorLbd == 2 && isSelector(v)) {
            // On the one assumption level that level is theirs already.
            if (assumps_placed < 0) {
                anySelector = true;
                continue;
            }
            l = 1;
        }
        if (stamp[l] != MYFLAG) {
            stamp[l] = MYFLAG;
            nblevels++;
        }
    }
    return nblevels + (anySelector ? 1 : 0);
}

// Distinct decision levels among the literals; in incremental mode only
// the first `end` non-selector literals count (end -1: all of them).
unsigned int Solver::computeLBD(const vec<Lit>& lits, int end) {
    unsigned int nblevels = 0;
    MYFLAG++;
    unsigned int* const stamp = permDiff;
    if (incremental && selectorLbd != 0) return countLevels(lits, lits.size());
    int counted = 0;
    for (int i = 0; i < lits.size(); i++) {
        if (incremental) {
            if (end != -1 && counted >= end) break;
            if (isSelector(var(lits[i]))) continue;
            counted++;
        }
        const int l = level(var(lits[i]));
        if (stamp[l] != MYFLAG) {
            stamp[l] = MYFLAG;
            nblevels++;
        }
    }
    return nblevels;
}

unsigned int Solver::computeLBD(const Clause& c) {
    unsigned int nblevels = 0;
    MYFLAG++;
    unsigned int* const stamp = permDiff;
    if (incremental && selectorLbd != 0) return countLevels(c, c.size());
    const int limit = (int)c.sizeWithoutSelectors();
    int counted = 0;
    for (int i = 0; i < c.size(); i++) {
        if (incremental) {
            if (counted >= limit) break;
            if (isSelector(var(c[i]))) continue;
            counted++;
        }
        const int l = level(var(c[i]));
        if (stamp[l] != MYFLAG) {
            stamp[l] = MYFLAG;
            nblevels++;
        }
    }
    return nblevels;
}

// Literals of a short, low-LBD learnt clause whose negation the asserting
// literal implies through a binary clause are redundant: resolving with
// that binary clause removes them.
void Solver::minimisationWithBinaryResolution(vec<Lit>& out_learnt) {
    if (computeLBD(out_learnt) > lbLBDMinimizingClause) return;

    const Lit p = ~out_learnt[0];
    MYFLAG++;
    for (int i = 1; i < out_learnt.size(); i++) permDiff[var(out_learnt[i])] = MYFLAG;

    const vec<Watcher>& wbin = watchesBin[p];
    int nb = 0;
    for (int k = 0; k < wbin.size(); k++) {
        const Lit imp = wbin[k].blocker;
        if (permDiff[var(imp)] == MYFLAG && value(imp) == l_True) {
            nb++;
            permDiff[var(imp)] = MYFLAG - 1;
        }
    }
    if (nb == 0) return;

    nbReducedClauses++;
    int l = out_learnt.size() - 1;
    for (int i = 1; i < out_learnt.size() - nb; i++) {
        if (permDiff[var(out_learnt[i])] != MYFLAG) {
            const Lit q = out_learnt[l];
            out_learnt[l] = out_learnt[i];
            out_learnt[i] = q;
            l--;
            i--;
        }
    }
    out_learnt.shrink(nb);
}

//=================================================================================================
// Conflict analysis.

// First-UIP learning. out_learnt[0] is the asserting literal and, for a
// non-unit clause, out_learnt[1] a literal of the backtrack level. Selector
// literals below the conflict level are collected apart and appended after
// the UIP is found, so the non-selector part comes first.
void Solver::analyze(CRef confl, vec<Lit>& out_learnt, vec<Lit>& selectors, int& out_btlevel, unsigned int& lbd,
                     unsigned int& szWithoutSelectors) {
    int pathC = 0;
    Lit p = lit_Undef;

    out_learnt.push();  // room for the asserting literal
    int index = trail.size() - 1;
    char* const seen_ = seen;
    const int dl = decisionLevel();

    do {
        assert(confl != CRef_Undef);
        Clause& c = ca[confl];

        // The implied literal of a two-literal reason may sit at index 1.
        if (p != lit_Undef && c.size() == 2 && value(c[0]) == l_False) {
            assert(value(c[1])==l_True);
            const Lit t = c[0];
            c[0] = c[1];
            c[1] = t;
        }

        if (c.learnt()) {
            claBumpActivity(c);
            // A clause that keeps taking part in conflicts may deserve a
            // better LBD now than when it was learnt.
            if (c.lbd() > 2) {
                const unsigned int nblevels = computeLBD(c);
                if (nblevels + 1 < c.lbd()) {
                    if (c.lbd() <= lbLBDFrozenClause) c.setCanBeDel(false);
                    c.setLBD(nblevels);
                }
            }
        }

        for (int j = (p == lit_Undef) ? 0 : 1; j < c.size(); j++) {
            const Lit q = c[j];
            const Var vq = var(q);
            if (seen_[vq] || level(vq) == 0) continue;
            const bool sel = isSelector(vq);
            if (!sel || bumpSelectors) varBumpActivity(vq);
            seen_[vq] = 1;
            if (level(vq) >= dl) {
                pathC++;
                if (!sel && reason(vq) != CRef_Undef && ca[reason(vq)].learnt()) lastDecisionLevel.push(q);
            } else if (sel) {
                assert(value(q) == l_False);
                selectors.push(q);
            } else
                out_learnt.push(q);
        }

        // The next marked literal of the current level, walking back the trail:
        while (!seen_[var(trail[index--])]);
        p = trail[index + 1];
        confl = reason(var(p));
        seen_[var(p)] = 0;
        pathC--;
    } while (pathC > 0);
    out_learnt[0] = ~p;

    for (int i = 0; i < selectors.size(); i++) out_learnt.push(selectors[i]);

    int i, j;
    out_learnt.copyTo(analyze_toclear);
    if (ccmin_mode == 2) {
        for (i = j = 1; i < out_learnt.size(); i++)
            if (reason(var(out_learnt[i])) == CRef_Undef || !litRedundant(out_learnt[i])) out_learnt[j++] = out_learnt[i];
    } else if (ccmin_mode == 1) {
        for (i = j = 1; i < out_learnt.size(); i++) {
            const Var x = var(out_learnt[i]);
            if (reason(x) == CRef_Undef) {
                out_learnt[j++] = out_learnt[i];
                continue;
            }
            const Clause& c = ca[reason(x)];
            for (int k = c.size() == 2 ? 0 : 1; k < c.size(); k++)
                if (!seen_[var(c[k])] && level(var(c[k])) > 0) {
                    out_learnt[j++] = out_learnt[i];
                    break;
                }
        }
    } else
        i = j = out_learnt.size();

    max_literals += out_learnt.size();
    out_learnt.shrink(i - j);
    tot_literals += out_learnt.size();

    if (!incremental && out_learnt.size() <= lbSizeMinimizingClause) minimisationWithBinaryResolution(out_learnt);

    if (out_learnt.size() == 1)
        out_btlevel = 0;
    else {
        int max_i = 1;
        for (int k = 2; k < out_learnt.size(); k++)
            if (level(var(out_learnt[k])) > level(var(out_learnt[max_i]))) max_i = k;
        const Lit q = out_learnt[max_i];
        out_learnt[max_i] = out_learnt[1];
        out_learnt[1] = q;
        out_btlevel = level(var(q));
    }

    if (incremental) {
        // A selector as the asserting literal neither counts nor ends the prefix.
        szWithoutSelectors = 0;
        for (int k = 0; k < out_learnt.size(); k++) {
            if (!isSelector(var(out_learnt[k])))
                szWithoutSelectors++;
            else if (k > 0)
                break;
        }
    } else
        szWithoutSelectors = out_learnt.size();

    lbd = computeLBD(out_learnt, out_learnt.size() - selectors.size());

    // Literals of the conflict level implied by good learnt clauses get one
    // more bump: they are likely to matter again.
    for (int k = 0; k < lastDecisionLevel.size(); k++) {
        const Var x = var(lastDecisionLevel[k]);
        if (ca[reason(x)].lbd() < lbd) varBumpActivity(x);
    }
    lastDecisionLevel.clear();

    for (int k = 0; k < analyze_toclear.size(); k++) seen_[var(analyze_toclear[k])] = 0;
    for (int k = 0; k < selectors.size(); k++) seen_[var(selectors[k])] = 0;
}

// Whether p is implied by the other literals of the learnt clause. An
// explicit stack replaces recursion; removable and failed marks make each
// literal explored at most once per conflict. Reasons are scanned from
// index 0, skipping the implied literal, because a two-literal reason may
// hold it at either position.
bool Solver::litRedundant(Lit p) {
    enum { seen_undef = 0, seen_source = 1, seen_removable = 2, seen_failed = 3 };
    assert(seen[var(p)] == seen_undef || seen[var(p)] == seen_source);
    assert(reason(var(p)) != CRef_Undef);

    char* const seen_ = seen;
    const Clause* c = &ca[reason(var(p))];
    vec<ShrinkStackElem>& stack = analyze_stack;
    stack.clear();

    for (uint32_t i = 0;; i++) {
        if (i < (uint32_t)c->size()) {
            const Lit l = (*c)[i];
            const Var vl = var(l);
            if (l == ~p || level(vl) == 0 || seen_[vl] == seen_source || seen_[vl] == seen_removable) continue;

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
            i = UINT32_MAX;  // the increment restarts the scan at index 0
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
        const Var x = var(trail[i]);
        if (!seen[x]) continue;
        if (reason(x) == CRef_Undef) {
            assert(level(x) > 0);
            out_conflict.insert(~trail[i]);
        } else {
            const Clause& c = ca[reason(x)];
            for (int j = c.size() == 2 ? 0 : 1; j < c.size(); j++)
                if (level(var(c[j])) > 0) seen[var(c[j])] = 1;
        }
        seen[x] = 0;
    }
}

//=================================================================================================
// Propagation.

// Binary clauses first, straight from their watchers (the blocker is the
// other literal, so the clause itself is never read); then the long clauses
// with blockers. While assumptions are still being placed, a new watch
// prefers a true or non-selector literal, so clauses guarded by selectors do
// not keep waking up on the assumptions. That search runs to the end of the
// clause when it finds none, which the long learnt clauses of a refutation
// under many assumptions make costly; firstWatch turns it off.
CRef Solver::propagate() {
    CRef confl = CRef_Undef;
    int num_props = 0;
    watches.cleanAll();
    watchesBin.cleanAll();

    const lbool* const vals = assigns;
    auto val = [vals](Lit l) { return vals[var(l)] ^ sign(l); };
    const bool placingAssumptions = !firstWatch && incremental && decisionLevel() <= assumptionLevels();
    // Read once: the clause stores below could alias the member as far as
    // the compiler knows, which reloaded it for every literal scanned.
    const Var lastProblemVar = nbVarsInitialFormula;

    while (qhead < trail.size()) {
        const Lit p = trail[qhead++];
        num_props++;

        const vec<Watcher>& wbin = watchesBin[p];
        for (int k = 0; k < wbin.size(); k++) {
            const Lit imp = wbin[k].blocker;
            const lbool v = val(imp);
            if (v == l_False) return wbin[k].cref;
            if (v == l_Undef) uncheckedEnqueue(imp, wbin[k].cref);
        }

        vec<Watcher>& ws = watches[p];
        Watcher *i, *j, *end;
        for (i = j = (Watcher*)ws, end = i + ws.size(); i != end;) {
            const Lit blocker = i->blocker;
            if (val(blocker) == l_True) {
                *j++ = *i++;
                continue;
            }

            const CRef cr = i->cref;
            Clause& c = ca[cr];
            const Lit false_lit = ~p;
            if (c[0] == false_lit) c[0] = c[1], c[1] = false_lit;
            assert(c[1] == false_lit);
            i++;

            const Lit first = c[0];
            const Watcher w = Watcher(cr, first);
            if (first != blocker && val(first) == l_True) {
                *j++ = w;
                continue;
            }

            const int sz = c.size();
            const int from = watchHints.start(cr, sz, decisionLevel());
            int choice = -1;
            // Positions before it hold false literals once the watch has moved.
            int falseUpTo = sz;
            if (!placingAssumptions) {
                for (int k = from; k < sz; k++)
                    if (val(c[k]) != l_False) {
                        choice = k;
                        falseUpTo = k + 1;
                        break;
                    }
            } else {
                // placingAssumptions implies incremental mode, where the
                // selectors are the variables above lastProblemVar.
                for (int k = from; k < sz; k++) {
                    const Lit q = c[k];
                    const lbool v = val(q);
                    if (v == l_False) continue;
                    if (choice < 0) falseUpTo = k;
                    choice = k;
                    if (v == l_True || var(q) <= lastProblemVar) break;
                }
                if (choice == falseUpTo) falseUpTo++;
            }
            watchHints.record(cr, sz, falseUpTo, decisionLevel());
            if (choice >= 0) {
                c[1] = c[choice];
                c[choice] = false_lit;
                watches[~c[1]].push(w);
                continue;
            }

            // Unit or conflicting under the current assignment:
            *j++ = w;
            if (val(first) == l_False) {
                confl = cr;
                qhead = trail.size();
                while (i < end) *j++ = *i++;
            } else
                uncheckedEnqueue(first, cr);
        }
        ws.shrink_(i - j);
    }
    propagations += num_props;
    simpDB_props -= num_props;
    return confl;
}

//=================================================================================================
// Learnt clause database.

namespace {
// Long clauses first, the worst (highest LBD, then least active) first;
// binary clauses last and unordered among themselves.
struct reduceDB_lt {
    ClauseAllocator& ca;
    explicit reduceDB_lt(ClauseAllocator& ca_) : ca(ca_) {}
    bool operator()(CRef x, CRef y) {
        Clause& cx = ca[x];
        Clause& cy = ca[y];
        if (cx.size() == 2 || cy.size() == 2) return cx.size() > 2 && cy.size() == 2;
        if (cx.lbd() != cy.lbd()) return cx.lbd() > cy.lbd();
        return cx.activity() < cy.activity();
    }
};
}  // namespace

// Removes about half of the long learnt clauses, the worst first. Clauses
// whose LBD recently improved were protected for this one round; each of
// them moves the limit on, so that half of the deletable ones still go.
void Solver::reduceDB() {
    nbReduceDB++;
    Minisat::sort(learnts, reduceDB_lt(ca));

    // Many good clauses: wait longer before the next reduction.
    if (ca[learnts[learnts.size() / 2]].lbd() <= 3) nbclausesbeforereduce += specialIncReduceDB;
    if (ca[learnts.last()].lbd() <= 5) nbclausesbeforereduce += specialIncReduceDB;

    int limit = learnts.size() / 2;
    int i, j;
    for (i = j = 0; i < learnts.size(); i++) {
        Clause& c = ca[learnts[i]];
        if (c.lbd() > 2 && c.size() > 2 && c.canBeDel() && !locked(c) && i < limit) {
            removeClause(learnts[i]);
            nbRemovedClauses++;
        } else {
            if (!c.canBeDel()) limit++;
            c.setCanBeDel(true);
            learnts[j++] = learnts[i];
        }
    }
    learnts.shrink(i - j);
    checkGarbage();
}

void Solver::removeSatisfied(vec<CRef>& cs) {
    int i, j;
    for (i = j = 0; i < cs.size(); i++) {
        if (satisfied(ca[cs[i]]))
            removeClause(cs[i]);
        else
            cs[j++] = cs[i];
    }
    cs.shrink(i - j);
}

// Level-0 cleanup: drops satisfied clauses, runs the pruning hooks, and
// hands the numbers of released variables back for reuse.
bool Solver::simplify(bool force) {
    assert(decisionLevel() == 0);

    if (!ok || propagate() != CRef_Undef) return ok = false;

    if (!force && (nAssigns() == simpDB_assigns || (simpDB_props > 0))) return true;

    // Released variables leave the trail.
    watchHints.clear();
    removeSatisfied(learnts);
    if (remove_satisfied || released_vars.size() > 0) {
        removeSatisfied(clauses);
        removeSatisfied(blocking_clauses);
    }
    removeUseless(clauses);
    removeUseless(learnts);
    removeUselessVars();

    // Released literals are true outside the trail; the trail is filtered
    // anyway so that nothing else may keep them there.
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
    Minisat::append(released_vars, free_vars);
    released_vars.clear();

    checkGarbage();
    rebuildOrderHeap();

    simpDB_assigns = nAssigns();
    // Wait for about one propagation per stored literal before cleaning again.
    simpDB_props = clauses_literals + learnts_literals;
    return true;
}

//=================================================================================================
// Search.

// Runs until a model, a refutation, a dynamic restart or a stop. The
// argument is ignored: restarts come from the LBD window, not a schedule.
lbool Solver::search(int) {
    assert(ok);
    int backtrack_level;
    vec<Lit> learnt_clause, selectors;
    unsigned int nblevels, szWoutSelectors;
    bool blocked = false;
    starts++;

    for (;;) {
        const CRef confl = propagate();
        if (confl != CRef_Undef) {
            conflicts++;
            conflictsRestarts++;
            if (conflicts % 5000 == 0 && var_decay < 0.95) var_decay += 0.01;
            hook.progress();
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

            // A trail much longer than usual suggests a model is near:
            // postpone the next restart.
            trailQueue.push(trail.size());
            if (conflictsRestarts > 10000 && lbdQueue.isvalid() && trail.size() > R * trailQueue.getavg()) {
                lbdQueue.fastclear();
                nbstopsrestarts++;
                if (!blocked) {
                    lastblockatrestart = starts;
                    nbstopsrestartssame++;
                    blocked = true;
                }
            }

            learnt_clause.clear();
            selectors.clear();
            analyze(confl, learnt_clause, selectors, backtrack_level, nblevels, szWoutSelectors);

            lbdQueue.push(nblevels);
            sumLBD += nblevels;

            cancelUntil(backtrack_level);

            if (certifiedUNSAT) writeCertificateClause(learnt_clause, false);

            if (learnt_clause.size() == 1) {
                uncheckedEnqueue(learnt_clause[0]);
                nbUn++;
            } else {
                const CRef cr = ca.alloc(learnt_clause, true);
                ca[cr].setLBD(nblevels);
                ca[cr].setSizeWithoutSelectors(szWoutSelectors);
                if (nblevels <= 2) nbDL2++;
                if (ca[cr].size() == 2) nbBin++;
                learnts.push(cr);
                attachClause(cr);
                claBumpActivity(ca[cr]);
                uncheckedEnqueue(learnt_clause[0], cr);
            }
            varDecayActivity();
            claDecayActivity();
            continue;
        }

        if (!withinBudget()) {
            progress_estimate = progressEstimate();
            if (decisionLevel() > assumptionLevels()) cancelUntil(assumptionLevels());
            return l_Undef;
        }

        // Recent learnt clauses much worse than the average so far: restart.
        if (lbdQueue.isvalid() && (lbdQueue.getavg() * K) > (sumLBD / conflictsRestarts)) {
            lbdQueue.fastclear();
            progress_estimate = progressEstimate();
            // The one assumption level stands through every restart.
            const int bt = incremental || one_level ? std::min(decisionLevel(), assumptionLevels()) : 0;
            cancelUntil(bt);
            return l_Undef;
        }

        if (decisionLevel() == 0 && !simplify()) return l_False;

        if (conflicts >= (uint64_t)curRestart * nbclausesbeforereduce) {
            // Selector pruning may have emptied the learnt list since the
            // threshold was crossed (a budget-stopped solve in between): then
            // there is nothing to halve, but the schedule still moves on.
            curRestart = (conflicts / nbclausesbeforereduce) + 1;
            if (learnts.size() > 0) reduceDB();
            nbclausesbeforereduce += incReduceDB;
        }

        if (one_level && assumptions.size() > 0 && (decisionLevel() == 0 || assumps_placed < assumptions.size())) {
            // All at once, each in order; what they imply is propagated
            // before the first decision. A level 1 left by the last solve
            // holds the first assumps_placed of them already.
            if (decisionLevel() == 0) {
                newDecisionLevel();
                assumps_placed = 0;
            }
            assert(decisionLevel() == 1 && assumps_placed >= 0);
            for (; assumps_placed < assumptions.size(); assumps_placed++) {
                const Lit a = assumptions[assumps_placed];
                if (value(a) == l_False) {
                    analyzeFinal(~a, conflict);
                    cancelUntil(0);
                    return l_False;
                }
                if (value(a) == l_Undef) uncheckedEnqueue(a);
            }
            continue;
        }

        Lit next = lit_Undef;
        while (decisionLevel() < assumptionLevels()) {
            const Lit a = assumptions[decisionLevel()];
            if (value(a) == l_True) {
                // An empty level keeps level i + 1 paired with assumptions[i].
                newDecisionLevel();
            } else if (value(a) == l_False) {
                analyzeFinal(~a, conflict);
                return l_False;
            } else {
                next = a;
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

// Decision levels already on the trail are taken as the levels of the first
// assumptions; nothing is undone at the end.
lbool Solver::solve_nocancel_() {
    if (incremental && certifiedUNSAT) {
        printf("Can not use incremental and certified unsat in the same time\n");
        exit(-1);
    }
    model.clear();
    conflict.clear();
    if (!ok) return l_False;

    // Two assumptions on one variable would break the pairing of levels and
    // assumptions that the final conflict relies on.
    for (int i = 0; i < assumptions.size(); i++) {
        assert(seen[var(assumptions[i])] == 0);
        seen[var(assumptions[i])] = 1;
    }
    for (int i = 0; i < assumptions.size(); i++) seen[var(assumptions[i])] = 0;

    solves++;
    hook.progress();

    lbool status = l_Undef;
    while (status == l_Undef) {
        status = search(0);
        if (!withinBudget()) break;
    }

    if (certifiedUNSAT && certifiedOutput != NULL) {
        if (status == l_False) fprintf(certifiedOutput, "0\n");
        fclose(certifiedOutput);
        // Later solves write no certificate: the file belongs to the first one.
        certifiedOutput = NULL;
    }

    if (status == l_True) {
        model.growTo(nVars());
        for (int i = 0; i < nVars(); i++) model[i] = value(i);
        solutions++;
    } else if (status == l_False && conflict.size() == 0)
        ok = false;

    // Counted, not timed: a clock read costs a system call, and the MUS
    // engine's thousands of short solves would pay two each.
    if (status == l_True)
        nbSatCalls++;
    else if (status == l_False)
        nbUnsatCalls++;
    return status;
}

namespace {
lbool solveUnder(Solver& s, vec<Lit>& assumptions, std::initializer_list<Lit> lits) {
    assumptions.clear();
    for (Lit l : lits) assumptions.push(l);
    s.budgetOff();
    return s.solve_();
}
}  // namespace

bool Solver::solve() { return solveUnder(*this, assumptions, {}) == l_True; }
bool Solver::solve(Lit p) { return solveUnder(*this, assumptions, {p}) == l_True; }
bool Solver::solve(Lit p, Lit q) { return solveUnder(*this, assumptions, {p, q}) == l_True; }
bool Solver::solve(Lit p, Lit q, Lit r) { return solveUnder(*this, assumptions, {p, q, r}) == l_True; }
bool Solver::solve(const vec<Lit>& assumps) {
    budgetOff();
    assumps.copyTo(assumptions);
    return solve_() == l_True;
}
lbool Solver::solveLimited(const vec<Lit>& assumps) {
    assumps.copyTo(assumptions);
    return solve_();
}

//=================================================================================================
// DIMACS output (the writer itself is shared, see kernel/EngineImpl.inc).

void Solver::reportDimacsWritten(int nvars, int nclauses) const {
    printf("Wrote %d clauses with %d variables.\n", nclauses, nvars);
}

//=================================================================================================
// Console output. Every line is a "c" comment line.

void Solver::printHeader(double) {
    printf("c ========================================[ MAGIC CONSTANTS ]==============================================\n");
    printf("c | Constants are supposed to work well together :-)                                                      |\n");
    printf("c | however, if you find better choices, please let us known...                                           |\n");
    printf("c |-------------------------------------------------------------------------------------------------------|\n");
    printf("c |                                |                                |                                     |\n");
    printf("c | - Restarts:                    | - Reduce Clause DB:            | - Minimize Asserting:               |\n");
    printf("c |   * LBD Queue    : %6d      |   * First     : %6d         |    * size < %3d                     |\n",
           lbdQueue.maxSize(), nbclausesbeforereduce, lbSizeMinimizingClause);
    printf("c |   * Trail  Queue : %6d      |   * Inc       : %6d         |    * lbd  < %3d                     |\n",
           trailQueue.maxSize(), incReduceDB, lbLBDMinimizingClause);
    printf("c |   * K            : %6.2f      |   * Special   : %6d         |                                     |\n", K,
           specialIncReduceDB);
    printf("c |   * R            : %6.2f      |   * Protected :  (lbd)< %2d     |                                     |\n", R,
           lbLBDFrozenClause);
    printf("c |                                |                                |                                     |\n");
    printf("c ==================================[ Search Statistics (every %6d conflicts) ]=========================\n",
           verbEveryConflicts);
    printf("c |                                                                                                       |\n");
    printf("c |          RESTARTS           |          ORIGINAL         |              LEARNT              | Progress |\n");
    printf("c |       NB   Blocked  Avg Cfc |    Vars  Clauses Literals |   Red   Learnts    LBD2  Removed |          |\n");
    printf("c =========================================================================================================\n");
}

void Solver::printFooter() {
    printf("c =========================================================================================================\n");
}

void Solver::printStatusLine() {
    const int level0 = trail_lim.size() == 0 ? trail.size() : trail_lim[0];
    printf("c | %8d   %7d    %5d | %7d %8d %8d | %5d %8d   %6d %8d | %6.3f %% |\n", (int)starts, (int)nbstopsrestarts,
           (int)(starts > 0 ? conflicts / starts : 0), (int)dec_vars - level0, nClauses(), (int)clauses_literals,
           (int)nbReduceDB, nLearnts(), (int)nbDL2, (int)nbRemovedClauses, progressEstimate() * 100);
    fflush(stdout);
}

void Solver::printStats() {
    const double cpu_time = cpuTime();
    printf("c restarts              : %lu (%lu conflicts in avg)\n", (unsigned long)starts,
           (unsigned long)(starts > 0 ? conflicts / starts : 0));
    printf("c blocked restarts      : %lu (multiple: %lu) \n", (unsigned long)nbstopsrestarts,
           (unsigned long)nbstopsrestartssame);
    printf("c last block at restart : %lu\n", (unsigned long)lastblockatrestart);
    printf("c nb ReduceDB           : %lu\n", (unsigned long)nbReduceDB);
    printf("c nb removed Clauses    : %lu\n", (unsigned long)nbRemovedClauses);
    printf("c nb learnts DL2        : %lu\n", (unsigned long)nbDL2);
    printf("c nb learnts size 2     : %lu\n", (unsigned long)nbBin);
    printf("c nb learnts size 1     : %lu\n", (unsigned long)nbUn);
    printf("c conflicts             : %-12lu   (%.0f /sec)\n", (unsigned long)conflicts,
           Minisat::ratio((double)conflicts, cpu_time));
    printf("c decisions             : %-12lu   (%4.2f %% random) (%.0f /sec)\n", (unsigned long)decisions,
           100 * Minisat::ratio((double)rnd_decisions, (double)decisions), Minisat::ratio((double)decisions, cpu_time));
    printf("c propagations          : %-12lu   (%.0f /sec)\n", (unsigned long)propagations,
           Minisat::ratio((double)propagations, cpu_time));
    printf("c conflict literals     : %-12lu   (%4.2f %% deleted)\n", (unsigned long)tot_literals,
           100 * Minisat::ratio((double)(max_literals - tot_literals), (double)max_literals));
    printf("c nb reduced Clauses    : %lu\n", (unsigned long)nbReducedClauses);
    printf("c CPU time              : %g s\n", cpu_time);
}

void Solver::printIncrementalStats() {
    printf("c---------- Glucose Stats -------------------------\n");
    printf("c restarts              : %lu\n", (unsigned long)starts);
    printf("c nb ReduceDB           : %lu\n", (unsigned long)nbReduceDB);
    printf("c nb removed Clauses    : %lu\n", (unsigned long)nbRemovedClauses);
    printf("c nb learnts DL2        : %lu\n", (unsigned long)nbDL2);
    printf("c nb learnts size 2     : %lu\n", (unsigned long)nbBin);
    printf("c nb learnts size 1     : %lu\n", (unsigned long)nbUn);
    printf("c conflicts             : %lu \n", (unsigned long)conflicts);
    printf("c decisions             : %lu\n", (unsigned long)decisions);
    printf("c propagations          : %lu\n", (unsigned long)propagations);
    printf("c SAT Calls             : %d\n", nbSatCalls);
    printf("c UNSAT Calls           : %d\n", nbUnsatCalls);
    printf("c--------------------------------------------------\n");
}

//=================================================================================================
// Garbage collection: live clauses are copied into a fresh arena.

// Relocates every clause reference the engine holds. Overrides relocate
// their own references first.
void Solver::relocAll_(ClauseAllocator& to) {
    watchHints.clear();
    watches.cleanAll();
    watchesBin.cleanAll();
    for (int v = 0; v < nVars(); v++)
        for (int s = 0; s < 2; s++) {
            const Lit p = mkLit(v, s);
            for (WatchLists* wl : {&watches, &watchesBin}) {
                vec<Watcher>& ws = (*wl)[p];
                for (int j = 0; j < ws.size(); j++) ca.reloc(ws[j].cref, to);
            }
        }

    // Reasons of current assignments:
    for (int i = 0; i < trail.size(); i++) {
        const Var v = var(trail[i]);
        if (reason(v) != CRef_Undef && (ca[reason(v)].reloced() || locked(ca[reason(v)]))) {
            assert(!isRemoved(reason(v)));
            ca.reloc(vardata[v].reason, to);
        }
    }

    for (vec<CRef>* cs : {&learnts, &clauses, &blocking_clauses})
        for (int i = 0; i < cs->size(); i++) ca.reloc((*cs)[i], to);
}

// Members shared word for word with the CDCL engine.
#define ZELKOR_ENGINE Glucose::Solver
#include "kernel/EngineImpl.inc"
#undef ZELKOR_ENGINE
