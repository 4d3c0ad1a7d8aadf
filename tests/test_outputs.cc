// The files and lines the output options ask for, as the binary writes them
// into its working directory: names derived from the input name, line
// formats, the running numbers shared by index lines, per-set files and time
// lines, and what each written set claims: a MUS file is unsatisfiable and
// minimal (cadical), an MSS file is satisfiable, every index line is a
// minimal set of the input (brute force). Files that cannot be created cost
// only their own output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using namespace zelkortest;

namespace {

const std::string kBuild = ZELKOR_BUILD_DIR;

// Deletion without model rotation: every group the extraction proves
// critical then comes from a satisfiable test and is reported as a one-group
// correction set, so single-MUS runs produce correction-set output too.
const std::vector<std::string> kEngine = {"-verb=0", "-backend=minisat", "-alg=delete", "-no-mr"};
const std::vector<std::string> kDefaults = {"-verb=0"};

const std::vector<std::string> kAllOutputs = {"-print-core",      "-print-gmus",  "-print-core-indices", "-print-muses",
                                              "-print-muses-cnf", "-print-mcses", "-print-msses-cnf",    "-all-times"};

std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ProcResult zelkorIn(const std::string& cwd, const std::vector<std::string>& opts, const std::string& input,
                    const std::vector<std::string>& engine = kEngine) {
  std::vector<std::string> args = {ZELKOR_BIN};
  args.insert(args.end(), engine.begin(), engine.end());
  args.insert(args.end(), opts.begin(), opts.end());
  args.push_back(input);
  return runProcess(args, cwd);
}

// "1 3 7 0" -> {1, 3, 7}; the line must be ascending numbers each followed
// by one blank, then 0.
std::vector<int> parseIndexLine(const std::string& line) {
  std::vector<int> out;
  std::istringstream in(line);
  int x;
  while (in >> x && x != 0) out.push_back(x);
  std::string rebuilt;
  for (int g : out) rebuilt += std::to_string(g) + " ";
  EXPECT_EQ(rebuilt + "0", line);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end())) << line;
  return out;
}

// Time lines "U n : t" / "S n : t": numbered 1, 2, ... in order, times
// never decreasing. Returns how many there are.
size_t checkTimeLines(const std::string& out, char tag) {
  size_t n = 0;
  double last = 0;
  for (const std::string& l : linesOf(out)) {
    if (l.size() < 2 || l[0] != tag || l[1] != ' ') continue;
    unsigned num = 0;
    double t = -1;
    char end = 0;
    EXPECT_EQ(2, sscanf(l.c_str() + 2, "%u : %lf%c", &num, &t, &end)) << l;
    EXPECT_EQ(++n, num) << l;
    EXPECT_LE(last, t) << l;
    EXPECT_NE(std::string::npos, l.find('.')) << l;
    last = t;
  }
  return n;
}

struct Dimacs {
  std::string header;
  std::vector<Clause> clauses;
  std::vector<int> groups;  // gcnf only, per clause
};

Dimacs readOutput(const std::string& path, bool gcnf) {
  bool ok = false;
  std::vector<std::string> ls = linesOf(slurp(path, &ok));
  Dimacs d;
  EXPECT_TRUE(ok) << path;
  if (ls.empty()) return d;
  d.header = ls[0];
  for (size_t i = 1; i < ls.size(); i++) {
    std::string l = ls[i];
    if (gcnf) {
      size_t close = l.find("} ");
      EXPECT_TRUE(l.size() > 0 && l[0] == '{' && close != std::string::npos) << l;
      if (close == std::string::npos) continue;
      d.groups.push_back(atoi(l.substr(1, close - 1).c_str()));
      l = l.substr(close + 2);
    }
    Clause c;
    std::istringstream in(l);
    int x;
    while (in >> x && x != 0) c.push_back(x);
    std::string rebuilt;
    for (int y : c) rebuilt += std::to_string(y) + " ";
    EXPECT_EQ(rebuilt + "0", l) << path;
    d.clauses.push_back(c);
  }
  return d;
}

int maxVar(const std::vector<Clause>& cls) {
  int m = 0;
  for (const Clause& c : cls)
    for (int l : c) m = std::max(m, std::abs(l));
  return std::max(m, 1);
}

Cnf asCnf(const std::vector<Clause>& cls) {
  Cnf f;
  for (const Clause& c : cls) f.add(c);
  return f;
}

std::vector<Clause> clausesOf(const Gcnf& f, int g) {
  std::vector<Clause> out;
  for (const auto& gc : f.clauses)
    if (gc.first == g) out.push_back(gc.second);
  return out;
}

