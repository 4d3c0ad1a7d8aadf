// zelkor-api-run: one MUS of a file through the library's API
// (include/zelkor), for bench/api.py, which compares it with the program
// and the Python module on the same instances.
//
//   zelkor-api-run [-cpu-lim=SECONDS] [-NAME=VALUE ...] FILE
//
// -NAME=VALUE goes to Options::set as the program would take it. Prints
// "s <status>", the groups on one "v ... 0" line as the program's
// -print-core-indices does, and the CPU seconds of reading and of the
// search ("c read", "c search"). Exit status 0, or 1 with the library's
// message for a failure.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <zelkor/zelkor.h>

namespace {

double processCpu() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec * 1e-6 + (double)u.ru_stime.tv_sec +
         (double)u.ru_stime.tv_usec * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  zelkor::Options o;
  const char* path = nullptr;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strncmp(a, "-cpu-lim=", 9) == 0) {
      o.cpu_limit = std::atof(a + 9);
    } else if (a[0] == '-' && a[1] != '\0') {
      const char* eq = std::strchr(a, '=');
      if (eq == nullptr) {
        std::fprintf(stderr, "zelkor-api-run: %s: options are -NAME=VALUE\n", a);
        return 1;
      }
      o.set(std::string(a + 1, eq), eq + 1);
    } else {
      path = a;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: zelkor-api-run [-cpu-lim=SECONDS] [-NAME=VALUE ...] FILE\n");
    return 1;
  }
  try {
    const double t0 = processCpu();
    zelkor::Problem p = zelkor::Problem::read(path);
    const double t1 = processCpu();
    zelkor::Result r = zelkor::findMus(p, o);
    const double t2 = processCpu();
    std::printf("s %s\nv", zelkor::statusName(r.status));
    for (int64_t g : r.groups) std::printf(" %lld", (long long)g);
    std::printf(" 0\nc read %.6f\nc search %.6f\n", t1 - t0, t2 - t1);
  } catch (const std::exception& e) {
    std::fputs(e.what(), stderr);
    return 1;
  }
  return 0;
}
