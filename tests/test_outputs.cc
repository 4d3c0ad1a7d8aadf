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
      EXPECT_EQ("MUS size " + std::to_string(mus.size()) + "/" + std::to_string(f.maxGroup), ls[n - 5]);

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
      std::vector<std::pair<int, Clause>> tagged, expected;
      for (size_t i = 0; i < g.clauses.size(); i++) tagged.push_back({g.groups[i], g.clauses[i]});
      for (const auto& gc : f.clauses)
        if (gc.first == 0 || std::binary_search(mus.begin(), mus.end(), gc.first)) expected.push_back(gc);
      std::sort(tagged.begin(), tagged.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected, tagged);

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

// An extraction cut short reports its unsatisfiable subset as not known to
// be minimal: no MUS line, no MUS file, no time line; the MUS file of
// "-print-core" still holds the subset, which contains one of the two
// pigeonhole copies whole.
TEST(Outputs, InterruptedExtractionWritesNoMusSet) {
  const int n = 10;
  Gcnf f;
  std::vector<std::vector<Clause>> copies(2);
  for (int copy = 0; copy < 2; copy++) {
    Cnf php = pigeonhole(n);
    for (Clause c : php.clauses) {
      for (int& l : c) l += l > 0 ? copy * php.nvars : -copy * php.nvars;
      copies[copy].push_back(c);
      f.add(f.maxGroup + 1, c);
    }
  }
  TempDir dir(kBuild + "/test_outputs");
  writeFileIn(dir.path, "p.cnf", toDimacs(f.flatten()));
  // An earlier run's witnesses would not belong to this run's result.
  writeFileIn(dir.path, "p.wit", "earlier\n");
  ProcOptions o;
  o.cwd = dir.path;
  o.signal = SIGINT;
  o.signal_when = " % |\n";  // a status line: the search is running
  ProcResult r = runProcess({ZELKOR_BIN, "-status-interval=1", "-backend=minisat", "-alg=delete", "-print-core",
                             "-print-muses", "-print-muses-cnf", "-all-mus-times", "-print-witnesses", "p.cnf"},
                            o);
  ASSERT_TRUE(r.exited()) << r.signal;
  EXPECT_EQ(0, r.status);
  ASSERT_NE(std::string::npos, r.out.find("\nINCOMPLETE MINIMIZATION\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nno witnesses: the minimization is incomplete\n")) << r.out;
  EXPECT_FALSE(filesIn(dir.path).count("p.wit"));
  EXPECT_EQ("", slurp(dir.path + "/p.mus"));
  EXPECT_EQ(0u, checkTimeLines(r.out, 'U'));
  EXPECT_FALSE(filesIn(dir.path).count("p.mus.1.cnf"));
  Dimacs d = readOutput(dir.path + "/p.min.cnf", false);
  checkCnfHeader(d, "p.min.cnf");
  std::vector<Clause> written = sorted(d.clauses);
  bool whole_copy = false;
  for (const auto& copy : copies) {
    std::vector<Clause> want = sorted(copy);
    whole_copy = whole_copy || std::includes(written.begin(), written.end(), want.begin(), want.end());
  }
  EXPECT_TRUE(whole_copy);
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
// opened for writing, whatever the user's rights; a link to /dev/full opens
// but takes no data, as on a full disk. The verdict and the standard output
// stay the same, each lost file is named once on standard error.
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

  // A full disk loses nothing of a file that gets no data.
  std::set<std::string> written;
  for (const std::string& n : names)
    if (!slurp(ok.path + "/" + n).empty()) written.insert(n);
  struct Case {
    const char* how;
    std::string warning;
    std::set<std::string> named;
  };
  const std::vector<Case> cases = {
      {"directory", "WARNING! Could not open output file: ", names},
      {"full disk", "WARNING! Could not write output file: ", written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir blocked(kBuild + "/test_outputs");
    writeFileIn(blocked.path, "x.cnf", toDimacs(f.flatten()));
    for (const std::string& n : names) {
      const std::string p = blocked.path + "/" + n;
      if (std::string(c.how) == "directory")
        ASSERT_EQ(0, mkdir(p.c_str(), 0700)) << n;
      else
        ASSERT_EQ(0, symlink("/dev/full", p.c_str())) << n;
    }
    ProcResult r = zelkorIn(blocked.path, opts, "x.cnf");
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
    if (std::string(c.how) == "directory")
      for (const std::string& n : names) {
        EXPECT_TRUE(isDir(blocked.path + "/" + n)) << n;
        EXPECT_TRUE(filesIn(blocked.path + "/" + n).empty()) << n;
      }
  }
}

}  // namespace