std::vector<Clause> sorted(std::vector<Clause> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The hard clauses, then the groups, each group in file order.
std::vector<Clause> musClauses(const Gcnf& f, const std::vector<int>& groups) {
  std::vector<Clause> out = clausesOf(f, 0);
  for (int g : groups)
    for (const Clause& c : clausesOf(f, g)) out.push_back(c);
  return out;
}

std::vector<Clause> mssClauses(const Gcnf& f, const std::vector<int>& mcs) {
  std::vector<Clause> out;
  for (int g = 1; g <= f.maxGroup; g++)
    if (std::find(mcs.begin(), mcs.end(), g) == mcs.end())
      for (const Clause& c : clausesOf(f, g)) out.push_back(c);
  return out;
}

void checkCnfHeader(const Dimacs& d, const std::string& what) {
  EXPECT_EQ("p cnf " + std::to_string(maxVar(d.clauses)) + " " + std::to_string(d.clauses.size()), d.header) << what;
}

// A MUS file holds the hard clauses first, then exactly the clauses of the
// groups named, and is a group MUS by cadical's answers.
// The .min.gcnf file holds exactly the hard clauses and the MUS groups'
// clauses, each tagged with its group, in any order.
void expectMinGcnfClauses(const Gcnf& f, const Dimacs& g, const std::vector<int>& mus) {
  std::vector<std::pair<int, Clause>> tagged, expected;
  for (size_t i = 0; i < g.clauses.size(); i++) tagged.push_back({g.groups[i], g.clauses[i]});
  for (const auto& gc : f.clauses)
    if (gc.first == 0 || std::binary_search(mus.begin(), mus.end(), gc.first)) expected.push_back(gc);
  std::sort(tagged.begin(), tagged.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, tagged);
}

void checkMusFile(const Gcnf& f, const std::string& path, const std::vector<int>& groups) {
  SCOPED_TRACE(path);
  Dimacs d = readOutput(path, false);
  checkCnfHeader(d, path);
  std::vector<Clause> hard = clausesOf(f, 0);
  ASSERT_LE(hard.size(), d.clauses.size());
  EXPECT_EQ(hard, std::vector<Clause>(d.clauses.begin(), d.clauses.begin() + hard.size()));
  EXPECT_EQ(sorted(musClauses(f, groups)), sorted(d.clauses));
  std::vector<Cnf> gs;
  for (int g : groups) gs.push_back(asCnf(clausesOf(f, g)));
  EXPECT_EQ("", oracle().checkGroupMUS(asCnf(hard), gs));
}

struct SetOutputs {
  std::vector<std::vector<int>> mcses, muses;
};

// Index lines, per-set files and time lines of one run, checked against each
// other and against the input.
void checkSetOutputs(const std::string& dir, const std::string& stem, const Gcnf& f, const ProcResult& r,
                     SetOutputs& so) {
  std::set<std::string> files = filesIn(dir);
  for (const std::string& l : linesOf(slurp(dir + "/" + stem + ".mcs"))) so.mcses.push_back(parseIndexLine(l));
  for (const std::string& l : linesOf(slurp(dir + "/" + stem + ".mus"))) so.muses.push_back(parseIndexLine(l));
  for (const auto& m : so.mcses) EXPECT_TRUE(isMCS(f, m)) << "not an MCS: " << ::testing::PrintToString(m);
  for (const auto& m : so.muses) EXPECT_TRUE(isMUS(f, m)) << "not a MUS: " << ::testing::PrintToString(m);

  // The n-th per-set file belongs to the n-th index line; there is none
  // past the last.
  std::vector<Cnf> msses;
  for (size_t n = 1; n <= so.mcses.size(); n++) {
    std::string name = stem + ".mss." + std::to_string(n) + ".cnf";
    ASSERT_TRUE(files.count(name)) << name;
    Dimacs d = readOutput(dir + "/" + name, false);
    checkCnfHeader(d, name);
    EXPECT_EQ(mssClauses(f, so.mcses[n - 1]), d.clauses) << name;
    msses.push_back(asCnf(d.clauses));
  }
  EXPECT_FALSE(files.count(stem + ".mss." + std::to_string(so.mcses.size() + 1) + ".cnf"));
  for (Answer a : oracle().solveAll(msses)) EXPECT_EQ(Answer::Sat, a);
  for (size_t n = 1; n <= so.muses.size(); n++) {
    std::string name = stem + ".mus." + std::to_string(n) + ".cnf";
    ASSERT_TRUE(files.count(name)) << name;
    checkMusFile(f, dir + "/" + name, so.muses[n - 1]);
  }
  EXPECT_FALSE(files.count(stem + ".mus." + std::to_string(so.muses.size() + 1) + ".cnf"));
  EXPECT_EQ(so.mcses.size(), checkTimeLines(r.out, 'S'));
  EXPECT_EQ(so.muses.size(), checkTimeLines(r.out, 'U'));
}

// A CNF with several MUSes and MCSes over five variables: two chains to a
// contradiction share their ends, plus clauses no MUS needs.
Gcnf cnfFixture() {
  Gcnf f;
  const std::vector<Clause> cls = {{1}, {-1, 2}, {-2, 3}, {-3}, {-1, 4}, {-4, 3}, {5, 2}, {-5, 1}, {2, -3}};
  int g = 0;
  for (const Clause& c : cls) f.add(++g, c);
  return f;
}

// Hard clauses make x1 -> x2 and x3; groups of several clauses and an
// empty group 5. MUSes {1,2}, {1,4}, {2,3,6}, {2,3,7}.
Gcnf gcnfFixture() {
  Gcnf f;
  f.add(0, {-1, 2});
  f.add(0, {-1, 3});
  f.add(1, {1});
  f.add(1, {4, -2});
  f.add(2, {-2, -4});
  f.add(2, {-3, -4});
  f.add(3, {4});
  f.add(4, {-3});
  f.add(6, {1, 2, 3});
  f.add(7, {2});
  f.add(7, {-4, 2});
  return f;
}

std::string gzipTo(const std::string& path, const std::string& text) {
  gzFile g = gzopen(path.c_str(), "wb9");
  if (g == nullptr || gzwrite(g, text.data(), (unsigned)text.size()) != (int)text.size()) abort();
  gzclose(g);
  return path;
}

struct NameCase {
  const char* name;
  std::string input;  // as passed, relative to the working directory
  bool gcnf, gz;
  std::string mincnf, mingcnf, stem;
};

TEST(Outputs, SingleMusRunWritesEveryRequestedOutput) {
  const std::vector<NameCase> cases = {
      {"cnf in a subdirectory", "data/x.cnf", false, false, "x.min.cnf", "x.cnf.min.gcnf", "x"},
      {"gcnf", "y.gcnf", true, false, "y.gcnf.min.cnf", "y.min.gcnf", "y.gcnf"},
      {"compressed cnf", "data/z.cnf.gz", false, true, "z.cnf.gz.min.cnf", "z.cnf.gz.min.gcnf", "z.cnf.gz"},
      {"no suffix", "w", false, false, "w.min.cnf", "w.min.gcnf", "w"},
  };
  size_t sets = 0;
  for (const auto& engine : {kEngine, kDefaults})
    for (const NameCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(engine));
      TempDir dir(kBuild + "/test_outputs");
      mkdir((dir.path + "/data").c_str(), 0700);
      Gcnf f = c.gcnf ? gcnfFixture() : cnfFixture();
      std::string text = c.gcnf ? toGcnf(f) : toDimacs(f.flatten());
      if (c.gz)
        gzipTo(dir.path + "/" + c.input, text);
      else
        writeFileIn(dir.path, c.input, text);
      std::set<std::string> before = filesIn(dir.path);

      std::vector<std::string> opts = kAllOutputs;
      opts.push_back("-print-witnesses");
      ProcResult r = zelkorIn(dir.path, opts, c.input, engine);
      ASSERT_TRUE(r.exited()) << r.signal;
      ASSERT_EQ(0, r.status) << r.out << r.err;
      EXPECT_EQ("", r.err);

      // Verdict, then the three announcements, then the sorted index line.
      std::vector<std::string> ls = linesOf(r.out);
      ASSERT_LE(6u, ls.size()) << r.out;
      size_t n = ls.size();
      EXPECT_EQ("MINIMAL", ls[n - 6]);
      EXPECT_EQ(0u, ls[n - 5].find("MUS size "));
      EXPECT_EQ("printing witnesses to '" + c.stem + ".wit'", ls[n - 4]);
      EXPECT_EQ("printing core to '" + c.mincnf + "'", ls[n - 3]);
      EXPECT_EQ("printing gMUS to '" + c.mingcnf + "'", ls[n - 2]);
      ASSERT_EQ(0u, ls[n - 1].find("v "));
      std::vector<int> mus = parseIndexLine(ls[n - 1].substr(2));
      EXPECT_EQ("MUS size " + std::to_string(mus.size()) + "/" + std::to_string(f.softGroups().size()), ls[n - 5]);

      // The witnesses certify the MUS of the index line.
      std::vector<std::string> check = {ZELKOR_CHECK_BIN, "-tmpdir=" + dir.path,
                                        "-witnesses=" + dir.path + "/" + c.stem + ".wit", dir.path + "/" + c.input};
      for (int g : mus) check.push_back(std::to_string(g));
      ProcResult cr = runProcess(check);
      EXPECT_EQ(0, cr.status) << cr.out << cr.err;

      checkMusFile(f, dir.path + "/" + c.mincnf, mus);
      Dimacs g = readOutput(dir.path + "/" + c.mingcnf, true);
      int top = mus.empty() ? 0 : mus.back();
      EXPECT_EQ("p gcnf " + std::to_string(maxVar(g.clauses)) + " " + std::to_string(g.clauses.size()) + "  " +
                    std::to_string(top),
                g.header);
      expectMinGcnfClauses(f, g, mus);

      SetOutputs so;
      checkSetOutputs(dir.path, c.stem, f, r, so);
      sets += so.mcses.size();

      // Nothing but the named files is created.
      std::set<std::string> made = filesIn(dir.path);
      for (const std::string& b : before) made.erase(b);
      std::set<std::string> want = {c.mincnf, c.mingcnf, c.stem + ".mus", c.stem + ".mcs", c.stem + ".wit"};
      for (size_t i = 1; i <= so.mcses.size(); i++) want.insert(c.stem + ".mss." + std::to_string(i) + ".cnf");
      for (size_t i = 1; i <= so.muses.size(); i++) want.insert(c.stem + ".mus." + std::to_string(i) + ".cnf");
      EXPECT_EQ(want, made);
    }
  EXPECT_LE(1u, sets);  // the set outputs were exercised at all
}

