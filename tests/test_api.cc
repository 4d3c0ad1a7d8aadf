// The public C++ API (zelkor/zelkor.h), used as a program that links the
// library uses it: problems built in memory against the same formulas read
// from files and against what the zelkor program prints for those files,
// on every back end and both algorithms, each MUS judged by cadical; the
// building rules of a problem; options by field and by name and what is
// refused; witnesses evaluated here; enumeration against brute force; and
// the independent check. Stopping, limits, threads and signals are in
// test_api_control.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zelkor/zelkor.h>

#include "support/apiproblem.h"
#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using namespace zelkortest;
using zelkor::Status;

namespace {

// The directory is made on the first call and shared by all tests of this program. Names written
// into it are reused, so a test must read its file back before it writes another under the same
// name, as "bad.txt" and "good.txt" are.
TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_api");
  return d;
}

// Every back end here finds a single MUS, so the differential and witness tests run over all five.
// Enumeration refuses cadical and uses the shorter list kEnumBackends.
const std::vector<std::string> kBackends = {"glucose-simp", "glucose", "minisat", "minisat-simp", "cadical"};
const std::vector<std::string> kAlgorithms = {"mishmash", "delete"};

// One formula as each input kind has it: the file's text and the calls that
// build the same problem in memory, from one list of (group, clause).
struct Case {
  std::string name;
  // Decides both the text format in fileText and the building calls in inMemory. For Cnf and Wcnf
  // the soft groups of f must be 1, 2, ... in clause order, because neither format writes a group
  // number.
  zelkor::InputKind kind;
  Gcnf f;
};

// Group 0 gets the header's top weight, 100, which makes the clause hard; any smaller weight is
// soft. Soft weights run 2, 3, ... 7, 1 and then repeat: the first soft clause has 1 + 1 % 7 = 2,
// the seventh 1 + 7 % 7 = 1. Group numbers are lost here, so a reader has to number the soft
// clauses by position again.
std::string wcnfText(const Gcnf& f) {
  std::ostringstream os;
  os << "p wcnf " << f.nvars << " " << f.clauses.size() << " 100\n";
  int soft = 0;
  for (const auto& gc : f.clauses) {
    // Soft weights vary so that nothing reads them as groups.
    os << (gc.first == 0 ? 100 : 1 + (++soft % 7));
    for (int l : gc.second) os << " " << l;
    os << " 0\n";
  }
  return os.str();
}

// Flattening for CNF drops the groups, which loses nothing only while clause i is the whole of
// group i and there are no hard clauses. The Cnf cases come from asGroups or from no other source,
// so a new one with shared groups would need another kind.
std::string fileText(const Case& c) {
  if (c.kind == zelkor::InputKind::Gcnf) return toGcnf(c.f);
  if (c.kind == zelkor::InputKind::Wcnf) return wcnfText(c.f);
  return toDimacs(c.f.flatten());
}

// A GCNF keeps its explicit group numbers. The other two kinds are built without them, and the
// number that addSoft returns is compared with the one the case holds, so a case numbered wrongly
// shows up here and not as a puzzling difference between MUSes.
zelkor::Problem inMemory(const Case& c) {
  if (c.kind == zelkor::InputKind::Gcnf) return problemOf(c.f);
  zelkor::Problem p;
  // CNF and WCNF number their soft clauses 1, 2, ... in order: what addSoft does.
  for (const auto& gc : c.f.clauses) {
    if (gc.first == 0) {
      p.addHard(gc.second);
    } else {
      const int64_t g = p.addSoft(gc.second);
      EXPECT_EQ(gc.first, g);
    }
  }
  return p;
}

// Soft groups numbered over the soft clauses in order, hard ones 0: the
// numbering of a CNF (no hard clauses) and a WCNF.
Gcnf numberSoft(const Cnf& f, Rng& rng, double pHard) {
  Gcnf g;
  int soft = 0;
  // The counter moves only when the clause is soft, so hard clauses leave no gap: soft, hard, soft
  // becomes 1, 0, 2.
  for (const Clause& c : f.clauses) g.add(rng.chance(pHard) ? 0 : ++soft, c);
  // Takes the larger count, so that a variable the formula declares but no clause mentions is not
  // lost.
  g.nvars = std::max(g.nvars, f.nvars);
  return g;
}

// Draws formulas until one is unsatisfiable. Nothing bounds the number of tries, so callers must
// keep m/n well above the threshold of about 4.27 for random 3-SAT; they use 5 and 4.75. With a
// ratio far below it the loop would hardly ever end.
Cnf unsat3Cnf(Rng& rng, int n, int m) {
  for (;;) {
    Cnf f = randomKSat(rng, n, m, 3);
    if (!dpllSatisfiable(f)) return f;
  }
}

// Built once, on the first call, and then shared by reference between tests. One generator with a
// fixed seed feeds all the random cases in turn, so a case inserted in the middle or a changed
// draw alters every random case after it.
const std::vector<Case>& cases() {
  static const std::vector<Case> cs = [] {
    std::vector<Case> v;
    Rng rng(2611);
    for (int i = 0; i < 3; i++) {
      // The sizes are 18, 20 and 22 variables with 90, 100 and 110 clauses, five clauses for each
      // variable.
      Cnf f = unsat3Cnf(rng, 18 + 2 * i, (int)(5.0 * (18 + 2 * i)));
      if (i == 2) addNoise(rng, f, 0.2, 0.1);  // repeated literals and tautologies
      v.push_back({"random 3-cnf " + std::to_string(i), zelkor::InputKind::Cnf, asGroups(f)});
    }
    for (int i = 0; i < 3; i++) {
      Gcnf g;
      do {
        // The draw is repeated until hard and soft clauses together are unsatisfiable. The hard
        // clauses alone are not tested, so the answer may in principle be the empty set.
        g = groupClauses(rng, randomKSat(rng, 16, 80, 3), 0.15, 3, 0.3);
      } while (dpllSatisfiable(g.flatten()));
      v.push_back({"gcnf with hard clauses " + std::to_string(i), zelkor::InputKind::Gcnf, g});
    }
    for (int i = 0; i < 2; i++)
      v.push_back({"wcnf " + std::to_string(i), zelkor::InputKind::Wcnf, numberSoft(unsat3Cnf(rng, 16, 80), rng, 0.25)});
    // Groups 5 and 9 are each split over clauses that are not adjacent, and the numbers neither
    // rise nor follow closely. One MUS is {5, 9, 1000000}: not x1 forces x2 by group 9, x2 forces
    // x3 by group 5, and group 9 also holds not x3. Others exist, so back ends may differ in what
    // they return.
    v.push_back({"gcnf with far-apart groups", zelkor::InputKind::Gcnf,
                 gcnfOf({{9, {1, 2}}, {1000000, {-1}}, {5, {-2, 3}}, {9, {-3}}, {0, {4, -2}}, {5, {-4, 1}}, {7, {2}}})});
    // x1 and not x1 are both hard, so the only MUS is the empty set, although groups 1 and 3
    // exist. The status is still Minimal, not Satisfiable.
    v.push_back({"hard clauses alone unsatisfiable", zelkor::InputKind::Gcnf,
                 gcnfOf({{0, {1}}, {3, {2}}, {0, {-1}}, {1, {-2}}})});
    {
      Cnf f;
      // Three clauses for each variable is well below the threshold, so a satisfiable formula
      // turns up quickly.
      do f = randomKSat(rng, 20, 60, 3);
      while (!dpllSatisfiable(f));
      v.push_back({"satisfiable cnf", zelkor::InputKind::Cnf, asGroups(f)});
    }
    return v;
  }();
  return cs;
}

