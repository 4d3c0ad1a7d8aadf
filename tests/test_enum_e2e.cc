// Enumeration through the command line, against brute-force ground truth:
// "-all-cores" must write every MUS exactly once and nothing else, every
// correction set it writes must be minimal, "-some-cores" may miss MUSes
// but never writes a non-MUS or a repeat, and an interrupted enumeration
// still ends with a valid, counted, partial result.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/enumrun.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using namespace zelkortest;

namespace {

const std::string kBuild = ZELKOR_BUILD_DIR;
const std::vector<std::string> kEngine = {"-verb=0"};
using Family = std::vector<std::vector<int>>;

std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The sets of an index file, one per line, in file order.
Family readSets(const std::string& path) {
  Family out;
  for (const std::string& l : linesOf(slurp(path))) {
    std::vector<int> s;
    std::istringstream in(l);
    int x;
    while (in >> x && x != 0) s.push_back(x);
    out.push_back(s);
  }
  return out;
}

bool hasDuplicates(Family f) {
  std::sort(f.begin(), f.end());
  return std::adjacent_find(f.begin(), f.end()) != f.end();
}

Family sortedFamily(Family f) {
  std::sort(f.begin(), f.end());
  return f;
}

struct EnumRun {
  ProcResult r;
  Family muses, mcses;
  std::vector<long> mcs_time_numbers;  // the numbers of the "S n : t" lines, in order
  std::vector<Cnf> msses;              // f.gcnf.mss.1.cnf, .2, ... up to the first missing one
  std::string verdict;  // the line before "N MUSes found"
  long found = -1;      // N
};

// Runs the tool in a fresh directory on f written as GCNF and reads back its
// verdict lines and index files.
EnumRun enumerate(const Gcnf& f, const std::vector<std::string>& opts, const ProcOptions& po = ProcOptions()) {
  TempDir dir(kBuild + "/test_enum_e2e");
  writeFileIn(dir.path, "f.gcnf", toGcnf(f));
  std::vector<std::string> args = {ZELKOR_BIN, "-print-muses", "-print-mcses"};
  args.insert(args.end(), kEngine.begin(), kEngine.end());
  args.insert(args.end(), opts.begin(), opts.end());
  args.push_back("f.gcnf");
  ProcOptions o = po;
  o.cwd = dir.path;
  EnumRun run;
  run.r = runProcess(args, o);
  run.muses = readSets(dir.path + "/f.gcnf.mus");
  run.mcses = readSets(dir.path + "/f.gcnf.mcs");
  for (int n = 1;; n++) {
    bool ok = false;
    Cnf mss = readDimacsFile(dir.path + "/f.gcnf.mss." + std::to_string(n) + ".cnf", &ok);
    if (!ok) break;
    run.msses.push_back(mss);
  }
  std::vector<std::string> ls = linesOf(run.r.out);
  for (const std::string& l : ls) {
    long n = 0;
    double t = 0;
    if (sscanf(l.c_str(), "S %ld : %lf", &n, &t) == 2) run.mcs_time_numbers.push_back(n);
  }
  if (ls.size() >= 2) {
    run.verdict = ls[ls.size() - 2];
    const std::string& last = ls.back();
    char rest[32] = {0};
    if (sscanf(last.c_str(), "%ld%31[^\n]", &run.found, rest) != 2 || std::string(rest) != " MUSes found")
      run.found = -1;
  }
  return run;
}

// Small formulas with known structure, plus random ones; every one has a
// satisfiable hard part and an unsatisfiable whole.
std::vector<std::pair<std::string, Gcnf>> formulas() {
  std::vector<std::pair<std::string, Gcnf>> out;
  {
    // Two ways from x1 to x3, two refutations of x3: four MUSes, plus a group
    // in no MUS.
    Gcnf f;
    const std::vector<Clause> cls = {{1}, {-1, 2}, {-2, 3}, {-1, 4}, {-4, 3}, {-3}, {-3, -1}, {5, 1}};
    int g = 0;
    for (const Clause& c : cls) f.add(++g, c);
    out.push_back({"two paths", f});
  }
  {
    // Hard clauses, multi-clause groups, an empty group.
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
    out.push_back({"groups", f});
  }
  {
    Gcnf f;  // a single clause that is empty: the one MUS is that group
    f.add(1, {1, 2});
    f.add(2, {});
    f.add(3, {-1});
    out.push_back({"empty clause", f});
  }
  {
    Gcnf f = asGroups(pigeonhole(2));  // PHP(3,2): the whole formula is the MUS
    out.push_back({"pigeonhole", f});
  }
  Rng rng(1220);
  for (int i = 0, n = 0; n < 14 && i < 400; i++) {
    Cnf base = randomKSat(rng, rng.range(4, 7), rng.range(14, 26), rng.range(2, 3));
    Gcnf f = i % 2 ? asGroups(base) : groupClauses(rng, base, 0.2, 2, 0.1);
    if (f.maxGroup > 16 || f.maxGroup < 2) continue;
    GroundTruth gt = groundTruth(f);
    if (gt.satisfiable || gt.hardUnsat || gt.muses.size() < 2) continue;
    out.push_back({"random " + std::to_string(i), f});
    n++;
  }
  return out;
}

const std::vector<std::pair<const char*, std::vector<std::string>>> kAllModes = {
    {"guided (default)", {"-all-cores"}},
    {"guided", {"-all-cores", "-all-alg=guided"}},
    {"guided, deletion inside", {"-all-cores", "-alg=delete", "-backend=minisat"}},
    {"guided, backtracking search inside", {"-all-cores", "-allmus-use-bt", "-backend=glucose"}},
    {"unguided", {"-all-cores", "-all-alg=unguided"}},
    {"unguided, plain engine", {"-all-cores", "-all-alg=unguided", "-backend=minisat"}},
    {"unguided, minimised correction sets", {"-all-cores", "-all-alg=unguided", "-allmus-find-mcses"}},
    {"both mode options", {"-all-cores", "-some-cores"}},
};

TEST(EnumE2E, AllCoresWritesEveryMusOnce) {
  auto fs = formulas();
  ASSERT_LE(10u, fs.size());
  for (const auto& nf : fs) {
    GroundTruth gt = groundTruth(nf.second);
    for (const auto& mode : kAllModes) {
      SCOPED_TRACE(nf.first + " / " + mode.first);
      EnumRun run = enumerate(nf.second, mode.second);
      ASSERT_TRUE(run.r.exited()) << run.r.signal;
      ASSERT_EQ(0, run.r.status) << run.r.out << run.r.err;
      EXPECT_EQ("ALL MUSES GENERATED", run.verdict);
      EXPECT_EQ((long)gt.muses.size(), run.found);
      EXPECT_FALSE(hasDuplicates(run.muses));
      EXPECT_EQ(gt.muses, sortedFamily(run.muses));
      EXPECT_FALSE(hasDuplicates(run.mcses));
      for (const auto& m : run.mcses)
        EXPECT_TRUE(std::binary_search(gt.mcses.begin(), gt.mcses.end(), m))
            << "not an MCS: " << ::testing::PrintToString(m);
    }
  }
}

// A complete enumeration that wrote exactly the ground truth's MUSes and only
// its MCSes.
void expectWholeFamily(const EnumRun& run, const GroundTruth& gt) {
  ASSERT_TRUE(run.r.exited()) << run.r.signal;
  ASSERT_EQ(0, run.r.status) << run.r.out << run.r.err;
  EXPECT_EQ("ALL MUSES GENERATED", run.verdict);
  EXPECT_EQ(gt.muses, sortedFamily(run.muses));
  for (const auto& m : run.mcses)
    EXPECT_TRUE(std::binary_search(gt.mcses.begin(), gt.mcses.end(), m))
        << "not an MCS: " << ::testing::PrintToString(m);
}

// Seed MUS extraction works on forks of the main engine; with and without
// preprocessing there and with and without the learnt clauses taken along,
// the family written is the ground truth's.
TEST(EnumE2E, SeedForksFindEveryMusWithEachForkOption) {
  auto fs = formulas();
  fs.resize(std::min<size_t>(fs.size(), 10));
  for (const auto& nf : fs) {
    GroundTruth gt = groundTruth(nf.second);
    for (const char* backend : {"-backend=glucose-simp", "-backend=minisat-simp"})
      for (const char* plain : {"-plain-forks", "-no-plain-forks"})
        for (const char* lean : {"-lean-forks", "-no-lean-forks"}) {
          SCOPED_TRACE(nf.first + " " + backend + " " + plain + " " + lean);
          expectWholeFamily(enumerate(nf.second, {"-all-cores", "-all-alg=guided", "-no-allmus-use-bt", backend, plain, lean}), gt);
        }
  }
}

// The hitting-set solver under the LBD back ends, the CDCL engine or the LBD
// engine itself: every mode writes the ground truth's family with either.
TEST(EnumE2E, EveryModeFindsEveryMusWithEitherHittingSetEngine) {
  auto fs = formulas();
  fs.resize(std::min<size_t>(fs.size(), 10));
  const std::vector<std::pair<const char*, std::vector<std::string>>> modes = {
      {"guided", {"-all-cores", "-all-alg=guided"}},
      {"guided without backtracking", {"-all-cores", "-all-alg=guided", "-no-allmus-use-bt"}},
      {"unguided", {"-all-cores", "-all-alg=unguided"}},
  };
  for (const auto& nf : fs) {
    GroundTruth gt = groundTruth(nf.second);
    for (const auto& mode : modes)
      for (const char* backend : {"-backend=glucose-simp", "-backend=glucose"})
        for (const char* hs : {"-hs-classic", "-no-hs-classic"}) {
          SCOPED_TRACE(nf.first + " / " + mode.first + " " + backend + " " + hs);
          std::vector<std::string> opts = mode.second;
          opts.push_back(backend);
          opts.push_back(hs);
          expectWholeFamily(enumerate(nf.second, opts), gt);
        }
  }
}

TEST(EnumE2E, SomeCoresWritesOnlyDistinctMuses) {
  for (const auto& nf : formulas()) {
    SCOPED_TRACE(nf.first);
    GroundTruth gt = groundTruth(nf.second);
    EnumRun run = enumerate(nf.second, {"-some-cores"});
    ASSERT_TRUE(run.r.exited()) << run.r.signal;
    ASSERT_EQ(0, run.r.status) << run.r.out << run.r.err;
    EXPECT_TRUE(run.verdict == "ALL MUSES GENERATED" || run.verdict == "INCOMPLETE GENERATION") << run.verdict;
    EXPECT_EQ((long)run.muses.size(), run.found);
    EXPECT_LE(1u, run.muses.size());
    EXPECT_FALSE(hasDuplicates(run.muses));
    for (const auto& m : run.muses)
      EXPECT_TRUE(std::binary_search(gt.muses.begin(), gt.muses.end(), m))
          << "not a MUS: " << ::testing::PrintToString(m);
    // Correction sets of partial enumeration are reported as not known to
    // be minimal and never reach the files; only those of one group are
    // minimal by their size.
    for (const auto& m : run.mcses) {
      EXPECT_EQ(1u, m.size()) << ::testing::PrintToString(m);
      EXPECT_TRUE(std::binary_search(gt.mcses.begin(), gt.mcses.end(), m))
          << "not an MCS: " << ::testing::PrintToString(m);
    }
  }
}

// The single-MUS outputs belong to single-MUS runs only.
TEST(EnumE2E, SingleMusOutputsHaveNoEffect) {
  Gcnf f = formulas()[0].second;  // four MUSes
  for (const char* mode : {"-all-cores", "-some-cores"}) {
    SCOPED_TRACE(mode);
    TempDir dir(kBuild + "/test_enum_e2e");
    writeFileIn(dir.path, "f.gcnf", toGcnf(f));
    std::vector<std::string> args = {ZELKOR_BIN, mode, "-print-core", "-print-gmus", "-print-core-indices"};
    args.insert(args.end(), kEngine.begin(), kEngine.end());
    args.push_back("f.gcnf");
    ProcResult r = runProcess(args, dir.path);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    // Between the format line and the verdict only the algorithms' own
    // diagnostic lines.
    std::vector<std::string> ls = linesOf(r.out);
    ASSERT_LE(3u, ls.size()) << r.out;
    EXPECT_EQ("c GCNF on input -- GMUS problem", ls[0]);
    if (std::string(mode) == "-all-cores") {
      EXPECT_EQ("ALL MUSES GENERATED", ls[ls.size() - 2]);
      EXPECT_EQ("4 MUSes found", ls.back());
    } else {
      EXPECT_NE(std::string::npos, ls.back().find(" MUSes found")) << ls.back();
    }
    for (const std::string& l : ls) {
      EXPECT_NE(0u, l.find("printing ")) << l;
      EXPECT_NE(0u, l.find("v ")) << l;
    }
    std::ifstream a(dir.path + "/f.gcnf.min.cnf"), b(dir.path + "/f.min.gcnf");
    EXPECT_FALSE(a.good());
    EXPECT_FALSE(b.good());
  }
}

TEST(EnumE2E, SatisfiableInputIsReportedAsSuch) {
  Gcnf f;
  f.add(0, {1, 2});
  f.add(1, {-1});
  f.add(2, {-2, 3});
  for (const auto& mode :
       std::vector<std::vector<std::string>>{{"-all-cores"}, {"-all-cores", "-all-alg=unguided"}, {"-some-cores"}}) {
    SCOPED_TRACE(::testing::PrintToString(mode));
    EnumRun run = enumerate(f, mode);
    ASSERT_TRUE(run.r.exited()) << run.r.signal;
    EXPECT_EQ(10, run.r.status);
    EXPECT_EQ("c GCNF on input -- GMUS problem\nSAT instance\n", run.r.out);
    EXPECT_TRUE(run.muses.empty());
  }
}

// The interrupt comes once the third MUS is out, long before either search
// could finish: 2^18 MUSes for full enumeration; for partial enumeration,
// whose search stays inside the first core found, a random formula whose
// first core holds thousands.
TEST(EnumE2E, InterruptedEnumerationKeepsWhatItFound) {
  Rng rng(60300);
  Cnf big = randomKSat(rng, 60, 300, 3);
  TempDir odir(kBuild + "/test_enum_e2e_oracle");
  Oracle o(odir.path);
  ASSERT_EQ(Answer::Unsat, o.solve(big));
  const Gcnf chain = twoPathChain(18), random = asGroups(big);
  struct Case {
    std::vector<std::string> mode;
    const Gcnf* f;
  };
  const std::vector<Case> cases = {
      {{"-all-cores"}, &chain}, {{"-all-cores", "-all-alg=unguided"}, &chain}, {{"-some-cores"}, &random}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mode));
    ProcOptions po;
    po.signal = SIGINT;
    po.signal_when = "U 3 : ";
    std::vector<std::string> opts = c.mode;
    opts.push_back("-all-mus-times");
    EnumRun run = enumerate(*c.f, opts, po);
    ASSERT_TRUE(run.r.exited()) << run.r.signal;
    EXPECT_EQ(0, run.r.status);
    EXPECT_EQ("INCOMPLETE GENERATION", run.verdict) << run.r.out;
    EXPECT_LE(3, run.found);
    EXPECT_EQ((long)run.muses.size(), run.found);
    EXPECT_FALSE(hasDuplicates(run.muses));
    if (c.f == &chain) {
      for (const auto& m : run.muses) EXPECT_TRUE(isMUS(*c.f, m)) << ::testing::PrintToString(m);
    } else {
      // Too large for brute force: cadical checks them.
      for (size_t i = 0; i < run.muses.size() && i < 20; i++) {
        std::vector<Cnf> groups;
        for (int g : run.muses[i]) groups.push_back(c.f->subset({g}));
        EXPECT_EQ("", o.checkGroupMUS(Cnf(), groups)) << ::testing::PrintToString(run.muses[i]);
      }
    }
  }
}

