// Hooks of the LBD engine wrappers; see minisat-wrapper.cc for why each hook
// does what it does. Only the arena and the removal routine are the LBD
// engine's own.
#include "zelkor/glucose-wrapper.h"

#include "zelkor/backends.h"
#include "zelkor/control.h"
#include "zelkor/minisolver.h"

using namespace Glucose;

namespace zelkor {

//=================================================================================================
// GlucoseWrapper

GlucoseWrapper::GlucoseWrapper() {}

GlucoseWrapper::GlucoseWrapper(const GlucoseWrapper& other) : Glucose::Solver(other), ovr(other.ovr) {
    Glucose::Solver::update_members_with_references();
}

GlucoseWrapper::~GlucoseWrapper() {}

void GlucoseWrapper::printStats() {
    if (control->fn_printStats) control->fn_printStats();
}

void GlucoseWrapper::printStatusLine() {
    if (control->fn_printStatusLine)
        control->fn_printStatusLine();
    else
        Glucose::Solver::printStatusLine();
}

void GlucoseWrapper::printHeader(double parse_time) {
    if (control->fn_printHeader) control->fn_printHeader(parse_time);
}

void GlucoseWrapper::printFooter() {
    if (control->fn_printFooter) control->fn_printFooter();
}

// Variables from firstbvar on are selectors for the engine's LBD and watch
// heuristics.
void GlucoseWrapper::setBvars(int firstbvar) {
    setIncrementalMode();
    initNbInitialVars(firstbvar - 1);
}

void GlucoseWrapper::setRedundantBvar(int v) {
    const size_t idx = 2 * (size_t)v;
    if (redundant.size() < idx + 2) redundant.resize(idx + 2, 0);
    redundant[idx] = 1;
}

void GlucoseWrapper::analyzeFinal(Lit p, LSet& out_conflict) {
    if (ovr.fn_analyzeFinal)
        ovr.fn_analyzeFinal(*this, p, out_conflict);
    else
        Glucose::Solver::analyzeFinal(p, out_conflict);
}

void GlucoseWrapper::relocAll(ClauseAllocator& to) {
    if (ovr.fn_relocAll) ovr.fn_relocAll(*this, ca, to);
    relocAll_(to);
}

// As for the CDCL engine: a retired selector is never assumed again, so its
// clauses (either sign) go at the level-0 cleanup; stale entries of clauses
// removed earlier are only dropped from the list.
void GlucoseWrapper::removeUseless(vec<CRef>& cs) {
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

void GlucoseWrapper::removeUselessVars() {}

//=================================================================================================
// GlucoseSimpWrapper

GlucoseSimpWrapper::GlucoseSimpWrapper() {}

GlucoseSimpWrapper::GlucoseSimpWrapper(const GlucoseSimpWrapper& other) : Glucose::SimpSolver(other), ovr(other.ovr) {
    Glucose::SimpSolver::update_members_with_references();
}

GlucoseSimpWrapper::~GlucoseSimpWrapper() {}

void GlucoseSimpWrapper::printStats() {
    if (control->fn_printStats) control->fn_printStats();
}

void GlucoseSimpWrapper::printStatusLine() {
    if (control->fn_printStatusLine)
        control->fn_printStatusLine();
    else
        Glucose::SimpSolver::printStatusLine();
}

void GlucoseSimpWrapper::printHeader(double parse_time) {
    if (control->fn_printHeader) control->fn_printHeader(parse_time);
}

void GlucoseSimpWrapper::printFooter() {
    if (control->fn_printFooter) control->fn_printFooter();
}

void GlucoseSimpWrapper::setBvars(int firstbvar) {
    setIncrementalMode();
    initNbInitialVars(firstbvar - 1);
    for (Var v = firstbvar; v < nVars(); v++) setFrozen(v, true);
}

void GlucoseSimpWrapper::setRedundantBvar(int v) {
    setFrozen(v, false);
    if (use_simplification) updateElimHeap(v);
    Glucose::Solver::setDecisionVar(v, false);
}

void GlucoseSimpWrapper::analyzeFinal(Lit p, LSet& out_conflict) {
    if (ovr.fn_analyzeFinal)
        ovr.fn_analyzeFinal(*this, p, out_conflict);
    else
        Glucose::SimpSolver::analyzeFinal(p, out_conflict);
}

// The engine's collection relocates the base engine's references right
// after this returns; here only the elimination machinery's.
void GlucoseSimpWrapper::relocAll(ClauseAllocator& to) {
    if (ovr.fn_relocAll) ovr.fn_relocAll(*this, ca, to);
    Glucose::SimpSolver::relocAll(to);
}

// Retired selectors are left to variable elimination.
void GlucoseSimpWrapper::removeUseless(vec<CRef>& /*cs*/) {}

void GlucoseSimpWrapper::removeUselessVars() {}

}  // namespace zelkor

//=================================================================================================
// The adapters over these wrappers are instantiated once, here.

namespace zelkor {

template class MiniSolver<GlucoseWrapper>;
template class MiniSolver<GlucoseSimpWrapper>;

std::unique_ptr<BaseSolver> make_glucose_solver() { return std::unique_ptr<BaseSolver>(new MiniSolver<GlucoseWrapper>()); }
std::unique_ptr<BaseSolver> make_glucose_simp_solver() {
    return std::unique_ptr<BaseSolver>(new MiniSolver<GlucoseSimpWrapper>());
}

void tune_lbd_engines(bool bump_selectors, int special_inc_reduce_db, bool first_watch) {
    Glucose::tuning().bumpSelectors = bump_selectors;
    Glucose::tuning().specialIncReduceDB = special_inc_reduce_db;
    Glucose::tuning().firstWatch = first_watch;
}

}  // namespace zelkor
