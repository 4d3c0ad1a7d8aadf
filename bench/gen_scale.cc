// Writes the formulas of bench/scale.sh, fast enough for files of 100 MB.
// Usage: gen_scale FAMILY N OUT [SEED]
//   chain-cnf N     p cnf N N+1: the unit 1, the clauses -i i+1, the unit -N;
//                   minimally unsatisfiable (every clause is the MUS).
//   chain-gcnf N    the same clauses, one group each.
//   long N          p cnf N N+1: the clause 1 2 ... N, then the unit -i for
//                   every i; minimally unsatisfiable as well.
//   hidden-gcnf N   N groups: N-4 random 3-clauses over N/2 variables
//                   (satisfiable: every clause agrees with a hidden
//                   assignment) and, spread among them, the four clauses
//                   over two fresh variables that contradict each other,
//                   which are the only MUS.
//   hidden-cnf N    the same clauses as CNF.
//   random3 BYTES   a random 3-CNF of about BYTES bytes at a ratio of 3.5
//                   clauses per variable with the same hidden contradiction
//                   (the bulk agrees with a hidden assignment, so that the
//                   contradiction is the only MUS).
// The contradiction's clauses stand at 1/5, 2/5, 3/5 and 4/5 of the clause
// list and its variables in the middle of the numbering, so that neither the
// first nor the last clauses or variables lead a solver to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Out {
  FILE* f;
  std::string buf;
  void lit(long l) {
    char tmp[24];
    int n = snprintf(tmp, sizeof tmp, "%ld ", l);
    buf.append(tmp, n);
  }
  void group(long g) {
    char tmp[24];
    int n = snprintf(tmp, sizeof tmp, "{%ld} ", g);
    buf.append(tmp, n);
  }
  void end() {
    buf += "0\n";
    if (buf.size() > (1 << 20)) flush();
  }
  void flush() {
    fwrite(buf.data(), 1, buf.size(), f);
    buf.clear();
  }
};

// Random 3-clauses over the variables 1..vars except a and a+1, each
// satisfied by the hidden assignment, plus the contradiction over a, a+1.
void hidden(Out& o, long clauses, long vars, bool gcnf, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<char> value(vars + 1);
  for (long v = 1; v <= vars; v++) value[v] = rng() & 1;
  const long a = vars / 2;  // a and a + 1 are the fresh variables
  const long core[4][2] = {{a, a + 1}, {a, -(a + 1)}, {-a, a + 1}, {-a, -(a + 1)}};
  int next_core = 0;
  for (long c = 1; c <= clauses; c++) {
    if (gcnf) o.group(c);
    if (next_core < 4 && c == (next_core + 1) * clauses / 5) {
      o.lit(core[next_core][0]);
      o.lit(core[next_core][1]);
      next_core++;
      o.end();
      continue;
    }
    long l[3];
    do {
      for (long& x : l) {
        long v;
        do v = 1 + (long)(rng() % vars);
        while (v == a || v == a + 1);
        x = (rng() & 1) ? v : -v;
      }
    } while (l[0] == l[1] || l[0] == l[2] || l[1] == l[2] || l[0] == -l[1] || l[0] == -l[2] || l[1] == -l[2] ||
             !((l[0] > 0) == value[labs(l[0])] || (l[1] > 0) == value[labs(l[1])] ||
               (l[2] > 0) == value[labs(l[2])]));
    for (long x : l) o.lit(x);
    o.end();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s chain-cnf|chain-gcnf|long|hidden-cnf|hidden-gcnf|random3 N OUT [SEED]\n", argv[0]);
    return 1;
  }
  std::string fam = argv[1];
  long n = strtol(argv[2], nullptr, 10);
  uint64_t seed = argc > 4 ? strtoull(argv[4], nullptr, 10) : 1;
  if (n < 5) {
    fprintf(stderr, "N must be at least 5\n");
    return 1;
  }
  Out o{fopen(argv[3], "wb"), {}};
  if (o.f == nullptr) {
    perror(argv[3]);
    return 1;
  }
  if (fam == "chain-cnf" || fam == "chain-gcnf") {
    bool g = fam == "chain-gcnf";
    if (g)
      fprintf(o.f, "p gcnf %ld %ld %ld\n", n, n + 1, n + 1);
    else
      fprintf(o.f, "p cnf %ld %ld\n", n, n + 1);
    if (g) o.group(1);
    o.lit(1);
    o.end();
    for (long i = 1; i < n; i++) {
      if (g) o.group(i + 1);
      o.lit(-i);
      o.lit(i + 1);
      o.end();
    }
    if (g) o.group(n + 1);
    o.lit(-n);
    o.end();
  } else if (fam == "long") {
    fprintf(o.f, "p cnf %ld %ld\n", n, n + 1);
    for (long i = 1; i <= n; i++) o.lit(i);
    o.end();
    for (long i = 1; i <= n; i++) {
      o.lit(-i);
      o.end();
    }
  } else if (fam == "hidden-cnf" || fam == "hidden-gcnf") {
    bool g = fam == "hidden-gcnf";
    long vars = n / 2 + 2;
    if (g)
      fprintf(o.f, "p gcnf %ld %ld %ld\n", vars, n, n);
    else
      fprintf(o.f, "p cnf %ld %ld\n", vars, n);
    hidden(o, n, vars, g, seed);
  } else if (fam == "random3") {
    // A clause takes 3 (d + 1.5) + 2 bytes, d the mean number of digits of
    // a variable of 1..vars.
    long clauses = n / 20, vars = 0;
    for (int it = 0; it < 4; it++) {
      vars = (long)(clauses / 3.5) + 2;
      double digits = 0;
      for (long lo = 1, d = 1; lo <= vars; lo *= 10, d++) digits += (double)d * (std::min(vars, lo * 10 - 1) - lo + 1);
      clauses = (long)(n / (3 * (digits / vars + 1.5) + 2));
    }
    vars = (long)(clauses / 3.5) + 2;
    fprintf(o.f, "p cnf %ld %ld\n", vars, clauses);
    hidden(o, clauses, vars, false, seed);
  } else {
    fprintf(stderr, "unknown family %s\n", fam.c_str());
    return 1;
  }
  o.flush();
  if (fclose(o.f) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
