// The product's input readers, compiled so that a harness can run them in
// its own process. The readers end the process on malformed input (message,
// then exit 3) and print their warnings with printf; here both calls are
// routed to the functions below, which record the text and turn the exit
// into an exception that unwinds back to the harness with every destructor
// run, so a rejected input is checked for leaks like an accepted one.
//
// Nothing in the readers changes except those two calls: the macros cover
// only the two reader headers, every header they depend on is included
// first, and the readers land in a namespace of their own so that these
// instantiations can never be merged with the ones of the real program.
// The input source is the program's own (zelkor::InputSource, included
// before the macros): it prints nothing and exits nowhere, so it needs no
// hooks, and the readers are templates over it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <algorithm>
#include <string>

#include "kernel/SolverTypes.h"
#include "app/input_source.h"

namespace zfuzz {

// One line the readers printed: its bytes and whether it went to stderr.
struct ReaderLine {
  std::string text;
  bool to_stderr;
};

// What the readers printed during the current parse.
std::vector<ReaderLine>& readerOutput();

// Thrown where the readers would have ended the process.
struct ReaderExit {
  int status;
};

[[noreturn]] void readerExit(int status);
int readerPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int readerFprintf(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zfuzz

#define zelkor zfuzz_product
#define exit zfuzz::readerExit
#define printf zfuzz::readerPrintf
#define fprintf zfuzz::readerFprintf
#include "app/dimacs.h"
#undef fprintf
#undef printf
#undef exit
#undef zelkor

namespace zfuzz {

inline std::vector<ReaderLine>& readerOutput() {
  static std::vector<ReaderLine> lines;
  return lines;
}

[[noreturn]] inline void readerExit(int status) { throw ReaderExit{status}; }

// %c of a negative value prints its low byte, and a NUL byte prints too, so
// the length comes from vsnprintf rather than from the text.
inline std::string formatV(const char* fmt, va_list ap) {
  char buf[512];
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if ((size_t)n < sizeof buf) return std::string(buf, (size_t)n);
  std::string big((size_t)n + 1, '\0');
  vsnprintf(&big[0], big.size(), fmt, ap);
  big.resize((size_t)n);
  return big;
}

inline int readerPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = formatV(fmt, ap);
  va_end(ap);
  readerOutput().push_back({s, false});
  return (int)s.size();
}

inline int readerFprintf(FILE* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = formatV(fmt, ap);
  va_end(ap);
  readerOutput().push_back({s, f == stderr});
  return (int)s.size();
}

}  // namespace zfuzz