zelkor::Options optionsFor(const std::string& backend, const std::string& alg) {
  zelkor::Options o;
  o.backend = backend;
  o.algorithm = alg;
  return o;
}

// What the program prints for the file: its status and the "v" line's groups.
struct ProgramAnswer {
  // Stays Incomplete when the program fails or is killed, so a failed run cannot pass for an
  // answer; trouble then says what happened.
  Status status = Status::Incomplete;
  std::vector<int64_t> groups;
  std::string trouble;
};

ProgramAnswer runProgram(const std::string& path, const std::string& backend, const std::string& alg) {
  // Verbosity 0 leaves little besides the answer, and the core is asked for as group numbers so
  // that it can be compared with Result::groups directly.
  ProcResult r = runProcess({ZELKOR_BIN, "-verb=0", "-print-core-indices", "-backend=" + backend, "-alg=" + alg, path});
  ProgramAnswer a;
  // Exit status 10 means satisfiable and 0 means that a MUS was found. Anything else, a signal
  // included, is reported as trouble together with the error output.
  if (r.status == 10) {
    a.status = Status::Satisfiable;
    return a;
  }
  if (r.status != 0) {
    a.trouble = "exit " + std::to_string(r.status) + " signal " + std::to_string(r.signal) + ": " + r.err;
    return a;
  }
  a.status = Status::Minimal;
  std::istringstream in(r.out);
  // Tells an empty MUS, printed as a "v" line with nothing before its 0, from output without such
  // a line. Both would otherwise leave groups empty.
  bool seen = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 2, "v ") != 0) continue;
    seen = true;
    std::istringstream ls(line.substr(2));
    // The closing 0 ends the list and is not stored; it is no group of the answer.
    for (int64_t g; ls >> g && g != 0;) a.groups.push_back(g);
  }
  if (!seen) a.trouble = "no v line in:\n" + r.out;
  return a;
}

// The piece keeps the variable count of the whole formula, so that pieces made for different
// groups can be put together again over the same variables. Group 0 gives the hard clauses, and a
// number that is not in use gives a formula without clauses.
Cnf groupCnf(const Gcnf& f, int64_t g) {
  Cnf c;
  c.nvars = f.nvars;
  for (const auto& gc : f.clauses)
    if (gc.first == g) c.add(gc.second);
  return c;
}

// cadical's verdict on a claimed group MUS of f: "" when it is one.
std::string oracleVerdict(const Gcnf& f, const std::vector<int64_t>& mus) {
  std::vector<Cnf> groups;
  for (int64_t g : mus) groups.push_back(groupCnf(f, g));
  return oracle().checkGroupMUS(groupCnf(f, 0), groups);
}

//=================================================================================================
// The same formula three ways.

TEST(ApiDifferential, MemoryFileAndProgramAgreeOnEveryBackendAndAlgorithm) {
  for (size_t ci = 0; ci < cases().size(); ci++) {
    const Case& c = cases()[ci];
    SCOPED_TRACE(c.name);
    const std::string path = writeFileIn(tmp().path, "case" + std::to_string(ci), fileText(c));
    // Back ends and algorithms may find different MUSes of one formula. Collecting them in a set
    // lets the oracle judge each different answer once per case instead of ten times.
    std::set<std::vector<int64_t>> distinct;
    const bool sat = dpllSatisfiable(c.f.flatten());
    for (const std::string& backend : kBackends)
      for (const std::string& alg : kAlgorithms) {
        SCOPED_TRACE(backend + " " + alg);
        // Both problems are made afresh for each combination, so no run can depend on what an
        // earlier one left in them.
        zelkor::Problem mem = inMemory(c);
        zelkor::Problem file = zelkor::Problem::read(path);
        EXPECT_EQ(c.kind, file.kind());
        EXPECT_EQ(zelkor::InputKind::Memory, mem.kind());
        EXPECT_EQ(file.numClauses(), mem.numClauses());
        EXPECT_EQ(file.numGroups(), mem.numGroups());
        // Hard clauses are group 0 and are not counted, here or in numGroups.
        EXPECT_EQ(c.f.softGroups().size(), mem.numGroups());
        EXPECT_EQ(file.maxVariable(), mem.maxVariable());

        const zelkor::Result a = zelkor::findMus(mem, optionsFor(backend, alg));
        const zelkor::Result b = zelkor::findMus(file, optionsFor(backend, alg));
        // The expected status comes from the DPLL solver of the test support. A wrong one ends the
        // test at once, since the comparisons below would say nothing more.
        ASSERT_EQ(sat ? Status::Satisfiable : Status::Minimal, a.status) << zelkor::statusName(a.status);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.groups, b.groups);
        // One model either way, so one deterministic search.
        EXPECT_EQ(a.stats.sat_calls, b.stats.sat_calls);
        EXPECT_EQ(a.stats.conflicts, b.stats.conflicts);
        EXPECT_TRUE(std::is_sorted(a.groups.begin(), a.groups.end()));

        const ProgramAnswer prog = runProgram(path, backend, alg);
        EXPECT_EQ("", prog.trouble);
        EXPECT_EQ(a.status, prog.status);
        EXPECT_EQ(a.groups, prog.groups);

        if (a.status == Status::Minimal) {
          EXPECT_EQ(1u, a.stats.muses);
          // The check is made on the problem read from the file, while the oracle after the loops
          // uses the formula in memory.
          EXPECT_TRUE(zelkor::check(file, b.groups).isMus()) << showGroups(b.groups);
          distinct.insert(a.groups);
        } else {
          EXPECT_TRUE(a.groups.empty());
        }
      }
    for (const auto& mus : distinct) EXPECT_EQ("", oracleVerdict(c.f, mus)) << showGroups(mus);
  }
}

//=================================================================================================
// Building a problem.

TEST(ApiProblem, AddSoftNumbersOneAboveTheLargestGroup) {
  zelkor::Problem p;
  EXPECT_EQ(1, p.addSoft({1}));
  EXPECT_EQ(2, p.addSoft({-1, 2}));
  p.addHard({5});
  EXPECT_EQ(3, p.addSoft({-2}));
  p.addClause({3}, 10);
  // The largest group so far is 10, set by addClause and not by addSoft, so the next number is 11;
  // the gap from 4 to 9 is not filled.
  EXPECT_EQ(11, p.addSoft({4}));
  p.addClause({-4}, 6);  // below the largest: the next addSoft still goes above 11
  EXPECT_EQ(12, p.addSoft(std::vector<int>{7}));
  EXPECT_EQ(8u, p.numClauses());
  // The groups are 1, 2, 3, 6, 10, 11 and 12; the hard clause adds to the eight clauses but not to
  // these. The question has to come last: group 6 was added after 11, and counting the groups of a
  // problem built out of order fixes it.
  EXPECT_EQ(7u, p.numGroups());
  EXPECT_EQ(7, p.maxVariable());
  const zelkor::Result r = zelkor::findMus(p);
  EXPECT_EQ(Status::Minimal, r.status);
  // x1, x1 -> x2 and not x2. Groups 6 and 11, not x4 and x4, are a second MUS, so the expected set
  // is the one that the default search settles on, not the only correct answer.
  EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), r.groups);
}

