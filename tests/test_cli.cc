// The zelkor executable as a user meets it: what it prints on which stream
// and with which exit status, for the example inputs and for every way the
// command line or the input can be wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::TempDir;
using zelkortest::slurp;
using zelkortest::writeFileIn;

namespace {

// The string ends in a slash, so a bare file name can be appended to it directly.
const std::string examples = std::string(ZELKOR_SOURCE_DIR) + "/examples/";

// The directory is created on the first call and shared by the tests of this process. A file
// written by one test therefore shares its name space with the others, so names must differ
// wherever the contents do, as with short.cnf and short2.cnf.
TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_cli");
  return d;
}

// The result is used as the path of the new file, so a call can stand directly inside an argument
// list or a case table.
std::string writeFile(const std::string& name, const std::string& text) { return writeFileIn(tmp().path, name, text); }

// Compresses the file `from` at zlib's level 9 into `name` inside the shared directory and returns
// the full path of the copy. It aborts on failure because gtest's ASSERT macros cannot be used in
// a function that returns a value, and a broken copy would make the tests fail for the wrong
// reason.
std::string gzipCopy(const std::string& from, const std::string& name) {
  std::string text = slurp(from), p = tmp().path + "/" + name;
  gzFile f = gzopen(p.c_str(), "wb9");
  // gzwrite returns the number of uncompressed bytes it took, so a short write shows up as a
  // mismatch with the text size.
  if (f == nullptr || gzwrite(f, text.data(), (unsigned)text.size()) != (int)text.size()) abort();
  gzclose(f);
  return p;
}

// The file without its last `drop` bytes, under a new name.
std::string cutCopy(const std::string& from, const std::string& name, size_t drop) {
  // `drop` must not exceed the file size: the subtraction is unsigned and would wrap to a huge
  // length, which substr clips to the whole file, so nothing would be cut.
  std::string bytes = slurp(from);
  return writeFile(name, bytes.substr(0, bytes.size() - drop));
}

// Runs the program with exactly the given arguments and no defaults, so verbosity is 1 unless a
// caller passes -verb. The vector is taken by value because the program path is inserted as its
// first element.
ProcResult zelkor(std::vector<std::string> args) {
  args.insert(args.begin(), ZELKOR_BIN);
  return runProcess(args);
}

// Deletion on the plain engine, for the tests that look at what one
// algorithm prints; quiet unless asked.
const std::vector<std::string> avail = {"-backend=minisat", "-alg=delete"};

// Verdicts do not depend on the algorithm: the default (mishmash on the
// simplifying LBD engine), deletion, and either with criticality mining.
const std::vector<std::vector<std::string>> configs = {
    {"-verb=0"}, {"-verb=0", "-backend=minisat", "-alg=delete"}, {"-verb=0", "-amc"},
    {"-verb=0", "-alg=delete", "-amc", "-backend=glucose"}};

// Both insertions go to the front, so the command reads -verb=0 -backend=minisat -alg=delete and
// then the caller's own arguments. With quiet set to false the -verb option is left out and the
// program's default level applies.
ProcResult run(std::vector<std::string> args, bool quiet = true) {
  args.insert(args.begin(), avail.begin(), avail.end());
  if (quiet) args.insert(args.begin(), "-verb=0");
  return zelkor(args);
}

// Splits output at newlines, which are dropped. Empty lines are kept as empty strings, while the
// newline at the very end adds no further element.
std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// One command line with its full expected standard output and exit status. `name` is there to
// label failures; there is no field for standard error, which the loops over these cases expect to
// be empty.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST(Cli, RunsTheExamplesToAVerdict) {
  const std::string cnf = "c CNF on input -- MUS problem\nMINIMAL\nMUS size 9/9\n";
  const std::string gcnf = "c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 2/4\n";
  const std::vector<RunCase> cases = {
      {"cnf", {examples + "php-3-2.cnf"}, cnf, 0},
      {"gcnf", {examples + "small.gcnf"}, gcnf, 0},
      {"compressed cnf", {gzipCopy(examples + "php-3-2.cnf", "php.cnf.gz")}, cnf, 0},
      {"compressed gcnf", {gzipCopy(examples + "small.gcnf", "small.gcnf.gz")}, gcnf, 0},
      {"options before the file", {"-strict", "-no-mr", examples + "small.gcnf"}, gcnf, 0},
      {"options after the file", {examples + "small.gcnf", "-no-strict", "-status-interval=0", "-no-cs"}, gcnf, 0},
      {"hard clauses alone are unsatisfiable", {writeFile("hard.gcnf", "p gcnf 3 2 0\n{0} 1 -3 0\n{0} 0\n")},
       "c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 0/0\n", 0},
      // N of the size line counts the soft groups the input has.
      {"unused group numbers are no groups", {"-print-core-indices", writeFile("gaps.gcnf", "p gcnf 2 2 9\n{9} 2 0\n{3} 0\n")},
       "c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 1/2\nv 3 0\n", 0},
      // x2 is forced by the hard clauses; groups 1 to 3 are the only MUS.
      {"groups 1 to 7", {"-print-core-indices",
                         writeFile("seven.gcnf", "p gcnf 3 9 7\n{0} 1 2 0\n{0} -1 2 0\n{1} -2 3 0\n{2} -3 1 0\n"
                                                 "{3} -1 0\n{4} 2 0\n{5} 3 -1 0\n{6} -1 2 0\n{7} 2 3 0\n")},
       "c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 3/7\nv 1 2 3 0\n", 0},
      {"strict header warning, then the run goes on", {"-strict", writeFile("short.cnf", "p cnf 1 3\n1 0\n-1 0\n")},
       "PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n"
       "c CNF on input -- MUS problem\nMINIMAL\nMUS size 2/2\n",
       0},
      {"same file without strict", {writeFile("short2.cnf", "p cnf 1 3\n1 0\n-1 0\n")},
       "c CNF on input -- MUS problem\nMINIMAL\nMUS size 2/2\n", 0},
      {"satisfiable input", {writeFile("sat.cnf", "p cnf 2 2\n1 2 0\n-1 0\n")},
       "c CNF on input -- MUS problem\nSAT instance\n", 10},
  };
  for (const auto& config : configs) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(config));
      std::vector<std::string> args = config;
      args.insert(args.end(), c.args.begin(), c.args.end());
      ProcResult r = zelkor(args);
      ASSERT_TRUE(r.exited()) << "signal " << r.signal;
      EXPECT_EQ(c.status, r.status);
      EXPECT_EQ(c.out, r.out);
      EXPECT_EQ("", r.err);
    }
  }
}

