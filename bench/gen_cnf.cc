// Writes a random CNF of about the requested size for timing the reader:
// mixed clause lengths, variable numbers up to seven digits and both signs,
// so that the number scanning dominates as it does on real instances.
// Usage: gen_cnf OUT BYTES [SEED]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUT BYTES [SEED]\n", argv[0]);
    return 1;
  }
  size_t target = strtoull(argv[2], nullptr, 10);
  std::mt19937_64 rng(argc > 3 ? strtoull(argv[3], nullptr, 10) : 1);
  const int nvars = 2000000;
  std::string body;
  body.reserve(target + 1024);
  size_t clauses = 0;
  char tmp[16];
  while (body.size() < target) {
    int len = 2 + (int)(rng() % 9);  // 2..10 literals
    for (int k = 0; k < len; k++) {
      long v = 1 + (long)(rng() % nvars);
      int n = snprintf(tmp, sizeof tmp, (rng() & 1) ? "-%ld " : "%ld ", v);
      body.append(tmp, n);
    }
    body += "0\n";
    clauses++;
  }
  FILE* f = fopen(argv[1], "wb");
  if (f == nullptr) {
    perror(argv[1]);
    return 1;
  }
  fprintf(f, "p cnf %d %zu\n", nvars, clauses);
  fwrite(body.data(), 1, body.size(), f);
  fclose(f);
  return 0;
}
