// zelkor-parse: reads a formula into the MUS engine's model and stops, for
// benchmarks of reading alone (bench/parse.sh). The reader and the model are
// the ones zelkor uses; nothing is solved.
//
//   zelkor-parse FILE
//
// Prints the input kind, the counts and the CPU seconds of reading. Exit
// status: 0 read, 1 usage error or unreadable file, 3 parse error (the
// reader's own status).
#include <cstdio>
#include <cstring>

#include "minisat/utils/zelkor_System.h"
#include "zelkor/dimacs.h"
#include "zelkor/zelkor.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-help") == 0) {
    std::fprintf(stderr,
                 "USAGE: %s <formula>\n\n"
                 "  Reads a CNF, GCNF or WCNF formula (plain or compressed) into the MUS engine's model,\n"
                 "  prints its counts and the reading time, and exits.\n"
                 "  Exit status: 0 read, 1 usage error or unreadable file, 3 parse error.\n",
                 argv[0]);
    return 1;
  }
  const double t0 = Minisat::cpuTime();
  zelkor::InputSource in;
  if (!in.open(argv[1])) {
    std::printf("ERROR! Could not open file: %s\n", argv[1]);
    return 1;
  }
  zelkor::Wcnf w;
  const zelkor::input_type t = zelkor::parse_auto_detect(in, w, false);
  in.close();
  const double t1 = Minisat::cpuTime();
  std::printf("c %s input: %d variables (%d distinct), %d clauses, %zu groups\n", t == zelkor::GCNF_FILE ? "GCNF" : t == zelkor::WCNF_FILE ? "WCNF" : "CNF",
              w.maxvar + 1, w.nXVars(), w.nClauses(), w.groups().size());
  std::printf("c read time: %.3f s\n", t1 - t0);
  return 0;
}
