// The option framework: what each kind accepts, the exact error messages
// and exit statuses, how the remaining arguments are compacted, and the help
// layout byte for byte. Whatever ends the process runs in a forked child.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "app/options.h"
#include "mus/errors.h"

using namespace zelkor;
using zelkortest::ProcResult;
using zelkortest::runInChild;

namespace {

// Options add themselves to the global option list when constructed, so these file-scope ones are
// known to every parse in this process and in the children forked from it, unless a child clears
// the list.
BoolOption opt_t_flag("TEST", "t-flag", "A flag.", false);
// Both ends of an IntRange belong to it: 0 and 2 are accepted here, while -1 and 3 are refused.
IntOption opt_t_verb("TEST", "t-verb", "Small range.", 1, IntRange(0, 2));
// Without a range the limits are those of int32_t, so INT32_MIN and INT32_MAX themselves still
// parse.
IntOption opt_t_any("TEST", "t-any", "Whole range.", 7);
// Each bound of a DoubleRange is followed by a flag saying whether it is included. Here 0 is
// accepted and 1 is refused; opt_t_open mirrors this, so together the two options cover both kinds
// of end on both sides.
DoubleOption opt_t_ratio("TEST", "t-ratio", "[0, 1)", 0.5, DoubleRange(0, true, 1, false));
DoubleOption opt_t_open("TEST", "t-open", "(0, 1]", 0.5, DoubleRange(0, false, 1, true));
StringOption opt_t_name("TEST", "t-name", "A name.", "dflt");

// Option values are globals and survive from one test to the next. The values set here repeat the
// defaults in the declarations above, so a changed default has to be changed in both places.
void resetTestOptions() {
  opt_t_flag = false;
  opt_t_verb = 1;
  opt_t_any = 7;
  opt_t_ratio = 0.5;
  opt_t_open = 0.5;
  // Also moves the option off any text of an earlier Args, which is gone by the time the next test
  // resets.
  opt_t_name = "dflt";
}

// A mutable argv over owned strings; string options point into it, so it
// must outlive the checks.
struct Args {
  // Owns the characters that ptrs points at. Changing the strings or the vector after construction
  // could leave those pointers dangling, and a copied Args would still point into the strings of
  // its source.
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  // parseOptions takes this by reference and lowers it to the number of arguments left over, which
  // is how remaining() knows where to stop.
  int argc;
  explicit Args(std::vector<std::string> a) : store(std::move(a)) {
    // The loop variable must be a reference: the address of a copy's text would dangle after each
    // round. An empty string is fine too, since &s[0] is then its terminator.
    for (std::string& s : store) ptrs.push_back(&s[0]);
    ptrs.push_back(nullptr);
    // Counts the arguments without the closing null pointer, as in main.
    argc = (int)store.size();
  }
  char** argv() { return ptrs.data(); }
  // Copies the first argc arguments into new strings, so the result may outlive this object.
  // Meaningful as a list of leftovers only after parseOptions has compacted the array.
  std::vector<std::string> remaining() const {
    return std::vector<std::string>(ptrs.begin(), ptrs.begin() + argc);
  }
};

// Not for string options: their values would point into the freed Args.
std::vector<std::string> parse(std::vector<std::string> args, bool strict = true) {
  Args a(std::move(args));
  parseOptions(a.argc, a.argv(), strict);
  return a.remaining();
}

// Runs parseOptions in a child; a child that survives exits with 42.
ProcResult parseInChild(const std::vector<std::string>& args, bool strict = true) {
  // The returned number becomes the child's exit status. Options set in the child change only its
  // own copy of the globals, so the parent's values stay as they were.
  return runInChild([&]() {
    Args a(args);
    parseOptions(a.argc, a.argv(), strict);
    // Distinct from 0, the status after help or version output, and from 1, the status of a
    // refusal, so a normal return cannot be mistaken for either.
    return 42;
  });
}

// Parses in this process: the text of the UsageError a refused command
// line throws, which belongs on standard error; "none" when it is accepted.
std::string usageErrorOf(const std::vector<std::string>& args) {
  Args a(args);
  try {
    parseOptions(a.argc, a.argv(), true);
  } catch (const UsageError& e) {
    // These checks do not end the function when they fail, so the caller still gets the text to
    // compare. Status 1 is the same one the child runs expect from the process.
    EXPECT_EQ(1, e.status());
    EXPECT_EQ(RunFailure::Stderr, e.stream());
    return e.text();
  }
  // Cannot match an expected message, since those all begin with "ERROR!".
  return "none";
}

// Pads the switch names of a bool option to a fixed column. "  -strict, -no-strict" is 21
// characters and takes 36 blanks, "  -mr, -no-mr" is 13 and takes 44: both reach column 57 before
// the default is printed.
std::string blanks(int n) { return std::string(n, ' '); }

// The %s is filled with argv[0] exactly as given, including any directory part.
const char* const kUsage = "USAGE: %s [options] <input-file>\n\n  where input may be either in plain or gzipped DIMACS.\n";

// A program that set a version line lists --version last.
std::string helpTrailer(const std::string& prefix = "", bool version = false) {
  // The prefix goes between the dashes and "help" and shifts the description to the right; no
  // padding makes up for it. The version line never carries the prefix.
  return "\nHELP OPTIONS:\n\n  --" + prefix + "help        Print help message.\n  --" + prefix +
         "help-verb   Print verbose help message.\n" +
         (version ? "  --version     Print the program name and version.\n" : "") + "\n";
}

}  // namespace

