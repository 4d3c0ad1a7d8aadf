// zelkor-check is the judge of every MUS the end-to-end tests see, so it
// has to be right on its own: hand-made claims with known verdicts (MUSes,
// satisfiable subsets, non-minimal subsets, bad group numbers), every way of
// handing it the groups, its usage errors, and a differential run against
// brute force over small random formulas.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using namespace zelkortest;

namespace {

// Built on first use and then shared by the tests of this process, so names written here must not
// clash unless the text is the same: several tests write two.cnf, each time from kTwoMuses.
TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_check");
  return d;
}

std::string writeFile(const std::string& name, const std::string& text) { return writeFileIn(tmp().path, name, text); }

// The fixed options go in front and the caller's arguments follow in their own order. A case that
// passes its own -jobs therefore gives that option twice, after the default of 2.
ProcResult check(std::vector<std::string> args) {
  args.insert(args.begin(), {ZELKOR_CHECK_BIN, "-jobs=2", "-tmpdir=" + tmp().path});
  return runProcess(args);
}

// Passes the claim as positional numbers after the formula, in the order given and with no closing
// 0. An empty vector leaves the formula alone on the command line, which is how the tables state
// an empty claim.
ProcResult checkGroups(const std::string& file, const std::vector<int>& groups) {
  std::vector<std::string> args = {file};
  for (int g : groups) args.push_back(std::to_string(g));
  return check(args);
}

