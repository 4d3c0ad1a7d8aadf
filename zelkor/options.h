// Command-line options of the front end and the MUS engine. This is the only
// registry the program parses and prints; the engines keep their parameters
// in a registry of their own (minisat/utils/zelkor_Options.h).
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zelkor {
#include "minisat/utils/zelkor_OptionsDecl.inc"
}  // namespace zelkor