// Leading blanks and a sign are part of a number; anything else around the
// digits is not.
TEST(OptionParse, IntValuesAreWholeNumbers) {
  struct Case {
    const char* arg;
    int32_t expect;
  } cases[] = {
      {"-t-verb=2", 2},  {"-t-verb=0", 0},  {"-t-verb=  2", 2},
      {"-t-verb=+1", 1}, {"-t-any=-5", -5}, {"-t-any=2147483647", INT32_MAX}, {"-t-any=-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) {
    // Starts each case from known values, so a result cannot come from the case before.
    resetTestOptions();
    opt_t_verb = 2;  // so that a parsed 0 is visible
    opt_t_any = 9;
    EXPECT_EQ(parse({"prog", c.arg}), std::vector<std::string>{"prog"}) << c.arg;
    // The first seven characters tell which option the case sets: "-t-verb" matches in full, while
    // "-t-any=" already differs at the fourth.
    int32_t got = strncmp(c.arg, "-t-verb", 7) == 0 ? (int32_t)opt_t_verb : (int32_t)opt_t_any;
    EXPECT_EQ(got, c.expect) << c.arg;
  }
}

// What a conversion reads only in part would silently become another value.
TEST(OptionParse, ValuesThatAreNotNumbersExitWithMessage) {
  // The cases cover empty text, a bare sign, trailing characters, a fraction or hexadecimal for an
  // integer, and "nan". The last needs a check of its own, because every ordering comparison with
  // NaN is false and a plain comparison with the bounds would not reject it.
  struct Case {
    const char* arg;
    const char* text;  // the value as the message quotes it
    const char* name;
  } cases[] = {
      {"-t-verb=", "", "t-verb"},       {"-t-verb=abc", "abc", "t-verb"}, {"-t-verb=1abc", "1abc", "t-verb"},
      {"-t-verb=3x", "3x", "t-verb"},   {"-t-verb=1.5", "1.5", "t-verb"}, {"-t-verb=2 ", "2 ", "t-verb"},
      {"-t-any=-", "-", "t-any"},       {"-t-any=0x10", "0x10", "t-any"}, {"-t-ratio=", "", "t-ratio"},
      {"-t-ratio=abc", "abc", "t-ratio"}, {"-t-ratio=0.5x", "0.5x", "t-ratio"}, {"-t-ratio=nan", "nan", "t-ratio"},
      {"-t-open=.", ".", "t-open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    ProcResult r = parseInChild({"prog", c.arg, "input.cnf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("ERROR! value <") + c.text + "> is not a number for option \"" + c.name + "\".\n");
    EXPECT_EQ(r.out, "");
    // The process must print exactly the text the exception carries, with nothing added around it.
    EXPECT_EQ(r.err, usageErrorOf({"prog", c.arg, "input.cnf"}));
  }
}

TEST(OptionParse, DoubleValuesAtInclusiveEndsAreAccepted) {
  struct Case {
    const char* arg;
    // A pointer, so that one table can cover options with different ranges.
    DoubleOption* opt;
    double expect;
  } cases[] = {
      {"-t-ratio=0", &opt_t_ratio, 0.0},
      {"-t-ratio=0.999", &opt_t_ratio, 0.999},
      {"-t-ratio=1e-3", &opt_t_ratio, 0.001},
      {"-t-open=1", &opt_t_open, 1.0},
      {"-t-open=0.25", &opt_t_open, 0.25},
  };
  for (const Case& c : cases) {
    resetTestOptions();
    parse({"prog", c.arg});
    // Compared without a tolerance: the parsed text and the literal denote the same decimal number
    // and should give the same double.
    EXPECT_EQ((double)*c.opt, c.expect) << c.arg;
  }
}

// Messages quote the value as typed, not as converted, so "1e999" appears unchanged although it
// overflows a double. Cut to 32 bits, 4294967297 and -4294967295 would both become 1 and
// 4294967296 would become 0, all inside 0..2. The twenty-digit values do not fit into 64 bits
// either, yet must still be reported on the correct side of the range.
TEST(OptionParse, OutOfRangeValuesExitWithMessage) {
  struct Case {
    const char* arg;
    const char* err;
  } cases[] = {
      {"-t-verb=3", "ERROR! value <3> is too large for option \"t-verb\".\n"},
      {"-t-verb=-1", "ERROR! value <-1> is too small for option \"t-verb\".\n"},
      {"-t-ratio=1", "ERROR! value <1> is too large for option \"t-ratio\".\n"},
      {"-t-ratio=-0.1", "ERROR! value <-0.1> is too small for option \"t-ratio\".\n"},
      {"-t-open=0", "ERROR! value <0> is too small for option \"t-open\".\n"},
      {"-t-open=1.5", "ERROR! value <1.5> is too large for option \"t-open\".\n"},
      // Past 32 bits: refused, not wrapped into the range.
      {"-t-verb=4294967297", "ERROR! value <4294967297> is too large for option \"t-verb\".\n"},
      {"-t-verb=4294967296", "ERROR! value <4294967296> is too large for option \"t-verb\".\n"},
      {"-t-verb=-4294967295", "ERROR! value <-4294967295> is too small for option \"t-verb\".\n"},
      {"-t-any=2147483648", "ERROR! value <2147483648> is too large for option \"t-any\".\n"},
      {"-t-any=-2147483649", "ERROR! value <-2147483649> is too small for option \"t-any\".\n"},
      {"-t-any=99999999999999999999", "ERROR! value <99999999999999999999> is too large for option \"t-any\".\n"},
      {"-t-any=-99999999999999999999", "ERROR! value <-99999999999999999999> is too small for option \"t-any\".\n"},
      {"-t-ratio=1e999", "ERROR! value <1e999> is too large for option \"t-ratio\".\n"},
  };
  for (const Case& c : cases) {
    ProcResult r = parseInChild({"prog", c.arg});
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(r.out, "") << c.arg;
    EXPECT_EQ(c.err, usageErrorOf({"prog", c.arg})) << c.arg;
  }
}

TEST(OptionParse, BoolTakesNoValueAndNoPrefixClears) {
  resetTestOptions();
  parse({"prog", "-t-flag"});
  // Set first, so that the "-no-" form below has something to clear.
  EXPECT_TRUE(opt_t_flag);
  parse({"prog", "-no-t-flag"});
  EXPECT_FALSE(opt_t_flag);

  // "name=value" is no bool syntax: positional when not strict, unknown when strict.
  EXPECT_EQ(parse({"prog", "-t-flag=1"}, false), (std::vector<std::string>{"prog", "-t-flag=1"}));
  // Still false from the "-no-t-flag" above: an argument passed through as positional must not
  // change the option it resembles.
  EXPECT_FALSE(opt_t_flag);
  ProcResult r = parseInChild({"prog", "-t-flag=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR! Unknown flag \"t-flag=1\". Use '--help' for help.\n");
}

// The message drops exactly one leading dash, so "--t-flag" is quoted as "-t-flag". Only one "no-"
// is taken as a negation, an int option without "=value" is not recognised, and the name must
// match up to the "=": "t-verb2" is not "t-verb".
TEST(OptionParse, UnknownFlagsInStrictMode) {
  struct Case {
    const char* arg;
    const char* err;
  } cases[] = {
      {"-nonsense", "ERROR! Unknown flag \"nonsense\". Use '--help' for help.\n"},
      {"--t-flag", "ERROR! Unknown flag \"-t-flag\". Use '--help' for help.\n"},
      {"-no-no-t-flag", "ERROR! Unknown flag \"no-no-t-flag\". Use '--help' for help.\n"},
      {"-t-verb", "ERROR! Unknown flag \"t-verb\". Use '--help' for help.\n"},
      {"-t-verb2=1", "ERROR! Unknown flag \"t-verb2=1\". Use '--help' for help.\n"},
      {"--hel", "ERROR! Unknown flag \"-hel\". Use '--help' for help.\n"},
      // Engine parameters are never reachable from the command line.
      {"-t-engine-only=4", "ERROR! Unknown flag \"t-engine-only=4\". Use '--help' for help.\n"},
  };
  for (const Case& c : cases) {
    // The file name comes first to show that a positional argument does not end option parsing.
    ProcResult r = parseInChild({"prog", "input.cnf", c.arg});
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(c.err, usageErrorOf({"prog", "input.cnf", c.arg})) << c.arg;
  }
}

TEST(OptionParse, RemainingArgumentsMoveToTheFrontInOrder) {
  resetTestOptions();
  // A lone "-" (standard input) is an argument even in strict mode.
  Args a({"prog", "in1", "-t-flag", "-", "-t-verb=2", "in3", "-t-name=x"});
  // Args is used directly here because -t-name keeps a pointer into it, which is read below. Three
  // of the seven arguments are options, so argc drops to 4.
  parseOptions(a.argc, a.argv(), true);
  EXPECT_EQ(a.remaining(), (std::vector<std::string>{"prog", "in1", "-", "in3"}));
  EXPECT_TRUE(opt_t_flag);
  EXPECT_EQ((int)opt_t_verb, 2);
  EXPECT_STREQ(opt_t_name, "x");

  // Not strict: unknown dashed arguments stay where the others go.
  EXPECT_EQ(parse({"prog", "-zzz", "a", "-t-flag", "-no-zzz", "b"}, false),
            (std::vector<std::string>{"prog", "-zzz", "a", "-no-zzz", "b"}));
  // The program name is kept even when nothing follows it.
  EXPECT_EQ(parse({"prog"}), std::vector<std::string>{"prog"});
}

// "--" ends the options: what follows is positional whatever it looks like,
// so that a file name may start with a dash.
TEST(OptionParse, DoubleDashEndsTheOptions) {
  resetTestOptions();
  // Only the first "--" is removed; the second one comes after it and is therefore an ordinary
  // argument. "--help" and "-h" are passed through as well, otherwise this process would exit
  // here.
  EXPECT_EQ(parse({"prog", "-t-verb=2", "--", "-t-flag", "-x.cnf", "--help", "--", "-h"}),
            (std::vector<std::string>{"prog", "-t-flag", "-x.cnf", "--help", "--", "-h"}));
  // The flag stood after the "--", so it was returned as text and not applied.
  EXPECT_FALSE(opt_t_flag);
  EXPECT_EQ((int)opt_t_verb, 2);
  // A closing "--" with nothing behind it is still removed.
  EXPECT_EQ(parse({"prog", "a", "--"}), (std::vector<std::string>{"prog", "a"}));
}

TEST(OptionParse, DashHPrintsTheHelpAsDoubleDashHelpDoes) {
  ProcResult help = parseInChild({"prog", "--help"});
  // The help ends the process before "-nonsense" is looked at; were it examined first, the status
  // would be 1 with an unknown flag message.
  ProcResult h = parseInChild({"prog", "in.cnf", "-h", "-nonsense"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.err, help.err);
  // Without this check the comparison above would also hold if both children printed nothing.
  EXPECT_NE(h.err.find("TEST OPTIONS:"), std::string::npos) << h.err;
}

TEST(OptionParse, HelpSwitchesWithOtherTextAreDropped) {
  resetTestOptions();
  // Strict mode neither refuses these nor prints help: they vanish from the arguments. A shorter
  // form such as "--hel" is an unknown flag instead.
  EXPECT_EQ(parse({"prog", "--helpxyz", "a", "--help-verbose", "--help-", "b"}),
            (std::vector<std::string>{"prog", "a", "b"}));
}

TEST(OptionParse, StringValuePointsIntoArgv) {
  resetTestOptions();
  Args a({"prog", "-t-name=glucose", "-t-name="});
  // Both pointers are saved before parsing, because parseOptions rearranges the pointer array. The
  // characters themselves stay where they are.
  char* first = a.argv()[1];
  char* second = a.argv()[2];
  a.argc = 2;  // only the first
  parseOptions(a.argc, a.argv(), true);
  // Compares addresses, not text: the value must start 8 characters into the original argument,
  // which shows that the option copies nothing.
  EXPECT_EQ((const char*)opt_t_name, first + strlen("-t-name="));
  // The first parse consumed its option and left argc at 1, so the second argument is put into
  // slot 1 and argc raised again before the next parse.
  a.argv()[1] = second;
  a.argc = 2;
  parseOptions(a.argc, a.argv(), true);
  // An empty value is accepted and gives an empty string, not a null pointer.
  EXPECT_STREQ(opt_t_name, "");
}

TEST(OptionRegistry, DestroyedOptionLeavesRegistry) {
  // Measured instead of assumed, since the list holds whatever options are linked into this test
  // program.
  size_t before = Option::getOptionList().size();
  {
    BoolOption scoped("TEST", "t-scoped", "", false);
    EXPECT_EQ(Option::getOptionList().size(), before + 1);
    EXPECT_EQ(Option::getOptionList().back(), &scoped);
  }
  // The destructor must remove the entry, or the list would keep a pointer to a dead stack object
  // that the next parse would follow.
  EXPECT_EQ(Option::getOptionList().size(), before);
  // With the option gone its name is unknown again.
  EXPECT_EQ(parseInChild({"prog", "-t-scoped"}).status, 1);
}

// Help output. Each child starts from an empty registry so that the whole
// stream is known.
namespace {

// A null usage leaves out the usage text. Status 42 in the result means that parsing returned
// without printing help or refusing an argument.
ProcResult helpInChild(const std::vector<std::string>& args, const std::function<void()>& registerOptions,
                       const char* usage = kUsage, const char* prefix = "") {
  return runInChild([&]() {
    // Has to come before registerOptions, which fills the list again. Only the child's list is
    // emptied; the options of this file stay registered in the parent.
    Option::getOptionList().clear();
    setUsageHelp(usage);
    setHelpPrefixStr(prefix);
    registerOptions();
    Args a(args);
    parseOptions(a.argc, a.argv(), true);
    return 42;
  });
}

}  // namespace

// Categories come out alphabetically, and within one the kinds follow as bool, double, int and
// string with a blank line between different kinds.
TEST(OptionHelp, LayoutOfEveryKindSortedByCategoryThenType) {
  // Registered against the sort order, so only the sort can produce the
  // expected order.
  auto reg = []() {
    // Static, because a local option would be destroyed when the lambda returns and would leave
    // the list before parseOptions runs. The lambda runs only in the child, so the parent never
    // registers them.
    static StringOption m_alg("MUS", "alg", "Set MUS algorithm", "mishmash");
    static IntOption m_csh("MUS", "cs-heuristic", "Heuristic", 3, IntRange(0, 3));
    static DoubleOption m_decay("MUS", "bound-amc-decay", "Decay", 0.9, DoubleRange(0, true, 1, true));
    static BoolOption m_mr("MUS", "mr", "Do model rotation", true);
    static StringOption a_backend("MAIN", "backend", "Engine", "glucose-simp");
    static IntOption a_verb("MAIN", "verb", "Verbosity", 1, IntRange(0, 2));
    static DoubleOption a_ratio("MAIN", "t-ratio", "Ratio", 0.5, DoubleRange(0.25, false, 100, true));
    static BoolOption a_strict("MAIN", "strict", "Validate", false);
    static IntOption x_window("AUX", "window", "Window", -5);
    static DoubleOption x_timeout("AUX", "timeout", "Timeout", 100);
  };
  // A bound takes at least four columns and may switch to exponent form: the upper end 100 of
  // -t-ratio prints as 1e+02, whereas the default 100 of -timeout prints as 100. Missing limits
  // show as imin and imax, or as infinities for doubles.
  std::string expect = std::string("USAGE: /some/dir/prog [options] <input-file>\n\n") +
                       "  where input may be either in plain or gzipped DIMACS.\n" +
                       "\nAUX OPTIONS:\n\n" +
                       "  -timeout      = <double> (-inf ..  inf) (default: 100)\n" +
                       "\n" +
                       "  -window       = <int32>  [imin .. imax] (default: -5)\n" +
                       "\nMAIN OPTIONS:\n\n" +
                       "  -strict, -no-strict" + blanks(36) + " (default: off)\n" +
                       "\n" +
                       "  -t-ratio      = <double> (0.25 .. 1e+02] (default: 0.5)\n" +
                       "\n" +
                       "  -verb         = <int32>  [   0 ..    2] (default: 1)\n" +
                       "\n" +
                       "  -backend    = <string>\n" +
                       "\nMUS OPTIONS:\n\n" +
                       "  -mr, -no-mr" + blanks(44) + " (default: on)\n" +
                       "\n" +
                       "  -bound-amc-decay = <double> [   0 ..    1] (default: 0.9)\n" +
                       "\n" +
                       "  -cs-heuristic = <int32>  [   0 ..    3] (default: 3)\n" +
                       "\n" +
                       "  -alg        = <string>\n" + helpTrailer();
  ProcResult r = helpInChild({"/some/dir/prog", "--help", "never-reached"}, reg);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, expect);
}

TEST(OptionHelp, VerboseFormAddsDescriptions) {
  auto reg = []() {
    static BoolOption b("MAIN", "strict", "Validate DIMACS header during parsing.", true);
    // The description ends in a newline of its own, which is printed as it is and gives one more
    // empty line in the expected text than the other options have.
    static IntOption i("MAIN", "cpu-lim", "Limit on CPU time allowed in seconds.\n", 0, IntRange(0, INT32_MAX));
    static StringOption s("MAIN", "backend", "SAT engine", "glucose-simp");
    static DoubleOption d("MAIN", "t-d", "Real", 2.5, DoubleRange(-1, true, 1e9, false));
  };
  std::string expect = std::string("USAGE: prog [options] <input-file>\n\n") +
                       "  where input may be either in plain or gzipped DIMACS.\n" +
                       "\nMAIN OPTIONS:\n\n" +
                       "  -strict, -no-strict" + blanks(36) + " (default: on)\n" +
                       "\n        Validate DIMACS header during parsing.\n\n" +
                       "\n" +
                       "  -t-d          = <double> [  -1 .. 1e+09) (default: 2.5)\n" +
                       "\n        Real\n\n" +
                       "\n" +
                       "  -cpu-lim      = <int32>  [   0 .. imax] (default: 0)\n" +
                       "\n        Limit on CPU time allowed in seconds.\n\n\n" +
                       "\n" +
                       "  -backend    = <string>\n" +
                       "\n        SAT engine\n\n" + helpTrailer();
  ProcResult r = helpInChild({"prog", "--help-verb"}, reg);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, expect);
}

TEST(OptionHelp, SameTypeInOneCategoryNeedsNoBlankLineAndShowsParsedValues) {
  // Two options of one kind: their order is not fixed, the absence of a
  // separating blank line is.
  auto reg = []() {
    static IntOption i1("MUS", "aa", "", 4, IntRange(-1000, 1000));
    static IntOption i2("MUS", "bb", "", 0, IntRange(INT32_MIN, 5));
  };
  // "-bb=-7" is handled before the help is printed, so the column labelled default shows -7, the
  // current value, and not the 0 it was registered with.
  ProcResult r = helpInChild({"prog", "-bb=-7", "--help"}, reg, nullptr);
  std::string l1 = "  -aa           = <int32>  [-1000 .. 1000] (default: 4)\n";
  std::string l2 = "  -bb           = <int32>  [imin ..    5] (default: -7)\n";
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err == "\nMUS OPTIONS:\n\n" + l1 + l2 + helpTrailer() ||
              r.err == "\nMUS OPTIONS:\n\n" + l2 + l1 + helpTrailer())
      << r.err;
}