// Drops every newline at the end before looking for the last one left, so "a\nb\n" gives "b".
// Output that is empty or only newlines gives "", which the error cases below use as their
// expected last line.
std::string lastLine(const std::string& s) {
  std::string t = s;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Clauses 1-3 and 1,5,6 are the two MUSes; 4 is in none.
const char* const kTwoMuses =
    "p cnf 3 6\n"
    "1 0\n"
    "-1 2 0\n"
    "-2 0\n"
    "1 2 3 0\n"
    "3 0\n"
    "-3 -1 0\n";

// Hard x1; group 1 = {-x1 | x2, x3}, group 2 = {-x2}, group 3 = {-x3},
// no group 4, group 5 = {-x1} alone contradicts the hard clause. The
// MUSes are {1, 2}, {1, 3} and {5}.
const char* const kGroups =
    "p gcnf 3 6 5\n"
    "{0} 1 0\n"
    "{1} -1 2 0\n"
    "{2} -2 0\n"
    "{1} 3 0\n"
    "{3} -3 0\n"
    "{5} -1 0\n";

// One claim and the verdict it must get. In this table status 0 goes with a verified MUS and 2
// with a rejected claim; final_line is compared whole, while each entry of lines need only occur
// somewhere in the output.
struct Case {
  const char* file;  // key into the formulas below
  const char* what;
  std::vector<int> groups;
  int status;
  const char* final_line;
  std::vector<const char*> lines;  // failure lines that must appear
};

TEST(Check, VerdictsOnHandMadeClaims) {
  // In a plain CNF clause i is group i. The second clause of "empty" is the empty clause, so {2}
  // is a MUS by itself. In "hard" and "nosoft" the hard clauses already contradict each other,
  // which makes the empty claim a MUS and any added group redundant; "nosoft" declares 0 groups,
  // hence the range 1..0.
  const std::map<std::string, std::string> files = {
      {"two", writeFile("two.cnf", kTwoMuses)},
      {"groups", writeFile("groups.gcnf", kGroups)},
      {"empty", writeFile("empty.cnf", "p cnf 2 3\n1 2 0\n0\n-1 0\n")},
      {"hard", writeFile("hard.gcnf", "p gcnf 1 3 2\n{0} 1 0\n{0} -1 0\n{2} 1 0\n")},
      {"nosoft", writeFile("nosoft.gcnf", "p gcnf 1 2 0\n{0} 1 0\n{0} -1 0\n")},
  };
  // In the union of both MUSes only clause 1 is needed: without it x1 = false, x2 = false, x3 =
  // true satisfies the rest, while dropping 2 or 3 leaves {1, 5, 6} and dropping 5 or 6 leaves {1,
  // 2, 3}. That gives the 4 redundant groups. The claim with both 9 and 4 shows that a bad number
  // does not hide a redundant group.
  const Case cases[] = {
      {"two", "first MUS", {1, 2, 3}, 0, "MUS VERIFIED", {}},
      {"two", "second MUS, any order", {6, 1, 5}, 0, "MUS VERIFIED", {}},
      {"two", "satisfiable subset", {1, 2}, 2, "NOT A MUS: satisfiable",
       {"hard clauses with the claimed groups are satisfiable"}},
      {"two", "one redundant clause", {1, 2, 3, 4}, 2, "NOT A MUS: 1 redundant group",
       {"group 4 is redundant: the claimed set without it is unsatisfiable"}},
      {"two", "union of both MUSes", {1, 2, 3, 5, 6}, 2, "NOT A MUS: 4 redundant groups",
       {"group 2 is redundant", "group 3 is redundant", "group 5 is redundant", "group 6 is redundant"}},
      {"two", "out of range", {1, 2, 3, 7}, 2, "NOT A MUS: bad group numbers", {"group 7 out of range 1..6"}},
      {"two", "listed twice", {1, 2, 3, 2}, 2, "NOT A MUS: bad group numbers", {"group 2 listed more than once"}},
      {"two", "out of range and redundant", {1, 2, 3, 4, 9}, 2, "NOT A MUS: bad group numbers, 1 redundant group",
       {"group 9 out of range 1..6", "group 4 is redundant"}},
      {"two", "empty claim", {}, 2, "NOT A MUS: satisfiable", {}},
      {"groups", "a multi-clause group with its x2 partner", {1, 2}, 0, "MUS VERIFIED", {}},
      {"groups", "a multi-clause group with its x3 partner", {3, 1}, 0, "MUS VERIFIED", {}},
      {"groups", "single group against the hard clause", {5}, 0, "MUS VERIFIED", {}},
      {"groups", "a number no clause carries", {5, 4}, 2, "NOT A MUS: bad group numbers",
       {"group 4 has no clause in the formula"}},
      {"groups", "both partners", {1, 2, 3}, 2, "NOT A MUS: 2 redundant groups",
       {"group 2 is redundant", "group 3 is redundant"}},
      {"groups", "a lone 0 is the empty claim", {0}, 2, "NOT A MUS: satisfiable", {}},
      {"empty", "the empty clause alone", {2}, 0, "MUS VERIFIED", {}},
      {"empty", "the empty clause and more", {2, 3}, 2, "NOT A MUS: 1 redundant group", {"group 3 is redundant"}},
      {"hard", "hard clauses unsatisfiable alone", {}, 0, "MUS VERIFIED", {}},
      {"hard", "any group is redundant then", {2}, 2, "NOT A MUS: 1 redundant group", {"group 2 is redundant"}},
      {"nosoft", "no soft groups at all", {}, 0, "MUS VERIFIED", {}},
      {"nosoft", "nothing is in range", {1}, 2, "NOT A MUS: bad group numbers", {"group 1 out of range 1..0"}},
  };
  // The checks are EXPECTs, so one wrong verdict does not stop the later cases, and the trace
  // names the case that failed. A file key that is not in the map makes at() throw.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    ProcResult r = checkGroups(files.at(c.file), c.groups);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(lastLine(r.out), c.final_line) << r.out;
    for (const char* l : c.lines) EXPECT_NE(r.out.find(l), std::string::npos) << l << "\n" << r.out;
  }
}

