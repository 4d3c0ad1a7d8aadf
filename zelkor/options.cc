// The front end's instance of the option framework.
#include "zelkor/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelkor {
#include "minisat/utils/zelkor_OptionsImpl.inc"
}  // namespace zelkor
