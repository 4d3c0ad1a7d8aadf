// The MUS engine's option objects and their reading into a configuration.
#include "app/mus_cli.h"

#include <string>

#include "mus/errors.h"

namespace zelkor {

static const char* const mus_cat = "MUS";

// Registered in the table's order; the help lists them by category and type.
#define ZELKOR_OPTION_BOOL(field, name, def, help) BoolOption opt_##field(mus_cat, name, help, def);
#define ZELKOR_OPTION_INT(field, type, name, def, lo, hi, help) \
  IntOption opt_##field(mus_cat, name, help, def, IntRange(lo, hi));
#define ZELKOR_OPTION_DOUBLE(field, name, def, lo, loinc, hi, hiinc, help) \
  DoubleOption opt_##field(mus_cat, name, help, def, DoubleRange(lo, loinc, hi, hiinc));
#define ZELKOR_OPTION_CHOICE(field, type, name, def, help) StringOption opt_##field(mus_cat, name, help, def);
ZELKOR_MUS_OPTIONS(ZELKOR_OPTION_BOOL, ZELKOR_OPTION_INT, ZELKOR_OPTION_DOUBLE, ZELKOR_OPTION_CHOICE)
#undef ZELKOR_OPTION_BOOL
#undef ZELKOR_OPTION_INT
#undef ZELKOR_OPTION_DOUBLE
#undef ZELKOR_OPTION_CHOICE

// An unknown enumeration algorithm is refused like an unknown MUS
// algorithm: accepting it would only end an enumeration run with nothing.
template <class T>
static void chooseOrThrow(const char* name, T& field) {
  if (chooseValue(name, field)) return;
  throw UsageError(RunFailure::Stdout, std::string("Unknown algorithm \"") + name + "\"\n");
}

MUSSolver::Config musConfigFromOptions() {
  MUSSolver::Config c;
#define ZELKOR_READ_BOOL(field, name, def, help) c.field = (bool)opt_##field;
#define ZELKOR_READ_INT(field, type, name, def, lo, hi, help) c.field = (type)(int32_t)opt_##field;
#define ZELKOR_READ_DOUBLE(field, name, def, lo, loinc, hi, hiinc, help) c.field = (double)opt_##field;
#define ZELKOR_READ_CHOICE(field, type, name, def, help) chooseOrThrow((const char*)opt_##field, c.field);
  ZELKOR_MUS_OPTIONS(ZELKOR_READ_BOOL, ZELKOR_READ_INT, ZELKOR_READ_DOUBLE, ZELKOR_READ_CHOICE)
#undef ZELKOR_READ_BOOL
#undef ZELKOR_READ_INT
#undef ZELKOR_READ_DOUBLE
#undef ZELKOR_READ_CHOICE
  return c;
}

}  // namespace zelkor
