// Factories of the main solver of a run, one per back end; the run driver
// maps the option "backend" onto them. Each returns a default-constructed
// adapter over its engine wrapper.
#ifndef ZELKOR_BACKENDS_H
#define ZELKOR_BACKENDS_H

#include <memory>
#include <string>

#include "backend/base_solver.h"

namespace zelkor {

std::unique_ptr<BaseSolver> make_minisat_solver();
std::unique_ptr<BaseSolver> make_minisat_simp_solver();
std::unique_ptr<BaseSolver> make_glucose_solver();
std::unique_ptr<BaseSolver> make_glucose_simp_solver();
// Over the CaDiCaL library (cadical_wrapper.h).
std::unique_ptr<BaseSolver> make_cadical_solver();

// What a run asks of its engine beyond the abilities every engine has.
struct RunDemands {
    bool enumeration = false;   // -all-cores, -some-cores
    bool memory_limit = false;  // -mem-lim
    bool most_active = false;   // mishmash choosing by activity (-cs-heuristic=3)
};

// Why an engine with abilities `a` cannot serve a run with demands `d`, as
// the command line says it after "-backend=NAME "; empty when it can.
std::string refusal(const Abilities& a, const RunDemands& d);

// Settings of the two LBD back ends for every engine created afterwards:
// whether selector variables gain activity in conflict analysis, the extra
// conflicts before the next learnt-clause reduction when the kept clauses
// look good (-1: the engine's own value), and whether a moved watch takes
// the first non-false literal also while assumptions are being placed, and
// how selectors count in an LBD (0 not at all, 1 each at its level, 2 all
// as one level).
void tune_lbd_engines(bool bump_selectors, int special_inc_reduce_db, bool first_watch, int selector_lbd);

// Preprocessing effort of the two simplifying back ends for every engine
// created afterwards: steps per literal of the problem clauses in one
// preprocessing run, 0 for unbounded elimination.
void tune_simp_engines(int elim_budget);

// Whether every engine created afterwards places all assumptions on one
// decision level instead of one level each.
void tune_assumption_level(bool one_level);

// How every adapter forks the copy that one short search works on (a seed
// MUS of guided enumeration, a check): plain, a simplifying back end's copy
// does not preprocess; lean, the copy takes no learnt clauses along.
void tune_forks(bool plain, bool lean);

}  // namespace zelkor

#endif
