// The whole tool, run as a user runs it, on a few hundred generated
// formulas: every MUS it prints is handed to zelkor-check, which asks
// cadical whether it is one. Both algorithms run: the deletion algorithm
// ("-alg=delete") and the default one (no "-alg").
//
// For deletion, the six path options that change what the extraction does
// (model rotation and its recursive and eager variants, correction-set
// guidance, the f_b^eq encoding, conflict shuffling) give 64 combinations;
// each formula of a family gets the next combination, so every combination
// meets several formulas of several kinds. Every formula runs on minisat;
// every fourth one also on one of the other three back ends in turn, with a
// combination walked separately, so each back end meets every family and
// many combinations for a quarter of the cost of running every formula
// twice.
//
// The default algorithm has six path options of its own (model rotation and
// its two variants, f_b^eq, correction-set rotation and backbone literals),
// also 64 combinations, plus the heuristic that picks the critical group of
// each MCS and, now and then, criticality mining. Every formula runs it once,
// on the four back ends in turn, so that each back end meets every family.
//
// Every run writes witnesses (-print-witnesses), and zelkor-check checks them
// as a certificate besides its own check of the MUS.
//
// Also: the verdict and "MUS size" lines against the "v" line, satisfiable
// inputs, the exact output of a quiet run, and interrupts and CPU limits
// during the search and while reading.
//
// ZELKOR_E2E_SCALE (a factor, default 1) scales the number of generated
// formulas; at 1 the file takes about a minute in Release, most of it in
// zelkor-check, and two to three under the sanitizers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "backend/backends.h"

using namespace zelkortest;

