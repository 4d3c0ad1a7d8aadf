// Parameters of the SAT engines. They register here, apart from the
// program's options, so the command line never reaches them: the engines
// always run with these defaults.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Minisat {
#include "minisat/utils/zelkor_OptionsDecl.inc"
}  // namespace Minisat