struct BuildCase {
  const char* name;
  std::vector<std::pair<int64_t, std::vector<int>>> clauses;
  Status status;
  std::vector<int64_t> mus;
  // Counts the distinct soft groups added, including those whose only clause is a tautology or
  // empty; group 0 is left out.
  size_t groups;
  // The largest variable that occurs in any clause, even one that plays no part in solving: in the
  // tautology case x3 stands only in {2, -2, 3}, and 3 is still expected.
  int max_var;
};

TEST(ApiProblem, BuildingRulesShowInTheMus) {
  // Where a case has more than one MUS the expected value is the search's choice. In the empty
  // soft clause case groups 1 and 3 clash as well, yet {2} is what all the back ends tried here
  // must return.
  const std::vector<BuildCase> cases = {
      {"groups out of order", {{3, {1}}, {1, {-1, 2}}, {2, {6}}, {7, {-2}}, {1, {5}}}, Status::Minimal, {1, 3, 7}, 4, 6},
      // {1 1} is the unit x1; read as two literals of a clause it would
      // change nothing, read as "x1 or x1 or ..." neither; the MUS shows x1
      // is a unit by needing no other clause.
      {"repeated literals count once", {{1, {1, 1, 1}}, {2, {-1, -1}}, {3, {1, 2}}}, Status::Minimal, {1, 2}, 3, 2},
      {"a tautology is in no MUS", {{1, {1, -1}}, {2, {2, -2, 3}}, {3, {1}}, {4, {-1}}}, Status::Minimal, {3, 4}, 4, 3},
      {"an empty soft clause is a MUS alone", {{1, {1}}, {2, {}}, {3, {-1}}}, Status::Minimal, {2}, 3, 1},
      {"group numbers with gaps", {{5, {1}}, {9, {-1, 2}}, {1000000, {-2}}, {6, {3}}}, Status::Minimal,
       {5, 9, 1000000}, 4, 3},
      {"hard clauses alone unsatisfiable", {{0, {1}}, {1, {2}}, {0, {-1, 3}}, {0, {-3}}}, Status::Minimal, {}, 1, 3},
      {"an empty hard clause", {{1, {1}}, {0, {}}, {2, {-1}}}, Status::Minimal, {}, 2, 1},
      {"satisfiable", {{1, {1, 2}}, {2, {-1}}, {0, {-2, 3}}}, Status::Satisfiable, {}, 2, 3},
      {"no clauses at all", {}, Status::Satisfiable, {}, 0, 0},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& backend : {std::string("glucose-simp"), std::string("minisat"), std::string("cadical")}) {
      SCOPED_TRACE(backend);
      zelkor::Problem p;
      for (const auto& gc : c.clauses) p.addClause(gc.second, gc.first);
      // The counters are read before the run and must count clauses as they were given,
      // tautologies and empty ones included. numGroups may fix the problem here, which does no
      // harm because nothing is added afterwards.
      EXPECT_EQ(c.clauses.size(), p.numClauses());
      EXPECT_EQ(c.groups, p.numGroups());
      EXPECT_EQ(c.max_var, p.maxVariable());
      const zelkor::Result r = zelkor::findMus(p, optionsFor(backend, "mishmash"));
      EXPECT_EQ(c.status, r.status) << zelkor::statusName(r.status);
      EXPECT_EQ(c.mus, r.groups);
    }
  }
}

// Asking for the groups of a problem built out of order numbers it, which
// fixes it; one built in order stays open.
TEST(ApiProblem, CountingGroupsOutOfOrderFixesTheProblem) {
  zelkor::Problem ordered;
  ordered.addClause({1}, 1);
  ordered.addClause({2}, 4);
  // Groups 1 and 4 came in rising order, so counting them leaves the problem open, and group 5 can
  // still be added and is seen by the next count.
  EXPECT_EQ(2u, ordered.numGroups());
  ordered.addClause({-1}, 5);
  EXPECT_EQ(3u, ordered.numGroups());

  zelkor::Problem shuffled;
  shuffled.addClause({1}, 4);
  shuffled.addClause({2}, 1);
  shuffled.addClause({3}, 4);
  // The order 4, 1, 4 goes down once, which is enough. Group 4 is counted once although its
  // clauses are not adjacent.
  EXPECT_EQ(2u, shuffled.numGroups());
  EXPECT_THROW(shuffled.addClause({-1}, 5), zelkor::UsageError);
}

// Runs f and returns the text of the E it throws. With another standard exception or none, it
// returns a sentence that says so, which fails the caller's search for a phrase and shows in the
// message. The status is written only when an E is caught, so callers set it to 0 first to notice
// that nothing of that type came.
template <class E, class F>
std::string failureText(F&& f, int* status = nullptr) {
  try {
    f();
  } catch (const E& e) {
    if (status) *status = e.status();
    return e.text();
  } catch (const std::exception& e) {
    return std::string("another exception: ") + e.what();
  }
  return "no exception";
}