// One run per enumeration mode and back end, with every MCS output.
const std::vector<std::pair<const char*, std::vector<std::string>>> kMcsModes = {
    {"guided, backtracking", {"-all-cores", "-allmus-use-bt"}},
    {"guided, no backtracking", {"-all-cores", "-no-allmus-use-bt"}},
    {"unguided, minimised correction sets", {"-all-cores", "-all-alg=unguided", "-allmus-find-mcses"}},
    {"partial", {"-some-cores"}},
};
const std::vector<const char*> kBackends = {"-backend=minisat", "-backend=minisat-simp", "-backend=glucose",
                                            "-backend=glucose-simp"};

EnumRun enumerateMcses(const Gcnf& f, const std::vector<std::string>& mode, const char* backend) {
  std::vector<std::string> opts = mode;
  opts.insert(opts.end(), {backend, "-print-msses-cnf", "-all-mcs-times"});
  return enumerate(f, opts);
}

// A clause as a set of literals: a literal the input repeats is written once.
Clause normalised(Clause c) {
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  return c;
}

// What is wrong with the MCS outputs of a run, or "": each MCS line once,
// one time line per MCS line numbered 1, 2, ... in order, and file N the
// soft clauses outside MCS line N, with no file beyond the last line.
std::string mcsOutputErrors(const Gcnf& f, const EnumRun& run) {
  std::ostringstream err;
  if (hasDuplicates(run.mcses)) err << "an MCS line twice\n";
  const size_t n = run.mcses.size();
  std::vector<long> want_numbers;
  for (size_t i = 1; i <= n; i++) want_numbers.push_back((long)i);
  if (run.mcs_time_numbers != want_numbers)
    err << n << " MCS lines, time lines " << ::testing::PrintToString(run.mcs_time_numbers) << "\n";
  if (run.msses.size() != n) err << n << " MCS lines, " << run.msses.size() << " MSS files\n";
  for (size_t i = 0; i < n && i < run.msses.size(); i++) {
    std::set<int> out(run.mcses[i].begin(), run.mcses[i].end());
    std::vector<Clause> want, got;
    for (const auto& [g, c] : f.clauses)
      if (g != 0 && !out.count(g)) want.push_back(normalised(c));
    for (const Clause& c : run.msses[i].clauses) got.push_back(normalised(c));
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    if (want != got) err << "MSS file " << i + 1 << " is not the complement of MCS line " << i + 1 << "\n";
  }
  return err.str();
}