// The index line lists group numbers in increasing order, whatever order
// the groups became critical in, and names exactly the groups counted.
TEST(Cli, CoreIndicesAreSortedGroupNumbers) {
  // Groups 5, 2 and 7 form the only MUS: x1, x1 -> x2, -x2; the others are
  // noise that x3 satisfies.
  const std::string f = writeFile("idx.gcnf",
                                  "p gcnf 3 8 8\n{1} 3 0\n{2} -1 2 0\n{3} 3 -1 0\n{4} 3 2 0\n{5} 1 0\n"
                                  "{6} 3 -1 0\n{7} -2 0\n{8} 3 1 0\n");
  // Four configurations with both settings of -cs make 8 runs, and each must print the same "v 2 5
  // 7 0", although the groups may be decided in a different order.
  for (const auto& config : configs)
    for (const char* order : {"-cs", "-no-cs"}) {
      SCOPED_TRACE(std::string(order) + " " + ::testing::PrintToString(config));
      std::vector<std::string> args = config;
      args.insert(args.end(), {order, "-print-core-indices", f});
      ProcResult r = zelkor(args);
      EXPECT_EQ(0, r.status);
      EXPECT_EQ("c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 3/8\nv 2 5 7 0\n", r.out);
    }
}

TEST(Cli, VerbosityOneFramesTheRunWithHeaderFooterAndStatistics) {
  // Passing false leaves out -verb=0, which would suppress the table examined below.
  ProcResult r = run({examples + "small.gcnf"}, false);
  ASSERT_EQ(0, r.status);
  std::vector<std::string> ls = linesOf(r.out);
  // The lines below are read by fixed index up to 10, so too short an output has to end the test
  // here.
  ASSERT_LT(15u, ls.size()) << r.out;
  EXPECT_EQ("c GCNF on input -- GMUS problem", ls[0]);
  // Comparing find with 0 tests that the line starts with the text. In the next two checks the
  // space after the number closes it, so a count of 40 would not pass for 4.
  EXPECT_EQ(0u, ls[1].find("=======================================[ Problem Statistics ]"));
  EXPECT_EQ(0u, ls[3].find("|  Number of variables:             4 "));
  EXPECT_EQ(0u, ls[4].find("|  Number of clauses:               8 "));
  EXPECT_EQ(std::string(126, '='), ls[10]);
  // Status lines, then the footer; the statistics follow it.
  size_t i = 11;
  while (i < ls.size() && ls[i].compare(0, 2, "| ") == 0) i++;
  // The loop above stops at the first line that is not a status line, or at the end of the output
  // if there is no footer, in which case there is nothing to index.
  ASSERT_LT(i, ls.size());
  EXPECT_EQ(std::string(126, '='), ls[i]);
  EXPECT_EQ("total", ls[i + 1]);
  EXPECT_NE(std::string::npos, r.out.find("\nDelete Iterations     :"));
  EXPECT_NE(std::string::npos, r.out.find("\nClauses\n"));
  const std::string tail = "\n\nMINIMAL\nMUS size 2/4\n";
  ASSERT_LT(tail.size(), r.out.size());
  // Comparing the end of the output, and not just searching it, shows that the verdict comes after
  // the statistics and that nothing follows it.
  EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
  EXPECT_EQ(0u, r.out.find("c GCNF on input -- GMUS problem\n="));

  // Verbosity 0: only the format line and the verdict.
  r = run({examples + "small.gcnf"});
  EXPECT_EQ("c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 2/4\n", r.out);
}

