// Factories of the main solver of a run, one per back end; the run driver
// maps the option "backend" onto them. Each returns an adapter over its
// engine wrapper with the given settings (EngineSettings, base_solver.h), or
// with the engines' own behaviour when none are given.
#ifndef ZELKOR_BACKENDS_H
#define ZELKOR_BACKENDS_H

#include <memory>
#include <string>

#include "backend/base_solver.h"

namespace zelkor {

std::unique_ptr<BaseSolver> makeMinisatSolver(const EngineSettings& s);
std::unique_ptr<BaseSolver> makeMinisatSimpSolver(const EngineSettings& s);
std::unique_ptr<BaseSolver> makeGlucoseSolver(const EngineSettings& s);
std::unique_ptr<BaseSolver> makeGlucoseSimpSolver(const EngineSettings& s);
// Over the CaDiCaL library (cadical_wrapper.h), which none of the settings
// concern; it hands them on to its copies all the same.
std::unique_ptr<BaseSolver> makeCadicalSolver(const EngineSettings& s);
std::unique_ptr<BaseSolver> makeMinisatSolver();
std::unique_ptr<BaseSolver> makeMinisatSimpSolver();
std::unique_ptr<BaseSolver> makeGlucoseSolver();
std::unique_ptr<BaseSolver> makeGlucoseSimpSolver();
std::unique_ptr<BaseSolver> makeCadicalSolver();

// What a run asks of its engine beyond the abilities every engine has.
struct RunDemands {
    bool enumeration = false;   // -all-cores, -some-cores
    bool memory_limit = false;  // -mem-lim
    bool most_active = false;   // mishmash choosing by activity (-cs-heuristic=3)
};

// Why an engine with abilities `a` cannot serve a run with demands `d`, as
// the command line says it after "-backend=NAME "; empty when it can.
std::string refusal(const Abilities& a, const RunDemands& d);

}  // namespace zelkor

#endif
