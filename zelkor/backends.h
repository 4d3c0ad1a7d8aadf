// Factories of the main solver of a run, one per back end; the run driver
// maps the option "backend" onto them. Each returns a default-constructed
// adapter over its engine wrapper.
#ifndef ZELKOR_BACKENDS_H
#define ZELKOR_BACKENDS_H

#include <memory>

#include "zelkor/basesolver.h"

namespace zelkor {

std::unique_ptr<BaseSolver> make_minisat_solver();
std::unique_ptr<BaseSolver> make_minisat_simp_solver();
std::unique_ptr<BaseSolver> make_glucose_solver();
std::unique_ptr<BaseSolver> make_glucose_simp_solver();

}  // namespace zelkor

#endif
