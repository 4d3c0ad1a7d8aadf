// Everything one extraction is run with, as the engines take it: the MUS
// engine's configuration, the engine settings, the back end and the run's
// own choices. The library's Options compile into it; the program fills one
// from its command line. Both then make their extractor from it, so files
// and in-memory problems take one path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <zelkor/zelkor.h>

#include "backend/base_solver.h"
#include "mus/mus_solver.h"

namespace zelkor {

struct RunSettings {
  MusConfig mus;
  EngineSettings engine;
  std::string backend = "glucose-simp";
  // An engine without activities cannot pick the most active group: unless
  // the choice was made, it picks the last one.
  bool clause_selection_given = false;
  bool witnesses = false;
  double cpu_limit = 0;
  uint64_t conflict_limit = 0;
  bool report_mcses = false;
  int verbosity = 0;

  // The defaults of the command line (the engine settings' defaults are the
  // options', not EngineSettings' own).
  RunSettings();
};

// Throws UsageError for an unknown name or a value the option refuses.
RunSettings compileOptions(const Options& o);

// The back end of that name with the settings; UsageError for an unknown
// name.
std::unique_ptr<BaseSolver> makeBackend(const std::string& name, const EngineSettings& s);

// What a run with these settings asks of the engine's abilities, after the
// default choice of group for an engine without activities has been made in
// rs; UsageError ("ERROR! -backend=NAME cannot ...") when it cannot serve them.
void refuseUnserved(RunSettings& rs, const BaseSolver& solver, bool enumeration, bool memory_limit);

}  // namespace zelkor
