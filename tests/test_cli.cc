// The zelkor executable as a user meets it: what it prints on which stream
// and with which exit status, for the example inputs and for every way the
// command line or the input can be wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;

namespace {

const std::string examples = std::string(ZELKOR_SOURCE_DIR) + "/examples/";

struct TempDir {
  std::string path;
  TempDir() {
    std::string t = std::string(ZELKOR_BUILD_DIR) + "/test_cli-XXXXXX";
    if (mkdtemp(&t[0]) == nullptr) abort();
    path = t;
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
  }
};

TempDir& tmp() {
  static TempDir d;
  return d;
}

std::string writeFile(const std::string& name, const std::string& text) {
  std::string p = tmp().path + "/" + name;
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string gzipCopy(const std::string& from, const std::string& name) {
  std::string text = slurp(from), p = tmp().path + "/" + name;
  gzFile f = gzopen(p.c_str(), "wb9");
  if (f == nullptr || gzwrite(f, text.data(), (unsigned)text.size()) != (int)text.size()) abort();
  gzclose(f);
  return p;
}

ProcResult zelkor(std::vector<std::string> args) {
  args.insert(args.begin(), ZELKOR_BIN);
  return runProcess(args);
}

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST(Cli, ReadsTheExamplesAndReportsFormatAndCounts) {
  const std::string cnf = "c CNF on input -- MUS problem\nc Read 6 variables, 9 clauses, 9 groups\n";
  const std::string gcnf = "c GCNF on input -- GMUS problem\nc Read 4 variables, 8 clauses, 4 groups\n";
  const std::vector<RunCase> cases = {
      {"cnf", {examples + "php-3-2.cnf"}, cnf, 0},
      {"gcnf", {examples + "small.gcnf"}, gcnf, 0},
      {"compressed cnf", {gzipCopy(examples + "php-3-2.cnf", "php.cnf.gz")}, cnf, 0},
      {"compressed gcnf", {gzipCopy(examples + "small.gcnf", "small.gcnf.gz")}, gcnf, 0},
      {"options before the file", {"-verb=0", "-strict", "-backend=minisat", examples + "small.gcnf"}, gcnf, 0},
      {"options after the file", {examples + "small.gcnf", "-no-strict", "-status-interval=0"}, gcnf, 0},
      {"further file arguments are ignored", {examples + "php-3-2.cnf", examples + "small.gcnf"}, cnf, 0},
      {"gcnf with only hard clauses", {writeFile("hard.gcnf", "p gcnf 3 2 0\n{0} 1 -3 0\n{0} 0\n")},
       "c GCNF on input -- GMUS problem\nc Read 2 variables, 2 clauses, 0 groups\n", 0},
      {"no clauses", {writeFile("none.cnf", "p cnf 5 0\n")},
       "c CNF on input -- MUS problem\nc Read 0 variables, 0 clauses, 0 groups\n", 0},
      {"unused group numbers count as groups", {writeFile("gaps.gcnf", "p gcnf 2 2 9\n{9} 2 0\n{3} 0\n")},
       "c GCNF on input -- GMUS problem\nc Read 1 variables, 2 clauses, 9 groups\n", 0},
      {"strict header warning, then the run goes on", {"-strict", writeFile("short.cnf", "p cnf 2 3\n1 -2 0\n")},
       "PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n"
       "c CNF on input -- MUS problem\nc Read 2 variables, 1 clauses, 1 groups\n",
       0},
      {"same file without strict", {writeFile("short2.cnf", "p cnf 2 3\n1 -2 0\n")},
       "c CNF on input -- MUS problem\nc Read 2 variables, 1 clauses, 1 groups\n", 0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcResult r = zelkor(c.args);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST(Cli, BackendNamesAreMatchedExactly) {
  for (const char* ok : {"minisat", "minisat-simp", "glucose", "glucose-simp"}) {
    SCOPED_TRACE(ok);
    ProcResult r = zelkor({std::string("-backend=") + ok, examples + "php-3-2.cnf"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
  }
  for (const char* bad : {"Glucose", "MINISAT", "minisat_simp", "glucose-simp ", ""}) {
    SCOPED_TRACE(bad);
    ProcResult r = zelkor({std::string("-backend=") + bad, examples + "php-3-2.cnf"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("Invalid backend \"" + std::string(bad) + "\"\n", r.out);
    EXPECT_EQ("", r.err);
  }
  // The name is checked before the file is opened.
  ProcResult r = zelkor({"-backend=Glucose", tmp().path + "/no-such-file.cnf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Invalid backend \"Glucose\"\n", r.out);
}

TEST(Cli, WithoutAFileTheUsageGoesToStandardError) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-verb=2", "-strict"}}) {
    ProcResult r = zelkor(args);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find(std::string("USAGE: ") + ZELKOR_BIN + " [options] <input-file>\n\n"
                             "  where input may be either in plain or gzipped DIMACS.\n"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\nMAIN OPTIONS:\n"));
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
  for (const char* text : {"Verbosity level (0=silent, 1=some, 2=more).", "Limit on CPU time allowed in seconds.\n",
                           "Limit on memory usage in megabytes.\n", "Validate DIMACS header during parsing.",
                           "SAT engine to use [minisat[-simp]/glucose[-simp]",
                           "How often we print the current status [0 = never]",
                           "Print each MCS as a line of clause indices to <input>.mcs",
                           "-verb         = <int32>  [   0 ..    2] (default: 1)",
                           "-cpu-lim      = <int32>  [   0 .. imax] (default: 0)",
                           "-status-interval = <int32>  [   0 .. imax] (default: 10)"})
    EXPECT_NE(std::string::npos, r.err.find(text)) << text;
}

TEST(Cli, InputErrors) {
  struct ErrCase {
    const char* name;
    std::string file;
    std::string out, err;
    int status;
  };
  const std::string missing = tmp().path + "/missing.cnf";
  const std::vector<ErrCase> cases = {
      {"file does not exist", missing, "ERROR! Could not open file: " + missing + "\n", "", 1},
      {"comment before the header", writeFile("late.cnf", "c x\np cnf 1 1\n1 0\n"),
       "PARSE ERROR! Could not detect input file type\n", "", 3},
      {"clause without its 0", writeFile("open.cnf", "p cnf 2 1\n1 -2\n"), "",
       "PARSE ERROR! Unexpected char: \xff\n", 3},
      {"bad group", writeFile("bad.gcnf", "p gcnf 2 1 1\n{1 } 1 0\n"), "PARSE ERROR! Unexpected char:  \n", "", 3},
      {"negative group", writeFile("neg.gcnf", "p gcnf 2 1 1\n{-3} 1 0\n"), "PARSE ERROR! Negative group id: -3\n",
       "", 3},
      {"compressed input with an error",
       gzipCopy(writeFile("bad2.cnf", "p cnf 2 1\n1 x 0\n"), "bad2.cnf.gz"), "", "PARSE ERROR! Unexpected char: x\n",
       3},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcResult r = zelkor({c.file});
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
  const std::vector<std::string> files = {
      writeFile("hugevar.cnf", "p cnf 1 1\n1073741824 0\n"),
      writeFile("hugegroup.gcnf", "p gcnf 1 1 1\n{2000000000} 1 0\n"),
  };
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    ProcResult r = zelkor({"-mem-lim=200", f});
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("INDETERMINATE\n", r.out);
  }
}

// The input is a FIFO nobody writes to, so the run is certain to be inside
// reading when the signal comes.
TEST(Cli, InterruptWhileReadingEndsTheRun) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    std::string fifo = tmp().path + "/fifo" + std::to_string(sig);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ProcResult r = zelkortest::runProcessWithSignal({ZELKOR_BIN, fifo}, sig, 500);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\n*** INTERRUPTED ***\n", r.out);
  }
}

TEST(Cli, OptionErrorsEndWithStatus1) {
  ProcResult r = zelkor({"-verb=3", examples + "php-3-2.cnf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ERROR! value <3> is too large for option \"verb\".\n", r.err);
  r = zelkor({"-strict=1", examples + "php-3-2.cnf"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("ERROR! Unknown flag \"strict=1\". Use '--help' for help.\n", r.err);
  EXPECT_EQ("", r.out);
}

}  // namespace