namespace {

double scale() {
  const char* s = getenv("ZELKOR_E2E_SCALE");
  double v = s != nullptr ? atof(s) : 1.0;
  return v > 0 ? v : 1.0;
}

int scaled(int n) { return std::max(1, (int)(n * scale() + 0.5)); }

struct TempDir {
  std::string path;
  TempDir() {
    std::string t = std::string(ZELKOR_BUILD_DIR) + "/test_mus_e2e-XXXXXX";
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

// One input: its text and what the tool must report about its groups.
struct Instance {
  std::string name;
  Gcnf f;
  bool gcnf;  // written as "p gcnf" (else every clause is its own group)
  std::string text() const { return gcnf ? toGcnf(f) : toDimacs(f.flatten()); }
};

Instance cnfInstance(const std::string& name, const Cnf& c) { return {name, asGroups(c), false}; }

// The path options of the deletion algorithm, on or off by the bits of a
// combination number, after the option that selects it.
const char* const kPathOptions[6] = {"mr", "recursivemr", "eagerrmr", "cs", "fbeq", "shuffle-conflict"};

std::vector<std::string> pathOptions(int combo) {
  std::vector<std::string> out = {"-alg=delete"};
  for (int i = 0; i < 6; i++) out.push_back(std::string((combo >> i) & 1 ? "-" : "-no-") + kPathOptions[i]);
  return out;
}

// The default algorithm's: six switches by the bits of the combination, and
// the selection heuristic and criticality mining by a variant number of
// their own, so that they do not follow the switches.
const char* const kDefaultOptions[6] = {"mr", "recursivemr", "eagerrmr", "fbeq", "mcs-rotate", "mcs-backbone"};

std::vector<std::string> defaultOptions(int combo, int variant) {
  std::vector<std::string> out;
  for (int i = 0; i < 6; i++) out.push_back(std::string((combo >> i) & 1 ? "-" : "-no-") + kDefaultOptions[i]);
  out.push_back("-cs-heuristic=" + std::to_string(variant % 4));
  if (variant % 5 == 2) out.push_back("-amc");
  // Every fourth group of variants without the first refutation, which
  // changes how groups become critical before the first MCS.
  if ((variant / 4) % 2 == 1) out.push_back("-no-first-core");
  // The fbeq clauses held back through the first refutation, or added with
  // their groups; the two must agree with the oracle on every back end.
  if (variant % 3 == 1) out.push_back("-no-late-fbeq");
  return out;
}

const char* const kBackends[5] = {"minisat", "minisat-simp", "glucose", "glucose-simp", "cadical"};

// Whether -backend=cadical serves the default algorithm with the options of
// defaultOptions(., variant), by the refusal of the command line.
bool cadicalServesDefault(int variant) {
  zelkor::RunDemands d;
  d.most_active = variant % 4 == 3;
  return zelkor::refusal(zelkor::makeCadicalSolver()->abilities(), d).empty();
}

std::vector<std::string> baseCommand(const std::string& backend) {
  return {ZELKOR_BIN, "-backend=" + backend, "-print-core-indices"};
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// What a single-MUS run printed, read line by line.
struct Report {
  std::string format;  // the "c ... on input" line
  bool minimal = false, incomplete = false, sat = false;
  int k = -1, n = -1;            // "MUS size K/N"
  bool has_v = false;
  std::vector<int> v;            // the numbers of the "v" line before its 0
  std::string problems;          // malformed or misplaced lines
};

Report readReport(const std::string& out) {
  Report r;
  std::istringstream in(out);
  std::string line;
  int verdict_seen = 0;
  while (std::getline(in, line)) {
    if (line.rfind("c ", 0) == 0 && line.find(" on input -- ") != std::string::npos) {
      r.format = line;
    } else if (line == "MINIMAL" || line == "INCOMPLETE MINIMIZATION") {
      (line == "MINIMAL" ? r.minimal : r.incomplete) = true;
      verdict_seen++;
    } else if (line == "SAT instance") {
      r.sat = true;
    } else if (line.rfind("MUS size ", 0) == 0) {
      if (sscanf(line.c_str(), "MUS size %d/%d", &r.k, &r.n) != 2) r.problems += "bad size line: " + line + "\n";
      if (verdict_seen == 0) r.problems += "size line before the verdict\n";
    } else if (line == "v" || line.rfind("v ", 0) == 0) {
      if (r.has_v) r.problems += "second v line\n";
      r.has_v = true;
      std::istringstream ls(line.substr(1));
      long x;
      bool ended = false;
      while (ls >> x) {
        if (ended) r.problems += "numbers after the 0 of the v line\n";
        if (x == 0) {
          ended = true;
        } else {
          r.v.push_back((int)x);
        }
      }
      if (!ended) r.problems += "v line without its 0\n";
      if (r.k < 0) r.problems += "v line before the size line\n";
    }
  }
  if (verdict_seen > 1) r.problems += "more than one verdict\n";
  return r;
}

std::string formatLine(const Instance& in) {
  return in.gcnf ? "c GCNF on input -- GMUS problem" : "c CNF on input -- MUS problem";
}

ProcResult runTool(const std::string& backend, const std::string& file, const std::vector<std::string>& extra,
                   const ProcOptions& po = {}) {
  std::vector<std::string> args = baseCommand(backend);
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file);
  return runProcess(args, po);
}

// Runs the tool with the given options and checks the printed MUS and the
// witnesses it wrote for it; "" when all is well, else what is wrong.
std::string runAndVerify(const Instance& in, const std::string& backend, std::vector<std::string> opts, int verb,
                         std::string* out = nullptr) {
  std::string file = writeFile(in.name + (in.gcnf ? ".gcnf" : ".cnf"), in.text());
  // Named like the other result files: after the input, in the directory
  // the tool runs in.
  const std::string wit = tmp().path + "/" + in.name + (in.gcnf ? ".gcnf" : "") + ".wit";
  unlink(wit.c_str());
  opts.push_back("-verb=" + std::to_string(verb));
  opts.push_back("-print-witnesses");
  ProcOptions po;
  po.cwd = tmp().path;
  ProcResult r = runTool(backend, file, opts, po);
  std::string ctx = "\n  command: " + joined(baseCommand(backend)) + " " + joined(opts) + " " + file + "\n  stdout:\n" +
                    r.out.substr(0, 4000) + "\n  stderr:\n" + r.err.substr(0, 2000);
  if (in.f.clauses.size() < 200) ctx += "\n  input:\n" + in.text();
  if (!r.exited() || r.status != 0) return "tool did not exit with 0" + ctx;
  if (out != nullptr) *out = r.out;
  Report rep = readReport(r.out);
  if (!rep.problems.empty()) return rep.problems + ctx;
  if (rep.format != formatLine(in)) return "format line missing or wrong" + ctx;
  if (!rep.minimal) return "no MINIMAL line" + ctx;
  if (rep.n != (int)in.f.softGroups().size()) return "N of the size line is not the number of soft groups" + ctx;
  if (!rep.has_v) return "no v line" + ctx;
  if (rep.k != (int)rep.v.size()) return "K of the size line differs from the v line" + ctx;
  for (size_t i = 1; i < rep.v.size(); i++)
    if (rep.v[i - 1] >= rep.v[i]) return "v line not strictly increasing" + ctx;

  std::vector<std::string> check = {ZELKOR_CHECK_BIN, "-jobs=2", "-tmpdir=" + tmp().path, file};
  for (int g : rep.v) check.push_back(std::to_string(g));
  ProcResult c = runProcess(check);
  if (c.status != 0 || c.out.find("MUS VERIFIED") == std::string::npos)
    return "zelkor-check does not accept the MUS:\n" + c.out + c.err + ctx;
  check.insert(check.begin() + 1, "-witnesses=" + wit);
  ProcResult cw = runProcess(check);
  if (cw.status != 0 || cw.out.find("MUS VERIFIED") == std::string::npos) {
    std::ifstream wf(wit);
    std::stringstream ws;
    ws << wf.rdbuf();
    return "zelkor-check does not accept the witnesses:\n" + cw.out + cw.err + "\n  witnesses:\n" +
           ws.str().substr(0, 2000) + ctx;
  }
  return "";
}

// Deletion: runs the i-th instance on minisat with combination
// (offset + i) mod 64; those with i mod 4 = 1, k = i / 4, also on the
// (k mod 3)-th other back end with combination (offset + 32 + k) mod 64: as
// 3 and 64 are coprime, each of those back ends walks through all
// combinations in steps of 3, apart from what minisat gets for the same
// formula. The verbosity of the second run goes by k / 3 so that it does not
// follow the back end.
//
// Default algorithm: the i-th instance on back end i mod 4 with combination
// (offset + 16 + 5 i) mod 64: each back end walks in steps of 20 through
// the 16 combinations of one residue class mod 4, so that together they
// take all 64. Variant i / 4, verbosity by i / 2.
void runFamily(const std::vector<Instance>& ins, int offset) {
  ASSERT_FALSE(ins.empty());
  size_t groups = 0, clauses = 0;
  int verified[2][5] = {};
  bool seen[2][5][64] = {};
  struct Run {
    int alg;  // 0 deletion, 1 default
    int backend, combo, verb;
  };
  for (size_t i = 0; i < ins.size(); i++) {
    const size_t k = i / 4;
    // And the CaDiCaL back end on every formula, the two algorithms in
    // turn, each walking through the combinations in steps of 7 (coprime
    // to 64);
    // the default algorithm's variant is k + 1 so that it does not follow
    // the other back ends' runs of the same formula.
    const Run plan[4] = {{0, 0, (int)((offset + i) % 64), i % 3 == 0 ? 1 : 0},
                         {0, 1 + (int)(k % 3), (int)((offset + 32 + k) % 64), (k / 3) % 3 == 0 ? 1 : 0},
                         {1, (int)(i % 4), (int)((offset + 16 + 5 * i) % 64), (i / 2) % 3 == 0 ? 1 : 0},
                         {(int)(i % 2), 4, (int)((offset + 7 * (i / 2)) % 64), (i / 4) % 3 == 0 ? 1 : 0}};
    for (const Run& run : plan) {
      if (&run == &plan[1] && i % 4 != 1) continue;
      const int variant = &run == &plan[3] ? (int)k + 1 : (int)k;
      // What the back end refuses on the command line has a test of its own.
      if (&run == &plan[3] && run.alg == 1 && !cadicalServesDefault(variant)) continue;
      const char* backend = kBackends[run.backend];
      const std::vector<std::string> opts = run.alg == 0 ? pathOptions(run.combo) : defaultOptions(run.combo, variant);
      SCOPED_TRACE(ins[i].name + " on " + backend + " with " + joined(opts));
      std::string fault = runAndVerify(ins[i], backend, opts, run.verb);
      EXPECT_EQ(fault, "");
      if (fault.empty()) verified[run.alg][run.backend]++;
      seen[run.alg][run.backend][run.combo] = true;
    }
    groups += (size_t)ins[i].f.maxGroup;
    clauses += ins[i].f.clauses.size();
  }
  printf("[ family   ] %zu formulas (%zu clauses, %zu soft groups)\n", ins.size(), clauses, groups);
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 5; b++)
      printf("[ family   ]   %-8s %-12s %3d verified MUSes, %2d of the 64 combinations\n", a == 0 ? "delete" : "default",
             kBackends[b], verified[a][b], (int)std::count(seen[a][b], seen[a][b] + 64, true));
}

// Keeps the formulas cadical finds unsatisfiable.
std::vector<Cnf> unsat_only(const std::vector<Cnf>& fs) {
  std::vector<Answer> as = oracle().solveAll(fs);
  std::vector<Cnf> out;
  for (size_t i = 0; i < fs.size(); i++)
    if (as[i] == Answer::Unsat) out.push_back(fs[i]);
  return out;
}

// Random 3-SAT from below to well above the threshold; the callers keep
// the unsatisfiable ones.
std::vector<Cnf> random3Sat(Rng& rng, int count) {
  const double ratios[] = {3.5, 4.26, 5.0, 6.0, 8.0};
  std::vector<Cnf> fs;
  for (int i = 0; i < count; i++) {
    int n = rng.range(6, i % 5 == 0 ? 70 : 40);
    double ratio = ratios[rng.below(5)];
    fs.push_back(randomKSat(rng, n, std::max(4, (int)(n * ratio)), 3));
  }
  return fs;
}

TEST(MusE2E, Random3Sat) {
  Rng rng(1);
  std::vector<Cnf> fs = unsat_only(random3Sat(rng, scaled(160)));
  std::vector<Instance> ins;
  for (size_t i = 0; i < fs.size(); i++) {
    // Every fourth as the same group problem in GCNF syntax.
    Instance in = cnfInstance("r3sat" + std::to_string(i), fs[i]);
    in.gcnf = i % 4 == 3;
    ins.push_back(in);
  }
  ASSERT_GE(ins.size(), (size_t)scaled(64));
  runFamily(ins, 0);
}

TEST(MusE2E, RandomGroups) {
  Rng rng(2);
  std::vector<Cnf> bases;
  for (int i = 0; i < scaled(140); i++) {
    int n = rng.range(5, 30);
    bases.push_back(rng.coin() ? randomKSat(rng, n, n * rng.range(5, 8), 3)
                               : randomMixed(rng, n, n * rng.range(3, 6), 1, 4));
  }
  bases = unsat_only(bases);
  std::vector<Instance> ins;
  const double hards[] = {0.0, 0.1, 0.3, 0.6};
  for (size_t i = 0; i < bases.size(); i++) {
    Gcnf g = groupClauses(rng, bases[i], hards[i % 4], rng.range(1, 5), 0.1);
    ins.push_back({"groups" + std::to_string(i), g, true});
  }
  ASSERT_GE(ins.size(), (size_t)scaled(64));
  runFamily(ins, 16);
}

TEST(MusE2E, StructuredFormulas) {
  Rng rng(3);
  std::vector<Instance> ins;
  for (int h = 1; h <= 5; h++) {
    Cnf php = pigeonhole(h);
    for (int k = 0; k < 4; k++) {
      std::string id = std::to_string(h) + "_" + std::to_string(k);
      ins.push_back(cnfInstance("php" + id, php));
      ins.push_back({"phpgroups" + id, groupClauses(rng, php, k * 0.15, 3, 0.1), true});
    }
  }
  std::vector<Cnf> more;
  for (int i = 0; i < scaled(30); i++) {
    more.push_back(parityChains(rng, rng.range(2, 8), false));
    more.push_back(graphColouring(rng, rng.range(4, 9), 0.6, 3));
    more.push_back(randomXor(rng, rng.range(4, 10), rng.range(6, 14)));
  }
  more = unsat_only(more);
  for (size_t i = 0; i < more.size(); i++) {
    Instance in = cnfInstance("structured" + std::to_string(i), more[i]);
    if (i % 2 == 1) in = {in.name, groupClauses(rng, more[i], 0.2, 4, 0.05), true};
    ins.push_back(in);
  }
  runFamily(ins, 32);
}

// Shapes the engine must treat specially: empty clauses, repeated clauses
// and literals, group numbers with no clause, and hard clauses that are
// unsatisfiable by themselves (the MUS is then empty).
TEST(MusE2E, EdgeCases) {
  Rng rng(4);
  std::vector<Instance> ins;
  for (int i = 0; i < scaled(80); i++) {
    std::string id = std::to_string(i);
    int n = rng.range(3, 15);
    Cnf base = randomMixed(rng, n, n * rng.range(2, 6), 1, 3);
    switch (i % 4) {
      case 0: {  // one or two empty clauses somewhere
        Cnf c = base;
        for (int k = rng.range(1, 2); k > 0; k--)
          c.clauses.insert(c.clauses.begin() + (long)rng.below(c.clauses.size() + 1), Clause{});
        Instance in = cnfInstance("empty" + id, c);
        if (rng.coin()) in = {in.name, groupClauses(rng, c, 0.2, 3, 0.1), true};
        ins.push_back(in);
        break;
      }
      case 1: {  // duplicated clauses and repeated literals
        Cnf c = base;
        size_t m = c.clauses.size();
        for (size_t k = 0; k < m; k++)
          if (rng.chance(0.4)) c.add(c.clauses[k]);
        addNoise(rng, c, 0.3, 0.2);
        for (size_t k = c.clauses.size(); k > 1; k--) std::swap(c.clauses[k - 1], c.clauses[rng.below(k)]);
        Instance in = cnfInstance("dup" + id, c);
        if (rng.coin()) in = {in.name, groupClauses(rng, c, 0.1, 2, 0.0), true};
        ins.push_back(in);
        break;
      }
      case 2: {  // many group numbers without clauses
        ins.push_back({"gaps" + id, groupClauses(rng, base, 0.2, 3, 0.6), true});
        break;
      }
      case 3: {  // unsatisfiable hard part; soft groups cannot matter
        Gcnf g;
        Cnf hard = randomMixed(rng, 4, 20, 1, 2);
        for (const Clause& c : hard.clauses) g.add(0, c);
        Gcnf soft = groupClauses(rng, base, 0.0, 3, 0.2);
        for (const auto& [grp, c] : soft.clauses) g.add(grp, c);
        ins.push_back({"hardunsat" + id, g, true});
        break;
      }
    }
  }
  // The unsatisfiable ones; the others would have no MUS.
  std::vector<Cnf> all;
  for (const Instance& in : ins) all.push_back(in.f.flatten());
  std::vector<Answer> as = oracle().solveAll(all);
  std::vector<Instance> keep;
  for (size_t i = 0; i < ins.size(); i++)
    if (as[i] == Answer::Unsat) keep.push_back(ins[i]);
  ASSERT_GE(keep.size(), (size_t)scaled(40));
  runFamily(keep, 48);
}

// The LBD back ends' tuning options change which clauses the engine learns,
// keeps and branches on, never the answer. The formulas are large enough
// for several thousand conflicts per run, so that learnt clauses are reduced
// under the changed schedule.
TEST(MusE2E, LbdTuningOptions) {
  Rng rng(6);
  std::vector<Cnf> fs;
  for (int i = 0; i < 8; i++) {
    const int n = rng.range(75, 90);
    fs.push_back(randomKSat(rng, n, (int)(n * (4.8 + 0.1 * rng.below(5))), 3));
  }
  fs = unsat_only(fs);
  std::vector<Instance> ins;
  for (size_t i = 0; i < fs.size() && ins.size() < 4; i++) {
    Instance in = cnfInstance("lbdtune" + std::to_string(i), fs[i]);
    if (i % 3 == 2) in = {in.name, groupClauses(rng, fs[i], 0.2, 3, 0.1), true};
    ins.push_back(in);
  }
  ins.push_back(cnfInstance("lbdtunephp7", pigeonhole(7)));
  ASSERT_GE(ins.size(), 4u);
  // The run's defaults, the engine as designed, and mixtures of the two.
  const std::vector<std::string> tunings[] = {
      {},
      {"-no-lbd-bump-selectors", "-lbd-special-inc=-1", "-no-lbd-first-watch", "-lbd-selector-levels=0"},
      {"-no-lbd-bump-selectors", "-lbd-special-inc=-1", "-lbd-selector-levels=1"}};
  for (size_t i = 0; i < ins.size(); i++)
    for (const char* backend : {"glucose", "glucose-simp"})
      for (const auto& t : tunings) {
        std::vector<std::string> opts = t;
        if (i % 2) opts.push_back("-alg=delete");
        SCOPED_TRACE(ins[i].name + " on " + backend + " with " + joined(opts));
        EXPECT_EQ(runAndVerify(ins[i], backend, opts, (int)(i % 2)), "");
      }
}

// -assumption-level changes how every back end places the selectors it
// assumes, never the answer: each run's MUS is checked, on and off, with
// the default algorithm and with deletion.
TEST(MusE2E, AssumptionLevelOption) {
  Rng rng(23);
  std::vector<Cnf> fs;
  for (int i = 0; i < 6; i++) {
    const int n = rng.range(40, 60);
    fs.push_back(randomKSat(rng, n, (int)(n * (4.8 + 0.1 * rng.below(5))), 3));
  }
  fs = unsat_only(fs);
  std::vector<Instance> ins;
  for (size_t i = 0; i < fs.size() && ins.size() < 3; i++) {
    Instance in = cnfInstance("onelevel" + std::to_string(i), fs[i]);
    if (i % 2 == 1) in = {in.name, groupClauses(rng, fs[i], 0.2, 3, 0.1), true};
    ins.push_back(in);
  }
  ins.push_back(cnfInstance("onelevelphp5", pigeonhole(5)));
  ASSERT_GE(ins.size(), 3u);
  for (size_t i = 0; i < ins.size(); i++)
    for (const char* backend : {"minisat", "minisat-simp", "glucose", "glucose-simp"})
      for (const char* level : {"-assumption-level", "-no-assumption-level"}) {
        std::vector<std::string> opts = {level};
        if (i % 2) opts.push_back("-alg=delete");
        SCOPED_TRACE(ins[i].name + " on " + backend + " with " + joined(opts));
        EXPECT_EQ(runAndVerify(ins[i], backend, opts, (int)(i % 2)), "");
      }
}

// -first-core-budget. A pigeonhole formula is minimally unsatisfiable and far
// harder to refute than its correction sets (single clauses) are to find:
// the first refutation runs out of its allowance, also of the one the
// formula's size gives it, the turns change hands until the search has
// decided every group, and the closing solve is the only refutation. A
// three-clause core among satisfiable random clauses is refuted within the
// first turn. Every MUS goes to zelkor-check with its witnesses; the
// statistics line tells the turns. The two pigeonhole cases share the back
// ends out, to keep the checks of their large MUSes few.
TEST(MusE2E, FirstCoreBudget) {
  Rng rng(31);
  Cnf hidden = randomKSat(rng, 80, 200, 3);
  ASSERT_EQ(Answer::Sat, oracle().solve(hidden));
  const int x = hidden.nvars + 1;
  for (const Clause& c : {Clause{x, x + 1}, Clause{-x}, Clause{-x - 1}}) hidden.clauses.push_back(c);
  hidden.nvars = x + 1;
  const int m = (int)hidden.clauses.size();
  struct Case {
    Instance in;
    std::vector<std::string> opts;
    std::vector<std::string> lines;  // in the output, each
    bool refuted;                    // some refutation answered, so a "test" line shows
    std::vector<int> mus;            // when known
    std::vector<const char*> backends;
  };
  const std::vector<Case> cases = {
      {cnfInstance("fcb-php7", pigeonhole(7)),
       {"-act-line"},
       {"first core ncrits 0 maybe 204 redundant 0 budget of 1000 conflicts ran out\n", "First core turns      : "},
       false,
       {},
       {"minisat", "glucose-simp"}},
      {cnfInstance("fcb-php6", pigeonhole(6)),
       // Without the local search, which would decide the groups in the
       // search's first turn and leave no second refutation turn.
       {"-act-line", "-first-core-conflicts=1", "-no-crit-walk"},
       {"first core ncrits 0 maybe 133 redundant 0 budget of 1 conflicts ran out\n", "budget of 2 conflicts ran out\n",
        "search turn ncrits "},
       false,
       {},
       {"minisat-simp", "glucose"}},
      {cnfInstance("fcb-hidden", hidden),
       {"-act-line"},
       {"First core turns      : 1 (budget ran out 0 times, the search's 0 times, last budget 1000 conflicts)\n"},
       true,
       {m - 2, m - 1, m},
       {kBackends, kBackends + 4}},
      {cnfInstance("fcb-hidden-off", hidden),
       {"-act-line", "-no-first-core-budget"},
       {},
       true,
       {m - 2, m - 1, m},
       {"glucose-simp"}},
  };
  for (const Case& c : cases)
    for (const char* backend : c.backends) {
      SCOPED_TRACE(c.in.name + " on " + backend + " with " + joined(c.opts));
      std::string out;
      ASSERT_EQ("", runAndVerify(c.in, backend, c.opts, 1, &out));
      for (const std::string& l : c.lines) EXPECT_NE(std::string::npos, out.find(l)) << l << "\n" << out.substr(0, 3000);
      const bool budgeted = std::find(c.opts.begin(), c.opts.end(), "-no-first-core-budget") == c.opts.end();
      EXPECT_EQ(budgeted, out.find("First core turns      : ") != std::string::npos);
      EXPECT_EQ(c.refuted, out.find("    test ncrits ") != std::string::npos) << out.substr(0, 3000);
      if (!c.refuted) {
        // Every turn of the refutation ran out.
        unsigned long turns = 0, outs = 0;
        const size_t at = out.find("First core turns      : ");
        ASSERT_NE(std::string::npos, at);
        ASSERT_EQ(2, sscanf(out.c_str() + at, "First core turns      : %lu (budget ran out %lu", &turns, &outs));
        EXPECT_EQ(turns, outs);
      }
      if (!c.mus.empty()) {
        Report rep = readReport(out);
        EXPECT_EQ(c.mus, rep.v);
      }
    }
}

// A satisfiable input has no MUS: the tool says so and ends with status 10.
TEST(MusE2E, SatisfiableInputs) {
  Rng rng(5);
  // Small cases first: the ones where the extraction has at most one
  // candidate left and would otherwise answer without any solve.
  struct Small {
    const char* name;
    const char* text;
  };
  const Small small[] = {
      {"nothing", "p cnf 0 0\n"},
      {"nothing_g", "p gcnf 0 0 0\n"},
      {"hardonly", "p gcnf 2 2 0\n{0} 1 2 0\n{0} -1 0\n"},
      {"oneclause", "p cnf 1 1\n1 0\n"},
      {"onegroup", "p gcnf 2 2 1\n{1} 1 0\n{1} -1 2 0\n"},
      {"implied_by_hard", "p gcnf 1 2 1\n{0} 1 0\n{1} 1 0\n"},
      {"all_but_one_implied", "p gcnf 2 3 2\n{0} 1 0\n{1} 1 0\n{2} 2 0\n"},
      {"two_units", "p cnf 2 2\n1 0\n2 0\n"},
  };
  std::vector<Instance> ins;
  for (const Small& sm : small) {
    std::string t = sm.text;
    bool g = t.rfind("p gcnf", 0) == 0;
    // Parsed into a Gcnf and checked to render back to the same text.
    Instance in{sm.name, Gcnf{}, g};
    std::istringstream lines(t);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream ls(line);
      int grp = 1;
      if (g) {
        char brace;
        ls >> brace >> grp >> brace;
      }
      Clause c;
      int l;
      while (ls >> l && l != 0) c.push_back(l);
      in.f.add(g ? grp : (int)in.f.clauses.size() + 1, c);
    }
    ASSERT_EQ(in.text(), t) << sm.name;
    ins.push_back(in);
  }
  std::vector<Cnf> fs;
  for (int i = 0; i < 40; i++) fs.push_back(randomKSat(rng, rng.range(5, 30), rng.range(5, 90), 3));
  std::vector<Answer> as = oracle().solveAll(fs);
  for (size_t i = 0; i < fs.size() && ins.size() < 20; i++) {
    if (as[i] != Answer::Sat) continue;
    Instance in = cnfInstance("sat" + std::to_string(i), fs[i]);
    if (i % 2) in = {in.name, groupClauses(rng, fs[i], 0.3, 3, 0.1), true};
    ins.push_back(in);
  }
  ASSERT_GE(ins.size(), 16u);
  // Each input, for each algorithm, with a combination and its complement
  // on minisat and glucose-simp: both encodings of the groups, with and
  // without every other path option; minisat-simp and glucose get one of
  // the two on alternate inputs.
  for (size_t i = 0; i < ins.size(); i++) {
    std::string file = writeFile(ins[i].name + (ins[i].gcnf ? ".gcnf" : ".cnf"), ins[i].text());
    const int c = (int)(i * 11 % 64);
    const int v = (int)i;
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {"minisat", pathOptions(c)},
        {"minisat", pathOptions(63 - c)},
        {"glucose-simp", pathOptions(c)},
        {"glucose-simp", pathOptions(63 - c)},
        {i % 2 ? "minisat-simp" : "glucose", pathOptions(c)},
        {"minisat", defaultOptions(c, v)},
        {"minisat", defaultOptions(63 - c, v + 1)},
        {"glucose-simp", defaultOptions(c, v + 2)},
        {"glucose-simp", defaultOptions(63 - c, v + 3)},
        {i % 2 ? "glucose" : "minisat-simp", defaultOptions(c, v + 4)},
        {"cadical", pathOptions(c)},
        {"cadical", pathOptions(63 - c)},
        {"cadical", defaultOptions(c, cadicalServesDefault(v) ? v : v + 1)}};
    for (const auto& [backend, combo] : runs) {
      SCOPED_TRACE(ins[i].name + " on " + backend + " with " + joined(combo) + "\n" + ins[i].text());
      std::vector<std::string> opts = combo;
      opts.push_back("-verb=0");
      ProcResult r = runTool(backend, file, opts);
      EXPECT_TRUE(r.exited());
      EXPECT_EQ(r.status, 10) << r.out << r.err;
      Report rep = readReport(r.out);
      EXPECT_TRUE(rep.sat) << r.out;
      EXPECT_FALSE(rep.minimal || rep.incomplete || rep.has_v) << r.out;
    }
  }
}

