// The LBD engine wrappers' own code, and the adapters over them.
#include "backend/glucose_wrapper.h"

#include "backend/backends.h"
#include "backend/engine_adapter.h"

using namespace Glucose;

namespace zelkor {

// Variables from firstbvar on are selectors for the engine's LBD and watch
// heuristics.
static void declareSelectors(Glucose::Solver& s, int firstbvar) {
    s.setIncrementalMode();
    s.initNbInitialVars(firstbvar - 1);
}

void GlucoseWrapper::setBvars(int firstbvar) { declareSelectors(*this, firstbvar); }

void GlucoseSimpWrapper::setBvars(int firstbvar) {
    declareSelectors(*this, firstbvar);
    SimpEngineWrapper::setBvars(firstbvar);
}

void GlucoseSimpWrapper::setRedundantBvar(int v) {
    SimpEngineWrapper::setRedundantBvar(v);
    Glucose::Solver::setDecisionVar(v, false);
}

}  // namespace zelkor

//=================================================================================================
// The adapters over these wrappers are instantiated once, here.

namespace zelkor {

template class MiniSolver<GlucoseWrapper>;
template class MiniSolver<GlucoseSimpWrapper>;

std::unique_ptr<BaseSolver> makeGlucoseSolver(const EngineSettings& s) {
    return std::unique_ptr<BaseSolver>(new MiniSolver<GlucoseWrapper>(s));
}
std::unique_ptr<BaseSolver> makeGlucoseSimpSolver(const EngineSettings& s) {
    return std::unique_ptr<BaseSolver>(new MiniSolver<GlucoseSimpWrapper>(s));
}
std::unique_ptr<BaseSolver> makeGlucoseSolver() { return makeGlucoseSolver(EngineSettings()); }
std::unique_ptr<BaseSolver> makeGlucoseSimpSolver() { return makeGlucoseSimpSolver(EngineSettings()); }

}  // namespace zelkor
