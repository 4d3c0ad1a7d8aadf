// The option framework: parsing, help output and the registry.
#include "app/options.h"
#include "app/stdout_status.h"
#include "mus/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelkor {

namespace {

// Advances s past prefix when s starts with it; leaves s alone otherwise.
bool matchPrefix(const char*& s, const char* prefix) {
  size_t n = strlen(prefix);
  if (strncmp(s, prefix, n) != 0) return false;
  s += n;
  return true;
}

// The help groups options by category and, inside one, by type name.
bool optionBefore(const Option* x, const Option* y) {
  int c = strcmp(x->getCategory(), y->getCategory());
  return c < 0 || (c == 0 && strcmp(x->getTypeName(), y->getTypeName()) < 0);
}

// "-name=" in front of a value; returns the value text or nullptr.
const char* valueText(const char* arg, const char* name) {
  const char* span = arg;
  if (!matchPrefix(span, "-") || !matchPrefix(span, name) || !matchPrefix(span, "=")) return nullptr;
  return span;
}

void printDescription(bool verbose, const char* description) {
  if (!verbose) return;
  fprintf(stderr, "\n        %s\n", description);
  fprintf(stderr, "\n");
}

[[noreturn]] void rangeError(const char* what, const char* text, const char* name) {
  throw UsageError(RunFailure::Stderr, std::string("ERROR! value <") + text + "> is too " + what + " for option \"" +
                                           name + "\".\n");
}

// A value the conversion reads only in part, or not at all, would silently
// become some other value (0 for "abc": no limit at all for -cpu-lim).
[[noreturn]] void numberError(const char* text, const char* name) {
  throw UsageError(RunFailure::Stderr,
                   std::string("ERROR! value <") + text + "> is not a number for option \"" + name + "\".\n");
}

}  // namespace

Option::Option(const char* name_, const char* desc_, const char* cate_, const char* type_)
    : name(name_), description(desc_), category(cate_), type_name(type_) {
  getOptionList().push_back(this);
}

