/*
 * Turns options given as text into the typed settings of a run, and matches them against the
 * chosen engine. Options::set only collects most values; compileOptions starts from the defaults,
 * copies the named fields, then passes the collected pairs to apply in order. The option tables
 * are expanded with different macros, once to set engine defaults and again to parse values by
 * name. refuseUnserved comes last, since it needs both the finished settings and a solver to ask
 * for its abilities.
 */
#include "lib/run_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "backend/backends.h"
#include "lib/engine_options.h"
#include "mus/mus_options.h"

namespace zelkor {

RunSettings::RunSettings() {
#define ZELKOR_DEFAULT_BOOL(field, name, def, help) engine.field = def;
#define ZELKOR_DEFAULT_INT(field, type, name, def, lo, hi, help) engine.field = (type)(def);
  ZELKOR_ENGINE_OPTIONS(ZELKOR_DEFAULT_BOOL, ZELKOR_DEFAULT_INT)
#undef ZELKOR_DEFAULT_BOOL
#undef ZELKOR_DEFAULT_INT
}

namespace {

// Never returns, so the readers can call it as a plain statement and go on knowing that the test
// before it passed.
[[noreturn]] void refuse(const std::string& name, const std::string& value, const char* why) {
  throw UsageError(RunFailure::Stderr, "ERROR! value <" + value + "> " + why + " for option \"" + name + "\".\n");
}

// The match is exact and case-sensitive: "on" is accepted, "On" is refused.
bool readBool(const std::string& name, const std::string& v) {
  static const char* const yes[] = {"on", "true", "yes", "1"};
  static const char* const no[] = {"off", "false", "no", "0"};
  for (const char* t : yes)
    if (v == t) return true;
  for (const char* t : no)
    if (v == t) return false;
  refuse(name, v, "is not a switch (on/off)");
}

int32_t readInt(const std::string& name, const std::string& v, int64_t lo, int64_t hi) {
  const char* text = v.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  long long x = strtoll(text, &end, 10);
  // The first test catches text without digits, including an empty value; the second catches a
  // tail, as in "12x".
  if (end == text || *end != '\0') refuse(name, v, "is not a number");
  if (errno == ERANGE || x > hi) refuse(name, v, "is too large");
  if (x < lo) refuse(name, v, "is too small");
  // The cast keeps the value only while lo and hi themselves fit in int32_t, which the option
  // tables have to ensure.
  return (int32_t)x;
}

double readDouble(const std::string& name, const std::string& v, double lo, bool loinc, double hi, bool hiinc) {
  const char* text = v.c_str();
  char* end = nullptr;
  double x = strtod(text, &end);
  // strtod accepts "nan", and NaN would pass both range tests below because its comparisons are
  // false.
  if (end == text || *end != '\0' || std::isnan(x)) refuse(name, v, "is not a number");
  // With hi = 1, the value 1 passes only if hiinc is set; lo and loinc work the same way.
  if (x >= hi && (!hiinc || x != hi)) refuse(name, v, "is too large");
  if (x <= lo && (!loinc || x != lo)) refuse(name, v, "is too small");
  return x;
}

template <class T>
void readChoice(const std::string& name, const std::string& v, T& field) {
  (void)name;
  if (!chooseValue(v.c_str(), field)) throw UsageError(RunFailure::Stdout, "Unknown algorithm \"" + v + "\"\n");
}

// One named setting into rs; false for a name no option has.
bool apply(RunSettings& rs, const std::string& n, const std::string& v) {
  MusConfig& c = rs.mus;
  EngineSettings& e = rs.engine;
// The comma expression stores the value first and then returns true, so a matched name ends the
// search.
#define ZELKOR_SET_BOOL(field, name, def, help) \
  if (n == name) return c.field = readBool(n, v), true;
// An explicit cs-heuristic is remembered even if it equals the default, so that refuseUnserved
// does not replace it.
#define ZELKOR_SET_INT(field, type, name, def, lo, hi, help)     \
  if (n == name) {                                               \
    c.field = (type)readInt(n, v, lo, hi);                       \
    if (n == "cs-heuristic") rs.clause_selection_given = true;   \
    return true;                                                 \
  }
#define ZELKOR_SET_DOUBLE(field, name, def, lo, loinc, hi, hiinc, help) \
  if (n == name) return c.field = readDouble(n, v, lo, loinc, hi, hiinc), true;
#define ZELKOR_SET_CHOICE(field, type, name, def, help) \
  if (n == name) return readChoice(n, v, c.field), true;
  ZELKOR_MUS_OPTIONS(ZELKOR_SET_BOOL, ZELKOR_SET_INT, ZELKOR_SET_DOUBLE, ZELKOR_SET_CHOICE)
#undef ZELKOR_SET_BOOL
#undef ZELKOR_SET_INT
#undef ZELKOR_SET_DOUBLE
#undef ZELKOR_SET_CHOICE
#define ZELKOR_SET_BOOL(field, name, def, help) \
  if (n == name) return e.field = readBool(n, v), true;
#define ZELKOR_SET_INT(field, type, name, def, lo, hi, help) \
  if (n == name) return e.field = (type)readInt(n, v, lo, hi), true;
  ZELKOR_ENGINE_OPTIONS(ZELKOR_SET_BOOL, ZELKOR_SET_INT)
#undef ZELKOR_SET_BOOL
#undef ZELKOR_SET_INT
  if (n == "backend") return rs.backend = v, true;
  return false;
}

}  // namespace

Options& Options::set(const std::string& name, const std::string& value) {
  // The named fields are kept in one place: set() of their names writes
  // them, so that the later of the two ways wins.
  if (name == "alg")
    algorithm = value;
  else if (name == "backend")
    backend = value;
  else if (name == "first-core")
    first_core = readBool(name, value);
  else if (name == "all-alg")
    enumeration = value;
  else
    settings.emplace_back(name, value);
  return *this;
}

RunSettings compileOptions(const Options& o) {
  RunSettings rs;
  readChoice("alg", o.algorithm, rs.mus.algorithm);
  readChoice("all-alg", o.enumeration, rs.mus.allmus_algorithm);
  rs.backend = o.backend;
  rs.mus.first_core = o.first_core;
  // Pairs are applied in the order they were set, so the last value of a repeated name wins.
  for (const auto& s : o.settings) {
    std::string n = s.first;
    // Only one leading dash is dropped: "-x" and "x" name the same option, while "--x" is looked
    // up as "-x".
    if (!n.empty() && n[0] == '-') n.erase(0, 1);
    if (!apply(rs, n, s.second))
      throw UsageError(RunFailure::Stderr, "ERROR! Unknown option \"" + s.first + "\".\n");
  }
  // A NaN limit is not below 0, so it needs its own test.
  if (o.cpu_limit < 0 || std::isnan(o.cpu_limit)) refuse("cpu_limit", std::to_string(o.cpu_limit), "is too small");
  if (o.verbosity < 0 || o.verbosity > 2) refuse("verbosity", std::to_string(o.verbosity), "is out of 0..2");
  rs.witnesses = o.witnesses;
  rs.cpu_limit = o.cpu_limit;
  rs.conflict_limit = o.conflict_limit;
  rs.report_mcses = o.report_mcses;
  rs.verbosity = o.verbosity;
  return rs;
}

std::unique_ptr<BaseSolver> makeBackend(const std::string& name, const EngineSettings& es) {
  if (name == "minisat") return makeMinisatSolver(es);
  if (name == "minisat-simp") return makeMinisatSimpSolver(es);
  if (name == "glucose") return makeGlucoseSolver(es);
  if (name == "glucose-simp") return makeGlucoseSimpSolver(es);
  if (name == "cadical") return makeCadicalSolver(es);
  throw UsageError(RunFailure::Stdout, "Invalid backend \"" + name + "\"\n");
}

void refuseUnserved(RunSettings& rs, const BaseSolver& solver, bool enumeration, bool memory_limit) {
  const Abilities a = solver.abilities();
  // Must come before the demands are computed: an unchosen MOST_ACTIVE becomes BACK here and is
  // not demanded, while an explicit one stays and can be refused.
  if (!a.activities && !rs.clause_selection_given) rs.mus.clause_selection = BACK;
  RunDemands d;
  d.enumeration = enumeration;
  d.memory_limit = memory_limit;
  // The selection rule counts as a demand only under ALG_MISHMASH; with another algorithm
  // MOST_ACTIVE asks nothing of the engine.
  d.most_active = rs.mus.algorithm == ALG_MISHMASH && rs.mus.clause_selection == MOST_ACTIVE;
  const std::string why = refusal(a, d);
  if (why.empty()) return;
  throw UsageError(RunFailure::Stderr, "ERROR! -backend=" + rs.backend + " " + why + "\n");
}

}  // namespace zelkor
