// The MUS engine's options on the command line: the option objects made
// from the table in mus_options.h (each named opt_<field of the
// configuration>), and the configuration the parsed command line gives.
#pragma once

#include "app/options.h"
#include "mus/mus_solver.h"

namespace zelkor {

#define ZELKOR_OPTION_BOOL(field, name, def, help) extern BoolOption opt_##field;
#define ZELKOR_OPTION_INT(field, type, name, def, lo, hi, help) extern IntOption opt_##field;
#define ZELKOR_OPTION_DOUBLE(field, name, def, lo, loinc, hi, hiinc, help) extern DoubleOption opt_##field;
#define ZELKOR_OPTION_CHOICE(field, type, name, def, help) extern StringOption opt_##field;
ZELKOR_MUS_OPTIONS(ZELKOR_OPTION_BOOL, ZELKOR_OPTION_INT, ZELKOR_OPTION_DOUBLE, ZELKOR_OPTION_CHOICE)
#undef ZELKOR_OPTION_BOOL
#undef ZELKOR_OPTION_INT
#undef ZELKOR_OPTION_DOUBLE
#undef ZELKOR_OPTION_CHOICE

// The engine's configuration from the options as they stand. A name that
// names no algorithm ends the process with status 1.
MUSSolver::Config musConfigFromOptions();

}  // namespace zelkor