// Random small formulas: whatever the extraction reports, each written set
// is what its line says it is.
TEST(Outputs, WrittenSetsHoldOnRandomFormulas) {
  Rng rng(20261220);
  int runs = 0;
  for (int i = 0; i < 40 && runs < 12; i++) {
    Cnf base = randomKSat(rng, 6, 30, 3);
    if (oracle().solve(base) != Answer::Unsat) continue;
    Gcnf f = groupClauses(rng, base, 0.15, 3, 0.1);
    if (oracle().solve(f.subset({})) == Answer::Unsat) continue;  // hard part alone unsatisfiable
    runs++;
    SCOPED_TRACE("formula " + std::to_string(i));
    TempDir dir(kBuild + "/test_outputs");
    writeFileIn(dir.path, "r.gcnf", toGcnf(f));
    ProcResult r = zelkorIn(dir.path, kAllOutputs, "r.gcnf", i % 2 ? kEngine : kDefaults);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    std::vector<std::string> ls = linesOf(r.out);
    ASSERT_FALSE(ls.empty());
    std::vector<int> mus = parseIndexLine(ls.back().substr(2));
    checkMusFile(f, dir.path + "/r.gcnf.min.cnf", mus);
    SetOutputs so;
    checkSetOutputs(dir.path, "r.gcnf", f, r, so);
  }
  EXPECT_LE(6, runs);
}

// A literal repeated within a clause counts once: every file that prints
// clauses prints the clause with each literal once, in the order of first
// occurrence, and zelkor-check, reading the input the same way, verifies the
// set against the original file and against the written GCNF one.
TEST(Outputs, RepeatedLiteralsAreWrittenOnce) {
  Clause longer = {-2};  // long enough to be read by marks; subsumed by -2 3
  for (int round = 0; round < 3; round++)
    for (int v = 3; v <= 30; v++) longer.push_back(v);
  const std::vector<std::pair<int, Clause>> cls = {
      {0, {1, 1, 2}}, {1, {-1, -1}}, {2, {-2, 3, -2}}, {3, {-3, -3, -3}}, {4, {2, -1, 2, 1}}, {2, longer}};
  Gcnf as_written = gcnfOf(cls), as_read;
  for (const auto& gc : cls) {
    Clause once;
    for (int l : gc.second)
      if (std::find(once.begin(), once.end(), l) == once.end()) once.push_back(l);
    as_read.add(gc.first, once);
  }
  ASSERT_EQ((Clause{2, -1, 1}), as_read.clauses[4].second);
  for (bool gcnf : {true, false}) {
    SCOPED_TRACE(gcnf ? "gcnf" : "cnf");
    TempDir dir(kBuild + "/test_outputs");
    const std::string input = gcnf ? "r.gcnf" : "r.cnf";
    writeFileIn(dir.path, input, gcnf ? toGcnf(as_written) : toDimacs(as_written.flatten()));
    // Read as a CNF file, every clause is a group of its own.
    Gcnf f;
    if (gcnf)
      f = as_read;
    else
      for (const auto& gc : as_read.clauses) f.add((int)f.clauses.size() + 1, gc.second);
    const std::string stem = gcnf ? "r.gcnf" : "r";
    const std::string mingcnf = gcnf ? "r.min.gcnf" : "r.cnf.min.gcnf";
    std::vector<std::string> opts = kAllOutputs;
    opts.push_back("-print-witnesses");
    ProcResult r = zelkorIn(dir.path, opts, input);
    ASSERT_TRUE(r.exited()) << r.signal;
    ASSERT_EQ(0, r.status) << r.out << r.err;
    std::vector<std::string> ls = linesOf(r.out);
    ASSERT_FALSE(ls.empty());
    ASSERT_EQ(0u, ls.back().find("v ")) << r.out;
    const std::vector<int> mus = parseIndexLine(ls.back().substr(2));
    EXPECT_TRUE(isMUS(f, mus)) << ls.back();

    checkMusFile(f, dir.path + "/" + (gcnf ? "r.gcnf.min.cnf" : "r.min.cnf"), mus);
    Dimacs g = readOutput(dir.path + "/" + mingcnf, true);
    expectMinGcnfClauses(f, g, mus);
    SetOutputs so;
    checkSetOutputs(dir.path, stem, f, r, so);
    EXPECT_LE(1u, so.muses.size());

    for (const std::string& against : {input, mingcnf}) {
      SCOPED_TRACE("zelkor-check on " + against);
      std::vector<std::string> check = {ZELKOR_CHECK_BIN, "-tmpdir=" + dir.path, dir.path + "/" + against};
      for (int m : mus) check.push_back(std::to_string(m));
      ProcResult cr = runProcess(check);
      EXPECT_EQ(0, cr.status) << cr.out << cr.err;
      EXPECT_EQ("MUS VERIFIED\n", cr.out.substr(cr.out.size() < 13 ? 0 : cr.out.size() - 13));
    }
    std::vector<std::string> check = {ZELKOR_CHECK_BIN, "-tmpdir=" + dir.path,
                                      "-witnesses=" + dir.path + "/" + stem + ".wit", dir.path + "/" + input};
    for (int m : mus) check.push_back(std::to_string(m));
    ProcResult cr = runProcess(check);
    EXPECT_EQ(0, cr.status) << cr.out << cr.err;
  }
}

// Enumeration feeds every set sink: all MUSes and the correction sets
// met on the way, each with its file and time line.
TEST(Outputs, EnumerationWritesEverySet) {
  const std::vector<std::string> sets = {"-print-muses", "-print-muses-cnf", "-print-mcses", "-print-msses-cnf",
                                         "-all-times"};
  for (const char* alg : {"-all-alg=guided", "-all-alg=unguided"}) {
    for (bool gcnf : {false, true}) {
      SCOPED_TRACE(std::string(alg) + (gcnf ? " gcnf" : " cnf"));
      Gcnf f = gcnf ? gcnfFixture() : cnfFixture();
      GroundTruth gt = groundTruth(f);
      ASSERT_LE(2u, gt.muses.size());
      TempDir dir(kBuild + "/test_outputs");
      const std::string input = gcnf ? "e.gcnf" : "e.cnf", stem = gcnf ? "e.gcnf" : "e";
      writeFileIn(dir.path, input, gcnf ? toGcnf(f) : toDimacs(f.flatten()));
      std::vector<std::string> opts = sets;
      opts.push_back("-all-cores");
      opts.push_back(alg);
      ProcResult r = zelkorIn(dir.path, opts, input, kDefaults);
      ASSERT_EQ(0, r.status) << r.out << r.err;
      EXPECT_EQ("", r.err);
      std::vector<std::string> ls = linesOf(r.out);
      ASSERT_LE(2u, ls.size());
      EXPECT_EQ("ALL MUSES GENERATED", ls[ls.size() - 2]);
      EXPECT_EQ(std::to_string(gt.muses.size()) + " MUSes found", ls.back());
      SetOutputs so;
      checkSetOutputs(dir.path, stem, f, r, so);
      EXPECT_EQ(gt.muses.size(), so.muses.size());
      // Guided enumeration learns every correction set as an MCS.
      if (std::string(alg) == "-all-alg=guided") {
        EXPECT_LE(1u, so.mcses.size());
      }
    }
  }
}

