// The folders are floors, and a floor builds only on itself and the floors
// below it: the public headers include/ (0), kernel/ (1), the engines
// minisat/ and glucose/ (2), backend/ (3), mus/ (4), the library lib/ (5),
// app/ (6). Each engine sees the kernel and its own folder, never
// the other engine. tests/, fuzz/ and bench/ stand outside and may include
// any floor. The check reads every quoted #include of the floors' sources.
//
// The couplings that still reach up are listed below by name. Each entry must
// still occur: once the code no longer needs it, the check fails until the
// entry is deleted, so the list never claims more than the code does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace fs = std::filesystem;

namespace {

struct UpInclude {
  const char* from;      // source file, relative to the tree's root
  const char* included;  // the #include's path as written
  const char* reason;    // which coupling it is
};

const std::vector<UpInclude> known_up_includes = {};

// Folder -> floor. Folders outside the floors that may hold C++ sources
// (and include anything) are in `outside`.
const std::map<std::string, int> floors = {{"kernel", 1}, {"minisat", 2}, {"glucose", 2},
                                           {"backend", 3}, {"mus", 4},     {"lib", 5},
                                           {"app", 6},     {"include", 0}};
const std::set<std::string> outside = {"tests", "fuzz", "bench", "examples", "python"};

bool isSource(const fs::path& p) {
  std::string e = p.extension().string();
  return e == ".h" || e == ".cc" || e == ".inc";
}

// Build trees (build/, build-asan/, ...) and hidden folders are not sources.
bool skippedTop(const std::string& name) { return name.rfind("build", 0) == 0 || name.rfind(".", 0) == 0; }

// The path of a line's quoted #include (`#  include "a/b.h"`), or "" if the
// line is none.
std::string quotedInclude(const std::string& line) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  blanks();
  if (i >= line.size() || line[i] != '#') return "";
  ++i;
  blanks();
  if (line.compare(i, 7, "include") != 0) return "";
  i += 7;
  blanks();
  if (i >= line.size() || line[i] != '"') return "";
  size_t end = line.find('"', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

std::string topFolder(const std::string& rel) {
  auto slash = rel.find('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

// Every finding of the check over the tree at `root`, one line each; empty
// when the tree keeps its floors and `exceptions` is exactly what it needs.
std::vector<std::string> layeringFindings(const std::string& root, const std::vector<UpInclude>& exceptions) {
  std::vector<std::string> findings;
  std::set<std::pair<std::string, std::string>> seen_exceptions;
  auto excepted = [&](const std::string& from, const std::string& inc) {
    for (const UpInclude& e : exceptions)
      if (from == e.from && inc == e.included) {
        seen_exceptions.insert({from, inc});
        return true;
      }
    return false;
  };

  std::vector<std::string> files;
  for (const auto& top : fs::directory_iterator(root)) {
    std::string name = top.path().filename().string();
    if (!top.is_directory() || skippedTop(name)) continue;
    for (const auto& ent : fs::recursive_directory_iterator(top.path()))
      if (ent.is_regular_file() && isSource(ent.path()))
        files.push_back(fs::relative(ent.path(), root).generic_string());
  }
  for (const auto& top : fs::directory_iterator(root))
    if (top.is_regular_file() && isSource(top.path()))
      findings.push_back(top.path().filename().string() + ": a source outside every floor");
  std::sort(files.begin(), files.end());

  for (const std::string& rel : files) {
    std::string folder = topFolder(rel);
    if (outside.count(folder)) continue;
    auto f = floors.find(folder);
    if (f == floors.end()) {
      findings.push_back(rel + ": a source outside every floor");
      continue;
    }
    std::ifstream in(root + "/" + rel);
    std::string line;
    while (std::getline(in, line)) {
      std::string inc = quotedInclude(line);
      if (inc.empty()) continue;
      std::string to = topFolder(inc);
      auto g = floors.find(to);
      bool ok = g != floors.end() && (to == folder || g->second < f->second);
      if (ok || excepted(rel, inc)) continue;
      if (g == floors.end())
        findings.push_back(rel + " includes \"" + inc + "\", which is in no floor");
      else
        findings.push_back(rel + " (" + folder + "/, floor " + std::to_string(f->second) + ") includes \"" + inc +
                           "\" (" + to + "/, floor " + std::to_string(g->second) + ")");
    }
  }
  for (const UpInclude& e : exceptions)
    if (!seen_exceptions.count({e.from, e.included}))
      findings.push_back(std::string("no longer needed, delete the exception: ") + e.from + " includes \"" +
                         e.included + "\" (" + e.reason + ")");
  return findings;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += "  " + x + "\n";
  return s;
}

TEST(Layering, SourceTreeKeepsItsFloors) {
  std::vector<std::string> findings = layeringFindings(ZELKOR_SOURCE_DIR, known_up_includes);
  EXPECT_TRUE(findings.empty()) << joined(findings);
}

// The check itself, over small trees written here: which includes it must
// let through and which it must report.
struct TreeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, contents
  std::vector<UpInclude> exceptions;
  std::vector<std::string> expected;  // findings, in the check's order
};

const TreeCase tree_cases[] = {
    {"downward and same-folder includes pass",
     {{"kernel/Vec.h", "#pragma once\n"},
      {"kernel/Heap.h", "#include \"kernel/Vec.h\"\n"},
      {"minisat/Solver.h", "#include \"kernel/Heap.h\"\n#include \"minisat/Other.h\"\n"},
      {"backend/base_solver.h", "#include \"minisat/Solver.h\"\n#include \"glucose/Solver.h\"\n"},
      {"mus/mus_solver.h", "#include \"backend/base_solver.h\"\n#include \"kernel/Vec.h\"\n#include <vector>\n"},
      {"app/main.cc", "#include \"mus/mus_solver.h\"\n#include \"app/options.h\"\n"}},
     {},
     {}},
    {"an include one floor up is reported, however it is spaced",
     {{"backend/base_solver.h",
       "// adapter\n#include \"kernel/Vec.h\"\n  #  include \"mus/range.h\"\n#\tinclude\t\"app/writers.h\"\n"}},
     {},
     {"backend/base_solver.h (backend/, floor 3) includes \"mus/range.h\" (mus/, floor 4)",
      "backend/base_solver.h (backend/, floor 3) includes \"app/writers.h\" (app/, floor 6)"}},
    {"comments and angle-bracket includes are not includes of a floor",
     {{"kernel/Vec.h", "// #include \"app/control.h\"\n#include <app/control.h>\n#pragma once\n"}},
     {},
     {}},
    {"the kernel including an engine is reported",
     {{"kernel/SolverTypes.h", "#include \"minisat/Solver.h\"\n"}},
     {},
     {"kernel/SolverTypes.h (kernel/, floor 1) includes \"minisat/Solver.h\" (minisat/, floor 2)"}},
    {"one engine including the other is reported",
     {{"glucose/Solver.h", "#include \"kernel/Vec.h\"\n#include \"minisat/Solver.h\"\n"}},
     {},
     {"glucose/Solver.h (glucose/, floor 2) includes \"minisat/Solver.h\" (minisat/, floor 2)"}},
    {"an include of no floor is reported",
     {{"mus/mus.cc", "#include \"zelkor/zelkor.h\"\n#include \"Vec.h\"\n"}},
     {},
     {"mus/mus.cc includes \"zelkor/zelkor.h\", which is in no floor",
      "mus/mus.cc includes \"Vec.h\", which is in no floor"}},
    {"tests, fuzz and bench include any floor",
     {{"tests/test_x.cc", "#include \"app/control.h\"\n#include \"support/testutil.h\"\n"},
      {"fuzz/fuzz_x.cc", "#include \"lib/dimacs.h\"\n"},
      {"bench/gen_x.cc", "#include \"mus/mus_solver.h\"\n"}},
     {},
     {}},
    {"a source outside the floors is reported",
     {{"zelkor/amc.cc", "#include \"kernel/Vec.h\"\n"}, {"loose.cc", "int x;\n"}},
     {},
     {"loose.cc: a source outside every floor", "zelkor/amc.cc: a source outside every floor"}},
    {"build trees and hidden folders are not read",
     {{"build/CMakeFiles/id.cc", "#include \"app/x.h\"\n"},
      {"build-asan/x.cc", "#include \"app/x.h\"\n"},
      {".git/x.h", "#include \"app/x.h\"\n"}},
     {},
     {}},
    {"a listed up-include passes, an unlisted one beside it does not",
     {{"mus/mus_solver.h", "#include \"app/options.h\"\n#include \"app/control.h\"\n"}},
     {{"mus/mus_solver.h", "app/options.h", "MUS engine -> options"}},
     {"mus/mus_solver.h (mus/, floor 4) includes \"app/control.h\" (app/, floor 6)"}},
    {"an exception that no longer occurs is reported",
     {{"minisat/Solver.cc", "#include \"kernel/Vec.h\"\n"}},
     {{"minisat/Solver.cc", "app/control.h", "engine -> process control"}},
     {"no longer needed, delete the exception: minisat/Solver.cc includes \"app/control.h\" (engine -> process "
      "control)"}},
    {"an exception names the file it excuses, not its folder",
     {{"minisat/Solver.cc", "#include \"app/control.h\"\n"}, {"minisat/SimpSolver.cc", "#include \"app/control.h\"\n"}},
     {{"minisat/Solver.cc", "app/control.h", "engine -> process control"}},
     {"minisat/SimpSolver.cc (minisat/, floor 2) includes \"app/control.h\" (app/, floor 6)"}},
};

TEST(Layering, CheckOverWrittenTrees) {
  for (const TreeCase& c : tree_cases) {
    SCOPED_TRACE(c.name);
    zelkortest::TempDir dir(std::string(ZELKOR_BUILD_DIR) + "/test_layering");
    for (const auto& [path, text] : c.files) {
      fs::path p = fs::path(dir.path) / path;
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << text;
    }
    EXPECT_EQ(joined(layeringFindings(dir.path, c.exceptions)), joined(c.expected));
  }
}

}  // namespace
