// The LBD engines as the solver adapter uses them: the vocabulary of
// engine_wrapper.h over the LBD engine's own clause arena. Declaring the
// selectors also switches the engine to its incremental mode, in which
// selectors count for nothing in a clause's LBD and are kept out of the
// watches while assumptions are placed, unless the adapter's
// EngineSettings say otherwise.
#ifndef ZELKOR_GLUCOSE_WRAPPER_H
#define ZELKOR_GLUCOSE_WRAPPER_H

#include "glucose/Solver.h"
#include "glucose/SimpSolver.h"
#include "backend/engine_wrapper.h"

namespace zelkor {

template <class W>
class MiniSolver;
template <class W>
struct BackendTraits;

class GlucoseWrapper : public PlainEngineWrapper<Glucose::Solver, GlucoseWrapper> {
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct BackendTraits;

   public:
    void setBvars(int firstbvar);
};

// As with the CDCL engine's simplifying wrapper; a retired selector also
// stops being a decision variable, so the search no longer spends decisions
// on it.
class GlucoseSimpWrapper : public SimpEngineWrapper<Glucose::SimpSolver, GlucoseSimpWrapper> {
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct BackendTraits;

   public:
    void setBvars(int firstbvar);
    void setRedundantBvar(int v);
};

}  // namespace zelkor

#endif