// Regular files under dir, by their paths relative to it; subdirectories
// are walked, not listed.
std::set<std::string> filesUnder(const std::string& dir, const std::string& prefix = "") {
  std::set<std::string> out;
  for (const std::string& n : filesIn(dir + "/" + prefix)) {
    const std::string rel = prefix + n;
    if (isDir(dir + "/" + rel)) {
      for (const std::string& m : filesUnder(dir, rel + "/")) out.insert(m);
    } else {
      out.insert(rel);
    }
  }
  return out;
}

// Two pigeonhole copies over disjoint variables: a deletion run on it is
// still at its first refutation when the first status line appears.
struct TwoPigeonholes {
  Gcnf f;
  std::vector<std::vector<Clause>> copies{2};
  TwoPigeonholes() {
    for (int copy = 0; copy < 2; copy++) {
      Cnf php = pigeonhole(10);
      for (Clause c : php.clauses) {
        for (int& l : c) l += l > 0 ? copy * php.nvars : -copy * php.nvars;
        copies[copy].push_back(c);
        f.add(f.maxGroup + 1, c);
      }
    }
  }
  // Whether the clauses hold one copy whole: then they are unsatisfiable.
  bool holdsACopy(const std::vector<Clause>& cls) const {
    std::vector<Clause> written = sorted(cls);
    for (const auto& copy : copies) {
      std::vector<Clause> want = sorted(copy);
      if (std::includes(written.begin(), written.end(), want.begin(), want.end())) return true;
    }
    return false;
  }
};

// An extraction cut short reports its unsatisfiable subset as not known to
// be minimal: no MUS line, no MUS file, no time line, no witnesses. The
// subset, which holds one of the two pigeonhole copies whole, goes to files
// whose names say it is incomplete, and the MUS files and witnesses of an
// earlier run, which would pass for this run's result, are removed.
TEST(Outputs, InterruptedExtractionWritesNoMusSet) {
  const TwoPigeonholes php;
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    std::string subdir, stem, gstem;
  };
  const std::vector<Case> cases = {
      {"named after the input", {}, "", "p", "p.cnf"},
      {"-out", {"-out=res/s"}, "res", "res/s", "res/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(kBuild + "/test_outputs");
    writeFileIn(dir.path, "p.cnf", toDimacs(php.f.flatten()));
    if (!c.subdir.empty()) {
      ASSERT_EQ(0, mkdir((dir.path + "/" + c.subdir).c_str(), 0700));
    }
    for (const std::string& n : {c.stem + ".min.cnf", c.gstem + ".min.gcnf", c.stem + ".wit"})
      writeFileIn(dir.path, n, "earlier\n");
    ProcOptions o;
    o.cwd = dir.path;
    o.signal = SIGINT;
    o.signal_when = " % |\n";  // a status line: the search is running
    std::vector<std::string> args = {ZELKOR_BIN,     "-status-interval=1", "-backend=minisat", "-alg=delete",
                                     "-print-core",  "-print-gmus",        "-print-muses",     "-print-muses-cnf",
                                     "-all-mus-times", "-print-witnesses"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.push_back("p.cnf");
    ProcResult r = runProcess(args, o);
    ASSERT_TRUE(r.exited()) << r.signal;
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    ASSERT_NE(std::string::npos, r.out.find("\nINCOMPLETE MINIMIZATION\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nno witnesses: the minimization is incomplete\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nprinting incomplete core to '" + c.stem + ".incomplete.cnf'\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nprinting incomplete gMUS to '" + c.gstem + ".incomplete.gcnf'\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("printing core")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("printing gMUS")) << r.out;
    EXPECT_EQ(0u, checkTimeLines(r.out, 'U'));

    // No MUS file, no witnesses, no MUS line, no temporary file.
    EXPECT_EQ((std::set<std::string>{"p.cnf", c.stem + ".mus", c.stem + ".incomplete.cnf",
                                     c.gstem + ".incomplete.gcnf"}),
              filesUnder(dir.path));
    EXPECT_EQ("", slurp(dir.path + "/" + c.stem + ".mus"));

    Dimacs d = readOutput(dir.path + "/" + c.stem + ".incomplete.cnf", false);
    checkCnfHeader(d, "incomplete.cnf");
    EXPECT_TRUE(php.holdsACopy(d.clauses));
    // The same set as GCNF, each clause under its own group number.
    Dimacs g = readOutput(dir.path + "/" + c.gstem + ".incomplete.gcnf", true);
    EXPECT_EQ(sorted(d.clauses), sorted(g.clauses));
    ASSERT_EQ(g.clauses.size(), g.groups.size());
    int top = 0;
    for (size_t i = 0; i < g.clauses.size(); i++) {
      const int grp = g.groups[i];
      ASSERT_TRUE(grp >= 1 && grp <= php.f.maxGroup) << grp;
      EXPECT_EQ(php.f.clauses[grp - 1].second, g.clauses[i]);
      top = std::max(top, grp);
    }
    EXPECT_EQ("p gcnf " + std::to_string(maxVar(g.clauses)) + " " + std::to_string(g.clauses.size()) + "  " +
                  std::to_string(top),
              g.header);
  }
}

// A complete run's MUS files replace the incomplete set an earlier run left
// under the same stem; a kind of file the run does not write stays as it is.
TEST(Outputs, CompleteRunRemovesAnEarlierIncompleteSet) {
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    std::string subdir, stem, gstem;
    std::set<std::string> written, removed, kept;
  };
  const std::vector<Case> cases = {
      {"both files", {"-print-core", "-print-gmus"}, "", "x", "x.cnf", {"x.min.cnf", "x.cnf.min.gcnf"},
       {"x.incomplete.cnf", "x.cnf.incomplete.gcnf"}, {}},
      {"core only", {"-print-core"}, "", "x", "x.cnf", {"x.min.cnf"}, {"x.incomplete.cnf"},
       {"x.cnf.incomplete.gcnf"}},
      {"gMUS only", {"-print-gmus"}, "", "x", "x.cnf", {"x.cnf.min.gcnf"}, {"x.cnf.incomplete.gcnf"},
       {"x.incomplete.cnf"}},
      {"-out", {"-print-core", "-print-gmus", "-out=res/s"}, "res", "res/s", "res/s",
       {"res/s.min.cnf", "res/s.min.gcnf"}, {"res/s.incomplete.cnf", "res/s.incomplete.gcnf"}, {}},
  };
  Gcnf f = cnfFixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(kBuild + "/test_outputs");
    writeFileIn(dir.path, "x.cnf", toDimacs(f.flatten()));
    if (!c.subdir.empty()) {
      ASSERT_EQ(0, mkdir((dir.path + "/" + c.subdir).c_str(), 0700));
    }
    for (const std::string& n : {c.stem + ".incomplete.cnf", c.gstem + ".incomplete.gcnf"})
      writeFileIn(dir.path, n, "earlier\n");
    ProcResult r = zelkorIn(dir.path, c.opts, "x.cnf");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("", r.err);
    std::set<std::string> want = c.written;
    want.insert("x.cnf");
    for (const std::string& n : c.kept) {
      want.insert(n);
      EXPECT_EQ("earlier\n", slurp(dir.path + "/" + n)) << n;
    }
    EXPECT_EQ(want, filesUnder(dir.path));
    EXPECT_EQ(std::string::npos, r.out.find("incomplete")) << r.out;
  }
}

// A completed single-MUS run hands its MUS to the MUS sinks exactly once:
// one index line, one CNF file and one time line, the MUS of the "v" line,
// under either algorithm, and also when at most one candidate group is
// left before any algorithm starts.
TEST(Outputs, SingleMusRunReportsItsMusOnce) {
  struct Fixture {
    const char* name;
    Gcnf f;
  };
  std::vector<Fixture> fixtures = {{"cnf", cnfFixture()}, {"gcnf", gcnfFixture()}};
  {
    Gcnf g;  // the hard clauses falsify the only group
    g.add(0, {1});
    g.add(1, {-1});
    fixtures.push_back({"one group, falsified", g});
  }
  {
    Gcnf g;  // one group, not falsified by propagation
    g.add(0, {1, 2});
    g.add(0, {-1, 2});
    g.add(1, {-2});
    fixtures.push_back({"one group, refuted", g});
  }
  {
    Gcnf g;  // the hard clauses alone: the empty MUS
    g.add(0, {1});
    g.add(0, {-1});
    g.add(1, {2});
    fixtures.push_back({"hard part unsatisfiable", g});
  }
  {
    Gcnf g;  // group 1 satisfied by the hard clauses, group 2 falsified
    g.add(0, {1});
    g.add(1, {1, 2});
    g.add(2, {-1});
    g.add(3, {3});
    fixtures.push_back({"one group after filtering", g});
  }
  const std::vector<std::vector<std::string>> engines = {
      kEngine,
      {"-verb=0", "-alg=delete"},
      {"-verb=0", "-alg=delete", "-no-cs", "-backend=glucose"},
      {"-verb=0", "-alg=delete", "-amc", "-backend=minisat-simp"},
      kDefaults,
      {"-verb=0", "-no-first-core", "-backend=minisat"},
      {"-verb=0", "-amc"},
  };
  const std::vector<std::string> opts = {"-print-muses", "-print-muses-cnf", "-all-mus-times",
                                         "-print-core-indices"};
  for (const Fixture& fx : fixtures)
    for (const auto& engine : engines) {
      SCOPED_TRACE(std::string(fx.name) + " " + ::testing::PrintToString(engine));
      TempDir dir(kBuild + "/test_outputs");
      writeFileIn(dir.path, "m.gcnf", toGcnf(fx.f));
      ProcResult r = zelkorIn(dir.path, opts, "m.gcnf", engine);
      ASSERT_TRUE(r.exited()) << r.signal;
      ASSERT_EQ(0, r.status) << r.out << r.err;
      std::vector<std::string> ls = linesOf(r.out);
      ASSERT_LE(3u, ls.size()) << r.out;
      EXPECT_EQ("MINIMAL", ls[ls.size() - 3]);
      ASSERT_EQ(0u, ls.back().find("v "));
      const std::vector<int> mus = parseIndexLine(ls.back().substr(2));
      SetOutputs so;
      checkSetOutputs(dir.path, "m.gcnf", fx.f, r, so);
      ASSERT_EQ(1u, so.muses.size()) << slurp(dir.path + "/m.gcnf.mus");
      EXPECT_EQ(mus, so.muses[0]);
    }
}

// A run that never read its input (no such file, a syntax error, an
// interrupt while the file is opened) ends before any result file is
// created: the results of an earlier run stay as they were.
TEST(Outputs, ARunThatReadsNoInputLeavesEarlierResultsAlone) {
  struct Case {
    const char* name;
    std::string text;  // written as x.cnf; "" = no file; "fifo" = a pipe no one writes to
    int status;
  };
  const std::vector<Case> cases = {
      {"missing input", "", 1},
      {"syntax error", "p cnf 2 2\n1 -2 0\n2 x 0\n", 3},
      {"interrupted while opening", "fifo", 1},
  };
  const std::vector<std::string> earlier = {"x.mus", "x.mcs", "x.min.cnf", "x.cnf.min.gcnf", "x.mus.1.cnf",
                                            "x.mss.1.cnf", "x.wit"};
  for (bool enumerate : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (enumerate ? " -all-cores" : ""));
      TempDir dir(kBuild + "/test_outputs");
      for (const std::string& n : earlier) writeFileIn(dir.path, n, "earlier " + n + "\n");
      if (c.text == "fifo")
        ASSERT_EQ(0, mkfifo((dir.path + "/x.cnf").c_str(), 0600));
      else if (!c.text.empty())
        writeFileIn(dir.path, "x.cnf", c.text);
      std::set<std::string> before = filesIn(dir.path);
      std::vector<std::string> args = {ZELKOR_BIN, "-verb=0"};
      args.insert(args.end(), kAllOutputs.begin(), kAllOutputs.end());
      args.push_back(enumerate ? "-all-cores" : "-print-witnesses");
      args.push_back("x.cnf");
      ProcOptions o;
      o.cwd = dir.path;
      if (c.text == "fifo") {
        o.signal = SIGINT;
        o.signal_after_ms = 300;
      }
      ProcResult r = runProcess(args, o);
      ASSERT_TRUE(r.exited()) << r.signal;
      EXPECT_EQ(c.status, r.status) << r.out << r.err;
      EXPECT_EQ(before, filesIn(dir.path));
      for (const std::string& n : earlier) EXPECT_EQ("earlier " + n + "\n", slurp(dir.path + "/" + n)) << n;
    }
}