TEST(ApiProblem, RefusedClauses) {
  struct Bad {
    const char* name;
    std::vector<int> lits;
    int64_t group;
    const char* text;
  };
  // Each value lies just past a limit: (1 << 30) + 1 is 1073741825, and INT32_MAX + 1 is computed
  // in 64 bits because it would overflow an int. INT_MIN is a case of its own, since its absolute
  // value does not fit an int and cannot be formed before the range test.
  const std::vector<Bad> bad = {
      {"literal 0", {1, 0, 2}, 1, "Literal 0"},
      {"variable above 2^30", {(1 << 30) + 1}, 1, "out of range"},
      {"negated variable above 2^30", {-(1 << 30) - 1}, 1, "out of range"},
      {"the smallest int", {INT_MIN}, 1, "out of range"},
      {"negative group", {1}, -1, "Group -1"},
      {"group above 2^31-1", {1}, (int64_t)INT32_MAX + 1, "out of range"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    zelkor::Problem p;
    // One valid clause goes in first, so that the counts have known values, 1, 1 and 3, which a
    // partly stored clause would change.
    p.addSoft({3});
    int status = 0;
    const std::string text = failureText<zelkor::InputError>([&] { p.addClause(b.lits, b.group); }, &status);
    EXPECT_EQ(3, status);
    EXPECT_NE(std::string::npos, text.find(b.text)) << text;
    // The refused clause left nothing behind.
    EXPECT_EQ(1u, p.numClauses());
    EXPECT_EQ(1u, p.numGroups());
    EXPECT_EQ(3, p.maxVariable());
  }
  zelkor::Problem p;
  // The largest group number must be accepted, and must come back from a run unchanged. The clause
  // not x1 is hard, so the MUS holds that single group.
  p.addClause({1}, INT32_MAX);
  p.addClause({-1}, 0);
  EXPECT_EQ((std::vector<int64_t>{INT32_MAX}), zelkor::findMus(p).groups);
}

TEST(ApiProblem, AFixedProblemTakesNoClauses) {
  zelkor::Problem used;
  used.addSoft({1});
  used.addSoft({-1});
  EXPECT_EQ(Status::Minimal, zelkor::findMus(used).status);
  int status = 0;
  // Only the status matters here, so the returned text is dropped. Misuse of the API has status 1,
  // where bad input has 3.
  failureText<zelkor::UsageError>([&] { used.addSoft({2}); }, &status);
  EXPECT_EQ(1, status);
  EXPECT_THROW(used.addHard({2}), zelkor::UsageError);
  EXPECT_EQ(2u, used.numClauses());
  // Another run over it is a new extractor over the same clauses.
  EXPECT_EQ((std::vector<int64_t>{1, 2}), zelkor::findMus(used, optionsFor("minisat", "delete")).groups);

  zelkor::Problem checked;
  checked.addSoft({1});
  // The set {1} is satisfiable and its verdict is not looked at; the call is there because
  // checking fixes a problem just as a run does.
  zelkor::check(checked, {1});
  EXPECT_THROW(checked.addSoft({-1}), zelkor::UsageError);

  const std::string path = writeFileIn(tmp().path, "fixed.cnf", "p cnf 1 2\n1 0\n-1 0\n");
  zelkor::Problem read = zelkor::Problem::read(path);
  // A problem that was read takes no clauses even before its first run. The run below shows that
  // the refusal did not harm it.
  EXPECT_THROW(read.addSoft({2}), zelkor::UsageError);
  EXPECT_EQ((std::vector<int64_t>{1, 2}), zelkor::findMus(read).groups);
}

TEST(ApiProblem, ReadingFilesAndStreams) {
  // A missing file is no input error: the status the program gives it is 1.
  int status = 0;
  const std::string missing = tmp().path + "/no-such-file.cnf";
  std::string text = failureText<zelkor::RunFailure>([&] { zelkor::Problem::read(missing); }, &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, text.find(missing)) << text;
  // Starts as true so that the test also fails when nothing is thrown. A handler for RunFailure
  // would catch a class derived from it too, so the dynamic type of the exception has to be asked
  // for.
  bool input_error = true;
  try {
    zelkor::Problem::read(missing);
  } catch (const zelkor::RunFailure& e) {
    input_error = dynamic_cast<const zelkor::InputError*>(&e) != nullptr;
  }
  EXPECT_FALSE(input_error);

  struct Malformed {
    const char* name;
    std::string text;
  };
  const std::vector<Malformed> malformed = {
      {"a letter inside a clause", "p cnf 2 2\n1 x 0\n-1 0\n"},
      {"a broken header", "p cnf two 2\n1 0\n"},
      {"a negative group", "p gcnf 2 2 3\n{-1} 1 0\n{2} -1 0\n"},
      {"a negative weight", "p wcnf 2 2 10\n-3 1 0\n10 -1 0\n"},
      {"no header type", "p xyz 1 1\n1 0\n"},
  };
  // Each text is read as a file and then as a stream, and both must give status 3. The file of one
  // case is overwritten by the next.
  for (const Malformed& m : malformed) {
    SCOPED_TRACE(m.name);
    const std::string path = writeFileIn(tmp().path, "bad.txt", m.text);
    status = 0;
    text = failureText<zelkor::InputError>([&] { zelkor::Problem::read(path); }, &status);
    EXPECT_EQ(3, status) << text;
    EXPECT_NE(std::string::npos, text.find("ERROR")) << text;
    std::istringstream in(m.text);
    status = 0;
    text = failureText<zelkor::InputError>([&] { zelkor::Problem::read(in, "mine"); }, &status);
    EXPECT_EQ(3, status) << text;
  }

  struct Good {
    const char* name;
    std::string text;
    zelkor::InputKind kind;
    size_t groups;
    std::vector<int64_t> mus;
  };
  // The WCNF entries show that groups come from position, not weight: the soft weights 3, 1 and 5
  // become groups 1, 2 and 3, and hard x1 with groups 1 and 2 is the contradiction. In the GCNF
  // entry the hard x1 makes group 4, also x1, unnecessary, which leaves 2 and 9.
  const std::vector<Good> good = {
      {"cnf", "c a comment\np cnf 3 4\n1 0\n-1 2 0\n3 0\n-2 0\n", zelkor::InputKind::Cnf, 4, {1, 2, 4}},
      {"gcnf", "p gcnf 2 4 9\n{0} 1 0\n{9} -1 2 0\n{4} 1 0\n{2} -2 0\n", zelkor::InputKind::Gcnf, 3, {2, 9}},
      {"wcnf", "p wcnf 2 4 10\n10 1 0\n3 -1 2 0\n1 -2 0\n5 2 1 0\n", zelkor::InputKind::Wcnf, 3, {1, 2}},
      {"wcnf without a header", "h 1 0\n3 -1 2 0\n1 -2 0\n", zelkor::InputKind::Wcnf, 2, {1, 2}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.name);
    std::istringstream in(g.text);
    // The source name and the read options are left at their defaults here.
    zelkor::Problem p = zelkor::Problem::read(in);
    EXPECT_EQ(g.kind, p.kind());
    EXPECT_EQ(g.groups, p.numGroups());
    EXPECT_EQ(g.mus, zelkor::findMus(p).groups);
    zelkor::Problem q = zelkor::Problem::read(writeFileIn(tmp().path, "good.txt", g.text));
    EXPECT_EQ(g.mus, zelkor::findMus(q).groups);
  }
}

// keepWarning receives only the line, so it needs a variable outside the test to put it in. The
// line is copied into a string. A test has to clear the list before each read, or it sees the
// warnings of the one before.
std::vector<std::string> g_warnings;
void keepWarning(const char* line) { g_warnings.push_back(line); }

TEST(ApiProblem, StrictReadingWarnsThroughTheCallback) {
  // The header promises three clauses and two follow. Strict reading reports this as a warning and
  // not as a failure, so the problem can still be solved below.
  const std::string text = "p cnf 1 3\n1 0\n-1 0\n";
  zelkor::ReadOptions ro;
  ro.strict = true;
  ro.warning = keepWarning;
  g_warnings.clear();
  std::istringstream in(text);
  zelkor::Problem p = zelkor::Problem::read(in, "short", ro);
  EXPECT_EQ((std::vector<std::string>{"PARSE ERROR! DIMACS header mismatch: wrong number of clauses"}), g_warnings);
  EXPECT_EQ((std::vector<int64_t>{1, 2}), zelkor::findMus(p).groups);

  g_warnings.clear();
  // The callback stays set, so the empty list shows that the strict switch, not a missing
  // callback, keeps the warning away.
  ro.strict = false;
  std::istringstream again(text);
  zelkor::Problem::read(again, "short", ro);
  EXPECT_TRUE(g_warnings.empty());

  // Comments before the header are read only leniently.
  const std::string late = "c first\np cnf 1 2\n1 0\n-1 0\n";
  zelkor::ReadOptions tight;
  tight.lenient_header = false;
  std::istringstream l1(late);
  EXPECT_EQ(2u, zelkor::Problem::read(l1).numGroups());
  // The two blanks after "p" are what is refused here once lenient_header is off.
  std::istringstream l2("p  cnf 1 2\n1 0\n-1 0\n");
  EXPECT_THROW(zelkor::Problem::read(l2, "blanks", tight), zelkor::InputError);
}

//=================================================================================================
// Options.

// What tells two runs apart: the set and the search that found it.
struct Trace {
  Status status;
  std::vector<int64_t> groups;
  // Two searches can end in the same set, so these counters are what usually tells them apart.
  // Comparing them for equality relies on a run being deterministic.
  uint64_t sat_calls, conflicts;
  bool operator==(const Trace& o) const {
    return status == o.status && groups == o.groups && sat_calls == o.sat_calls && conflicts == o.conflicts;
  }
  bool operator!=(const Trace& o) const { return !(*this == o); }
};

// Lets a failed EXPECT_EQ or EXPECT_NE on traces print the set and the counters in readable form.
std::ostream& operator<<(std::ostream& os, const Trace& t) {
  return os << zelkor::statusName(t.status) << " " << showGroups(t.groups) << " sat calls " << t.sat_calls
            << " conflicts " << t.conflicts;
}

// Every option test uses this one formula, and the change cases need each setting to alter the
// search on it. A new seed or size can make one of those settings have no effect here and fail its
// EXPECT_NE, although the option works.
const Cnf& optionFormula() {
  static const Cnf f = [] {
    Rng rng(77);
    return unsat3Cnf(rng, 40, 190);
  }();
  return f;
}

// Each call builds its own problem, so traces never share state. The set is also checked to be a
// MUS, so a setting that changes the search may change which MUS is found but not whether it is
// one; options that stop a run early do not belong here.
Trace traceOf(const zelkor::Options& o) {
  zelkor::Problem p = problemOfCnf(optionFormula());
  const zelkor::Result r = zelkor::findMus(p, o);
  EXPECT_TRUE(zelkor::check(p, r.groups).isMus()) << showGroups(r.groups);
  return Trace{r.status, r.groups, r.stats.sat_calls, r.stats.conflicts};
}

// Applies the settings in order to its own copy of o, so the caller's object is unchanged and a
// later setting of a name wins over an earlier one. What set() refuses leaves here as an
// exception.
zelkor::Options with(std::vector<std::pair<std::string, std::string>> settings, zelkor::Options o = zelkor::Options()) {
  for (const auto& s : settings) o.set(s.first, s.second);
  return o;
}

TEST(ApiOptions, NamedFieldsAndNamesReachTheSameSettings) {
  const Trace base = traceOf(zelkor::Options());
  EXPECT_EQ(Status::Minimal, base.status);
  // The default values, given by name, change nothing.
  EXPECT_EQ(base, traceOf(with({{"mr", "on"}, {"cs-heuristic", "3"}, {"alg", "mishmash"}, {"backend", "glucose-simp"},
                                {"bound-amc-decay", "0.9"}, {"first-core", "true"}})));

  zelkor::Options fields;
  fields.algorithm = "delete";
  fields.backend = "minisat";
  fields.first_core = false;
  const zelkor::Options named = with({{"alg", "delete"}, {"backend", "minisat"}, {"first-core", "off"}});
  EXPECT_EQ("delete", named.algorithm);
  EXPECT_EQ("minisat", named.backend);
  EXPECT_FALSE(named.first_core);
  // These three names are stored in their fields and leave nothing in the list of other settings,
  // so each value is kept in one place.
  EXPECT_TRUE(named.settings.empty());
  EXPECT_EQ(traceOf(fields), traceOf(named));
  // Without this, two option objects that were both ignored would also compare equal above.
  EXPECT_NE(base, traceOf(fields));
  EXPECT_EQ("unguided", with({{"all-alg", "unguided"}}).enumeration);
  EXPECT_EQ(traceOf(with({{"mr", "off"}})), traceOf(with({{"-mr", "off"}})));

  struct Change {
    const char* kind;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  // Each entry must change the trace by itself. The bound-amc entry switches amc on and lowers its
  // starting value to 1, because amc is off by default and the decay would otherwise have nothing
  // to act on.
  const std::vector<Change> changes = {
      {"switch", {{"mr", "off"}}},
      {"switch, written 0", {{"fbeq", "0"}}},
      {"switch with a leading dash", {{"-mr", "false"}}},
      {"int", {{"cs-heuristic", "0"}}},
      {"double", {{"amc", "on"}, {"bound-amc-init-cf", "1"}, {"bound-amc-decay", "0"}}},
      {"choice", {{"alg", "delete"}}},
      {"engine switch", {{"assumption-level", "on"}}},
      {"engine int", {{"lbd-selector-levels", "0"}}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.kind);
    const Trace changed = traceOf(with(c.settings));
    EXPECT_NE(base, changed);
    // The same again, then the defaults: the later settings win.
    std::vector<std::pair<std::string, std::string>> undone = c.settings;
    for (const auto& s : c.settings) {
      // The table has names without a dash, so a leading one is removed for the lookup only. The
      // default is set under the spelling the entry used, which also tests that "-mr" undoes
      // "-mr".
      std::string n = s.first[0] == '-' ? s.first.substr(1) : s.first;
      const std::map<std::string, std::string> defaults = {
          {"mr", "on"}, {"fbeq", "on"}, {"cs", "on"}, {"cs-heuristic", "3"}, {"amc", "off"},
          {"bound-amc-init-cf", "100"}, {"bound-amc-decay", "0.9"}, {"alg", "mishmash"},
          {"assumption-level", "off"}, {"lbd-selector-levels", "2"}};
      // A setting newly added to the changes needs its default in this table too; without this
      // check at() would throw with no hint of the name.
      ASSERT_EQ(1u, defaults.count(n)) << n;
      undone.emplace_back(s.first, defaults.at(n));
    }
    EXPECT_EQ(base, traceOf(with(undone)));
  }
  // The double's value counts, not only that it was given.
  const Trace decay0 = traceOf(with({{"amc", "on"}, {"bound-amc-init-cf", "1"}, {"bound-amc-decay", "0"}}));
  const Trace decay1 = traceOf(with({{"amc", "on"}, {"bound-amc-init-cf", "1"}, {"bound-amc-decay", "1"}}));
  EXPECT_NE(decay0, decay1);
}

TEST(ApiOptions, RefusedOptionsNameWhatIsWrong) {
  struct Refused {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    // Every one of these must occur in the message, which for most entries means the option's name
    // and what is wrong with its value.
    std::vector<std::string> says;
  };
  const std::vector<Refused> refused = {
      {"unknown name", {{"no-such-option", "1"}}, {"no-such-option", "Unknown option"}},
      {"a program option that is no run option", {{"print-core-indices", "on"}}, {"print-core-indices"}},
      {"int too large", {{"cs-heuristic", "4"}}, {"cs-heuristic", "too large", "<4>"}},
      {"int too small", {{"cs-heuristic", "-1"}}, {"cs-heuristic", "too small"}},
      {"int not a number", {{"cs-heuristic", "two"}}, {"cs-heuristic", "not a number"}},
      {"int with trailing text", {{"bound-amc-ub", "10k"}}, {"bound-amc-ub", "not a number"}},
      {"engine int too large", {{"lbd-selector-levels", "3"}}, {"lbd-selector-levels", "too large"}},
      {"double too large", {{"bound-amc-decay", "1.5"}}, {"bound-amc-decay", "too large"}},
      {"double too small", {{"bound-amc-decay", "-0.1"}}, {"bound-amc-decay", "too small"}},
      {"double not a number", {{"bound-amc-decay", "nan"}}, {"bound-amc-decay", "not a number"}},
      {"switch value", {{"mr", "maybe"}}, {"mr", "maybe"}},
      {"engine switch value", {{"lean-forks", "2"}}, {"lean-forks"}},
      {"choice value", {{"alg", "quick"}}, {"quick"}},
      {"enumeration choice value", {{"all-alg", "sideways"}}, {"sideways"}},
      {"back end", {{"backend", "zchaff"}}, {"zchaff", "backend"}},
      {"a switch named first-core", {{"first-core", "often"}}, {"first-core", "often"}},
  };
  zelkor::Problem p = problemOfCnf(optionFormula());
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    int status = 0;
    // Options are refused by set() or, at the latest, when the extractor is made.
    const std::string text = failureText<zelkor::UsageError>(
        [&] {
          // If set() throws, the extractor is never made. If it accepts the value, the constructor
          // is the last place that may refuse it, and both must give the same kind of exception.
          zelkor::Options o = with(r.settings);
          zelkor::Extractor x(p, o);
        },
        &status);
    EXPECT_EQ(1, status);
    for (const std::string& s : r.says) EXPECT_NE(std::string::npos, text.find(s)) << text;
  }

  struct Field {
    const char* name;
    std::function<void(zelkor::Options&)> set;
    std::string says;
  };
  // Assigning to a field checks nothing, so all of these are refused by the constructor. In the
  // last entry it matters that cs-heuristic is given explicitly: 3 is also the default, and
  // cadical runs elsewhere in these tests with the option left alone.
  const std::vector<Field> fields = {
      {"negative cpu limit", [](zelkor::Options& o) { o.cpu_limit = -1; }, "cpu_limit"},
      {"verbosity 3", [](zelkor::Options& o) { o.verbosity = 3; }, "verbosity"},
      {"unknown algorithm", [](zelkor::Options& o) { o.algorithm = "fast"; }, "fast"},
      {"unknown enumeration", [](zelkor::Options& o) { o.enumeration = "all"; }, "all"},
      {"unknown back end", [](zelkor::Options& o) { o.backend = "Minisat"; }, "Minisat"},
      // The CaDiCaL library keeps no activities to pick the most active group by.
      {"cadical with the most active group", [](zelkor::Options& o) { o.backend = "cadical"; o.set("cs-heuristic", "3"); },
       "-backend=cadical"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    zelkor::Options o;
    f.set(o);
    int status = 0;
    const std::string text = failureText<zelkor::UsageError>([&] { zelkor::Extractor x(p, o); }, &status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, text.find(f.says)) << text;
  }
}

TEST(ApiOptions, RunsThatCannotBeServed) {
  Gcnf f = twoPathChain(2);
  {
    zelkor::Problem p = problemOf(f);
    zelkor::Options o;
    o.backend = "cadical";
    zelkor::Extractor x(p, o);  // a single MUS it serves
    int calls = 0;
    // The callback counts and then asks to go on. A count of 0 afterwards shows that the refusal
    // came before any set was reported, not in the middle of a run.
    EXPECT_THROW(x.enumerate([&](const zelkor::Found&) { return ++calls, true; }), zelkor::UsageError);
    EXPECT_EQ(0, calls);
    // The free function refuses too, even when the last argument asks only for a partial
    // enumeration.
    EXPECT_THROW(zelkor::enumerate(p, [](const zelkor::Found&) { return true; }, o, false), zelkor::UsageError);
  }
  {
    zelkor::Problem p = problemOf(f);
    zelkor::Options o;
    o.witnesses = true;
    // Making the extractor succeeds, since witnesses are allowed for a single MUS; only the call
    // to enumerate is refused.
    zelkor::Extractor x(p, o);
    int calls = 0;
    const std::string text =
        failureText<zelkor::UsageError>([&] { x.enumerate([&](const zelkor::Found&) { return ++calls, true; }); });
    EXPECT_NE(std::string::npos, text.find("witnesses")) << text;
    EXPECT_EQ(0, calls);
  }
  // The four rounds cover each pair of first and second run: 0 is mus then enumerate, 1 is mus
  // twice, 2 is enumerate twice, 3 is enumerate then mus. The first must finish normally and the
  // second be refused, whatever the kinds.
  for (int second = 0; second < 4; second++) {
    SCOPED_TRACE(second);
    zelkor::Problem p = problemOf(f);
    zelkor::Extractor x(p);
    const zelkor::Result r = second < 2 ? x.mus() : x.enumerate([](const zelkor::Found&) { return true; });
    EXPECT_EQ(second < 2 ? Status::Minimal : Status::Complete, r.status);
    int status = 0;
    const std::string text = failureText<zelkor::UsageError>(
        [&] { second % 2 ? x.mus() : x.enumerate([](const zelkor::Found&) { return true; }); }, &status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, text.find("runs once")) << text;
  }
}

//=================================================================================================
// Witnesses.

TEST(ApiWitnesses, EachShowsItsGroupCritical) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    for (const std::string& backend : kBackends)
      for (const std::string& alg : kAlgorithms) {
        SCOPED_TRACE(backend + " " + alg);
        zelkor::Problem p = inMemory(c);
        zelkor::Options o = optionsFor(backend, alg);
        o.witnesses = true;
        const zelkor::Result r = zelkor::findMus(p, o);
        // A satisfiable problem has no MUS, so no group needs a witness.
        if (r.status != Status::Minimal) {
          EXPECT_EQ(Status::Satisfiable, r.status);
          EXPECT_TRUE(r.witnesses.empty());
          continue;
        }
        // Stops the test when the sizes differ, because the loop reads both lists with one index.
        // An empty MUS passes with no witnesses.
        ASSERT_EQ(r.groups.size(), r.witnesses.size());
        for (size_t i = 0; i < r.groups.size(); i++) {
          EXPECT_EQ(r.groups[i], r.witnesses[i].group);
          // The assignment is evaluated against the test's own formula. The group numbers agree
          // with it because inMemory gives each clause the group it has there.
          EXPECT_EQ("", witnessProblem(c.f, r.groups, r.witnesses[i].group, r.witnesses[i].assignment))
              << "group " << r.witnesses[i].group << " of " << showGroups(r.groups);
        }
        // Witnesses change what is found by nothing.
        zelkor::Problem q = inMemory(c);
        EXPECT_EQ(r.groups, zelkor::findMus(q, optionsFor(backend, alg)).groups);
      }
  }
}