// An interrupt once the search runs (the first status line is printed from
// inside the engine) ends the extraction early with a valid verdict.
TEST(Cli, InterruptDuringTheSearchGivesAnIncompleteResult) {
  // Two disjoint pigeonhole formulas: each is a MUS, and every test of a
  // clause of one is a hard refutation of the other.
  std::string cnf;
  int clauses = 0;
  // With n = 10 each copy has 11 pigeons and 10 holes, thus 110 variables, and 11 + 10 * 55 = 561
  // clauses. The file as a whole has 220 variables and 1122 clauses.
  const int n = 10;
  std::string body;
  for (int copy = 0; copy < 2; copy++) {
    // Shifts the second copy by 110 so that the two share no variable; otherwise they would not be
    // independent formulas.
    int base = copy * (n + 1) * n;
    // Variable for "pigeon i sits in hole j", numbered from 1. In the first copy p(0, 0) is 1 and
    // p(10, 9) is 110; the second copy starts at 111.
    auto p = [&](int i, int j) { return std::to_string(base + i * n + j + 1); };
    // One clause for each pigeon, listing every hole it may take.
    for (int i = 0; i <= n; i++) {
      for (int j = 0; j < n; j++) body += p(i, j) + " ";
      body += "0\n", clauses++;
    }
    // For each hole, one clause for each pair of pigeons, forbidding both to sit there. Starting k
    // at i + 1 avoids writing a pair twice, which would add duplicate clauses and spoil
    // minimality.
    for (int j = 0; j < n; j++)
      for (int i = 0; i <= n; i++)
        for (int k = i + 1; k <= n; k++) body += "-" + p(i, j) + " -" + p(k, j) + " 0\n", clauses++;
  }
  const std::string f = writeFile("php2.cnf", "p cnf " + std::to_string(2 * (n + 1) * n) + " " +
                                                  std::to_string(clauses) + "\n" + body);
  zelkortest::ProcOptions o;
  o.signal = SIGINT;
  // The signal is tied to the end of a status line in the output and not to a fixed delay, so it
  // does not arrive while the program is still reading.
  o.signal_when = " % |\n";
  // The command is built by hand because run() takes no process options. Verbosity must stay at
  // its default, since the signal waits for a status line, and the interval of 1 in place of the
  // default 10 brings that line sooner.
  std::vector<std::string> args = {ZELKOR_BIN, "-status-interval=1"};
  args.insert(args.end(), avail.begin(), avail.end());
  args.push_back(f);
  ProcResult r = runProcess(args, o);
  ASSERT_TRUE(r.exited()) << "signal " << r.signal;
  // An interrupted search still ends with status 0, unlike an interrupt during reading, which ends
  // with 1.
  EXPECT_EQ(0, r.status);
  const std::string verdict = "\n\nINCOMPLETE MINIMIZATION\nMUS size ";
  size_t at = r.out.rfind(verdict);
  ASSERT_NE(std::string::npos, at) << r.out;
  int size = -1, of = -1;
  char end = 0;
  // The third conversion picks up the character after the second number, so that the checks below
  // can require a newline there and then the end of the output.
  ASSERT_EQ(3, sscanf(r.out.c_str() + at + verdict.size(), "%d/%d%c", &size, &of, &end));
  EXPECT_EQ('\n', end);
  EXPECT_EQ(r.out.size(), r.out.find('\n', at + verdict.size()) + 1);  // the last line
  // In a plain CNF each clause is a group of its own, so the total is the number of clauses.
  EXPECT_EQ(clauses, of);
  // Everything still undecided counts as critical: at least one copy.
  EXPECT_LE(size, clauses);
  // Whatever was removed before the interrupt, the rest must still be unsatisfiable, and as each
  // copy is minimal it has to contain one of them whole. The size therefore lies between 561 and
  // 1122.
  EXPECT_LE(clauses / 2, size);
}

