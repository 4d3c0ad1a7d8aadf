// Minimal unsatisfiable subsets with the zelkor library.
//
//   mus_example [FORMULA]
//
// finds a MUS of a small problem built in memory, then one of FORMULA (a
// DIMACS CNF, GCNF or WCNF file, compressed or not) when one is given, and
// last lists a few MUSes of the small problem one by one.
//
// Build it against an installed zelkor, with CMake (examples/CMakeLists.txt):
//   cmake -S examples -B build-example -DCMAKE_PREFIX_PATH=/usr/local
//   cmake --build build-example && build-example/mus_example examples/php-3-2.cnf
// or with pkg-config:
//   g++ -std=c++17 mus_example.cc $(pkg-config --cflags --libs zelkor) -o mus_example
#include <zelkor/zelkor.h>

#include <cstdint>
#include <iostream>
#include <vector>

namespace {

void printGroups(const std::vector<int64_t>& groups) {
  for (int64_t g : groups) std::cout << ' ' << g;
  std::cout << '\n';
}

// Variables 1 to 5, one hard clause and seven soft groups, one of which
// holds two clauses. Its MUSes are {1,4}, {4,7}, {1,2,3}, {2,3,7} and
// {2,5,6}.
zelkor::Problem smallProblem() {
  zelkor::Problem p;
  p.addHard({-3, 4});      // group 0, always kept: 3 implies 4
  p.addSoft({1});          // group 1
  p.addSoft({2});          // group 2
  p.addSoft({-1, -2});     // group 3
  p.addSoft({-1});         // group 4
  p.addSoft({3});          // group 5
  p.addSoft({-4, -2});     // group 6
  p.addClause({5}, 7);     // group 7, two clauses: 5, and 5 implies 1
  p.addClause({-5, 1}, 7);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // Every failure is an exception whose text is ready to show (a file that
  // cannot be read, an option that does not exist).
  try {
    // One MUS, with options: the MiniSat-style engine, at most ten seconds
    // of CPU time, and an option of the program's by its command-line name.
    zelkor::Problem small = smallProblem();
    zelkor::Options options;
    options.backend = "minisat";
    options.cpu_limit = 10;
    options.set("cs-heuristic", "2");
    zelkor::Result r = zelkor::findMus(small, options);
    std::cout << "small problem: " << zelkor::statusName(r.status) << ", groups";
    printGroups(r.groups);
    // An independent check of the answer (by the CaDiCaL library).
    std::cout << "checked: " << (zelkor::check(small, r.groups).isMus() ? "a MUS" : "NOT a MUS") << '\n';

    // A formula from a file: for a CNF the groups are the clause numbers.
    if (argc > 1) {
      zelkor::Problem file = zelkor::Problem::read(argv[1]);
      zelkor::Result fr = zelkor::findMus(file);
      std::cout << argv[1] << ": " << zelkor::statusName(fr.status) << ", groups";
      printGroups(fr.groups);
    }

    // MUSes one at a time, each handed to the callback as it is found; the
    // callback ends the enumeration by returning false. A problem can serve
    // several runs, each with its own extractor.
    const int wanted = 3;
    int found = 0;
    zelkor::Result e = zelkor::enumerate(small, [&](const zelkor::Found& f) {
      std::cout << "MUS " << ++found << ':';
      printGroups(f.groups);
      return found < wanted;
    });
    std::cout << "enumeration: " << zelkor::statusName(e.status) << ", " << e.stats.muses << " MUSes\n";
  } catch (const zelkor::RunFailure& failure) {
    std::cerr << failure.what();
    return failure.status();
  }
  return 0;
}
