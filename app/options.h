// The option framework in which the front end and the MUS engine declare
// their command-line options. Its registry is the only one: the SAT engines
// take no options, their parameters are constants in their own sources.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zelkor {

// Every option registers itself on construction so that one call can parse
// the whole command line and one call can print the whole help, wherever the
// options are declared. A destroyed option leaves the registry again, which
// keeps option objects with shorter lives than the process (tests) safe.
class Option {
 public:
  virtual ~Option();
  // True when arg names this option and was consumed; a value that is not
  // a number or out of range throws a UsageError (zelkor/errors.h).
  virtual bool parse(const char* arg) = 0;
  virtual void help(bool verbose = false) = 0;

  const char* getName() const { return name; }
  const char* getDescription() const { return description; }
  const char* getCategory() const { return category; }
  const char* getTypeName() const { return type_name; }
  // Whether the command line gave this option, so that a default may
  // depend on other choices of the run.
  bool given() const { return given_; }

  // Function-local statics: registration must work whatever order the
  // translation units are initialised in.
  static std::vector<Option*>& getOptionList();
  static const char*& getUsageString();
  static const char*& getHelpPrefixString();
  static const char*& getVersionString();

 protected:
  Option(const char* name_, const char* desc_, const char* cate_, const char* type_);

  const char* name;
  const char* description;
  const char* category;
  const char* type_name;
  bool given_ = false;

 private:
  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;
};

struct IntRange {
  int32_t begin;
  int32_t end;
  IntRange(int32_t b, int32_t e) : begin(b), end(e) {}
};

struct DoubleRange {
  double begin;
  double end;
  bool begin_inclusive;
  bool end_inclusive;
  DoubleRange(double b, bool binc, double e, bool einc)
      : begin(b), end(e), begin_inclusive(binc), end_inclusive(einc) {}
};

class BoolOption : public Option {
  bool value;

 public:
  BoolOption(const char* c, const char* n, const char* d, bool v)
      : Option(n, d, c, "<bool>"), value(v) {}

  operator bool() const { return value; }
  operator bool&() { return value; }
  BoolOption& operator=(bool b) {
    value = b;
    return *this;
  }

  bool parse(const char* arg) override;
  void help(bool verbose = false) override;
};

class IntOption : public Option {
 protected:
  IntRange range;
  int32_t value;

 public:
  IntOption(const char* c, const char* n, const char* d, int32_t def = int32_t(),
            IntRange r = IntRange(INT32_MIN, INT32_MAX))
      : Option(n, d, c, "<int32>"), range(r), value(def) {}

  operator int32_t() const { return value; }
  operator int32_t&() { return value; }
  IntOption& operator=(int32_t x) {
    value = x;
    return *this;
  }
  const IntRange& getRange() const { return range; }

  bool parse(const char* arg) override;
  void help(bool verbose = false) override;
};

class DoubleOption : public Option {
 protected:
  DoubleRange range;
  double value;

 public:
  DoubleOption(const char* c, const char* n, const char* d, double def = double(),
               DoubleRange r = DoubleRange(-HUGE_VAL, false, HUGE_VAL, false))
      : Option(n, d, c, "<double>"), range(r), value(def) {}

  operator double() const { return value; }
  operator double&() { return value; }
  DoubleOption& operator=(double x) {
    value = x;
    return *this;
  }
  const DoubleRange& getRange() const { return range; }

  bool parse(const char* arg) override;
  void help(bool verbose = false) override;
};

class StringOption : public Option {
  // Points into the argument vector (or at the default literal); never owned.
  const char* value;

 public:
  StringOption(const char* c, const char* n, const char* d, const char* def = nullptr)
      : Option(n, d, c, "<string>"), value(def) {}

  operator const char*() const { return value; }
  operator const char*&() { return value; }
  StringOption& operator=(const char* x) {
    value = x;
    return *this;
  }

  bool parse(const char* arg) override;
  void help(bool verbose = false) override;
};

// Consumes every recognised option and the help switches (--help,
// --help-verb, -h; and, once a version line is set, --version and
// -version); the remaining arguments move, in order, to argv[1..argc-1].
// A value that is not a number, or is out of range, and in strict mode an
// unknown flag, throw a UsageError; the help and --version, asked for, end
// the process. Every argument after "--" remains, whatever it looks like.
void parseOptions(int& argc, char** argv, bool strict = false);
// Help on standard error. Asked for, it is no failure; printed because
// the command line lacks something, it is (status 1).
[[noreturn]] void printUsageAndExit(int argc, char** argv, bool verbose = false, int status = 0);
void setUsageHelp(const char* str);
void setHelpPrefixStr(const char* str);
// The line --version prints, e.g. "zelkor 0.1.0"; unset, there is no such switch.
void setVersionStr(const char* str);

}  // namespace zelkor
