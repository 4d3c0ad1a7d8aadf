// Hooks of the CDCL engine wrapper. The engine calls them from deep inside
// its search and its level-0 cleanup; what they do there is decided by the
// owner (the final-conflict hook), by the MUS engine (retired selectors) and
// by the process control object (printing).
#include "zelkor/minisat-wrapper.h"

#include "zelkor/backends.h"
#include "zelkor/control.h"
#include "zelkor/minisolver.h"

using namespace Minisat;

namespace zelkor {

MinisatWrapper::MinisatWrapper() {}

// The engine copy still points its heap comparator and watch predicate at
// the source until it is rebound; nothing may use it in between.
MinisatWrapper::MinisatWrapper(const MinisatWrapper& other) : Minisat::Solver(other), ovr(other.ovr) {
    Minisat::Solver::update_members_with_references();
}

MinisatWrapper::~MinisatWrapper() {}

void MinisatWrapper::printStats() {
    if (control->fn_printStats) control->fn_printStats();
}

void MinisatWrapper::printStatusLine() {
    if (control->fn_printStatusLine)
        control->fn_printStatusLine();
    else
        Minisat::Solver::printStatusLine();
}

void MinisatWrapper::printHeader(double parse_time) {
    if (control->fn_printHeader) control->fn_printHeader(parse_time);
}

void MinisatWrapper::printFooter() {
    if (control->fn_printFooter) control->fn_printFooter();
}

void MinisatWrapper::setRedundantBvar(int v) {
    const size_t idx = 2 * (size_t)v;
    if (redundant.size() < idx + 2) redundant.resize(idx + 2, 0);
    redundant[idx] = 1;
}

void MinisatWrapper::analyzeFinal(Lit p, LSet& out_conflict) {
    if (ovr.fn_analyzeFinal)
        ovr.fn_analyzeFinal(*this, p, out_conflict);
    else
        Minisat::Solver::analyzeFinal(p, out_conflict);
}

// Runs inside simplify() at level 0, on the problem and then the learnt
// clauses. A retired selector is never assumed again, so every clause that
// mentions it (either sign) only costs propagation; dropping it is safe.
// Entries of clauses removed earlier in the same cleanup are stale and only
// dropped from the list.
void MinisatWrapper::removeUseless(vec<CRef>& cs) {
    int k = 0;
    for (int i = 0; i < cs.size(); i++) {
        const CRef r = cs[i];
        const Clause& cl = ca[r];
        if (cl.mark() == 1) continue;
        bool retired = false;
        for (int j = 0; j < cl.size(); j++)
            if (isRedundantBvar(var(cl[j]))) {
                assert(cl.mark() == 0);
                removeClause(r);
                retired = true;
                break;
            }
        if (!retired) cs[k++] = r;
    }
    cs.shrink(cs.size() - k);
}

void MinisatWrapper::removeUselessVars() {}

void MinisatWrapper::relocAll(ClauseAllocator& to) {
    if (ovr.fn_relocAll) ovr.fn_relocAll(*this, ca, to);
    relocAll_(to);
}

//=================================================================================================
// MinisatSimpWrapper

MinisatSimpWrapper::MinisatSimpWrapper() {}

MinisatSimpWrapper::MinisatSimpWrapper(const MinisatSimpWrapper& other) : Minisat::SimpSolver(other), ovr(other.ovr) {
    Minisat::SimpSolver::update_members_with_references();
}

MinisatSimpWrapper::~MinisatSimpWrapper() {}

void MinisatSimpWrapper::printStats() {
    if (control->fn_printStats) control->fn_printStats();
}

void MinisatSimpWrapper::printStatusLine() {
    if (control->fn_printStatusLine)
        control->fn_printStatusLine();
    else
        Minisat::SimpSolver::printStatusLine();
}

void MinisatSimpWrapper::printHeader(double parse_time) {
    if (control->fn_printHeader) control->fn_printHeader(parse_time);
}

void MinisatSimpWrapper::printFooter() {
    if (control->fn_printFooter) control->fn_printFooter();
}

void MinisatSimpWrapper::setBvars(int firstbvar) {
    for (Var v = firstbvar; v < nVars(); v++) setFrozen(v, true);
}

void MinisatSimpWrapper::setRedundantBvar(int v) {
    setFrozen(v, false);
    if (use_simplification) updateElimHeap(v);
}

void MinisatSimpWrapper::analyzeFinal(Lit p, LSet& out_conflict) {
    if (ovr.fn_analyzeFinal)
        ovr.fn_analyzeFinal(*this, p, out_conflict);
    else
        Minisat::SimpSolver::analyzeFinal(p, out_conflict);
}

// Retired selectors are left to variable elimination.
void MinisatSimpWrapper::removeUseless(vec<CRef>& /*cs*/) {}

void MinisatSimpWrapper::removeUselessVars() {}

// The engine's collection relocates the base engine's references right
// after this returns; here only the elimination machinery's.
void MinisatSimpWrapper::relocAll(ClauseAllocator& to) {
    if (ovr.fn_relocAll) ovr.fn_relocAll(*this, ca, to);
    Minisat::SimpSolver::relocAll(to);
}

// The same bookkeeping as the engine's unchecked addition: a clause missing
// from the occurrence lists would survive the elimination of one of its
// variables, unresolved and unsaved.
void MinisatSimpWrapper::storeAttached_(const vec<Lit>& c) {
    const CRef cr = ca.alloc(c, false);
    clauses.push(cr);
    attachClause(cr);
    if (!use_simplification) return;
    subsumption_queue.insert(cr);
    for (int i = 0; i < c.size(); i++) {
        occurs[var(c[i])].push(cr);
        n_occ[c[i]]++;
        touched[var(c[i])] = 1;
        n_touched++;
        if (elim_heap.inHeap(var(c[i]))) elim_heap.increase(var(c[i]));
    }
}

}  // namespace zelkor

//=================================================================================================
// The adapters over these wrappers are instantiated once, here.

namespace zelkor {

template class MiniSolver<MinisatWrapper>;
template class MiniSolver<MinisatSimpWrapper>;

std::unique_ptr<BaseSolver> make_minisat_solver() { return std::unique_ptr<BaseSolver>(new MiniSolver<MinisatWrapper>()); }
std::unique_ptr<BaseSolver> make_minisat_simp_solver() {
    return std::unique_ptr<BaseSolver>(new MiniSolver<MinisatSimpWrapper>());
}

}  // namespace zelkor
