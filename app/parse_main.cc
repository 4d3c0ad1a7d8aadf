// zelkor-parse: reads a formula into the MUS engine's model and stops, for
// benchmarks of reading alone (bench/parse.sh). The reader and the model are
// the ones zelkor uses; nothing is solved.
//
//   zelkor-parse [--] FILE
//
// Prints the input kind, the counts and the CPU seconds of reading. Exit
// status: 0 read, 1 usage error or unreadable file, 3 parse error (the
// reader's own status).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/System.h"
#include "lib/dimacs.h"
#include "mus/mus_solver.h"
#include "mus/errors.h"

namespace {

void usage(const char* prog, int status) {
  std::fprintf(stderr,
               "USAGE: %s [--] <formula>\n\n"
               "  Reads a CNF, GCNF or WCNF formula (plain or compressed) into the MUS engine's model,\n"
               "  prints its counts and the reading time, and exits.\n"
               "  Exit status: 0 read, 1 usage error or unreadable file, 3 parse error.\n",
               prog);
  std::exit(status);
}

// The one file argument; "--" lets it start with a dash.
const char* fileArgument(int argc, char** argv) {
  const char* file = nullptr;
  bool options = true;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
      continue;
    }
    if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-help") == 0 || std::strcmp(a, "-h") == 0))
      usage(argv[0], 0);
    if (options && a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "ERROR! Unknown flag \"%s\". Use '--help' for help.\n", a + 1);
      std::exit(1);
    }
    if (file != nullptr) {
      std::fprintf(stderr, "ERROR! More than one input file: %s\n", a);
      std::exit(1);
    }
    file = a;
  }
  if (file == nullptr) usage(argv[0], 1);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = fileArgument(argc, argv);
  const double t0 = Minisat::cpuTime();
  zelkor::InputSource in;
  if (!in.open(file)) {
    std::printf("ERROR! Could not open file: %s\n", file);
    return 1;
  }
  zelkor::Wcnf w;
  zelkor::InputType t;
  try {
    t = zelkor::parseAutoDetect(in, w, false);
  } catch (const zelkor::RunFailure& e) {
    zelkor::printFailure(e);
    return e.status();
  }
  in.close();
  w.numberInput();
  const double t1 = Minisat::cpuTime();
  std::printf("c %s input: %d variables (%d distinct), %d clauses, %zu groups\n", t == zelkor::GCNF_FILE ? "GCNF" : t == zelkor::WCNF_FILE ? "WCNF" : "CNF",
              w.maxInputVar() + 1, w.nXVars(), w.nClauses(), w.groups().size());
  std::printf("c read time: %.3f s\n", t1 - t0);
  return 0;
}