// Each option adds its own output and nothing else.
TEST(Outputs, EachOptionAloneAddsOnlyItsOutput) {
  struct Case {
    std::vector<std::string> opts;
    std::set<std::string> files;  // besides the input
    bool mcs_times, mus_times, announce_core, announce_gmus;
  };
  const std::vector<Case> cases = {
      {{}, {}, false, false, false, false},
      {{"-print-core"}, {"x.min.cnf"}, false, false, true, false},
      {{"-print-gmus"}, {"x.cnf.min.gcnf"}, false, false, false, true},
      {{"-print-mcses"}, {"x.mcs"}, false, false, false, false},
      {{"-print-muses"}, {"x.mus"}, false, false, false, false},
      {{"-print-witnesses"}, {"x.wit"}, false, false, false, false},
      {{"-all-mcs-times"}, {}, true, false, false, false},
      {{"-all-mus-times"}, {}, false, true, false, false},
      {{"-all-times"}, {}, true, true, false, false},
  };
  Gcnf f = cnfFixture();
  // The same run with the index files requested: how many sets there are,
  // and what standard output says when no option adds to it.
  TempDir ref(kBuild + "/test_outputs");
  writeFileIn(ref.path, "x.cnf", toDimacs(f.flatten()));
  ProcResult plain = zelkorIn(ref.path, {"-print-mcses", "-print-muses"}, "x.cnf");
  ASSERT_EQ(0, plain.status);
  size_t nmcs = linesOf(slurp(ref.path + "/x.mcs")).size(), nmus = linesOf(slurp(ref.path + "/x.mus")).size();
  ASSERT_LE(1u, nmcs);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    TempDir dir(kBuild + "/test_outputs");
    writeFileIn(dir.path, "x.cnf", toDimacs(f.flatten()));
    ProcResult r = zelkorIn(dir.path, c.opts, "x.cnf");
    ASSERT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    std::set<std::string> made = filesIn(dir.path);
    made.erase("x.cnf");
    EXPECT_EQ(c.files, made);
    EXPECT_EQ(c.mcs_times ? nmcs : 0u, checkTimeLines(r.out, 'S'));
    EXPECT_EQ(c.mus_times ? nmus : 0u, checkTimeLines(r.out, 'U'));
    EXPECT_EQ(c.announce_core, r.out.find("printing core to 'x.min.cnf'\n") != std::string::npos);
    EXPECT_EQ(c.announce_gmus, r.out.find("printing gMUS to 'x.cnf.min.gcnf'\n") != std::string::npos);
    // Without the lines the option adds, standard output is that of the
    // plain run.
    std::string rest;
    for (const std::string& l : linesOf(r.out))
      if (l.compare(0, 2, "S ") != 0 && l.compare(0, 2, "U ") != 0 && l.compare(0, 9, "printing ") != 0)
        rest += l + "\n";
    EXPECT_EQ(plain.out, rest);
  }
}

