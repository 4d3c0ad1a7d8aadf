// Readers for DIMACS CNF and group CNF. They only turn text into
// `addClause(lits, group)` calls on a model: a CNF clause is a group of its
// own, numbered from 1 in file order (these numbers are the clause indices
// reported to the user), and a GCNF clause carries its group in braces.
// Malformed input ends the process with status 3; header counts that do not
// fit the body only warn, and only in strict mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "minisat/core/zelkor_SolverTypes.h"
#include "zelkor/parseutils.h"

namespace zelkor {

// Opens an input for the readers, plain or compressed; "-" is standard
// input. That is read through a duplicate descriptor so that closing the
// stream leaves descriptor 0 to the process. NULL when it cannot be opened.
inline gzFile openInput(const char* path) {
  if (strcmp(path, "-") != 0) return gzopen(path, "rb");
  int fd = dup(0);
  if (fd < 0) return NULL;
  gzFile in = gzdopen(fd, "rb");
  if (in == NULL) close(fd);
  return in;
}

enum input_type { CNF_FILE = 0, GCNF_FILE = 1, UNKNOWN = 2 };

// Largest DIMACS variable number whose literals fit the 32-bit encoding.
const unsigned max_dimacs_var = 1u << 30;

// Appends the literals up to the terminating 0; a lone 0 is the empty
// clause. DIMACS v stands for variable |v|-1, negative when v < 0. A number
// too large for a literal would wrap into a negative variable, so it is
// refused like any other malformed input.
template <class B>
inline void readClause(B& in, std::vector<Minisat::Lit>& lits) {
  lits.clear();
  for (;;) {
    int64_t parsed_lit = parseInt(in);
    if (parsed_lit == 0) break;
    uint64_t mag = parsed_lit > 0 ? (uint64_t)parsed_lit : (uint64_t)-parsed_lit;
    if (mag > max_dimacs_var) {
      printf("PARSE ERROR! Variable out of range: %lld\n", (long long)parsed_lit);
      exit(3);
    }
    Minisat::Var v = (Minisat::Var)(mag - 1u);
    lits.push_back(Minisat::mkLit(v, parsed_lit < 0));
  }
}

// "{g}" followed by a clause. The caller stopped on a non-blank, so the
// brace must be the current character; blanks may follow it but not precede
// the closing one. The model indexes groups by number, so a negative group
// is refused here rather than handed on.
template <class B>
inline int readGroupClause(B& in, std::vector<Minisat::Lit>& lits) {
  lits.clear();
  if (*in != '{') {
    printf("PARSE ERROR! Expected {groupid}, got char: %c\n", *in);
    exit(3);
  }
  ++in;
  int64_t g = parseInt(in);
  if (*in != '}') {
    printf("PARSE ERROR! Unexpected char: %c\n", *in);
    exit(3);
  }
  ++in;
  if (g < 0) {
    printf("PARSE ERROR! Negative group id: %lld\n", (long long)g);
    exit(3);
  }
  if (g > INT32_MAX) {
    printf("PARSE ERROR! Group id out of range: %lld\n", (long long)g);
    exit(3);
  }
  readClause(in, lits);
  return (int)g;
}

// A header count is only compared with what was read, but one that does
// not fit the counters could never be (or would wrongly seem) matched.
template <class B>
inline int readHeaderValue(B& in) {
  int64_t v = parseInt(in);
  if (v < INT32_MIN || v > INT32_MAX) {
    printf("PARSE ERROR! Header value out of range: %lld\n", (long long)v);
    exit(3);
  }
  return (int)v;
}

// The header's n values are the rest of its line: a missing one would
// otherwise be taken from the clauses below, and one too many would become
// a literal. `form` is the whole line as the message shows it.
template <class B>
inline void readHeader(B& in, const char* word, const char* form, int* values, int n) {
  eagerMatch(in, word);
  for (int i = 0; i <= n; i++) {
    skipLineBlanks(in);
    if (atLineEnd(in) != (i == n)) {
      printf("PARSE ERROR! Header line must be \"%s\"\n", form);
      exit(3);
    }
    if (i < n) values[i] = readHeaderValue(in);
  }
}

// The header has to be the first non-blank text, with exactly one blank
// between "p" and the format word; anything else is not recognised.
template <class B>
inline input_type determineFileType(B& in) {
  skipWhitespace(in);
  if (*in == 'p') {
    if (lookaheadMatch(in, "p cnf")) return CNF_FILE;
    if (lookaheadMatch(in, "p gcnf")) return GCNF_FILE;
  }
  return UNKNOWN;
}

template <class B, class Cnf>
inline void parse_DIMACS_main(B& in, Cnf& S, bool strict) {
  std::vector<Minisat::Lit> lits;
  int header[2] = {0, 0};  // variables (derived from the clauses instead), clauses
  int& cnt = header[1];    // a later header line overrides it
  int clauses = 0;
  for (;;) {
    skipWhitespace(in);
    int c = *in;
    if (c == EOF) break;
    if (c == 'p') {
      readHeader(in, "p cnf", "p cnf <variables> <clauses>", header, 2);
    } else if (c == 'c') {
      skipLine(in);
    } else {
      clauses++;
      readClause(in, lits);
      S.addClause(lits, clauses);
    }
  }
  if (strict && cnt != clauses) printf("PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n");
}

template <class B, class Cnf>
inline void parse_GCNF_main(B& in, Cnf& S, bool strict) {
  std::vector<Minisat::Lit> lits;
  int header[3] = {0, 0, 0};  // variables, clauses, groups as declared
  int& cnt = header[1];
  int& grp = header[2];
  int clauses = 0;
  for (;;) {
    skipWhitespace(in);
    int c = *in;
    if (c == EOF) break;
    if (c == 'p') {
      readHeader(in, "p gcnf", "p gcnf <variables> <clauses> <groups>", header, 3);
    } else if (c == 'c') {
      skipLine(in);
    } else {
      clauses++;
      int g = readGroupClause(in, lits);
      if (strict && g > grp)
        printf("PARSE ERROR! GCNF header mismatch: clause %d has group %d, %d groups declared\n", clauses, g,
               grp);
      S.addClause(lits, g);
    }
  }
  if (strict && cnt != clauses) printf("PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n");
}

// The entry points take any model with addClause(lits, group); the run
// passes its Wcnf.
template <class Cnf>
inline void parse_DIMACS(gzFile input_stream, Cnf& S, bool strict = false) {
  StreamBuffer in(input_stream);
  parse_DIMACS_main(in, S, strict);
}

template <class Cnf>
inline void parse_GCNF(gzFile input_stream, Cnf& S, bool strict = false) {
  StreamBuffer in(input_stream);
  parse_GCNF_main(in, S, strict);
}

// Detection only peeks at the header, so the chosen reader starts on the
// same buffer with the header still unread.
template <class Cnf>
inline input_type parse_auto_detect(gzFile input_stream, Cnf& S, bool strict = false) {
  StreamBuffer in(input_stream);
  input_type t = determineFileType(in);
  if (t == CNF_FILE) {
    parse_DIMACS_main(in, S, strict);
  } else if (t == GCNF_FILE) {
    parse_GCNF_main(in, S, strict);
  } else {
    printf("PARSE ERROR! Could not detect input file type\n");
    exit(3);
  }
  return t;
}

}  // namespace zelkor
