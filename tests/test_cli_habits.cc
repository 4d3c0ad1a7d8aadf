// The command line as people used to other tools type it, and what scripts
// read from a run: a forgotten or doubled file name, a value with a typo,
// "--" and "-h", SAT-competition exit statuses, an output nobody can take
// (/dev/full, a pipe whose reader is gone), and statistics of a run too
// short to be timed. Each program must fail loudly where it used to go on
// or claim success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "glucose/Solver.h"
#include "minisat/Solver.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcOptions;
using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::TempDir;
using zelkortest::writeFileIn;

namespace {

const std::string examples = std::string(ZELKOR_SOURCE_DIR) + "/examples/";

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_cli_habits");
  return d;
}

std::string writeFile(const std::string& name, const std::string& text) { return writeFileIn(tmp().path, name, text); }

std::string lastLine(const std::string& s) {
  size_t end = s.size();
  if (end > 0 && s[end - 1] == '\n') end--;
  size_t begin = s.rfind('\n', end == 0 ? 0 : end - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return s.substr(begin, end - begin);
}

// Two disjoint pigeonhole formulas of 11 pigeons: each is a MUS, and no run
// gets far in one second.
const std::string& hardFile() {
  static const std::string path = [] {
    const int n = 10;
    std::string body;
    int clauses = 0;
    for (int copy = 0; copy < 2; copy++) {
      int base = copy * (n + 1) * n;
      auto p = [&](int i, int j) { return std::to_string(base + i * n + j + 1); };
      for (int i = 0; i <= n; i++) {
        for (int j = 0; j < n; j++) body += p(i, j) + " ";
        body += "0\n", clauses++;
      }
      for (int j = 0; j < n; j++)
        for (int i = 0; i <= n; i++)
          for (int k = i + 1; k <= n; k++) body += "-" + p(i, j) + " -" + p(k, j) + " 0\n", clauses++;
    }
    return writeFile("php2.cnf",
                     "p cnf " + std::to_string(2 * (n + 1) * n) + " " + std::to_string(clauses) + "\n" + body);
  }();
  return path;
}

std::string usageOf(const std::string& program) { return "USAGE: " + program + " "; }

struct ErrorCase {
  const char* name;
  std::vector<std::string> argv;
  int status;
  std::string err;  // standard error exactly; a "USAGE: " text is matched as a prefix
};

TEST(CliHabits, CommandLineErrorsFailWithStatus1) {
  const std::string php = examples + "php-3-2.cnf", small = examples + "small.gcnf";
  auto notNumber = [](const char* text, const char* name) {
    return std::string("ERROR! value <") + text + "> is not a number for option \"" + name + "\".\n";
  };
  const std::vector<ErrorCase> cases = {
      {"no file", {ZELKOR_BIN}, 1, usageOf(ZELKOR_BIN)},
      {"options but no file", {ZELKOR_BIN, "-verb=0", "-all-cores"}, 1, usageOf(ZELKOR_BIN)},
      {"nothing after --", {ZELKOR_BIN, "-verb=0", "--"}, 1, usageOf(ZELKOR_BIN)},
      {"two files", {ZELKOR_BIN, php, small}, 1, "ERROR! More than one input file: " + small + "\n"},
      {"three files", {ZELKOR_BIN, php, "b.cnf", "c.cnf"}, 1, "ERROR! More than one input file: b.cnf\n"},
      {"an option after -- is a file", {ZELKOR_BIN, php, "--", "-verb=0"}, 1,
       "ERROR! More than one input file: -verb=0\n"},
      {"letters", {ZELKOR_BIN, "-cpu-lim=abc", php}, 1, notNumber("abc", "cpu-lim")},
      {"a fraction", {ZELKOR_BIN, "-cpu-lim=1.5x", php}, 1, notNumber("1.5x", "cpu-lim")},
      {"nothing", {ZELKOR_BIN, "-cpu-lim=", php}, 1, notNumber("", "cpu-lim")},
      {"a unit", {ZELKOR_BIN, "-mem-lim=512MB", php}, 1, notNumber("512MB", "mem-lim")},
      {"a digit and letters", {ZELKOR_BIN, "-verb=1x", php}, 1, notNumber("1x", "verb")},
      {"a double with letters", {ZELKOR_BIN, "-bound-amc-decay=0.5x", php}, 1, notNumber("0.5x", "bound-amc-decay")},
      {"nan", {ZELKOR_BIN, "-bound-amc-decay=nan", php}, 1, notNumber("nan", "bound-amc-decay")},
      {"an empty double", {ZELKOR_BIN, "-mr-trigger-ratio=", php}, 1, notNumber("", "mr-trigger-ratio")},
      {"zelkor-sat, no file", {ZELKOR_SAT_BIN}, 1, usageOf(ZELKOR_SAT_BIN)},
      {"zelkor-sat, two files", {ZELKOR_SAT_BIN, php, small}, 1, "ERROR! More than one input file: " + small + "\n"},
      {"zelkor-check, two files with -from", {ZELKOR_CHECK_BIN, "-from=run.out", php, small}, 1,
       "ERROR! More than one input file: " + small + "\n"},
      {"zelkor-check, letters", {ZELKOR_CHECK_BIN, "-jobs=abc", php, "1"}, 1, notNumber("abc", "jobs")},
      {"zelkor-check, a fraction", {ZELKOR_CHECK_BIN, "-timeout=1.5x", php, "1"}, 1, notNumber("1.5x", "timeout")},
      {"zelkor-check, nothing", {ZELKOR_CHECK_BIN, "-timeout=", php, "1"}, 1, notNumber("", "timeout")},
      {"zelkor-parse, no file", {ZELKOR_PARSE_BIN}, 1, usageOf(ZELKOR_PARSE_BIN)},
      {"zelkor-parse, two files", {ZELKOR_PARSE_BIN, php, small}, 1, "ERROR! More than one input file: " + small + "\n"},
      {"zelkor-parse, an unknown flag", {ZELKOR_PARSE_BIN, "-x.cnf"}, 1,
       "ERROR! Unknown flag \"x.cnf\". Use '--help' for help.\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcResult r = runProcess(c.argv);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("", r.out);
    if (c.err.rfind("USAGE: ", 0) == 0)
      EXPECT_EQ(0u, r.err.rfind(c.err, 0)) << r.err;
    else
      EXPECT_EQ(c.err, r.err);
  }
}

// Asked for, the help is no failure, whichever spelling and wherever it stands.
TEST(CliHabits, DashHPrintsTheHelp) {
  const std::string php = examples + "php-3-2.cnf";
  const std::vector<std::vector<std::string>> cases = {
      {ZELKOR_BIN, "-h"},           {ZELKOR_BIN, php, "-verb=0", "-h"}, {ZELKOR_SAT_BIN, "-h"},
      {ZELKOR_CHECK_BIN, "-h"},     {ZELKOR_CHECK_BIN, "--help"},      {ZELKOR_CHECK_BIN, php, "1", "-h"},
      {ZELKOR_PARSE_BIN, "-h"},     {ZELKOR_PARSE_BIN, "--help"},
  };
  for (const auto& argv : cases) {
    SCOPED_TRACE(::testing::PrintToString(argv));
    ProcResult r = runProcess(argv);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.rfind(usageOf(argv[0]), 0)) << r.err;
  }
  // The same text as --help.
  for (const std::string program : {ZELKOR_BIN, ZELKOR_SAT_BIN}) {
    ProcResult h = runProcess({program, "-h"}), help = runProcess({program, "--help"});
    EXPECT_EQ(help.err, h.err) << program;
    EXPECT_EQ(0, help.status);
  }
}

// A file whose name starts with a dash, reached through "--".
TEST(CliHabits, DoubleDashLetsAFileStartWithADash) {
  TempDir dir(tmp().path + "/dash");
  writeFileIn(dir.path, "-x.cnf", "p cnf 1 3\n1 0\n-1 0\n1 -1 0\n");
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string last;  // the last line of standard output
  };
  const std::vector<Case> cases = {
      {{ZELKOR_BIN, "-verb=0", "--", "-x.cnf"}, 0, "MUS size 2/3"},
      {{ZELKOR_BIN, "-print-core-indices", "--", "-x.cnf"}, 0, "v 1 2 0"},
      {{ZELKOR_SAT_BIN, "--", "-x.cnf"}, 20, ""},
      {{ZELKOR_CHECK_BIN, "-q", "--", "-x.cnf", "1", "2", "0"}, 0, "MUS VERIFIED"},
      {{ZELKOR_PARSE_BIN, "--", "-x.cnf"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    ProcResult r = runProcess(c.argv, dir.path);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status) << r.out << r.err;
    EXPECT_EQ("", r.err);
    if (c.argv[0] == ZELKOR_PARSE_BIN)
      EXPECT_EQ(0u, r.out.rfind("c CNF input: 1 variables (1 distinct), 3 clauses", 0)) << r.out;
    else if (c.argv[0] == ZELKOR_SAT_BIN)
      EXPECT_EQ(0u, r.out.rfind("s UNSATISFIABLE\n", 0)) << r.out;
    else
      EXPECT_EQ(c.last, lastLine(r.out)) << r.out;
  }
}

struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int plain, competition;  // exit status without and with -competition-exit
  std::string verdict;     // a line of standard output ("" = none looked for)
  int signal = 0;          // sent at the first status line
};