// Files in the way of every output: a directory of the same name cannot be
// replaced by a file, whatever the user's rights; a link to /dev/full opens
// but takes no data; a file size limit of 0 fails every write as a full
// disk does. The verdict and the standard output stay the same, each lost
// file is named once on standard error, and a file written whole leaves
// nothing behind when it fails. A link is replaced by the file written
// whole, while the index files, written line by line, write through it.
TEST(Outputs, UnwritableFilesLoseOnlyTheirOwnOutput) {
  Gcnf f = cnfFixture();
  TempDir ok(kBuild + "/test_outputs");
  writeFileIn(ok.path, "x.cnf", toDimacs(f.flatten()));
  const std::vector<std::string> opts = {"-print-core",      "-print-gmus",      "-print-core-indices",
                                         "-print-muses",      "-print-mcses",     "-print-muses-cnf",
                                         "-print-msses-cnf", "-print-witnesses"};
  ProcResult good = zelkorIn(ok.path, opts, "x.cnf");
  ASSERT_EQ(0, good.status);
  std::set<std::string> names = filesIn(ok.path);
  names.erase("x.cnf");
  ASSERT_TRUE(names.count("x.mss.1.cnf"));
  ASSERT_TRUE(names.count("x.mus.1.cnf"));
  const std::set<std::string> index = {"x.mus", "x.mcs"};

  // A full disk loses nothing of a file that gets no data.
  std::set<std::string> written;
  for (const std::string& n : names)
    if (!slurp(ok.path + "/" + n).empty()) written.insert(n);
  std::set<std::string> written_index;
  for (const std::string& n : index)
    if (written.count(n)) written_index.insert(n);
  ASSERT_FALSE(written_index.empty());
  enum How { Directory, Link, SizeLimit };
  struct Case {
    const char* name;
    How how;
    std::string warning;
    std::set<std::string> named;
  };
  const std::vector<Case> cases = {
      {"directory", Directory, "WARNING! Could not open output file: ", names},
      {"link to /dev/full", Link, "WARNING! Could not write output file: ", written_index},
      {"file size limit", SizeLimit, "WARNING! Could not write output file: ", written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir blocked(kBuild + "/test_outputs");
    writeFileIn(blocked.path, "x.cnf", toDimacs(f.flatten()));
    for (const std::string& n : names) {
      const std::string p = blocked.path + "/" + n;
      if (c.how == Directory) {
        ASSERT_EQ(0, mkdir(p.c_str(), 0700)) << n;
      } else if (c.how == Link) {
        ASSERT_EQ(0, symlink("/dev/full", p.c_str())) << n;
      }
    }
    std::vector<std::string> args;
    if (c.how == SizeLimit) {
      // SIGXFSZ ignored: a write past the limit fails with EFBIG instead
      // of ending the process; the ignored state survives exec.
      args = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\"", "sh"};
    }
    args.push_back(ZELKOR_BIN);
    args.insert(args.end(), kEngine.begin(), kEngine.end());
    args.insert(args.end(), opts.begin(), opts.end());
    args.push_back("x.cnf");
    ProcResult r = runProcess(args, blocked.path);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(good.out, r.out);
    std::vector<std::string> warnings = linesOf(r.err);
    std::set<std::string> named;
    for (const std::string& w : warnings) {
      ASSERT_EQ(0u, w.find(c.warning)) << w;
      named.insert(w.substr(c.warning.size()));
    }
    EXPECT_EQ(warnings.size(), named.size());
    EXPECT_EQ(c.named, named);
    std::set<std::string> left = filesIn(blocked.path);
    left.erase("x.cnf");
    switch (c.how) {
      case Directory:
        EXPECT_EQ(names, left);
        for (const std::string& n : names) {
          EXPECT_TRUE(isDir(blocked.path + "/" + n)) << n;
          EXPECT_TRUE(filesIn(blocked.path + "/" + n).empty()) << n;
        }
        break;
      case Link:
        EXPECT_EQ(names, left);
        for (const std::string& n : names) {
          struct stat st;
          ASSERT_EQ(0, lstat((blocked.path + "/" + n).c_str(), &st)) << n;
          // A link to /dev/full is never read: it has no end.
          const bool link = S_ISLNK(st.st_mode);
          EXPECT_EQ(index.count(n) == 1, link) << n;
          if (!link) {
            EXPECT_EQ(slurp(ok.path + "/" + n), slurp(blocked.path + "/" + n)) << n;
          }
        }
        break;
      case SizeLimit: {
        // The index files were opened before their lines failed; a file
        // written whole is there complete or not at all.
        std::set<std::string> want;
        for (const std::string& n : names)
          if (index.count(n) || !written.count(n)) want.insert(n);
        EXPECT_EQ(want, left);
        for (const std::string& n : want) EXPECT_EQ("", slurp(blocked.path + "/" + n)) << n;
        break;
      }
    }
  }
}

// Standard output with the time of each time line cut off.
std::string withoutTimes(const std::string& out) {
  std::string kept;
  for (const std::string& l : linesOf(out)) {
    const bool timed = l.size() > 2 && (l[0] == 'U' || l[0] == 'S') && l[1] == ' ';
    kept += (timed ? l.substr(0, l.find(" : ")) : l) + "\n";
  }
  return kept;
}

