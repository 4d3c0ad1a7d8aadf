// The result writers on hand-made models: the exact text of the MUS, group
// MUS and MSS files (headers counted from what is written, clause and
// literal order, hard clauses where they belong), the index and time lines,
// the file names, and the dispatch of reports to the sinks.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/writers.h"
#include "mus/mus_solver.h"

using namespace zelkor;
using Minisat::Lit;
using Minisat::mkLit;

namespace {

using GroupClause = std::pair<int, std::vector<int>>;

// A relaxed model of the clauses, in order, as the reader would build it.
struct Formula {
  Wcnf w;
  explicit Formula(const std::vector<GroupClause>& cls) {
    for (const GroupClause& gc : cls) {
      std::vector<Lit> ls;
      for (int d : gc.second) ls.push_back(mkLit((d > 0 ? d : -d) - 1, d < 0));
      w.addClause(ls, gc.first);
    }
    w.relax();
  }
  // Selector literals of the groups (the input's numbers), in the order given.
  std::vector<Lit> sel(const std::vector<int>& groups) const {
    std::vector<Lit> out;
    for (int g : groups) out.push_back(mkLit(w.varFromBvarIdx(w.groupIndex(g))));
    return out;
  }
};

// Groups 1, 2 and 4 over x1..x5; group 0 has two hard clauses, group 2 has
// two clauses and an empty one, group 3 does not exist (so group 4 is the
// model's third soft group), x5 appears only in group 4.
const std::vector<GroupClause> mixed = {
    {1, {-2, 1}}, {0, {1, 2}}, {2, {3}}, {4, {5, -1}}, {2, {-3, -1, 2}}, {0, {-4}}, {2, {}}, {1, {4}},
};

// Plain CNF shape: clause i is group i.
const std::vector<GroupClause> plain = {{1, {1, -2}}, {2, {2}}, {3, {-1, 3}}, {4, {-3}}, {5, {4, -1}}};

// Numbers far apart: the model holds groups 0, 7, 1000, 2^31-1 and the
// variables 3, 500, 2^30 densely; every file shows the input's numbers.
const int far_group = 2147483647, far_var = 1 << 30;
const std::vector<GroupClause> sparse = {
    {far_group, {far_var, -3}}, {7, {500}}, {0, {-far_var, 3}}, {1000, {-500, 3}}, {7, {-3}}};

struct TextCase {
  const char* name;
  const std::vector<GroupClause>* model;
  std::vector<int> groups;
  std::string text;
};

TEST(Writers, MusAsCnf) {
  const std::vector<GroupClause> none;
  const std::vector<TextCase> cases = {
      {"plain, groups in the order given", &plain, {3, 1, 4}, "p cnf 3 3\n-1 3 0\n1 -2 0\n-3 0\n"},
      {"hard first, then groups; empty clause counted",
       &mixed,
       {2, 1},
       "p cnf 4 7\n1 2 0\n-4 0\n3 0\n-3 -1 2 0\n0\n-2 1 0\n4 0\n"},
      {"no group: only the hard clauses", &mixed, {}, "p cnf 4 2\n1 2 0\n-4 0\n"},
      {"sparse numbers", &sparse, {far_group, 1000}, "p cnf 1073741824 3\n-1073741824 3 0\n1073741824 -3 0\n-500 3 0\n"},
      {"sparse numbers, header from a small variable", &sparse, {7}, "p cnf 1073741824 3\n-1073741824 3 0\n500 0\n-3 0\n"},
      {"header counts only written variables", &plain, {2}, "p cnf 2 1\n2 0\n"},
      {"nothing to write", &plain, {}, "p cnf 1 0\n"},
      {"empty model", &none, {}, "p cnf 1 0\n"},
      {"highest variable from a late group", &mixed, {4}, "p cnf 5 3\n1 2 0\n-4 0\n5 -1 0\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Formula m(*c.model);
    std::ostringstream out;
    printMus(m.w, m.sel(c.groups), out);
    EXPECT_EQ(c.text, out.str());
  }
}

TEST(Writers, MusAsGcnf) {
  const std::vector<TextCase> cases = {
      {"hard clauses are group 0, highest group from the set",
       &mixed,
       {1, 2},
       "p gcnf 4 7  2\n{0} 1 2 0\n{0} -4 0\n{1} -2 1 0\n{1} 4 0\n{2} 3 0\n{2} -3 -1 2 0\n{2} 0\n"},
      {"order kept, highest group not last", &plain, {4, 1}, "p gcnf 3 2  4\n{4} -3 0\n{1} 1 -2 0\n"},
      {"a group after a missing number keeps its number", &mixed, {4}, "p gcnf 5 3  4\n{0} 1 2 0\n{0} -4 0\n{4} 5 -1 0\n"},
      {"sparse numbers", &sparse, {1000, far_group},
       "p gcnf 1073741824 3  2147483647\n{0} -1073741824 3 0\n{1000} -500 3 0\n{2147483647} 1073741824 -3 0\n"},
      {"sparse numbers, highest group not last", &sparse, {1000, 7},
       "p gcnf 1073741824 4  1000\n{0} -1073741824 3 0\n{1000} -500 3 0\n{7} 500 0\n{7} -3 0\n"},
      {"empty set", &plain, {}, "p gcnf 1 0  0\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Formula m(*c.model);
    std::ostringstream out;
    printGmus(m.w, m.sel(c.groups), out);
    EXPECT_EQ(c.text, out.str());
  }
}

TEST(Writers, MssAsCnf) {
  const std::vector<TextCase> cases = {
      {"complement in group order, whatever the set's order", &plain, {4, 2}, "p cnf 4 3\n1 -2 0\n-1 3 0\n4 -1 0\n"},
      {"empty set: every soft clause, no hard one", &mixed, {}, "p cnf 5 6\n-2 1 0\n4 0\n3 0\n-3 -1 2 0\n0\n5 -1 0\n"},
      {"groups of several clauses leave whole", &mixed, {2, 4}, "p cnf 4 2\n-2 1 0\n4 0\n"},
      {"everything removed", &plain, {1, 2, 3, 4, 5}, "p cnf 1 0\n"},
      {"sparse numbers", &sparse, {7}, "p cnf 1073741824 2\n-500 3 0\n1073741824 -3 0\n"},
      {"sparse numbers, header from a small variable", &sparse, {far_group}, "p cnf 500 3\n500 0\n-3 0\n-500 3 0\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Formula m(*c.model);
    std::ostringstream out;
    printMss(m.w, m.sel(c.groups), out);
    EXPECT_EQ(c.text, out.str());
  }
}

TEST(Writers, BasenameStripsDirectoryAndTrailingSuffixOnly) {
  struct Case {
    std::string fn, ext, out;
  };
  const std::vector<Case> cases = {
      {"data/x.cnf", ".cnf", "x"},
      {"x.cnf.gz", ".cnf", "x.cnf.gz"},
      {"y.gcnf", ".gcnf", "y"},
      {"y.gcnf", ".cnf", "y.gcnf"},  // ".cnf" occurs, but not at the end
      {"/a/b.cnf/c.cnf", ".cnf", "c"},
      {"a.cnf.cnf", ".cnf", "a.cnf"},
      {"dir.cnf/file", ".cnf", "file"},
      {"plain", ".cnf", "plain"},
      {"./rel/z", "", "z"},
      {".cnf", ".cnf", ""},
      {"d/", ".cnf", ""},
      {"", ".cnf", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, zelkor::basename(c.fn, c.ext)) << c.fn << " / " << c.ext;
  EXPECT_EQ("x.mus.1.cnf", setFileName("x", "mus", 1));
  EXPECT_EQ("out/y.mss.12.cnf", setFileName("out/y", "mss", 12));
}

// Named after the input, the GCNF MUS file drops ".gcnf" and every other
// file ".cnf"; a stem given by the user serves every file as it is.
TEST(Writers, ResultStems) {
  struct Case {
    std::string input;
    const char* out;
    std::string cnf, gcnf;
  };
  const std::vector<Case> cases = {
      {"data/x.cnf", nullptr, "x", "x.cnf"},       {"y.grp.gcnf", nullptr, "y.grp.gcnf", "y.grp"},
      {"z.cnf.gz", nullptr, "z.cnf.gz", "z.cnf.gz"}, {"stdin", nullptr, "stdin", "stdin"},
      {"data/x.cnf", "res/s", "res/s", "res/s"},    {"y.gcnf", "/abs/t.cnf", "/abs/t.cnf", "/abs/t.cnf"},
  };
  for (const Case& c : cases) {
    ResultStems st = resultStems(c.input, c.out);
    EXPECT_EQ(c.cnf, st.cnf) << c.input;
    EXPECT_EQ(c.gcnf, st.gcnf) << c.input;
  }
  // Directories that are there on every system, and one that is not.
  EXPECT_EQ("", outStemProblem("x"));
  EXPECT_EQ("", outStemProblem("/x"));
  EXPECT_EQ("", outStemProblem("/tmp/x"));
  EXPECT_EQ("no file name", outStemProblem(""));
  EXPECT_EQ("no file name", outStemProblem("/tmp/"));
  EXPECT_EQ("/nonexistent-zelkor-dir: No such file or directory", outStemProblem("/nonexistent-zelkor-dir/x"));
  EXPECT_EQ("/dev/null: Not a directory", outStemProblem("/dev/null/x"));
}

TEST(Writers, IndexLinesAreSortedGroupNumbers) {
  Formula m(plain);
  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{3, 1, 5}, "1 3 5 0\n"}, {{2}, "2 0\n"}, {{}, "0\n"}, {{5, 4, 3, 2, 1}, "1 2 3 4 5 0\n"}};
  std::vector<int> scratch = {99, 98};  // left over from an earlier line
  std::ostringstream all;
  std::string expected;
  for (const auto& c : cases) {
    std::ostringstream out;
    printIndices(m.w, m.sel(c.first), scratch, out);
    EXPECT_EQ(c.second, out.str());
    printIndices(m.w, m.sel(c.first), scratch, all);
    expected += c.second;
  }
  EXPECT_EQ(expected, all.str());
  Formula far(sparse);
  std::ostringstream out;
  printIndices(far.w, far.sel({far_group, 7, 1000}), scratch, out);
  EXPECT_EQ("7 1000 2147483647 0\n", out.str());
}

TEST(Writers, TimeLines) {
  const std::vector<std::pair<char, std::string>> cases = {{'U', "U 3 : 1.500000\n"}, {'S', "S 3 : 1.500000\n"}};
  for (const auto& c : cases) {
    FILE* f = tmpfile();
    ASSERT_NE(nullptr, f);
    printTimeLine(f, c.first, 3, 1.5);
    rewind(f);
    char buf[64] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(c.second, std::string(buf, n));
  }
}

// Only minimal sets reach the sinks; the counter already numbers the set
// the sinks are given, and every sink sees the flag true.
TEST(Writers, DispatchersCountMinimalSetsAndCallSinksInOrder) {
  Formula m(plain);
  std::vector<std::string> log;
  uint32_t mcs_count = 0, mus_count = 0;
  std::vector<MUSSolver::CsCallback> cs_sinks;
  std::vector<MUSSolver::MusCallback> mus_sinks;
  for (char tag : {'a', 'b'}) {
    cs_sinks.push_back([&, tag](const std::vector<Lit>& s, const Model& model, bool minimal) {
      log.push_back(std::string(1, tag) + std::to_string(mcs_count) + (minimal ? "T" : "F") + std::to_string(s.size()) +
                    "/" + std::to_string(model.size()));
    });
    mus_sinks.push_back([&, tag](const std::vector<Lit>& s, bool minimal) {
      log.push_back(std::string(1, tag) + "u" + std::to_string(mus_count) + (minimal ? "T" : "F") +
                    std::to_string(s.size()));
    });
  }
  MUSSolver::CsCallback cs = csDispatcher(cs_sinks, mcs_count);
  MUSSolver::MusCallback mu = musDispatcher(mus_sinks, mus_count);
  Model model(std::vector<lbool>(4, l_Undef));
  cs(m.sel({1, 2}), model, false);
  mu(m.sel({1}), false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(0u, mcs_count);
  EXPECT_EQ(0u, mus_count);
  cs(m.sel({1, 2}), model, true);
  mu(m.sel({3, 4, 5}), true);
  cs(m.sel({3}), model, true);
  EXPECT_EQ((std::vector<std::string>{"a1T2/4", "b1T2/4", "au1T3", "bu1T3", "a2T1/4", "b2T1/4"}), log);
  EXPECT_EQ(2u, mcs_count);
  EXPECT_EQ(1u, mus_count);
}

// The index sinks write the line of the set they are given, whichever kind.
TEST(Writers, IndexSinksWriteOneLinePerSet) {
  Formula m(plain);
  std::ostringstream mcs_out, mus_out;
  std::vector<int> a, b;
  MUSSolver::CsCallback cs = mcsIndexWriter(m.w, mcs_out, "x.mcs", a);
  MUSSolver::MusCallback mu = musIndexWriter(m.w, mus_out, "x.mus", b);
  Model model;
  cs(m.sel({4, 2}), model, true);
  mu(m.sel({5, 1, 3}), true);
  cs(m.sel({1}), model, true);
  EXPECT_EQ("2 4 0\n1 0\n", mcs_out.str());
  EXPECT_EQ("1 3 5 0\n", mus_out.str());
}

}  // namespace
