// The CDCL engine wrappers' own code, and the adapters over them.
#include "backend/minisat_wrapper.h"

#include "backend/backends.h"
#include "backend/engine_adapter.h"

using namespace Minisat;

namespace zelkor {

// The same bookkeeping as the engine's unchecked addition: a clause missing
// from the occurrence lists would survive the elimination of one of its
// variables, unresolved and unsaved.
void MinisatSimpWrapper::storeAttached_(const vec<Lit>& c) {
    const CRef cr = ca.alloc(c, false);
    clauses.push(cr);
    attachClause(cr);
    if (use_simplification) fileOccurrences(cr);
}

//=================================================================================================
// The adapters over these wrappers are instantiated once, here.

template class MiniSolver<MinisatWrapper>;
template class MiniSolver<MinisatSimpWrapper>;

std::unique_ptr<BaseSolver> makeMinisatSolver(const EngineSettings& s) {
    return std::unique_ptr<BaseSolver>(new MiniSolver<MinisatWrapper>(s));
}
std::unique_ptr<BaseSolver> makeMinisatSimpSolver(const EngineSettings& s) {
    return std::unique_ptr<BaseSolver>(new MiniSolver<MinisatSimpWrapper>(s));
}
std::unique_ptr<BaseSolver> makeMinisatSolver() { return makeMinisatSolver(EngineSettings()); }
std::unique_ptr<BaseSolver> makeMinisatSimpSolver() { return makeMinisatSimpSolver(EngineSettings()); }

}  // namespace zelkor