// 20 only for a proven answer, 10 for a satisfiable input, 0 for what is
// neither; errors keep their statuses. Without the option every completed
// run exits 0.
TEST(CliHabits, CompetitionExitStatuses) {
  const std::string sat = writeFile("sat.cnf", "p cnf 2 2\n1 2 0\n-1 0\n");
  const std::string bad = writeFile("bad.cnf", "p cnf 2 1\n1 x 0\n");
  const std::string hard_only = writeFile("hard.gcnf", "p gcnf 1 2 1\n{0} 1 0\n{0} -1 0\n");
  std::vector<StatusCase> cases = {
      {"minimal", {examples + "php-3-2.cnf"}, 0, 20, "MINIMAL"},
      {"minimal gcnf, deletion", {"-alg=delete", examples + "small.gcnf"}, 0, 20, "MINIMAL"},
      {"hard clauses alone", {hard_only}, 0, 20, "MINIMAL"},
      {"satisfiable", {sat}, 10, 10, "SAT instance"},
      {"satisfiable, enumerating", {"-all-cores", sat}, 10, 10, "SAT instance"},
      {"complete enumeration", {"-all-cores", examples + "small.gcnf"}, 0, 20, "ALL MUSES GENERATED"},
      {"complete unguided enumeration", {"-all-cores", "-all-alg=unguided", examples + "php-3-2.cnf"}, 0, 20,
       "ALL MUSES GENERATED"},
      {"interrupted extraction", {"-verb=1", "-status-interval=1", hardFile()}, 0, 0, "INCOMPLETE MINIMIZATION",
       SIGINT},
      {"enumeration stopped by its CPU limit", {"-all-cores", "-cpu-lim=1", hardFile()}, 0, 0,
       "INCOMPLETE GENERATION"},
      {"parse error", {bad}, 3, 3, ""},
      {"missing file", {tmp().path + "/missing.cnf"}, 1, 1, ""},
  };
#if !defined(__SANITIZE_ADDRESS__)
  // Address-space limits and the sanitizer runtime do not mix.
  cases.push_back({"memory exhausted", {"-mem-lim=200", zelkortest::writeOversizedInput(tmp().path)}, 0, 0,
                   "INDETERMINATE"});
#endif
  for (const StatusCase& c : cases) {
    for (bool competition : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (competition ? " with -competition-exit" : ""));
      std::vector<std::string> argv = {ZELKOR_BIN, "-verb=0"};
      if (competition) argv.push_back("-competition-exit");
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      ProcOptions o;
      o.signal = c.signal;
      if (c.signal != 0) o.signal_when = " % |\n";
      ProcResult r = runProcess(argv, o);
      ASSERT_TRUE(r.exited()) << "signal " << r.signal;
      EXPECT_EQ(competition ? c.competition : c.plain, r.status) << r.out << r.err;
      if (!c.verdict.empty()) {
        EXPECT_NE(std::string::npos, ("\n" + r.out).find("\n" + c.verdict + "\n")) << r.out;
      }
    }
  }
}