// The formula of the report on repeated MCS lines: partial enumeration on
// minisat found the one-group MCS {12} in two branches and wrote it twice.
Gcnf repeatedSingletonFormula() {
  const Cnf c = parseDimacs(
      "p cnf 6 18\n5 -1 2 0\n-1 -4 0\n3 4 5 0\n-2 -5 4 0\n-2 -6 -5 0\n3 -1 5 0\n3 6 0\n6 1 0\n"
      "-5 6 4 0\n-6 -3 -4 0\n2 3 0\n5 -3 0\n-3 4 2 0\n4 -6 0\n-4 1 0\n3 -2 4 0\n4 5 1 0\n3 6 0\n");
  return asGroups(c);
}

// Every mode on every back end writes each MCS once, numbers its files and
// time lines by what it writes, and writes only minimal correction sets,
// which cadical confirms: the complement is satisfiable, and adding back
// any one group of the set makes it unsatisfiable.
TEST(EnumE2E, EveryModeWritesEachMcsOnce) {
  const auto fs = formulas();
  const std::vector<std::pair<std::string, Gcnf>> fixtures = {
      {"one-group MCS found in two branches", repeatedSingletonFormula()},
      {"chain with 8 MUSes", twoPathChain(3)},
      fs[0],
      fs[1],
      fs[3],
      fs[4],
  };
  TempDir odir(kBuild + "/test_enum_e2e_oracle");
  Oracle o(odir.path);
  for (const auto& nf : fixtures) {
    std::set<std::vector<int>> written;
    for (const auto& mode : kMcsModes) {
      for (const char* be : kBackends) {
        SCOPED_TRACE(nf.first + " / " + mode.first + " " + be);
        EnumRun run = enumerateMcses(nf.second, mode.second, be);
        ASSERT_TRUE(run.r.exited()) << run.r.signal;
        ASSERT_EQ(0, run.r.status) << run.r.out << run.r.err;
        EXPECT_EQ("", mcsOutputErrors(nf.second, run)) << run.r.out;
        written.insert(run.mcses.begin(), run.mcses.end());
      }
    }
    SCOPED_TRACE(nf.first);
    EXPECT_FALSE(written.empty());
    std::vector<Cnf> queries;
    std::vector<Answer> want;
    std::vector<std::vector<int>> of;
    for (const std::vector<int>& mcs : written) {
      std::vector<int> rest;
      for (int g = 1; g <= nf.second.maxGroup; g++)
        if (!std::binary_search(mcs.begin(), mcs.end(), g)) rest.push_back(g);
      queries.push_back(nf.second.subset(rest));
      want.push_back(Answer::Sat);
      of.push_back(mcs);
      for (int g : mcs) {
        std::vector<int> more = rest;
        more.push_back(g);
        queries.push_back(nf.second.subset(more));
        want.push_back(Answer::Unsat);
        of.push_back(mcs);
      }
    }
    const std::vector<Answer> got = o.solveAll(queries);
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_EQ(answerName(want[i]), answerName(got[i])) << "MCS " << ::testing::PrintToString(of[i]);
  }
}