// -out=PATH names every result file PATH plus its suffix, wherever the
// input is and whatever its suffix: the files are those the same run writes
// when they are named after the input, byte for byte, the announcements name
// them so, and nothing else is made, neither in the working directory nor
// as a temporary file.
TEST(Outputs, OutStemNamesEveryResultFile) {
  ProcResult help = runProcess({ZELKOR_BIN, "--help-verb"});
  EXPECT_NE(std::string::npos, help.err.find("  -out        = <string>\n")) << help.err;
  EXPECT_NE(std::string::npos,
            help.err.find("Stem of every result file of the run: PATH.min.cnf, PATH.mus, ... (extension)"));

  struct Input {
    const char* name;
    std::string input;
    bool gcnf, gz;
    std::string stem, gstem;  // of the files named after the input
  };
  const std::vector<Input> inputs = {
      {"cnf in a subdirectory", "data/x.cnf", false, false, "x", "x.cnf"},
      {"gcnf", "y.grp.gcnf", true, false, "y.grp.gcnf", "y.grp"},
      {"compressed cnf", "data/z.cnf.gz", false, true, "z.cnf.gz", "z.cnf.gz"},
  };
  std::vector<std::string> single = kAllOutputs, enumeration = {"-all-cores", "-print-muses", "-print-muses-cnf",
                                                                 "-print-mcses", "-print-msses-cnf", "-all-times"};
  single.push_back("-print-witnesses");
  struct Run {
    const char* name;
    std::vector<std::string> opts;
  };
  const std::vector<Run> runs = {{"single MUS", single}, {"enumeration", enumeration}};
  for (const Input& in : inputs)
    for (const Run& run : runs) {
      Gcnf f = in.gcnf ? gcnfFixture() : cnfFixture();
      const std::string text = in.gcnf ? toGcnf(f) : toDimacs(f.flatten());
      auto setUp = [&](const std::string& dir) {
        mkdir((dir + "/data").c_str(), 0700);
        if (in.gz)
          gzipTo(dir + "/" + in.input, text);
        else
          writeFileIn(dir, in.input, text);
      };
      TempDir plain(kBuild + "/test_outputs");
      setUp(plain.path);
      ProcResult want = zelkorIn(plain.path, run.opts, in.input);
      ASSERT_EQ(0, want.status) << want.out << want.err;
      std::set<std::string> defaults = filesUnder(plain.path);
      defaults.erase(in.input);
      ASSERT_LE(5u, defaults.size());

      TempDir dir(kBuild + "/test_outputs");
      setUp(dir.path);
      ASSERT_EQ(0, mkdir((dir.path + "/res").c_str(), 0700));
      // A stem relative to the working directory, an absolute one, one
      // without a directory.
      for (const std::string& out : {std::string("res/s"), dir.path + "/res/abs", std::string("t")}) {
        SCOPED_TRACE(std::string(in.name) + ", " + run.name + ", -out=" + out);
        std::set<std::string> before = filesUnder(dir.path);
        std::vector<std::string> opts = run.opts;
        opts.push_back("-out=" + out);
        ProcResult r = zelkorIn(dir.path, opts, in.input);
        ASSERT_EQ(0, r.status) << r.out << r.err;
        EXPECT_EQ("", r.err);
        const std::string rel = out.compare(0, dir.path.size() + 1, dir.path + "/") == 0
                                    ? out.substr(dir.path.size() + 1)
                                    : out;
        std::string announced = want.out;
        std::set<std::string> made;
        for (const std::string& d : defaults) {
          const std::string suffix = d == in.gstem + ".min.gcnf" ? ".min.gcnf" : d.substr(in.stem.size());
          ASSERT_TRUE(d == in.gstem + ".min.gcnf" || d.compare(0, in.stem.size() + 1, in.stem + ".") == 0) << d;
          made.insert(rel + suffix);
          EXPECT_EQ(slurp(plain.path + "/" + d), slurp(dir.path + "/" + rel + suffix)) << d;
          const size_t at = announced.find("'" + d + "'\n");
          if (at != std::string::npos) announced.replace(at + 1, d.size(), out + suffix);
        }
        EXPECT_EQ(withoutTimes(announced), withoutTimes(r.out));
        std::set<std::string> now = filesUnder(dir.path);
        for (const std::string& b : before) now.erase(b);
        EXPECT_EQ(made, now);
      }
    }
}

// A stem that cannot hold the result files is refused before the input is
// read (standard output stays empty) and before any file is made.
TEST(Outputs, OutStemThatCannotHoldFilesIsRefused) {
  struct Case {
    std::string out, err;
  };
  const std::string head = "ERROR! Cannot write results to -out=";
  const std::vector<Case> cases = {
      {"nodir/x", head + "nodir/x: nodir: No such file or directory\n"},
      {"nodir/deeper/x", head + "nodir/deeper/x: nodir/deeper: No such file or directory\n"},
      {"x.cnf/x", head + "x.cnf/x: x.cnf: Not a directory\n"},
      {"res/", head + "res/: no file name\n"},
      {"", head + ": no file name\n"},
  };
  for (bool enumerate : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE("-out=" + c.out + (enumerate ? " -all-cores" : ""));
      TempDir dir(kBuild + "/test_outputs");
      writeFileIn(dir.path, "x.cnf", toDimacs(cnfFixture().flatten()));
      ASSERT_EQ(0, mkdir((dir.path + "/res").c_str(), 0700));
      std::vector<std::string> opts = kAllOutputs;
      opts.push_back(enumerate ? "-all-cores" : "-print-witnesses");
      opts.push_back("-out=" + c.out);
      ProcResult r = zelkorIn(dir.path, opts, "x.cnf");
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("", r.out);
      EXPECT_EQ(c.err, r.err);
      EXPECT_EQ((std::set<std::string>{"res", "x.cnf"}), filesIn(dir.path));
      EXPECT_TRUE(filesIn(dir.path + "/res").empty());
    }
}

// k variables, each forced by two unit clauses of its own, against one
// clause they all falsify: every MUS is that clause with one unit of each
// variable, 2^k of them, so an enumeration runs for as long as a test lets
// it and finds MUSes all the way.
Gcnf manyMuses(int k) {
  Gcnf f;
  Clause all;
  for (int v = 1; v <= k; v++) {
    f.add(f.maxGroup + 1, {v});
    f.add(f.maxGroup + 1, {v});
    all.push_back(-v);
  }
  f.add(f.maxGroup + 1, all);
  return f;
}

// "1 3 0" -> {1, 3}; false for anything but ascending group numbers of f,
// each followed by one blank, then 0.
bool readIndexLine(const Gcnf& f, const std::string& line, std::vector<int>& groups) {
  groups.clear();
  std::string rebuilt;
  std::istringstream in(line);
  for (int x; in >> x && x != 0;) {
    if (x < 1 || x > f.maxGroup || (!groups.empty() && x <= groups.back())) return false;
    groups.push_back(x);
    rebuilt += std::to_string(x) + " ";
  }
  return rebuilt + "0" == line;
}

// Every line of an index file is a distinct MUS (an MCS with mcs set) of f;
// returns the number of lines. A bad line is reported once, with the
// number of bad lines, so that a spliced file does not flood the log.
size_t checkIndexFile(const Gcnf& f, const std::string& path, bool mcs = false) {
  bool ok = false;
  const std::string text = slurp(path, &ok);
  EXPECT_TRUE(ok) << path;
  EXPECT_TRUE(text.empty() || text.back() == '\n') << path;
  const std::vector<std::string> lines = linesOf(text);
  std::set<std::vector<int>> seen;
  std::vector<std::vector<int>> sets;
  size_t bad = 0;
  std::string first_bad;
  for (const std::string& l : lines) {
    std::vector<int> groups;
    if (!readIndexLine(f, l, groups) || !seen.insert(groups).second || !(mcs ? isMCS(f, groups) : isMUS(f, groups))) {
      if (bad++ == 0) first_bad = l;
      continue;
    }
    sets.push_back(groups);
  }
  EXPECT_EQ(0u, bad) << path << ": " << bad << " of " << lines.size() << " lines bad, the first: \"" << first_bad
                     << "\"";
  // The brute-force check above is ours; cadical has a say on a few.
  if (!mcs && !sets.empty())
    for (size_t i : {(size_t)0, sets.size() / 2, sets.size() - 1}) {
      std::vector<Cnf> gs;
      for (int g : sets[i]) gs.push_back(asCnf(clausesOf(f, g)));
      EXPECT_EQ("", oracle().checkGroupMUS(asCnf(clausesOf(f, 0)), gs)) << ::testing::PrintToString(sets[i]);
    }
  return lines.size();
}

// The number N of "N MUSes found", or -1.
long musesFound(const std::string& out) {
  const std::string tail = " MUSes found\n";
  const size_t at = out.rfind(tail);
  if (at == std::string::npos) return -1;
  const size_t from = out.rfind('\n', at);
  return atol(out.substr(from == std::string::npos ? 0 : from + 1, at).c_str());
}