// The help names the option with its text.
TEST(CliHabits, CompetitionExitIsListedInTheHelp) {
  ProcResult r = runProcess({ZELKOR_BIN, "--help-verb"});
  EXPECT_NE(std::string::npos, r.err.find("  -competition-exit, -no-competition-exit")) << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("Exit 20 for a proven MUS or a complete enumeration, 10 for a satisfiable input, 0 for an "
                       "incomplete or unknown result (extension)"));
}

enum class Sink { DevFull, ClosedPipe };

// Runs argv with standard output on /dev/full or on a pipe whose read end
// is closed before the program starts; standard error is captured.
ProcResult runWithStdout(const std::vector<std::string>& argv, Sink sink, const std::string& cwd = "") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProcOptions o;
  o.cwd = cwd;
  o.timeout_ms = 60000;
  return zelkortest::runInChild(
      [&]() -> int {
        int fd = -1;
        if (sink == Sink::DevFull) {
          fd = open("/dev/full", O_WRONLY);
        } else {
          int p[2];
          if (pipe(p) != 0) _exit(126);
          close(p[0]);
          fd = p[1];
        }
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
        close(fd);
        execv(args[0], args.data());
        _exit(127);
      },
      o);
}

// Whatever path the run ends by, a verdict that could not be written is a
// failure, and the reason is on standard error.
TEST(CliHabits, UnwritableStandardOutputIsAnError) {
  const std::string php = examples + "php-3-2.cnf", small = examples + "small.gcnf";
  const std::string sat = writeFile("sat2.cnf", "p cnf 2 2\n1 2 0\n-1 0\n");
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  };
  std::vector<Case> cases = {
      {"minimal, quiet", {ZELKOR_BIN, "-verb=0", php}},
      {"minimal with statistics", {ZELKOR_BIN, small}},
      {"minimal with a core file and indices", {ZELKOR_BIN, "-verb=0", "-print-core", "-print-core-indices", php}},
      {"competition statuses", {ZELKOR_BIN, "-verb=0", "-competition-exit", php}},
      {"enumeration", {ZELKOR_BIN, "-verb=0", "-all-cores", "-all-mus-times", small}},
      {"satisfiable", {ZELKOR_BIN, "-verb=0", sat}},
      {"version", {ZELKOR_BIN, "--version"}},
      {"zelkor-sat", {ZELKOR_SAT_BIN, php}},
      {"zelkor-sat, satisfiable", {ZELKOR_SAT_BIN, "-backend=glucose", sat}},
      {"zelkor-check", {ZELKOR_CHECK_BIN, "-jobs=2", php, "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"zelkor-check, quiet", {ZELKOR_CHECK_BIN, "-q", "-jobs=2", small, "1", "3"}},
      {"zelkor-check, version", {ZELKOR_CHECK_BIN, "--version"}},
  };
#if !defined(__SANITIZE_ADDRESS__)
  cases.push_back({"memory exhausted",
                   {ZELKOR_BIN, "-verb=0", "-mem-lim=200", writeFile("hugevar2.cnf", "p cnf 1 1\n1073741824 0\n")}});
#endif
  for (const Case& c : cases) {
    for (Sink sink : {Sink::DevFull, Sink::ClosedPipe}) {
      SCOPED_TRACE(std::string(c.name) + (sink == Sink::DevFull ? " on /dev/full" : " on a closed pipe"));
      TempDir dir(tmp().path + "/out");
      ProcResult r = runWithStdout(c.argv, sink, dir.path);
      ASSERT_TRUE(r.exited()) << "signal " << r.signal;
      EXPECT_EQ(1, r.status);
      EXPECT_EQ(std::string("ERROR! Could not write standard output: ") +
                    (sink == Sink::DevFull ? "No space left on device" : "Broken pipe") + "\n",
                r.err);
    }
  }
}

// A reader that goes away also ends a search that would run for long: the
// first status line that cannot be written stops it.
TEST(CliHabits, AClosedPipeStopsTheSearch) {
  ProcResult r = runWithStdout({ZELKOR_BIN, "-status-interval=1", hardFile()}, Sink::ClosedPipe);
  ASSERT_TRUE(r.exited()) << "signal " << r.signal << (r.timed_out ? " (watchdog)" : "");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ERROR! Could not write standard output: Broken pipe\n", r.err);
}

// "nan", "-nan", "inf" as printf writes them (in either case), not inside a word.
bool printsNonNumber(const std::string& text) {
  auto letter = [&](size_t i) { return i < text.size() && std::isalpha((unsigned char)text[i]); };
  for (size_t i = 0; i + 3 <= text.size(); i++) {
    std::string w = text.substr(i, 3);
    for (char& ch : w) ch = (char)std::tolower((unsigned char)ch);
    if ((w == "nan" || w == "inf") && (i == 0 || !letter(i - 1)) && !letter(i + 3)) return true;
  }
  return false;
}

TEST(CliHabits, NonNumberDetectorSeesWhatPrintfWrites) {
  for (double v : {0.0 / 0.0, -(0.0 / 0.0), 1.0 / 0.0, -1.0 / 0.0}) {
    char buf[64];
    snprintf(buf, sizeof buf, "x : %.0f /sec (%4.2f %%)\n", v, v);
    EXPECT_TRUE(printsNonNumber(buf)) << buf;
  }
  EXPECT_FALSE(printsNonNumber("Number of clauses: 0 (0.00 % random) info Infinite\n"));
}

// Runs decided at once (no conflicts, no learnt clauses, no measurable
// time) divide by zero in every rate and mean of the statistics.
TEST(CliHabits, StatisticsOfInstantRunsPrintNoNanOrInf) {
  const std::vector<std::string> files = {
      writeFile("unit.cnf", "p cnf 1 2\n1 0\n-1 0\n"),
      writeFile("empty-clause.cnf", "p cnf 0 1\n0\n"),
      writeFile("hard-only.gcnf", "p gcnf 1 2 1\n{0} 1 0\n{0} -1 0\n"),
      examples + "php-3-2.cnf",
  };
  const std::vector<std::vector<std::string>> configs = {
      {"-verb=1"},
      {"-verb=2"},
      {"-verb=2", "-backend=minisat", "-alg=delete"},
      {"-verb=1", "-backend=glucose", "-amc"},
      {"-verb=1", "-backend=minisat-simp"},
      {"-verb=1", "-all-cores"},
      {"-verb=2", "-all-cores", "-all-alg=unguided", "-backend=minisat"},
      {"-verb=1", "-some-cores"},
  };
  int runs = 0;
  for (const auto& config : configs)
    for (const std::string& f : files) {
      std::vector<std::string> argv = {ZELKOR_BIN};
      argv.insert(argv.end(), config.begin(), config.end());
      argv.push_back(f);
      SCOPED_TRACE(::testing::PrintToString(argv));
      ProcResult r = runProcess(argv);
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(0, r.status) << r.err;
      ASSERT_NE(std::string::npos, r.out.find("restarts              :")) << r.out;  // statistics were printed
      EXPECT_FALSE(printsNonNumber(r.out)) << r.out;
      runs++;
    }
  for (const char* backend : {"minisat", "minisat-simp", "glucose", "glucose-simp"})
    for (const std::string& f : {files[0], files[1]}) {
      SCOPED_TRACE(std::string(backend) + " " + f);
      ProcResult r = runProcess({ZELKOR_SAT_BIN, std::string("-backend=") + backend, f});
      EXPECT_EQ(20, r.status);
      EXPECT_NE(std::string::npos, r.out.find("c props/sec ")) << r.out;
      EXPECT_FALSE(printsNonNumber(r.out)) << r.out;
    }
}

// The engines' own statistics and status lines, of engines that have not
// searched yet, in a fresh process (no CPU time used).
TEST(CliHabits, EngineStatisticsOfAFreshEnginePrintNoNanOrInf) {
  ProcResult r = zelkortest::runInChild([]() {
    Minisat::Solver m;
    m.printStatusLine();
    m.printStats();
    Glucose::Solver g;
    g.printStatusLine();
    g.printStats();
    return 0;
  });
  ASSERT_TRUE(r.exited());
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\nconflicts             : 0 ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nc conflicts             : 0 ")) << r.out;
  EXPECT_FALSE(printsNonNumber(r.out)) << r.out;
}

}  // namespace