TEST(OptionHelp, EmptyRegistryAndHelpPrefix) {
  ProcResult r = helpInChild({"prog", "--help"}, []() {}, nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, helpTrailer());

  // With a prefix the switches carry it, and the plain "--help" is unknown.
  ProcResult p = helpInChild({"prog", "--zz-help"}, []() {}, nullptr, "zz-");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, helpTrailer("zz-"));
  ProcResult u = helpInChild({"prog", "--help"}, []() {}, nullptr, "zz-");
  EXPECT_EQ(u.status, 1);
  // The hint names the prefixed switch, the one that works under this prefix.
  EXPECT_EQ(u.err, "ERROR! Unknown flag \"-help\". Use '--zz-help' for help.\n");
  ProcResult d = helpInChild({"prog", "--zz-helpme", "f"}, []() {}, nullptr, "zz-");
  // Switches that merely begin with the prefixed help name are dropped as well, so parsing returns
  // normally.
  EXPECT_EQ(d.status, 42);
}

// Without a version line the switches are ordinary arguments (unknown
// flags when strict); with one, either spelling prints it and ends the
// process before any later argument is looked at.
TEST(OptionParse, VersionSwitchOnlyOnceAVersionIsSet) {
  // A null version means that none is set. Expected output and error are separate fields because
  // the version goes to standard output, unlike the help, which goes to standard error.
  struct Case {
    const char* version;
    std::vector<std::string> args;
    bool strict;
    int status;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {nullptr, {"prog", "--version"}, true, 1, "", "ERROR! Unknown flag \"-version\". Use '--help' for help.\n"},
      {nullptr, {"prog", "-version"}, true, 1, "", "ERROR! Unknown flag \"version\". Use '--help' for help.\n"},
      {nullptr, {"prog", "-version"}, false, 42, "", ""},
      {"tool 1.2.3", {"prog", "--version"}, true, 0, "tool 1.2.3\n", ""},
      {"tool 1.2.3", {"prog", "-t-verb=2", "-version", "-t-verb=9", "--bogus"}, true, 0, "tool 1.2.3\n", ""},
      {"tool 1.2.3", {"prog", "-t-verb=9", "-version"}, true, 1, "",
       "ERROR! value <9> is too large for option \"t-verb\".\n"},
      {"tool 1.2.3", {"prog", "---version"}, true, 1, "", "ERROR! Unknown flag \"--version\". Use '--help' for help.\n"},
      {"tool 1.2.3", {"prog", "-no-version"}, true, 1, "", "ERROR! Unknown flag \"no-version\". Use '--help' for help.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.version ? " with a version" : ""));
    ProcResult r = runInChild([&]() {
      setHelpPrefixStr("");
      // Set inside the child, so no version carries over to the next case or to other tests.
      setVersionStr(c.version);
      Args a(c.args);
      parseOptions(a.argc, a.argv(), c.strict);
      return 42;
    });
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

TEST(OptionHelp, PrintUsageAndExitDirectly) {
  // The return type is spelled out because the body has no return statement and would otherwise be
  // deduced as void; printUsageAndExit does not come back.
  ProcResult r = runInChild([]() -> int {
    Option::getOptionList().clear();
    setUsageHelp("usage of %s\n");
    setHelpPrefixStr("");
    // An array and not a literal, since argv needs pointers to writable characters.
    char prog[] = "tool";
    char* argv[] = {prog, nullptr};
    printUsageAndExit(1, argv, false);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "usage of tool\n" + helpTrailer());

  // Printed for a command line that lacks something, it is a failure.
  r = runInChild([]() -> int {
    Option::getOptionList().clear();
    setUsageHelp("usage of %s\n");
    setHelpPrefixStr("");
    char prog[] = "tool";
    char* argv[] = {prog, nullptr};
    // The last argument is the exit status, 0 when left out as above. It does not affect the text,
    // which is the same in both runs.
    printUsageAndExit(1, argv, false, 1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "usage of tool\n" + helpTrailer());
}

// The program's own command line goes through the same framework.
TEST(OptionCli, ProgramRejectsEngineParametersAndPrintsHelp) {
  using zelkortest::runProcess;
  // Runs the real binary, whose option list holds its own options and none of those defined in
  // this file.
  ProcResult engine = runProcess({ZELKOR_BIN, "-var-decay=0.5", "in.cnf"});
  EXPECT_EQ(engine.status, 1);
  EXPECT_EQ(engine.err, "ERROR! Unknown flag \"var-decay=0.5\". Use '--help' for help.\n");
  EXPECT_EQ(engine.out, "");

  ProcResult verb = runProcess({ZELKOR_BIN, "-verb=3", "in.cnf"});
  EXPECT_EQ(verb.status, 1);
  EXPECT_EQ(verb.err, "ERROR! value <3> is too large for option \"verb\".\n");

  ProcResult help = runProcess({ZELKOR_BIN, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(help.err.rfind(std::string("USAGE: ") + ZELKOR_BIN + " [options] <input-file>\n", 0), 0u);
  EXPECT_NE(help.err.find("\nMAIN OPTIONS:\n\n"), std::string::npos);
  EXPECT_NE(help.err.find("  -verb         = <int32>  [   0 ..    2] (default: 1)\n"), std::string::npos);
  const std::string trailer = helpTrailer("", true);
  // Stops the test if the output is too short; the unsigned subtraction below would otherwise wrap
  // around and substr would throw.
  ASSERT_GE(help.err.size(), trailer.size());
  EXPECT_EQ(help.err.substr(help.err.size() - trailer.size()), trailer);
}