//=================================================================================================
// Enumeration.

struct Collected {
  // Kept in the order of the calls, so that they can be compared with the order in which the
  // program writes its sets.
  std::vector<std::vector<int>> muses, mcses;
  bool all_minimal = true;
  int calls = 0;
};

// With the default of -1 the count never equals stop_after and the run goes on to its end. With 3
// the third call returns false. MUSes and MCSes are counted together. The callback holds a
// reference to c, which must therefore outlive the run.
zelkor::FoundCallback collect(Collected& c, int stop_after = -1) {
  return [&c, stop_after](const zelkor::Found& f) {
    c.calls++;
    if (!std::is_sorted(f.groups.begin(), f.groups.end())) ADD_FAILURE() << "unsorted " << showGroups(f.groups);
    (f.kind == zelkor::Found::Mus ? c.muses : c.mcses).push_back(narrow(f.groups));
    if (!f.minimal) c.all_minimal = false;
    return c.calls != stop_after;
  };
}

// Works on a copy, because the original order is still needed for the comparison with the program.
std::vector<std::vector<int>> sorted(std::vector<std::vector<int>> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<Gcnf> enumerationFormulas() {
  // The second formula has four MUSes: {1, 2}, {3, 4}, {2, 4, 5} and {6}, the last one against the
  // hard x3. In the third the hard clauses already contradict each other, so its one MUS is empty.
  std::vector<Gcnf> v = {twoPathChain(3),
                         gcnfOf({{1, {1}}, {2, {-1}}, {3, {2}}, {4, {-2}}, {5, {1, 2}}, {0, {3}}, {6, {-3}}}),
                         gcnfOf({{0, {1}}, {0, {-1}}, {2, {2}}})};
  Rng rng(1926);
  while (v.size() < 8) {
    Gcnf g = groupClauses(rng, randomMixed(rng, 7, 22, 1, 3), 0.1, 2, 0.2);
    // The limit on groups keeps brute force affordable: 14 groups have 16384 subsets. Satisfiable
    // draws are dropped, which the partial enumeration test needs when it expects at least one
    // MUS.
    if (g.maxGroup <= 14 && !dpllSatisfiable(g.flatten())) v.push_back(g);
  }
  return v;
}

// Without cadical, which enumeration refuses; see RunsThatCannotBeServed.
const std::vector<std::string> kEnumBackends = {"glucose-simp", "glucose", "minisat", "minisat-simp"};

// The sets of an index file the program writes, one per line, in order.
std::vector<std::vector<int>> readSets(const std::string& path) {
  std::vector<std::vector<int>> out;
  std::istringstream in(slurp(path));
  for (std::string line; std::getline(in, line);) {
    std::vector<int> set;
    std::istringstream ls(line);
    // A line holding only 0 gives an empty set, which is how the empty MUS stays in the result.
    // Numbers are sorted within a line, but the lines keep their order.
    for (int x; ls >> x && x != 0;) set.push_back(x);
    std::sort(set.begin(), set.end());
    out.push_back(set);
  }
  return out;
}

// Every MUS, against brute force. The MCSes are those the search proves
// minimal on its way, which need not be all of them: each one reported must
// be a true MCS, none twice, and they are the ones the program writes for
// the same file, in the same order.
TEST(ApiEnumeration, AllMusesEqualBruteForceAndMcsesAreTrue) {
  const std::vector<Gcnf> fs = enumerationFormulas();
  for (size_t i = 0; i < fs.size(); i++) {
    SCOPED_TRACE("formula " + std::to_string(i) + "\n" + toGcnf(fs[i]));
    // Brute force is run once per formula, and its answer serves all back ends and both searches.
    const GroundTruth truth = groundTruth(fs[i]);
    TempDir dir(tmp().path + "/enum");
    const std::string path = writeFileIn(dir.path, "f.gcnf", toGcnf(fs[i]));
    for (const std::string& backend : kEnumBackends)
      for (const char* search : {"guided", "unguided"}) {
        SCOPED_TRACE(backend + " " + search);
        const ProcResult prog = runProcess({ZELKOR_BIN, "-verb=0", "-all-cores", "-print-muses", "-print-mcses",
                                            "-backend=" + backend, std::string("-all-alg=") + search, "f.gcnf"},
                                           dir.path);
        EXPECT_EQ(0, prog.status) << prog.err;
        // Each run of the program uses the same file names, so the sets must be read before the
        // next back end or search starts.
        const auto prog_muses = readSets(path + ".mus"), prog_mcses = readSets(path + ".mcs");
        // The program's run reports both kinds of set, while the library is tried with and without
        // MCSes. The MUSes and their order must be the same in both cases.
        for (bool mcses : {false, true}) {
          SCOPED_TRACE(mcses ? "with MCSes" : "without MCSes");
          zelkor::Problem p = problemOf(fs[i]);
          zelkor::Options o;
          o.backend = backend;
          o.enumeration = search;
          o.report_mcses = mcses;
          Collected got;
          const zelkor::Result r = zelkor::enumerate(p, collect(got), o);
          EXPECT_EQ(Status::Complete, r.status);
          // An enumeration hands its sets to the callback only; the result carries the status and
          // the counts.
          EXPECT_TRUE(r.groups.empty());
          EXPECT_TRUE(got.all_minimal);
          // Sorted, since brute force has its own order. The next comparison leaves the order
          // alone, because there it has to match.
          EXPECT_EQ(truth.muses, sorted(got.muses));
          EXPECT_EQ(prog_muses, got.muses);
          EXPECT_EQ(truth.muses.size(), r.stats.muses);
          if (!mcses) {
            EXPECT_TRUE(got.mcses.empty());
            continue;
          }
          EXPECT_EQ(prog_mcses, got.mcses);
          EXPECT_EQ(got.mcses.size(), r.stats.mcses);
          std::set<std::vector<int>> once;
          for (const auto& m : got.mcses) {
            // binary_search needs the brute force list to be sorted.
            EXPECT_TRUE(std::binary_search(truth.mcses.begin(), truth.mcses.end(), m)) << showGroups(wide(m));
            EXPECT_TRUE(once.insert(m).second) << "reported twice: " << showGroups(wide(m));
          }
        }
      }
  }
}

TEST(ApiEnumeration, TheCallbackEndsTheRun) {
  const Gcnf f = twoPathChain(3);  // 8 MUSes
  for (const std::string& backend : {std::string("glucose-simp"), std::string("minisat")})
    for (const char* search : {"guided", "unguided"})
      for (bool mcses : {false, true})
        for (int k : {1, 3}) {
          SCOPED_TRACE(backend + " " + search + (mcses ? " with MCSes" : "") + " k=" + std::to_string(k));
          zelkor::Problem p = problemOf(f);
          zelkor::Options o;
          o.backend = backend;
          o.enumeration = search;
          o.report_mcses = mcses;
          Collected got;
          const zelkor::Result r = zelkor::enumerate(p, collect(got, k), o);
          EXPECT_EQ(Status::Incomplete, r.status);
          // Nothing may be reported after the callback has returned false.
          EXPECT_EQ(k, got.calls);
          const GroundTruth truth = groundTruth(f);
          for (const auto& m : got.muses)
            EXPECT_TRUE(std::binary_search(truth.muses.begin(), truth.muses.end(), m));
          for (const auto& m : got.mcses)
            EXPECT_TRUE(std::binary_search(truth.mcses.begin(), truth.mcses.end(), m));
        }
}

TEST(ApiEnumeration, PartialEnumerationFindsTrueMuses) {
  const std::vector<Gcnf> fs = enumerationFormulas();
  for (size_t i = 0; i < fs.size(); i++) {
    SCOPED_TRACE("formula " + std::to_string(i));
    const GroundTruth truth = groundTruth(fs[i]);
    for (const std::string& backend : kEnumBackends) {
      SCOPED_TRACE(backend);
      zelkor::Problem p = problemOf(fs[i]);
      zelkor::Options o;
      o.backend = backend;
      Collected got;
      // The final false asks for a partial enumeration: it may miss MUSes, so each one found is
      // looked up among the true ones and no full list is expected.
      const zelkor::Result r = zelkor::enumerate(p, collect(got), o, false);
      // A partial run may still happen to find everything, so both statuses are right.
      EXPECT_TRUE(r.status == Status::Complete || r.status == Status::Incomplete) << zelkor::statusName(r.status);
      EXPECT_FALSE(got.muses.empty());
      EXPECT_TRUE(got.mcses.empty());
      std::set<std::vector<int>> once;
      for (const auto& m : got.muses) {
        EXPECT_TRUE(std::binary_search(truth.muses.begin(), truth.muses.end(), m)) << showGroups(wide(m));
        EXPECT_TRUE(once.insert(m).second) << "reported twice: " << showGroups(wide(m));
      }
      EXPECT_EQ(got.muses.size(), r.stats.muses);
    }
  }
}

TEST(ApiEnumeration, SatisfiableAndHardOnlyProblems) {
  for (const std::string& backend : kEnumBackends) {
    SCOPED_TRACE(backend);
    zelkor::Options o;
    o.backend = backend;
    zelkor::Problem sat;
    sat.addSoft({1, 2});
    // x2 true and x1 false satisfies both clauses, so there is nothing to report and the callback
    // is never called.
    sat.addSoft({-1});
    Collected got;
    EXPECT_EQ(Status::Satisfiable, zelkor::enumerate(sat, collect(got), o).status);
    EXPECT_EQ(0, got.calls);

    zelkor::Problem hard = problemOf(gcnfOf({{0, {1}}, {0, {-1}}, {2, {2}}}));
    Collected empty;
    EXPECT_EQ(Status::Complete, zelkor::enumerate(hard, collect(empty), o).status);
    // One set that is empty, not an empty list: the callback must be called once with no groups.
    EXPECT_EQ((std::vector<std::vector<int>>{{}}), empty.muses);
  }
}

//=================================================================================================
// The independent check.

TEST(ApiCheck, VerdictsOnClaimedSets) {
  // Groups 2, 5, 7 are the one MUS: x1, x1 -> x2, not x2; the others hold
  // with x3; group 4 is empty of clauses... as no group: 4 is unused.
  const Gcnf f = gcnfOf({{1, {3}}, {2, {-1, 2}}, {3, {3, -1}}, {5, {1}}, {6, {3, 2}}, {7, {-2}}, {8, {3, 1}}, {0, {3, 4}}});
  struct Claim {
    const char* name;
    std::vector<int64_t> groups;
    bool unsat;
    // Each list follows the order of the claim. A number that is repeated is listed once for every
    // occurrence after its first.
    std::vector<int64_t> not_critical, unknown, repeated;
    bool mus;
  };
  // In the superset, taking out 1 or 8 leaves 2, 5 and 7, still unsatisfiable, so just those two
  // are not critical. For {2, 5, 5, 7, 2, 5} the repeats are 5, 2, 5. Group 0 counts as unknown,
  // since hard clauses cannot be claimed. Unknown or repeated numbers deny the set the name of MUS
  // even when its groups are unsatisfiable and all critical.
  const std::vector<Claim> claims = {
      {"the MUS", {2, 5, 7}, true, {}, {}, {}, true},
      {"the MUS out of order", {7, 2, 5}, true, {}, {}, {}, true},
      {"a superset", {1, 2, 5, 7, 8}, true, {1, 8}, {}, {}, false},
      {"every group", {1, 2, 3, 5, 6, 7, 8}, true, {1, 3, 6, 8}, {}, {}, false},
      {"a satisfiable subset", {2, 5}, false, {}, {}, {}, false},
      {"nothing", {}, false, {}, {}, {}, false},
      {"unknown numbers", {2, 5, 7, 4, 0, -3, 99}, true, {}, {4, 0, -3, 99}, {}, false},
      {"repeated numbers", {2, 5, 5, 7, 2, 5}, true, {}, {}, {5, 2, 5}, false},
  };
  // One problem serves all the claims: a check fixes it against new clauses but does not prevent
  // further checks.
  zelkor::Problem p = problemOf(f);
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.name);
    const zelkor::CheckResult r = zelkor::check(p, c.groups);
    EXPECT_EQ(c.unsat, r.unsatisfiable);
    EXPECT_EQ(c.not_critical, r.not_critical);
    EXPECT_EQ(c.unknown, r.unknown);
    EXPECT_EQ(c.repeated, r.repeated);
    EXPECT_EQ(c.mus, r.isMus());
  }
  // A problem whose hard clauses alone are unsatisfiable has the empty MUS.
  zelkor::Problem hard = problemOf(gcnfOf({{0, {1}}, {0, {-1}}, {2, {2}}}));
  EXPECT_TRUE(zelkor::check(hard, {}).isMus());
  // Group 2 can go because the hard clauses contradict each other without it, so a set of one
  // group is already too large.
  const zelkor::CheckResult extra = zelkor::check(hard, {2});
  EXPECT_FALSE(extra.isMus());
  EXPECT_EQ((std::vector<int64_t>{2}), extra.not_critical);
}

// Nothing is printed unless the options ask for reports: not by the
// check's CaDiCaL, which has something to say about a clause false at the
// root, nor by the runs.
TEST(ApiCheck, PrintsNothing) {
  // A child process is used so that everything written to its output and error streams can be
  // captured. Its verdict comes back as the exit status, 0 when all the answers were right.
  const ProcResult r = runInChild([] {
    zelkor::Problem hard = problemOf(gcnfOf({{0, {1}}, {0, {-1}}, {2, {2}}, {3, {}}}));
    // Group 3 is an empty clause and unsatisfiable by itself, but the hard clauses already are, so
    // {3} is not minimal.
    const bool ok = zelkor::check(hard, {}).isMus() && !zelkor::check(hard, {3}).isMus();
    // The empty clause is hard this time, which makes the formula false before any search, in a
    // run and not in a check.
    zelkor::Problem p = problemOf(gcnfOf({{1, {1}}, {2, {-1}}, {0, {}}}));
    zelkor::Options o;
    o.backend = "cadical";
    return ok && zelkor::findMus(p, o).status == Status::Minimal ? 0 : 1;
  });
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.err);
}

}  // namespace