// Many small seeded formulas, each mode on a back end that changes from
// formula to formula: no MCS is written twice, the numbering follows what is
// written, and every set written is an MCS of the ground truth.
TEST(EnumE2E, NoModeWritesAnMcsTwiceOnRandomFormulas) {
  const std::vector<EnumFamily> families = enumFamilies();
  Rng rng(160402);
  int checked = 0, with_mcses = 0;
  for (int i = 0; checked < 48; i++) {
    const Gcnf f = families[(size_t)i % families.size()].make(rng);
    const GroundTruth gt = groundTruth(f);
    if (gt.satisfiable || gt.hardUnsat) continue;
    checked++;
    for (size_t m = 0; m < kMcsModes.size(); m++) {
      const char* be = kBackends[((size_t)checked + m) % kBackends.size()];
      SCOPED_TRACE(std::string(kMcsModes[m].first) + " " + be + "\n" + toGcnf(f));
      EnumRun run = enumerateMcses(f, kMcsModes[m].second, be);
      ASSERT_TRUE(run.r.exited()) << run.r.signal;
      ASSERT_EQ(0, run.r.status) << run.r.out << run.r.err;
      EXPECT_EQ("", mcsOutputErrors(f, run)) << run.r.out;
      for (const auto& c : run.mcses)
        EXPECT_TRUE(std::binary_search(gt.mcses.begin(), gt.mcses.end(), c))
            << "not an MCS: " << ::testing::PrintToString(c);
      with_mcses += !run.mcses.empty();
    }
  }
  // Most runs must write MCSes, or the comparison above says little.
  EXPECT_GE(with_mcses, checked * 4 / 2);
}

