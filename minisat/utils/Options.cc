// The engines' instance of the option framework.
#include "minisat/utils/zelkor_Options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Minisat {
#include "minisat/utils/zelkor_OptionsImpl.inc"
}  // namespace Minisat