// The claim reaches the checker as arguments, as the v line of a saved run (-from) or as a list
// file (-groups). All cases use the kTwoMuses formula, so the expected verdicts follow from its
// two MUSes whatever the source.
TEST(Check, GroupSources) {
  std::string two = writeFile("two.cnf", kTwoMuses);
  struct Source {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* final_line;
  };
  std::string out_ok = writeFile("run.out",
                                 "c CNF on input -- MUS problem\nMINIMAL\nMUS size 3/6\nv 1 2 3 0\n");
  // The v line claims {1, 2}, which x1 = x2 = true satisfies, so the checker must reject it even
  // though the text above it says MINIMAL.
  std::string out_bad = writeFile("bad.out", "c CNF on input -- MUS problem\nMINIMAL\nMUS size 2/6\nv 1 2 0\n");
  std::string out_none = writeFile("none.out", "c CNF on input -- MUS problem\nMINIMAL\n");
  // A list may start with v, run over several lines and end with 0: this one reads as {6, 5, 1},
  // the second MUS. The plain list below has neither v nor 0 and reads as {1, 2, 3, 4}, where 4 is
  // redundant.
  std::string list_v = writeFile("list_v.txt", "v 6 5\n1 0\n");
  std::string list_plain = writeFile("list.txt", "1 2 3\n4\n");
  std::string list_bad = writeFile("list_bad.txt", "1 x 3\n");
  gzFile gz = gzopen((tmp().path + "/two.cnf.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzputs(gz, kTwoMuses);
  // Closing writes out what zlib still buffers, so it has to happen before the checker is started
  // on the file.
  gzclose(gz);
  // Status 1 with nothing as the last line marks input that could not be used at all, such as a
  // missing file or a run without a v line. It is kept apart from status 2, which is a verdict on
  // a claim that was read.
  const Source sources[] = {
      {"trailing 0 as on a v line", {two, "1", "2", "3", "0"}, 0, "MUS VERIFIED"},
      {"v line of a run", {"-from=" + out_ok, two}, 0, "MUS VERIFIED"},
      {"v line of a wrong run", {"-from=" + out_bad, two}, 2, "NOT A MUS: satisfiable"},
      {"list with a v", {"-groups=" + list_v, two}, 0, "MUS VERIFIED"},
      {"plain list", {"-groups=" + list_plain, two}, 2, "NOT A MUS: 1 redundant group"},
      {"gzipped formula", {tmp().path + "/two.cnf.gz", "1", "2", "3"}, 0, "MUS VERIFIED"},
      {"one job at a time", {"-jobs=1", two, "1", "5", "6"}, 0, "MUS VERIFIED"},
      {"unsat only accepts a non-minimal set", {"-unsat-only", two, "1", "2", "3", "4"}, 0, "UNSAT VERIFIED"},
      {"unsat only still rejects a satisfiable set", {"-unsat-only", two, "1", "2"}, 2, "NOT A MUS: satisfiable"},
      {"quiet", {"-q", two, "1", "2", "3", "4"}, 2, "NOT A MUS: 1 redundant group"},
      {"no v line", {"-from=" + out_none, two}, 1, ""},
      {"malformed list", {"-groups=" + list_bad, two}, 1, ""},
      {"missing group file", {"-groups=" + tmp().path + "/nope", two}, 1, ""},
      {"missing formula", {tmp().path + "/nope.cnf", "1"}, 1, ""},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    ProcResult r = check(s.args);
    EXPECT_EQ(r.status, s.status) << r.out << r.err;
    EXPECT_EQ(lastLine(r.out), s.final_line) << r.out;
  }
  // Quiet leaves the verdict alone on its line.
  ProcResult q = check({"-q", two, "1", "2", "3", "4"});
  // Compares the whole output, since the "quiet" case in the table looks only at the last line and
  // would also pass with the failure lines printed above it.
  EXPECT_EQ(q.out, "NOT A MUS: 1 redundant group\n");
}

// Certificates: a witness line per claimed group replaces the solves for
// minimality. The hand-made lines below are right for the MUS {1, 2, 3} of
// kTwoMuses (variables 1 and 2) and {1, 2} of kGroups (variables 1 to 3);
// each faulty file differs from a good one in one way.
TEST(Check, WitnessCertificates) {
  const std::string two = writeFile("wtwo.cnf", kTwoMuses), groups = writeFile("wgroups.gcnf", kGroups);
  const std::string good_two = "w 1 -1 -2 0\nw 2 1 -2 0\nw 3 1 2 0\n";
  const std::string good_groups = "w 1 1 -2 3 0\nw 2 1 2 3 0\n";
  struct WitnessCase {
    const char* what;
    // A reference to one of the two path strings above, which therefore have to outlive the table.
    const std::string& file;
    std::vector<int> groups;
    std::string witnesses;
    int status;
    std::string final_line;
  };
  // A witness line has to assign exactly the variables of the hard clauses and the claimed groups,
  // each once. For {1, 2, 3} of kTwoMuses these are 1 and 2, so leaving out 2 and adding 3 are
  // both faults. Faulty contents give status 2 with the reason on the verdict line. In the flipped
  // case x1 turns false, which makes (-x1 | x2) true, so group 2 is no longer falsified.
  const WitnessCase cases[] = {
      {"good", two, {1, 2, 3}, good_two, 0, "MUS VERIFIED"},
      {"good, lines in any order, comments and blank lines", two, {3, 1, 2},
       "c made by hand\nw 3 2 1 0\n\nw 1 -2 -1 0\nw 2 1 -2 0\n", 0, "MUS VERIFIED"},
      {"good, multi-clause group", groups, {1, 2}, good_groups, 0, "MUS VERIFIED"},
      {"one flipped literal", two, {1, 2, 3}, "w 1 -1 -2 0\nw 2 -1 -2 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness of group 2 (witness file line 2): satisfies the group"},
      {"a missing line", two, {1, 2, 3}, "w 1 -1 -2 0\nw 3 1 2 0\n", 2, "NOT A MUS: group 2 has no witness"},
      {"a duplicate line", two, {1, 2, 3}, good_two + "w 2 1 -2 0\n", 2,
       "NOT A MUS: witness of group 2 (witness file line 4): a second line for the group"},
      {"a line for a group outside the MUS", two, {1, 2, 3}, good_two + "w 4 1 2 0\n", 2,
       "NOT A MUS: witness of group 4 (witness file line 4): the group is not in the claimed set"},
      {"a variable missing", two, {1, 2, 3}, "w 1 -1 -2 0\nw 2 1 -2 0\nw 3 1 0\n", 2,
       "NOT A MUS: witness of group 3 (witness file line 3): variable 2 is not assigned"},
      {"a variable that does not occur", two, {1, 2, 3}, "w 1 -1 -2 0\nw 2 1 -2 3 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness of group 2 (witness file line 2): variable 3 does not occur in the hard clauses or the "
       "claimed groups"},
      {"a variable twice", two, {1, 2, 3}, "w 1 -1 -2 -1 0\nw 2 1 -2 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness of group 1 (witness file line 1): variable 1 assigned twice"},
      {"a hard clause falsified", groups, {1, 2}, "w 1 -1 -2 3 0\nw 2 1 2 3 0\n", 2,
       "NOT A MUS: witness of group 1 (witness file line 1): falsifies a hard clause"},
      {"another group falsified", groups, {1, 2}, "w 1 1 -2 3 0\nw 2 1 2 -3 0\n", 2,
       "NOT A MUS: witness of group 2 (witness file line 2): falsifies another claimed group"},
      {"no closing 0", two, {1, 2, 3}, "w 1 -1 -2\nw 2 1 -2 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness of group 1 (witness file line 1): malformed"},
      {"text after the 0", two, {1, 2, 3}, "w 1 -1 -2 0 1\nw 2 1 -2 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness of group 1 (witness file line 1): text after the closing 0"},
      {"not a number", two, {1, 2, 3}, "w 1 -1 x2 0\nw 2 1 -2 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness of group 1 (witness file line 1): malformed"},
      {"no w", two, {1, 2, 3}, "1 -1 -2 0\nw 2 1 -2 0\nw 3 1 2 0\n", 2,
       "NOT A MUS: witness file line 1 is malformed"},
      {"group 0", two, {1, 2, 3}, "w 0 -1 -2 0\n" + good_two, 2, "NOT A MUS: witness file line 1 is malformed"},
      // Good witnesses prove minimality only; the set must still be refuted.
      {"witnesses of a satisfiable set", two, {1, 2}, "w 1 -1 -2 0\nw 2 1 -2 0\n", 2, "NOT A MUS: satisfiable"},
  };
  int n = 0;
  for (const WitnessCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string wit = writeFile("case" + std::to_string(n++) + ".wit", c.witnesses);
    std::vector<std::string> args = {"-witnesses=" + wit, c.file};
    for (int g : c.groups) args.push_back(std::to_string(g));
    ProcResult r = check(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(lastLine(r.out), c.final_line) << r.out;
  }
  // With -from as well, and usage errors of the mode.
  const std::string run = writeFile("wrun.out", "MINIMAL\nMUS size 3/6\nv 1 2 3 0\n");
  const std::string wit = writeFile("wgood.wit", good_two);
  // The claim may come from a run's v line while its minimality is shown by the witness file; the
  // two options work together.
  EXPECT_EQ(lastLine(check({"-witnesses=" + wit, "-from=" + run, two}).out), "MUS VERIFIED");
  // Witnesses serve minimality, which -unsat-only does not ask for, so the pair is refused with
  // status 1. A witness file that cannot be found also gives 1, unlike one with bad contents,
  // which gives 2.
  EXPECT_EQ(check({"-witnesses=" + wit, "-unsat-only", two, "1", "2", "3"}).status, 1);
  EXPECT_EQ(check({"-witnesses=" + tmp().path + "/nope.wit", two, "1", "2", "3"}).status, 1);
}

TEST(Check, UsageErrorsAndParseErrors) {
  std::string two = writeFile("two.cnf", kTwoMuses);
  // The only clause has no closing 0, so reading the formula fails. That has its own status, 3,
  // apart from the 1 of a usage error.
  std::string broken = writeFile("broken.cnf", "p cnf 2 1\n1 2\n");
  struct Bad {
    std::vector<std::string> args;
    std::string err;  // exactly, or the usage text when empty
  };
  // A 0 among the group arguments may only close the list, so "1 0 2" is refused. The groups may
  // come from one source only: -from with -groups, or -groups with numbers on the command line,
  // gives the usage text.
  const std::vector<Bad> bad = {
      {{}, ""},
      {{"-nosuch", two, "1"}, ""},
      {{two, "1", "x"}, ""},
      {{two, "-1"}, ""},
      {{two, "1", "0", "2"}, ""},
      {{"-from=a", "-groups=b", two}, ""},
      {{"-groups=b", two, "1"}, ""},
      {{"-jobs=0", two, "1"}, "ERROR! value <0> is too small for option \"jobs\".\n"},
      {{"-jobs=", two, "1"}, "ERROR! value <> is not a number for option \"jobs\".\n"},
      {{"-jobs=2x", two, "1"}, "ERROR! value <2x> is not a number for option \"jobs\".\n"},
      {{"-timeout=1.5", two, "1"}, "ERROR! value <1.5> is not a number for option \"timeout\".\n"},
      {{"-from=a", two, "other.cnf"}, "ERROR! More than one input file: other.cnf\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(::testing::PrintToString(b.args));
    ProcResult r = check(b.args);
    EXPECT_EQ(r.status, 1);
    // The usage text is checked only at its start: with position 0, rfind can match nowhere else.
    // Any other message must match in full, including its newline.
    if (b.err.empty())
      EXPECT_EQ(r.err.rfind("USAGE:", 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, b.err);
    EXPECT_EQ(r.out, "");
  }
  ProcResult p = check({broken, "1"});
  EXPECT_EQ(p.status, 3);
  EXPECT_NE((p.out + p.err).find("PARSE ERROR!"), std::string::npos);
}

// Without an oracle nothing can be verified, but bad group numbers are
// still found without one.
TEST(Check, NoOracleMeansNoVerdict) {
  std::string two = writeFile("two.cnf", kTwoMuses);
  auto noCadical = [&](std::vector<std::string> groups) {
    // Built by hand instead of through check(), because env has to come first to change PATH for
    // the checker. With that PATH a bare program name would not be found, so ZELKOR_CHECK_BIN must
    // be a path.
    std::vector<std::string> args = {"/usr/bin/env", "PATH=/nonexistent", ZELKOR_CHECK_BIN,
                                     "-jobs=2", "-tmpdir=" + tmp().path, two};
    args.insert(args.end(), groups.begin(), groups.end());
    return runProcess(args);
  };
  ProcResult r = noCadical({"1", "2", "3"});
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  // Four questions for three groups: one whether the whole set is unsatisfiable, and one per group
  // whether the set without it is satisfiable.
  EXPECT_EQ(lastLine(r.out), "UNDECIDED: cadical gave no answer for 4 questions");
  // 9 is outside 1..6, which needs no solver to see, so the claim is rejected with status 2 rather
  // than left undecided with 4.
  ProcResult bad = noCadical({"1", "9"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(lastLine(bad.out), "NOT A MUS: bad group numbers");
}

// Brute force over all assignments: tiny formulas only.
bool bruteSat(const Gcnf& f, const std::vector<int>& groups) {
  Cnf q = f.subset(groups);
  for (unsigned a = 0; a < (1u << q.nvars); a++) {
    bool all = true;
    for (const Clause& c : q.clauses) {
      bool sat = false;
      // A literal is true when its variable's bit equals its sign. With a = 1 (x1 true, x2 false),
      // literal -2 reads bit 1, gets 0 and so holds.
      for (int l : c) sat = sat || (((a >> (std::abs(l) - 1)) & 1) == (l > 0 ? 1u : 0u));
      if (!sat) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// A MUS of the unsatisfiable set `groups`, by deletion in order.
std::vector<int> bruteMus(const Gcnf& f, std::vector<int> mus) {
  for (size_t i = 0; i < mus.size();) {
    std::vector<int> without = mus;
    without.erase(without.begin() + (long)i);
    if (!bruteSat(f, without))
      mus = without;
    else
      i++;
  }
  return mus;
}

// A claim of either verdict for random small group formulas: a MUS found by
// brute-force deletion, then perturbed (a group added or dropped, or left
// alone), compared with the checker's verdict.
TEST(Check, AgreesWithBruteForce) {
  // One generator feeds every round, so adding or removing a draw changes all later formulas, and
  // with them the counts tested at the end.
  Rng rng(20261220);
  int verified = 0, rejected = 0;
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    Cnf base = randomMixed(rng, 5, rng.range(12, 30), 1, 3);
    Gcnf f = groupClauses(rng, base, rng.chance(0.5) ? 0.2 : 0.0, 3, 0.2);
    std::vector<int> all;
    for (int g = 1; g <= f.maxGroup; g++) all.push_back(g);
    // A satisfiable formula has no MUS, so the round is skipped and counts towards neither
    // verdict.
    if (bruteSat(f, all)) continue;
    const std::vector<int> mus = bruteMus(f, all);
    std::vector<int> claim = mus;
    int kind = rng.range(0, 2);
    // The size test keeps the redraw loop below from running forever when the claim already holds
    // every group. The redraw itself avoids a duplicate, which would be rejected as a bad number
    // instead of as redundant.
    if (kind == 1 && claim.size() < all.size()) {
      int g;
      do g = rng.range(1, f.maxGroup);
      while (std::find(claim.begin(), claim.end(), g) != claim.end());
      claim.insert(claim.begin() + (long)rng.below(claim.size() + 1), g);
    } else if (kind == 2 && !claim.empty()) {
      claim.erase(claim.begin() + (long)rng.below(claim.size()));
    }
    // The expected verdict is worked out from the claim itself and not from kind, because a
    // perturbation can leave the claim unchanged: nothing can be added to a full claim or dropped
    // from an empty one.
    bool is_mus = !bruteSat(f, claim);
    // Stops at the first group whose removal leaves the set unsatisfiable. An empty claim skips
    // the loop and counts as a MUS once the hard clauses alone are unsatisfiable.
    for (size_t i = 0; is_mus && i < claim.size(); i++) {
      std::vector<int> without = claim;
      without.erase(without.begin() + (long)i);
      is_mus = bruteSat(f, without);
    }
    std::string file = writeFile("r" + std::to_string(round) + ".gcnf", toGcnf(f));
    ProcResult r = checkGroups(file, claim);
    EXPECT_EQ(r.status, is_mus ? 0 : 2) << toGcnf(f) << r.out << r.err;
    (is_mus ? verified : rejected)++;
  }
  // Both verdicts must actually have been exercised.
  EXPECT_GT(verified, 5);
  EXPECT_GT(rejected, 5);
}

// Whether assignment a (bit v-1 = variable v) is a witness for group g of
// mus: the hard clauses and the other groups true, some clause of g false.
bool bruteWitness(const Gcnf& f, const std::vector<int>& mus, int g, unsigned a) {
  bool falsified = false;
  for (const auto& [grp, c] : f.clauses) {
    // When g is in mus, other is true for g's own clauses as well, so the tests below ask for mine
    // first. Clauses of groups outside mus are passed over.
    const bool mine = grp == g, other = grp == 0 || std::find(mus.begin(), mus.end(), grp) != mus.end();
    if (!mine && !other) continue;
    bool sat = false;
    for (int l : c) sat = sat || (((a >> (std::abs(l) - 1)) & 1) == (l > 0 ? 1u : 0u));
    // A false clause outside g settles the matter at once, while a false clause of g is only
    // noted, since a later hard clause or group may still fail.
    if (!sat && !mine) return false;
    falsified = falsified || (!sat && mine);
  }
  return falsified;
}

}  // namespace

// Witness files for brute-force MUSes of random small group formulas, each
// line a random witness; then one line left alone, given a flipped literal
// or replaced by a random assignment, in random line order. The checker's
// verdict must be the brute-force one for every line: it evaluates each
// line against the previous one, so a count it fails to update shows here.
TEST(Check, WitnessesAgreeWithBruteForce) {
  Rng rng(20261221);
  int verified = 0, rejected = 0;
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    Cnf base = randomMixed(rng, 6, rng.range(14, 34), 1, 3);
    Gcnf f = groupClauses(rng, base, rng.chance(0.5) ? 0.2 : 0.0, 3, 0.1);
    std::vector<int> mus;
    for (int g = 1; g <= f.maxGroup; g++) mus.push_back(g);
    if (bruteSat(f, mus)) continue;
    mus = bruteMus(f, mus);
    // Indexed by variable number, with slot 0 unused. Only variables of the hard clauses and the
    // MUS are marked, because the checker rejects a line that assigns any other variable or leaves
    // one of these out.
    std::vector<bool> occurs((size_t)f.nvars + 1, false);
    for (const auto& [grp, c] : f.clauses)
      if (grp == 0 || std::find(mus.begin(), mus.end(), grp) != mus.end())
        for (int l : c) occurs[(size_t)std::abs(l)] = true;
    const unsigned space = 1u << f.nvars;
    std::vector<unsigned> lines;
    for (int g : mus) {
      std::vector<unsigned> ws;
      for (unsigned a = 0; a < space; a++)
        if (bruteWitness(f, mus, g, a)) ws.push_back(a);
      // A MUS has a witness for each group: without g the rest is satisfiable, and an assignment
      // that satisfies it must falsify g, as the whole set is unsatisfiable. An empty list would
      // mean the brute-force helpers disagree with each other.
      ASSERT_FALSE(ws.empty());
      lines.push_back(ws[rng.below(ws.size())]);
    }
    const int kind = rng.range(0, 2);
    // An empty MUS occurs when the hard clauses are unsatisfiable alone. There is then no line to
    // damage, and the guard below leaves the empty list as it is.
    const size_t victim = mus.empty() ? 0 : rng.below(mus.size());
    std::vector<int> vars;
    for (int v = 1; v <= f.nvars; v++)
      if (occurs[(size_t)v]) vars.push_back(v);
    if (!mus.empty() && !vars.empty()) {
      // Variable v sits in bit v-1, so flipping variable 3 toggles the value 4. Only variables
      // that get printed are chosen, otherwise the change would not reach the file.
      if (kind == 1) lines[victim] ^= 1u << (vars[rng.below(vars.size())] - 1);
      if (kind == 2) lines[victim] = (unsigned)rng.below(space);
    }
    bool good = true;
    // Evaluates every line afresh, since a flipped or random assignment may still be a witness.
    // The claim is a true MUS here, so the expected verdict depends on the witness lines alone.
    for (size_t i = 0; i < mus.size(); i++) good = good && bruteWitness(f, mus, mus[i], lines[i]);
    std::vector<size_t> order(mus.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Shuffles from the back, swapping each place with one at or before it. Counting down to 2
    // also leaves an empty or one-line order untouched. Only the file's lines are reordered; the
    // groups on the command line keep the order of mus.
    for (size_t i = order.size(); i > 1; i--) std::swap(order[i - 1], order[rng.below(i)]);
    std::string text;
    for (size_t i : order) {
      text += "w " + std::to_string(mus[i]);
      // Turns each bit back into a signed literal: the value 5 with variables 1, 2 and 3 is
      // written as "1 -2 3". If no variable occurs, the line is just the group number and the
      // closing 0.
      for (int v : vars) text += " " + std::to_string((lines[i] >> (v - 1)) & 1 ? v : -v);
      text += " 0\n";
    }
    const std::string file = writeFile("w" + std::to_string(round) + ".gcnf", toGcnf(f));
    const std::string wit = writeFile("w" + std::to_string(round) + ".wit", text);
    std::vector<std::string> args = {"-witnesses=" + wit, file};
    for (int g : mus) args.push_back(std::to_string(g));
    ProcResult r = check(args);
    // Only 0 and 2 are accepted, so a run that ends undecided or with a usage error fails the
    // round instead of passing as a rejection.
    EXPECT_EQ(r.status, good ? 0 : 2) << toGcnf(f) << text << r.out << r.err;
    (good ? verified : rejected)++;
  }
  EXPECT_GT(verified, 5);
  EXPECT_GT(rejected, 5);
}