// The complete output of quiet runs with a unique MUS, on every back end.
TEST(MusE2E, ExactQuietOutput) {
  struct Exact {
    const char* name;
    const char* input;
    const char* output;
  };
  // No clause carries group 3 of chain.gcnf or group 1 of hardunsat.gcnf:
  // N counts the soft groups there are.
  const Exact cases[] = {
      {"chain.cnf", "p cnf 3 5\n1 2 3 0\n1 0\n-1 2 0\n2 3 0\n-2 0\n",
       "c CNF on input -- MUS problem\nMINIMAL\nMUS size 3/5\nv 2 3 5 0\n"},
      {"chain.gcnf", "p gcnf 3 6 4\n{0} 1 0\n{2} 1 2 3 0\n{1} -1 2 0\n{4} -2 0\n{4} 3 0\n{2} 2 3 0\n",
       "c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 2/3\nv 1 4 0\n"},
      {"hardunsat.gcnf", "p gcnf 1 3 2\n{0} 1 0\n{0} -1 0\n{2} 1 0\n",
       "c GCNF on input -- GMUS problem\nMINIMAL\nMUS size 0/1\nv 0\n"},
  };
  for (const Exact& e : cases) {
    for (const char* backend : kBackends) {
      // The deletion algorithm, and the default one.
      for (const std::vector<std::string>& alg : {std::vector<std::string>{"-alg=delete"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(std::string(e.name) + " on " + backend + " " + joined(alg));
        std::vector<std::string> opts = alg;
        opts.push_back("-verb=0");
        ProcResult r = runTool(backend, writeFile(e.name, e.input), opts);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, e.output);
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// A formula whose extraction runs far longer than the tests wait, while
// cadical refutes any unsatisfiable part of it in about a second: random
// 3-SAT with 200 variables above the threshold, every clause a soft group.
// Deletion then needs hundreds of solves of that size, about as many of
// them refutations as the MUS has clauses fewer than the formula.
Gcnf longSearch() {
  static Gcnf g = [] {
    for (uint64_t seed = 100;; seed++) {
      Rng rng(seed);
      Cnf f = randomKSat(rng, 200, 920, 3);
      if (oracle().solve(f) == Answer::Unsat) return asGroups(f);
    }
  }();
  return g;
}

// The set printed by an interrupted run: still unsatisfiable, well-formed.
void expectIncompleteButUnsat(const Gcnf& g, const ProcResult& r) {
  EXPECT_TRUE(r.exited()) << "signal " << r.signal << (r.timed_out ? " (watchdog)" : "");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Report rep = readReport(r.out);
  EXPECT_EQ(rep.problems, "");
  ASSERT_TRUE(rep.incomplete) << "the search ended before the interrupt; a longer one is needed\n" << r.out;
  EXPECT_FALSE(rep.minimal);
  EXPECT_EQ(rep.n, g.maxGroup);
  ASSERT_TRUE(rep.has_v);
  EXPECT_EQ(rep.k, (int)rep.v.size());
  for (int x : rep.v) ASSERT_TRUE(x >= 1 && x <= g.maxGroup) << x;
  EXPECT_EQ(oracle().solve(g.subset(rep.v)), Answer::Unsat);
}

TEST(MusE2E, InterruptDuringSearch) {
  Gcnf g = longSearch();
  std::string file = writeFile("long.gcnf", toGcnf(g));
  // Quiet runs get the signal well into the search; talkative ones as soon
  // as the first status line shows that the search has begun, which does
  // not depend on how loaded the machine is.
  struct When {
    int sig;
    int combo;
    int verb;
    const char* backend;
    int variant;  // -1: deletion; else the default algorithm's variant
  };
  const When whens[] = {{SIGINT, 0, 0, "minisat", -1},        {SIGINT, 63, 1, "minisat", -1},
                        {SIGINT, 9, 0, "minisat", -1},        {SIGTERM, 63, 0, "minisat", -1},
                        {SIGTERM, 0, 1, "minisat", -1},       {SIGTERM, 54, 0, "minisat", -1},
                        {SIGINT, 63, 1, "glucose-simp", -1},  {SIGTERM, 22, 0, "glucose-simp", -1},
                        {SIGTERM, 41, 1, "minisat-simp", -1}, {SIGINT, 12, 1, "glucose", -1},
                        {SIGINT, 63, 0, "glucose-simp", 3},   {SIGTERM, 63, 1, "minisat", 0},
                        {SIGINT, 31, 1, "minisat-simp", 2},   {SIGTERM, 15, 0, "glucose", 1},
                        {SIGINT, 63, 1, "glucose-simp", 7},   {SIGINT, 0, 0, "cadical", -1},
                        {SIGTERM, 63, 1, "cadical", -1},      {SIGINT, 5, 1, "cadical", 2},
                        {SIGTERM, 63, 0, "cadical", 4}};
  for (const When& w : whens) {
    const std::vector<std::string> path = w.variant < 0 ? pathOptions(w.combo) : defaultOptions(w.combo, w.variant);
    SCOPED_TRACE(std::string(strsignal(w.sig)) + " on " + w.backend + " -verb=" + std::to_string(w.verb) + " " +
                 joined(path));
    ProcOptions po;
    po.signal = w.sig;
    if (w.verb == 0)
      po.signal_after_ms = 1500;
    else
      po.signal_when = " % |";
    po.timeout_ms = 60000;
    std::vector<std::string> opts = path;
    opts.push_back("-verb=" + std::to_string(w.verb));
    expectIncompleteButUnsat(g, runTool(w.backend, file, opts, po));
  }
}

TEST(MusE2E, CpuLimitActsAsInterrupt) {
  Gcnf g = longSearch();
  std::string file = writeFile("long_cpu.gcnf", toGcnf(g));
  ProcOptions po;
  po.timeout_ms = 60000;
  for (const char* backend : {"minisat", "glucose-simp", "cadical"}) {
    for (const char* alg : {"-alg=delete", "-alg=mishmash"}) {
      SCOPED_TRACE(std::string(backend) + " " + alg);
      expectIncompleteButUnsat(g, runTool(backend, file, {alg, "-cpu-lim=1", "-verb=0"}, po));
    }
  }
}

// The tool reads a FIFO that delivers half a formula and then stalls, so
// the signal arrives while the reader waits for more input.
TEST(MusE2E, InterruptWhileReading) {
  for (int sig : {SIGINT, SIGTERM}) {
    for (const char* backend : {"minisat", "glucose-simp"}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " on " + backend);
      std::string fifo = tmp().path + "/stall" + std::to_string(sig) + backend + ".fifo";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      std::atomic<bool> done{false}, wrote{false};
      std::thread writer([&] {
        int fd = -1;
        // Non-blocking opens fail until the tool has opened its end.
        for (int tries = 0; fd < 0 && tries < 3000 && !done; tries++) {
          fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        const char part[] = "p cnf 3 3\n1 2 0\n-1 ";
        wrote = write(fd, part, sizeof part - 1) == (ssize_t)(sizeof part - 1);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(fd);
      });
      ProcOptions po;
      po.signal = sig;
      po.signal_after_ms = 1000;
      po.timeout_ms = 30000;
      ProcResult r = runTool(backend, fifo, {"-verb=0"}, po);
      done = true;
      writer.join();
      EXPECT_TRUE(wrote);
      EXPECT_TRUE(r.exited());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "\n*** INTERRUPTED ***\n");
      unlink(fifo.c_str());
    }
  }
}

}  // namespace