// The processes that hold a whole-file (flock) lock, from /proc/locks.
std::set<int> flockHolders() {
  std::set<int> pids;
  std::istringstream in(slurp("/proc/locks"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string id, kind, mode, access;
    int pid = 0;
    if (f >> id >> kind >> mode >> access >> pid && kind == "FLOCK") pids.insert(pid);
  }
  return pids;
}

std::string refusal(const std::string& file) {
  return "ERROR! Another run is writing " + file + "; give each run its own -out=\n";
}

// Regular files under dir with their contents, but those named in `skip`.
std::map<std::string, std::string> contentsUnder(const std::string& dir, const std::set<std::string>& skip) {
  std::map<std::string, std::string> out;
  for (const std::string& n : filesUnder(dir))
    if (!skip.count(n)) out[n] = slurp(dir + "/" + n);
  return out;
}

// While one enumeration writes its index file, a second run that would
// write the same file refuses before it changes any file, the other index
// file included, and the first run's file holds its own lines only. A run
// with a stem of its own goes ahead.
TEST(Outputs, ARunRefusesAnIndexFileAnotherRunIsWriting) {
  struct Case {
    const char* name;
    std::vector<std::string> first, second;
    std::string busy;  // named in the refusal; "" = the second run goes ahead
    std::map<std::string, std::string> earlier;  // there before the second run
  };
  const std::vector<Case> cases = {
      {"MUS lines", {"-print-muses"}, {"-print-muses"}, "x.mus", {}},
      {"MCS lines", {"-print-mcses"}, {"-print-mcses"}, "x.mcs", {}},
      {"the second of two index files",
       {"-print-muses"},
       {"-print-mcses", "-print-muses", "-print-muses-cnf", "-print-msses-cnf"},
       "x.mus",
       {}},
      {"the second of two index files, the first there before",
       {"-print-muses"},
       {"-print-mcses", "-print-muses"},
       "x.mus",
       {{"x.mcs", "earlier\n"}}},
      {"the same -out stem", {"-print-muses", "-out=res/s"}, {"-print-muses", "-out=res/s"}, "res/s.mus", {}},
      {"a stem of its own", {"-print-muses"}, {"-print-muses", "-out=res/s"}, "", {}},
  };
  const Gcnf f = manyMuses(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(kBuild + "/test_outputs"), logs(kBuild + "/test_outputs");
    writeFileIn(dir.path, "x.cnf", toDimacs(f.flatten()));
    ASSERT_EQ(0, mkdir((dir.path + "/res").c_str(), 0700));
    const bool first_mcs = c.first[0] == "-print-mcses";
    const std::string first_file =
        (c.first.size() > 1 ? std::string("res/s") : std::string("x")) + (first_mcs ? ".mcs" : ".mus");
    std::vector<std::string> args = {ZELKOR_BIN, "-verb=0", "-all-cores"};
    args.insert(args.end(), c.first.begin(), c.first.end());
    args.push_back("x.cnf");
    BackgroundProcess first(args, dir.path, logs.path);
    // Once its first line is there, the first run holds its file.
    while (first.running() && slurp(dir.path + "/" + first_file).find('\n') == std::string::npos) usleep(2000);
    ASSERT_TRUE(first.running()) << first.stop(0).err;
    for (const auto& e : c.earlier) writeFileIn(dir.path, e.first, e.second);

    const std::set<std::string> second_files =
        c.busy.empty() ? std::set<std::string>{"res/s.mus"} : std::set<std::string>{};
    const std::map<std::string, std::string> before = contentsUnder(dir.path, {first_file});
    args = {ZELKOR_BIN, "-verb=0", "-all-cores", "-all-mus-times"};
    args.insert(args.end(), c.second.begin(), c.second.end());
    args.push_back("x.cnf");
    ProcOptions o;
    o.cwd = dir.path;
    o.signal = SIGINT;  // a run that is not refused stops after its first MUS
    o.signal_when = "\nU 1 :";
    ProcResult second = runProcess(args, o);
    ASSERT_TRUE(second.exited()) << second.signal;
    if (c.busy.empty()) {
      EXPECT_EQ(0, second.status) << second.err;
      EXPECT_EQ("", second.err);
      std::map<std::string, std::string> now = contentsUnder(dir.path, {first_file});
      EXPECT_EQ((size_t)musesFound(second.out), checkIndexFile(f, dir.path + "/res/s.mus"));
      now.erase("res/s.mus");
      EXPECT_EQ(before, now);
    } else {
      EXPECT_EQ(1, second.status) << second.out;
      EXPECT_EQ(refusal(c.busy), second.err);
      EXPECT_EQ(std::string::npos, second.out.find("MUSes found")) << second.out;
      EXPECT_EQ(before, contentsUnder(dir.path, {first_file}));
    }

    ProcResult r = first.stop(SIGINT);
    ASSERT_TRUE(r.exited()) << r.signal;
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_NE(std::string::npos, r.out.find("\nINCOMPLETE GENERATION\n")) << r.out;
    const size_t lines = checkIndexFile(f, dir.path + "/" + first_file, first_mcs);
    if (!first_mcs) {
      EXPECT_EQ(musesFound(r.out), (long)lines);
    }
  }
}

// Eight enumerations started at once on one input in one directory, each
// finding the MUSes in another order: one writes the index file, the
// others refuse, and the file holds that run's lines, each a MUS.
TEST(Outputs, ConcurrentRunsNeverSpliceAnIndexFile) {
  const Gcnf f = manyMuses(16);
  TempDir dir(kBuild + "/test_outputs"), logs(kBuild + "/test_outputs");
  writeFileIn(dir.path, "x.cnf", toDimacs(f.flatten()));
  // Configurations that order the MUSes differently.
  const std::vector<std::vector<std::string>> configs = {
      {"-all-alg=guided"},
      {"-all-alg=unguided"},
      {"-all-alg=guided", "-backend=minisat"},
      {"-all-alg=unguided", "-backend=minisat", "-no-mr"},
  };
  std::vector<std::unique_ptr<BackgroundProcess>> runs;
  for (int i = 0; i < 8; i++) {
    std::vector<std::string> args = {ZELKOR_BIN, "-verb=0", "-all-cores", "-print-muses"};
    args.insert(args.end(), configs[i % 4].begin(), configs[i % 4].end());
    args.push_back("x.cnf");
    runs.emplace_back(new BackgroundProcess(args, dir.path, logs.path));
  }
  // Until the run that holds the file's lock has written a line and every
  // other run has refused. A run that a loaded machine starts late is
  // waited for: stopping the writer first would hand it the file. Runs
  // that kept writing with no lock among them would reach the cap.
  for (;;) {
    const std::set<int> holders = flockHolders();
    size_t running = 0, undecided = 0;
    for (auto& p : runs)
      if (p->running()) {
        running++;
        undecided += holders.count(p->processId()) == 0;
      }
    const std::string text = slurp(dir.path + "/x.mus");
    const size_t lines = (size_t)std::count(text.begin(), text.end(), '\n');
    if (running == 0 || (undecided == 0 && lines >= 1) || (undecided == running && lines >= 40000)) break;
    usleep(2000);
  }
  size_t writers = 0, refused = 0;
  long found = -1;
  for (auto& p : runs) {
    ProcResult r = p->stop(SIGINT);
    ASSERT_TRUE(r.exited()) << r.signal;
    if (r.status == 1) {
      refused++;
      EXPECT_EQ(refusal("x.mus"), r.err);
      EXPECT_EQ(std::string::npos, r.out.find("MUSes found")) << r.out;
    } else {
      writers++;
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      EXPECT_NE(std::string::npos, r.out.find("\nINCOMPLETE GENERATION\n")) << r.out;
      found = musesFound(r.out);
    }
  }
  EXPECT_EQ(1u, writers);
  EXPECT_EQ(7u, refused);
  EXPECT_EQ(found, (long)checkIndexFile(f, dir.path + "/x.mus"));
  // Nothing else, no temporary file either.
  EXPECT_EQ((std::set<std::string>{"x.cnf", "x.mus"}), filesIn(dir.path));
}

}  // namespace