Option::~Option() {
  std::vector<Option*>& list = getOptionList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<Option*>& Option::getOptionList() {
  static std::vector<Option*> options;
  return options;
}

const char*& Option::getUsageString() {
  static const char* usage = nullptr;
  return usage;
}

const char*& Option::getHelpPrefixString() {
  static const char* prefix = "";
  return prefix;
}

const char*& Option::getVersionString() {
  static const char* version = nullptr;
  return version;
}

bool BoolOption::parse(const char* arg) {
  const char* span = arg;
  if (!matchPrefix(span, "-")) return false;
  bool b = !matchPrefix(span, "no-");
  if (strcmp(span, name) != 0) return false;
  value = b;
  given_ = true;
  return true;
}

void BoolOption::help(bool verbose) {
  fprintf(stderr, "  -%s, -no-%s", name, name);
  for (int i = 0, n = 2 * (24 - (int)strlen(name)); i < n; i++) fprintf(stderr, " ");
  fprintf(stderr, " (default: %s)\n", value ? "on" : "off");
  printDescription(verbose, description);
}

bool IntOption::parse(const char* arg) {
  const char* text = valueText(arg, name);
  if (text == nullptr) return false;
  // Checked before narrowing to 32 bits, so that a value past the range
  // cannot wrap back into it; strtol saturates what exceeds a long.
  char* end = nullptr;
  long tmp = strtol(text, &end, 10);
  if (end == text || *end != '\0') numberError(text, name);
  if (tmp > range.end) rangeError("large", text, name);
  if (tmp < range.begin) rangeError("small", text, name);
  value = (int32_t)tmp;
  given_ = true;
  return true;
}

void IntOption::help(bool verbose) {
  fprintf(stderr, "  -%-12s = %-8s [", name, type_name);
  if (range.begin == INT32_MIN)
    fprintf(stderr, "imin");
  else
    fprintf(stderr, "%4d", range.begin);
  fprintf(stderr, " .. ");
  if (range.end == INT32_MAX)
    fprintf(stderr, "imax");
  else
    fprintf(stderr, "%4d", range.end);
  fprintf(stderr, "] (default: %d)\n", value);
  printDescription(verbose, description);
}

bool DoubleOption::parse(const char* arg) {
  const char* text = valueText(arg, name);
  if (text == nullptr) return false;
  char* end = nullptr;
  double tmp = strtod(text, &end);
  // "nan" reads as a double but lies inside no range check.
  if (end == text || *end != '\0' || std::isnan(tmp)) numberError(text, name);
  if (tmp >= range.end && (!range.end_inclusive || tmp != range.end)) rangeError("large", text, name);
  if (tmp <= range.begin && (!range.begin_inclusive || tmp != range.begin)) rangeError("small", text, name);
  value = tmp;
  given_ = true;
  return true;
}

void DoubleOption::help(bool verbose) {
  fprintf(stderr, "  -%-12s = %-8s %c%4.2g .. %4.2g%c (default: %g)\n", name, type_name,
          range.begin_inclusive ? '[' : '(', range.begin, range.end, range.end_inclusive ? ']' : ')',
          value);
  printDescription(verbose, description);
}

bool StringOption::parse(const char* arg) {
  const char* text = valueText(arg, name);
  if (text == nullptr) return false;
  value = text;
  given_ = true;
  return true;
}

void StringOption::help(bool verbose) {
  fprintf(stderr, "  -%-10s = %8s\n", name, type_name);
  printDescription(verbose, description);
}

void setUsageHelp(const char* str) { Option::getUsageString() = str; }

void setHelpPrefixStr(const char* str) { Option::getHelpPrefixString() = str; }

void setVersionStr(const char* str) { Option::getVersionString() = str; }

void parseOptions(int& argc, char** argv, bool strict) {
  const char* prefix = Option::getHelpPrefixString();
  const char* version = Option::getVersionString();
  const std::vector<Option*>& options = Option::getOptionList();
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    const char* span = argv[i];
    // Users of SAT tools type either spelling; strict parsing must not see it.
    if (version != nullptr && (strcmp(span, "--version") == 0 || strcmp(span, "-version") == 0)) {
      printf("%s\n", version);
      exitWithOutputStatus(0);
    }
    // Everything after "--" is an argument, so that a file name may start with a dash.
    if (strcmp(span, "--") == 0) {
      while (++i < argc) argv[kept++] = argv[i];
      break;
    }
    if (strcmp(span, "-h") == 0) printUsageAndExit(argc, argv, false);
    if (matchPrefix(span, "--") && matchPrefix(span, prefix) && matchPrefix(span, "help")) {
      if (*span == '\0') printUsageAndExit(argc, argv, false);
      if (strcmp(span, "-verb") == 0) printUsageAndExit(argc, argv, true);
      continue;  // any other "--help..." is dropped
    }
    bool consumed = false;
    for (size_t k = 0; !consumed && k < options.size(); k++) consumed = options[k]->parse(argv[i]);
    if (consumed) continue;
    // A lone "-" is an argument: the input file that names standard input.
    if (strict && argv[i][0] == '-' && argv[i][1] != '\0') {
      throw UsageError(RunFailure::Stderr, std::string("ERROR! Unknown flag \"") + (argv[i] + 1) + "\". Use '--" +
                                               prefix + "help' for help.\n");
    }
    argv[kept++] = argv[i];
  }
  if (argc > 0) argc = kept;
}

void printUsageAndExit(int argc, char** argv, bool verbose, int status) {
  (void)argc;
  const char* usage = Option::getUsageString();
  if (usage != nullptr) fprintf(stderr, usage, argv[0]);

  // Sorted copy: the registry keeps registration order for parsing.
  std::vector<Option*> sorted = Option::getOptionList();
  std::sort(sorted.begin(), sorted.end(), optionBefore);

  const char* prev_cat = nullptr;
  const char* prev_type = nullptr;
  for (Option* opt : sorted) {
    if (prev_cat == nullptr || strcmp(prev_cat, opt->getCategory()) != 0)
      fprintf(stderr, "\n%s OPTIONS:\n\n", opt->getCategory());
    else if (strcmp(prev_type, opt->getTypeName()) != 0)
      fprintf(stderr, "\n");
    opt->help(verbose);
    prev_cat = opt->getCategory();
    prev_type = opt->getTypeName();
  }

  const char* prefix = Option::getHelpPrefixString();
  fprintf(stderr, "\nHELP OPTIONS:\n\n");
  fprintf(stderr, "  --%shelp        Print help message.\n", prefix);
  fprintf(stderr, "  --%shelp-verb   Print verbose help message.\n", prefix);
  if (Option::getVersionString() != nullptr) fprintf(stderr, "  --version     Print the program name and version.\n");
  fprintf(stderr, "\n");
  exit(status);
}

}  // namespace zelkor