// Random 3-SAT a little above the threshold, too large for the ground truth
// but where partial enumeration meets the same one-group MCS in several
// branches: each is written once, numbered by what is written, and is a
// correction set by cadical (the formula without its group is satisfiable;
// the whole formula is not, or the run would have said SAT).
TEST(EnumE2E, PartialWritesEachOneGroupMcsOnceOnRandom3Sat) {
  TempDir odir(kBuild + "/test_enum_e2e_oracle");
  Oracle o(odir.path);
  Rng rng(160517);
  int unsat = 0, written = 0;
  std::vector<Cnf> queries;
  for (int i = 0; i < 30; i++) {
    const Cnf c = randomKSat(rng, 14, 68, 3);
    const Gcnf f = asGroups(c);
    for (const char* be : kBackends) {
      SCOPED_TRACE(std::string(be) + "\n" + toDimacs(c));
      EnumRun run = enumerateMcses(f, {"-some-cores"}, be);
      ASSERT_TRUE(run.r.exited()) << run.r.signal;
      if (run.r.status == 10) break;
      ASSERT_EQ(0, run.r.status) << run.r.out << run.r.err;
      unsat++;
      EXPECT_EQ("", mcsOutputErrors(f, run)) << run.r.out;
      for (const auto& m : run.mcses) {
        ASSERT_EQ(1u, m.size()) << ::testing::PrintToString(m);
        std::vector<int> rest;
        for (int g = 1; g <= f.maxGroup; g++)
          if (g != m[0]) rest.push_back(g);
        queries.push_back(f.subset(rest));
        written++;
      }
    }
  }
  for (Answer a : o.solveAll(queries)) EXPECT_EQ(answerName(Answer::Sat), answerName(a));
  EXPECT_GE(unsat, 60);
  EXPECT_GE(written, 20);
}

}  // namespace