TEST(Cli, BackendNamesAreMatchedExactly) {
  // Every back end gives the same verdict on the same input.
  ProcResult r;
  for (const char* name : {"minisat", "minisat-simp", "glucose", "glucose-simp", "cadical"}) {
    SCOPED_TRACE(name);
    for (const char* input : {"php-3-2.cnf", "small.gcnf"}) {
      r = zelkor({"-verb=0", std::string("-backend=") + name, "-alg=delete", examples + input});
      EXPECT_EQ(0, r.status);
      EXPECT_EQ("", r.err);
      ProcResult ref = zelkor({"-verb=0", "-backend=minisat", "-alg=delete", examples + input});
      EXPECT_EQ(ref.out, r.out) << input;
    }
  }
  for (const char* bad : {"Glucose", "MINISAT", "minisat_simp", "glucose-simp ", ""}) {
    SCOPED_TRACE(bad);
    r = zelkor({std::string("-backend=") + bad, examples + "php-3-2.cnf"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("Invalid backend \"" + std::string(bad) + "\"\n", r.out);
    EXPECT_EQ("", r.err);
  }
  // The name is checked before the file is opened.
  r = zelkor({"-backend=Glucose", tmp().path + "/no-such-file.cnf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Invalid backend \"Glucose\"\n", r.out);
}

// Everything that stops a run before the input is read.
TEST(Cli, RefusedConfigurations) {
  const std::string f = examples + "php-3-2.cnf";
  // These messages appear on standard output with status 1. A wrong -all-alg is refused even when
  // no enumeration was requested. Cases that name a file that does not exist prove the order of
  // the checks: opening it first would give a different message.
  const std::vector<RunCase> cases = {
      {"unknown algorithm", {"-alg=Delete", f}, "Unknown algorithm \"Delete\"\n", 1},
      {"unknown enumeration algorithm", {"-all-alg=x", f}, "Unknown algorithm \"x\"\n", 1},
      {"unknown enumeration algorithm, enumerating", {"-all-cores", "-all-alg=Guided", f},
       "Unknown algorithm \"Guided\"\n", 1},
      {"unknown algorithm refused before the file is opened", {"-alg=x", tmp().path + "/none.cnf"},
       "Unknown algorithm \"x\"\n", 1},
      {"witnesses of an enumeration", {"-all-cores", "-print-witnesses", f},
       "Option -print-witnesses is for single-MUS runs, not with -all-cores or -some-cores\n", 1},
      {"witnesses of a partial enumeration, refused before the file is opened",
       {"-some-cores", "-print-witnesses", tmp().path + "/none.cnf"},
       "Option -print-witnesses is for single-MUS runs, not with -all-cores or -some-cores\n", 1},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcResult r = zelkor(c.args);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
  }
  // Checked apart from the table because a value out of range is reported by the option parser on
  // standard error, and a RunCase cannot hold that text.
  ProcResult r = zelkor({"-cs-heuristic=4", f});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ERROR! value <4> is too large for option \"cs-heuristic\".\n", r.err);
  EXPECT_EQ("", r.out);
}

// What the CaDiCaL library's API cannot do is refused before the input is
// read, with the reason; what only looks like it is served.
TEST(Cli, CadicalBackendRefusesWhatItsApiLacks) {
  const std::string f = examples + "php-3-2.cnf";
  const std::string none = tmp().path + "/none.cnf";
  const std::string enumerate =
      "ERROR! -backend=cadical cannot enumerate (-all-cores, -some-cores): enumeration assigns literals on the "
      "engine's trail by hand, which this engine does not offer\n";
  const std::string activity =
      "ERROR! -backend=cadical cannot choose the most active group (-cs-heuristic=3): this engine does not expose "
      "variable activities; use -cs-heuristic=0, 1 or 2\n";
  const std::string memory =
      "ERROR! -backend=cadical cannot run under -mem-lim: this engine's allocations fail outside this program's "
      "control, so running out of memory would end the run without its report\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {"enumeration", {"-all-cores", f}, enumerate},
      {"partial enumeration", {"-some-cores", "-alg=delete", f}, enumerate},
      {"enumeration, before the file is opened", {"-all-cores", none}, enumerate},
      {"most active group, default algorithm", {"-cs-heuristic=3", f}, activity},
      {"most active group, mishmash named", {"-alg=mishmash", "-cs-heuristic=3", f}, activity},
      {"memory limit", {"-alg=delete", "-mem-lim=4000", f}, memory},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-backend=cadical"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcResult r = zelkor(args);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
  // Deletion reads no activities, and the default algorithm without the
  // heuristic named picks another group.
  const std::vector<std::vector<std::string>> served = {
      {"-alg=delete", "-cs-heuristic=3"}, {}, {"-cs-heuristic=0"}, {"-mem-lim=0"}, {"-no-all-cores"}};
  for (const std::vector<std::string>& extra : served) {
    std::vector<std::string> args = {"-backend=cadical", "-verb=0", "-print-core-indices"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(f);
    SCOPED_TRACE(args.size());
    ProcResult r = zelkor(args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("c CNF on input -- MUS problem\nMINIMAL\nMUS size 9/9\nv 1 2 3 4 5 6 7 8 9 0\n", r.out);
    EXPECT_EQ("", r.err);
  }
}

// A call without its input has failed, even though it prints the help.
TEST(Cli, WithoutAFileTheUsageGoesToStandardError) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-verb=2", "-strict"}}) {
    ProcResult r = zelkor(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find(std::string("USAGE: ") + ZELKOR_BIN + " [options] <input-file>\n\n"
                             "  where input is DIMACS CNF, GCNF or WCNF, plain or compressed (gzip, xz, lzma, bzip2).\n"))
        << r.err;
    size_t main_at = r.err.find("\nMAIN OPTIONS:\n"), mus_at = r.err.find("\nMUS OPTIONS:\n");
    EXPECT_NE(std::string::npos, main_at);
    EXPECT_NE(std::string::npos, mus_at);
    EXPECT_LT(main_at, mus_at);
    for (const char* opt : {"-alg ", "-all-alg ", "-cs-heuristic ", "-fbeq, -no-fbeq", "-mr-trigger-window ",
                            "-bound-amc-decay "})
      EXPECT_NE(std::string::npos, r.err.find(std::string("  ") + opt, mus_at)) << opt;
    for (const char* opt : {"-verb ", "-cpu-lim ", "-mem-lim ", "-strict, -no-strict", "-print-core, ",
                            "-print-gmus, ", "-print-core-indices, ", "-all-cores, ", "-some-cores, ",
                            "-all-mcs-times, ", "-all-mus-times, ", "-all-times, ", "-print-mcses, ",
                            "-print-muses, ", "-print-msses-cnf, ", "-print-muses-cnf, ", "-backend ",
                            "-status-interval "})
      EXPECT_NE(std::string::npos, r.err.find(std::string("  ") + opt)) << opt;
  }
}

TEST(Cli, VerboseHelpShowsTheOptionTexts) {
  ProcResult r = zelkor({"--help-verb"});
  EXPECT_EQ(0, r.status);
  // The bracketed ranges are the ones enforced elsewhere in these tests: -verb=3 lies outside 0 ..
  // 2 and -cs-heuristic=4 outside 0 .. 3, and both are refused. The help text goes to standard
  // error, with status 0.
  for (const char* text : {"Verbosity level (0=silent, 1=some, 2=more).", "Limit on CPU time allowed in seconds.\n",
                           "Limit on memory usage in megabytes.\n", "Validate DIMACS header during parsing.",
                           "SAT engine to use [minisat[-simp]/glucose[-simp]",
                           "How often we print the current status [0 = never]",
                           "Print each MCS as a line of clause indices to <input>.mcs",
                           "-verb         = <int32>  [   0 ..    2] (default: 1)",
                           "-cpu-lim      = <int32>  [   0 .. imax] (default: 0)",
                           "-status-interval = <int32>  [   0 .. imax] (default: 10)",
                           "Clause selection heuristic from MCS [0=first,1=last,2=smallest, 3=most active]",
                           "-cs-heuristic = <int32>  [   0 ..    3] (default: 3)", "... every this often",
                           "Set MUS algorithm to use [delete/mishmash]"})
    EXPECT_NE(std::string::npos, r.err.find(text)) << text;
}

// A parse error's message is followed, on its stream, by the line naming
// the input and the line of the offending character.
TEST(Cli, InputErrors) {
  struct ErrCase {
    const char* name;
    std::vector<std::string> args;  // the input last
    std::string out, err;
    int status;
  };
  const std::string missing = tmp().path + "/missing.cnf";
  const std::string late = writeFile("late.cnf", "c x\np cnf 1 1\n1 0\n"), open = writeFile("open.cnf", "p cnf 2 1\n1 -2\n"),
                    bad = writeFile("bad.gcnf", "p gcnf 2 1 1\n{1 } 1 0\n"),
                    neg = writeFile("neg.gcnf", "p gcnf 2 1 1\n{-3} 1 0\n"),
                    bad2 = gzipCopy(writeFile("bad2.cnf", "p cnf 2 1\n1 x 0\n"), "bad2.cnf.gz"),
                    cut = cutCopy(gzipCopy(examples + "php-3-2.cnf", "php-cut.cnf.gz"), "php-cut.gz", 8);
  const std::string php = slurp(examples + "php-3-2.cnf");
  ASSERT_EQ('\n', php.back());
  const long php_lines = std::count(php.begin(), php.end(), '\n');
  auto at = [](const std::string& file, int line) { return "  in " + file + ", line " + std::to_string(line) + "\n"; };
  const std::vector<ErrCase> cases = {
      {"file does not exist", {missing}, "ERROR! Could not open file: " + missing + "\n", "", 1},
      {"comment before the header, strict header", {"-no-lenient-header", late},
       "PARSE ERROR! Could not detect input file type\n" + at(late, 1), "", 3},
      {"clause without its 0", {open}, "", "PARSE ERROR! Unexpected char: end of input\n" + at(open, 2), 3},
      {"bad group", {bad}, "PARSE ERROR! Unexpected char:  \n" + at(bad, 2), "", 3},
      {"negative group", {neg}, "PARSE ERROR! Negative group id: -3\n" + at(neg, 2), "", 3},
      {"compressed input with an error", {bad2}, "", "PARSE ERROR! Unexpected char: x\n" + at(bad2, 2), 3},
      // Unsatisfiable, but what zlib decodes before the cut is not. Only the
      // trailer is gone, so the place is the last line.
      {"compressed input cut short", {cut},
       "PARSE ERROR! Could not read the input: unexpected end of compressed data\n" + at(cut, (int)php_lines), "", 3},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcResult r = run(c.args);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

// A model too large for the memory limit is an indeterminate result, not a
// crash. (The sanitizer runtime needs more address space than any such
// limit leaves, so that build cannot run this.)
TEST(Cli, MemoryExhaustionWhileReadingIsIndeterminate) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limit and AddressSanitizer do not mix";
#endif
  ProcResult r = run({"-mem-lim=200", zelkortest::writeOversizedInput(tmp().path)});
  ASSERT_TRUE(r.exited()) << "signal " << r.signal;
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("INDETERMINATE\n", r.out);
}

// The input is a FIFO nobody writes to, so the run is certain to be inside
// reading when the signal comes.
TEST(Cli, InterruptWhileReadingEndsTheRun) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // The signal number is part of the name because mkfifo fails if the path already exists, and
    // the second round would otherwise meet the first one's FIFO.
    std::string fifo = tmp().path + "/fifo" + std::to_string(sig);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // An ordinary open of a FIFO for reading blocks until a writer appears, so the program cannot
    // get past its input. Verbosity is left at the default, yet no format line is expected, since
    // reading never finishes.
    ProcResult r = zelkortest::runProcessWithSignal({ZELKOR_BIN, avail[0], avail[1], fifo}, sig, 500);
    // The process must end by its own exit, with a message and status 1, and not be killed by the
    // signal's default action.
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\n*** INTERRUPTED ***\n", r.out);
  }
}

TEST(Cli, OptionErrorsEndWithStatus1) {
  ProcResult r = zelkor({"-verb=3", examples + "php-3-2.cnf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ERROR! value <3> is too large for option \"verb\".\n", r.err);
  // A flag is switched by its name alone or with "no-" in front. Given a value it matches no
  // option and is reported as unknown.
  r = zelkor({"-strict=1", examples + "php-3-2.cnf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ERROR! Unknown flag \"strict=1\". Use '--help' for help.\n", r.err);
  EXPECT_EQ("", r.out);
}

// Three runs of digits joined by single dots (a version number). std::regex
// would do, but at -O3 g++ 12 warns inside its own automaton.
static bool isDottedTriple(const std::string& s) {
  int parts = 0;
  size_t i = 0;
  for (;;) {
    const size_t start = i;
    while (i < s.size() && isdigit((unsigned char)s[i])) i++;
    if (i == start) return false;
    parts++;
    if (i == s.size()) return parts == 3;
    if (s[i++] != '.') return false;
  }
}

// Either spelling prints one line on standard output wherever it stands,
// and strict option parsing never sees it; nothing is read or run.
TEST(Cli, VersionNamesTheProgramAndExits) {
  for (const char* bad : {"", "1.2", "1.2.3.4", "1..3", "1.2.", "a.b.c", "1.2.3x"})
    EXPECT_FALSE(isDottedTriple(bad)) << bad;
  const std::string version = ZELKOR_VERSION;
  ASSERT_TRUE(isDottedTriple(version)) << version;
  const std::string in = examples + "php-3-2.cnf";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{ZELKOR_BIN, "--version"}, "zelkor " + version + "\n"},
      {{ZELKOR_BIN, "-version"}, "zelkor " + version + "\n"},
      {{ZELKOR_BIN, "-verb=2", "--version", in}, "zelkor " + version + "\n"},
      {{ZELKOR_BIN, in, "-strict", "-version"}, "zelkor " + version + "\n"},
      {{ZELKOR_BIN, "-version", tmp().path + "/missing.cnf"}, "zelkor " + version + "\n"},
      {{ZELKOR_SAT_BIN, "--version"}, "zelkor-sat " + version + "\n"},
      {{ZELKOR_SAT_BIN, in, "-version"}, "zelkor-sat " + version + "\n"},
      {{ZELKOR_CHECK_BIN, "--version"}, "zelkor-check " + version + "\n"},
      {{ZELKOR_CHECK_BIN, "-q", "-version", in, "1", "0"}, "zelkor-check " + version + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcResult r = runProcess(c.args);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
  }
  for (const std::string& program : {std::string(ZELKOR_BIN), std::string(ZELKOR_SAT_BIN)}) {
    ProcResult r = runProcess({program, "--help"});
    EXPECT_NE(std::string::npos, r.err.find("\n  --version ")) << r.err;
  }
}

// "-" reads standard input, plain or compressed. A run on it behaves as one
// on a file named "in" with the same bytes, except that its result files
// are named after "stdin"; nothing named after "-" appears.
TEST(Cli, DashReadsStandardInput) {
  const std::string php = slurp(examples + "php-3-2.cnf"), small = slurp(examples + "small.gcnf");
  const std::string small_gz = slurp(gzipCopy(examples + "small.gcnf", "small-stdin.gcnf.gz"));
  const std::string php_gz = slurp(gzipCopy(examples + "php-3-2.cnf", "php-stdin.cnf.gz"));
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "-" stands for the input
    std::string input;
    int status;
    std::set<std::string> files;  // what the run on standard input leaves
  };
  const std::vector<Case> cases = {
      {"cnf with a core file and indices", {"-print-core", "-print-muses", "-print-core-indices", "-"}, php, 0,
       {"stdin.min.cnf", "stdin.mus"}},
      {"compressed cnf, options after the dash", {"-", "-strict", "-print-core-indices", "-print-muses-cnf"}, php_gz, 0,
       {"stdin.mus.1.cnf"}},
      {"compressed gcnf with a gMUS file", {"-strict", "-print-gmus", "-print-muses-cnf", "-"}, small_gz, 0,
       {"stdin.min.gcnf", "stdin.mus.1.cnf"}},
      {"all MUSes with the per-set files",
       {"-all-cores", "-print-mcses", "-print-msses-cnf", "-print-muses", "-"}, small, 0,
       {"stdin.mcs", "stdin.mss.1.cnf", "stdin.mus"}},
      {"satisfiable input", {"-print-core", "-print-muses", "-"}, "p cnf 2 2\n1 2 0\n-1 0\n", 10, {"stdin.mus"}},
      {"empty input", {"-print-muses", "-"}, "", 3, {}},
      {"syntax error", {"-print-muses", "-"}, "p cnf 2 1\n1 x 0\n", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir from_file(tmp().path + "/file"), from_stdin(tmp().path + "/stdin");
    const std::string in = writeFileIn(from_file.path, "in", c.input);
    std::vector<std::string> file_args = {ZELKOR_BIN, "-verb=0"}, stdin_args = file_args;
    for (const std::string& a : c.args) {
      file_args.push_back(a == "-" ? in : a);
      stdin_args.push_back(a);
    }
    zelkortest::ProcOptions file_opts, stdin_opts;
    file_opts.cwd = from_file.path;
    stdin_opts.cwd = from_stdin.path;
    stdin_opts.input = c.input;
    ProcResult f = runProcess(file_args, file_opts), r = runProcess(stdin_args, stdin_opts);
    ASSERT_TRUE(f.exited() && r.exited());
    EXPECT_EQ(c.status, f.status) << f.out << f.err;
    EXPECT_EQ(c.status, r.status) << r.out << r.err;
    // Result files and the place of a parse error name the input.
    auto named = [&](std::string text) {
      for (size_t at = 0; (at = text.find("'in.", at)) != std::string::npos; at += 7) text.replace(at, 4, "'stdin.");
      const std::string place = "  in " + in + ",";
      for (size_t at = 0; (at = text.find(place, at)) != std::string::npos; at += 9) text.replace(at, place.size(), "  in stdin,");
      return text;
    };
    EXPECT_EQ(named(f.out), r.out);
    EXPECT_EQ(named(f.err), r.err);
    EXPECT_EQ(c.files, zelkortest::filesIn(from_stdin.path));
    for (const std::string& name : c.files)
      EXPECT_EQ(slurp(from_file.path + "/" + name.substr(3)), slurp(from_stdin.path + "/" + name)) << name;
  }

  // The auxiliary programs read "-" the same way.
  struct Aux {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string first_line;
  };
  const std::vector<Aux> aux = {
      {{ZELKOR_SAT_BIN, "-"}, php, 20, "s UNSATISFIABLE"},
      {{ZELKOR_SAT_BIN, "-backend=glucose", "-"}, php_gz, 20, "s UNSATISFIABLE"},
      {{ZELKOR_SAT_BIN, "-"}, "p cnf 2 1\n1 2 0\n", 10, "s SATISFIABLE"},
      {{ZELKOR_CHECK_BIN, "-q", "-jobs=2", "-", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, php_gz, 0, "MUS VERIFIED"},
      {{ZELKOR_CHECK_BIN, "-q", "-jobs=2", "-", "1", "3", "0"}, small, 0, "MUS VERIFIED"},
      {{ZELKOR_CHECK_BIN, "-q", "-jobs=2", "-", "1", "4", "0"}, small, 2, "NOT A MUS: satisfiable"},
  };
  for (const Aux& a : aux) {
    SCOPED_TRACE(::testing::PrintToString(a.args));
    zelkortest::ProcOptions opts;
    opts.input = a.input;
    ProcResult r = runProcess(a.args, opts);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(a.status, r.status) << r.out << r.err;
    EXPECT_EQ(a.first_line, r.out.substr(0, r.out.find('\n')));
  }
}

// Limits past 32 bits once wrapped to a small limit or to none at all.
TEST(Cli, LimitsPast32BitsAreRefused) {
  // Each value would fall inside the allowed range if cut to 32 bits: 4294967297 is 2^32 + 1 and
  // would become 1, 4294967296 would become 0, and -4294967295 would become 1. The message must
  // quote the number as it was typed.
  const struct {
    const char* arg;
    const char* err;
  } cases[] = {
      {"-cpu-lim=4294967297", "ERROR! value <4294967297> is too large for option \"cpu-lim\".\n"},
      {"-cpu-lim=4294967296", "ERROR! value <4294967296> is too large for option \"cpu-lim\".\n"},
      {"-cpu-lim=-4294967295", "ERROR! value <-4294967295> is too small for option \"cpu-lim\".\n"},
      {"-mem-lim=4294967297", "ERROR! value <4294967297> is too large for option \"mem-lim\".\n"},
      {"-verb=4294967297", "ERROR! value <4294967297> is too large for option \"verb\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    ProcResult r = zelkor({c.arg, examples + "php-3-2.cnf"});
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
}

// Each program registers only the options it reads: zelkor-sat runs no MUS
// engine, so the engine's options are unknown flags there and absent from
// its help, while zelkor still takes them.
TEST(Cli, EachProgramAcceptsOnlyItsOwnOptions) {
  const std::string in = examples + "php-3-2.cnf";
  struct Case {
    std::string program, option;
    int status;        // exit status of a run on an unsatisfiable input
    std::string err;   // standard error, exactly
  };
  // The same unsatisfiable input gives 0 from zelkor and 20 from zelkor-sat. For -alg=nonsense the
  // expected text is "Unknown flag" and not "Unknown algorithm", which shows that the option
  // itself is not registered there.
  const std::vector<Case> cases = {
      {ZELKOR_BIN, "-alg=delete", 0, ""},
      {ZELKOR_BIN, "-no-first-core", 0, ""},
      {ZELKOR_SAT_BIN, "-backend=minisat", 20, ""},
      {ZELKOR_SAT_BIN, "-alg=nonsense", 1, "ERROR! Unknown flag \"alg=nonsense\". Use '--help' for help.\n"},
      {ZELKOR_SAT_BIN, "-no-first-core", 1, "ERROR! Unknown flag \"no-first-core\". Use '--help' for help.\n"},
      {ZELKOR_SAT_BIN, "-verb=0", 1, "ERROR! Unknown flag \"verb=0\". Use '--help' for help.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.option);
    ProcResult r = runProcess({c.program, c.option, in});
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status) << r.out << r.err;
    EXPECT_EQ(c.err, r.err);
  }
  // zelkor-check reads its own few options by hand.
  ProcResult chk = runProcess({ZELKOR_CHECK_BIN, "-alg=delete", in});
  EXPECT_EQ(1, chk.status);

  struct Help {
    std::string program;
    bool mus_options;
  };
  for (const Help& h : std::vector<Help>{{ZELKOR_BIN, true}, {ZELKOR_SAT_BIN, false}}) {
    SCOPED_TRACE(h.program);
    ProcResult r = runProcess({h.program, "--help"});
    // The two streams are joined so that the check does not depend on which one carries the help.
    const std::string text = r.out + r.err;
    EXPECT_NE(std::string::npos, text.find("-backend")) << text;
    // Comparing the flag with the result of the search covers both directions: the heading must be
    // present for zelkor and absent for zelkor-sat.
    EXPECT_EQ(h.mus_options, text.find("MUS OPTIONS:") != std::string::npos) << text;
    EXPECT_EQ(h.mus_options, text.find("-alg ") != std::string::npos) << text;
  }
}

// zelkor-parse reads into the model and stops, whatever the formula's
// answer, so that bench/parse.sh times reading alone; the reader's failures
// keep their statuses.
TEST(Cli, ParseProgramReadsAndStops) {
  struct Case {
    const char* name;
    std::string file;
    int status;
    std::string counts;  // the first line of standard output
  };
  const std::vector<Case> cases = {
      {"unsatisfiable CNF", examples + "php-3-2.cnf", 0, "c CNF input: 6 variables (6 distinct), 9 clauses, 10 groups"},
      {"gzipped", gzipCopy(examples + "php-3-2.cnf", "parse-php.cnf.gz"), 0,
       "c CNF input: 6 variables (6 distinct), 9 clauses, 10 groups"},
      {"satisfiable CNF", writeFile("parse-sat.cnf", "p cnf 3 2\n1 -3 0\n2 0\n"), 0,
       "c CNF input: 3 variables (3 distinct), 2 clauses, 3 groups"},
      {"GCNF", writeFile("parse-sat.gcnf", "p gcnf 2 3 2\n{0} 1 0\n{2} -1 2 0\n{2} 2 0\n"), 0,
       "c GCNF input: 2 variables (2 distinct), 3 clauses, 2 groups"},
      {"syntax error", writeFile("parse-bad.cnf", "p cnf 2 1\n1 x 0\n"), 3, ""},
      {"missing file", tmp().path + "/parse-missing.cnf", 1, "ERROR! Could not open file: " + tmp().path + "/parse-missing.cnf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcResult r = runProcess({ZELKOR_PARSE_BIN, c.file});
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status) << r.out << r.err;
    if (!c.counts.empty()) {
      EXPECT_EQ(c.counts, r.out.substr(0, r.out.find('\n')));
    }
    if (c.status == 0) {
      EXPECT_NE(std::string::npos, r.out.find("\nc read time: ")) << r.out;
    }
    if (c.status == 3) {
      EXPECT_NE(std::string::npos, (r.out + r.err).find("PARSE ERROR! Unexpected char: x")) << r.out << r.err;
    }
  }
  ProcResult usage = runProcess({ZELKOR_PARSE_BIN});
  EXPECT_EQ(1, usage.status);
  EXPECT_NE(std::string::npos, usage.err.find("USAGE:")) << usage.err;
}

}  // namespace
