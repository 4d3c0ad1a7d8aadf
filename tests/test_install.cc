// The programs as a user installs them: `cmake --install` into a fresh
// prefix puts the programs into bin/ and the manual page into
// share/man/man1/, and the installed programs run on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::slurp;
using zelkortest::TempDir;

namespace {

const std::string examples = std::string(ZELKOR_SOURCE_DIR) + "/examples/";

bool isExecutable(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// Installed once for every test of this program.
const std::string& prefix() {
  static TempDir dir(std::string(ZELKOR_BUILD_DIR) + "/test_install");
  static const bool installed = [] {
    ProcResult r = runProcess({ZELKOR_CMAKE, "--install", ZELKOR_BUILD_DIR, "--prefix", dir.path});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return r.status == 0;
  }();
  EXPECT_TRUE(installed);
  return dir.path;
}

TEST(Install, PutsTheProgramsAndTheManualPageInPlace) {
  const std::string& p = prefix();
  for (const char* prog : {"zelkor", "zelkor-check", "zelkor-sat"})
    EXPECT_TRUE(isExecutable(p + "/bin/" + prog)) << prog;
  EXPECT_EQ(slurp(std::string(ZELKOR_SOURCE_DIR) + "/man/zelkor.1"), slurp(p + "/share/man/man1/zelkor.1"));
}

TEST(Install, InstalledProgramsRunOnTheExample) {
  const std::string bin = prefix() + "/bin/", php = examples + "php-3-2.cnf";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // exactly, or the first line when `first_line`
    bool first_line;
  };
  const std::vector<Case> cases = {
      {{bin + "zelkor", "-verb=0", "-print-core-indices", php}, 0,
       "c CNF on input -- MUS problem\nMINIMAL\nMUS size 9/9\nv 1 2 3 4 5 6 7 8 9 0\n", false},
      {{bin + "zelkor", "--version"}, 0, std::string("zelkor ") + ZELKOR_VERSION + "\n", false},
      {{bin + "zelkor-check", "-q", "-jobs=2", php, "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, 0, "MUS VERIFIED\n", false},
      {{bin + "zelkor-check", "-q", "-jobs=2", php, "1", "2", "3", "4", "5", "6", "7", "8", "0"}, 2, "NOT A MUS: satisfiable\n",
       false},
      {{bin + "zelkor-sat", php}, 20, "s UNSATISFIABLE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcResult r = runProcess(c.args);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_EQ(c.out, c.first_line ? r.out.substr(0, r.out.find('\n')) : r.out);
  }
}

// The page names every main option the program's help lists, so an option
// added to the program without a word in the manual shows up here.
TEST(Install, ManualPageNamesEveryMainOption) {
  const std::string page = slurp(prefix() + "/share/man/man1/zelkor.1");
  ProcResult help = runProcess({ZELKOR_BIN, "--help"});
  size_t from = help.err.find("\nMAIN OPTIONS:\n"), to = help.err.find("\nMUS OPTIONS:\n");
  ASSERT_NE(std::string::npos, from);
  ASSERT_NE(std::string::npos, to);
  std::istringstream lines(help.err.substr(from, to - from));
  int seen = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "  -") != 0) continue;
    std::string name = line.substr(3, line.find_first_of(" ,=", 3) - 3), escaped = "\\-";
    for (char ch : name) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(std::string::npos, page.find(escaped)) << name;
    seen++;
  }
  EXPECT_GT(seen, 0) << help.err;
  for (const char* text : {"\\-\\-help\\-verb", "\\-\\-version", ".SH EXIT STATUS", ".SH OUTPUT FILES", ".SH EXAMPLES"})
    EXPECT_NE(std::string::npos, page.find(text)) << text;
}

// Formatting is checked only where groff is installed; nothing else here
// depends on it.
TEST(Install, ManualPageFormatsWithoutWarnings) {
  const std::string page = prefix() + "/share/man/man1/zelkor.1";
  ProcResult r = runProcess({"groff", "-man", "-Tutf8", "-ww", "-z", page});
  if (r.status == 127) GTEST_SKIP() << "groff is not installed";
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
}

}  // namespace
