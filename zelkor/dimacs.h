// Readers for DIMACS CNF, group CNF and weighted CNF. They only turn text
// into `addClause(lits, group)` calls on a model: a CNF clause is a group
// of its own, numbered from 1 in file order (these numbers are the clause
// indices reported to the user), a GCNF clause carries its group in braces,
// and a WCNF clause is hard (group 0) or a soft group of its own, numbered
// from 1 over the soft clauses in file order. Malformed input ends the
// process with status 3 and names the place; header counts that do not fit
// the body only warn, and only in strict mode.
//
// Every reader is a template over its source (see StreamBuffer); the
// program passes an InputSource, which handles compressed input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "minisat/core/zelkor_SolverTypes.h"
#include "zelkor/inputsource.h"
#include "zelkor/parseutils.h"

namespace zelkor {

enum input_type { CNF_FILE = 0, GCNF_FILE = 1, UNKNOWN = 2, WCNF_FILE = 3 };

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
    if (mag > max_dimacs_var) failAt(in.here(), false, "PARSE ERROR! Variable out of range: %lld", (long long)parsed_lit);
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
  if (*in != '{') failAt(in.here(), false, "PARSE ERROR! Expected {groupid}, got char: %s", charName(*in).c_str());
  ++in;
  int64_t g = parseInt(in);
  if (*in != '}') failAt(in.here(), false, "PARSE ERROR! Unexpected char: %s", charName(*in).c_str());
  ++in;
  if (g < 0) failAt(in.here(), false, "PARSE ERROR! Negative group id: %lld", (long long)g);
  if (g > INT32_MAX) failAt(in.here(), false, "PARSE ERROR! Group id out of range: %lld", (long long)g);
  readClause(in, lits);
  return (int)g;
}

// A header count is only compared with what was read, but one that does
// not fit the counters could never be (or would wrongly seem) matched, and
// a negative one cannot describe any formula. `max` is INT32_MAX for the
// counts; the WCNF top weight may be as large as any weight.
template <class B>
inline int64_t readHeaderValue(B& in, int64_t max) {
  int64_t v = parseInt(in);
  if (v < INT32_MIN || v > max) failAt(in.here(), false, "PARSE ERROR! Header value out of range: %lld", (long long)v);
  if (v < 0) failAt(in.here(), false, "PARSE ERROR! Negative header value: %lld", (long long)v);
  return v;
}

// "p", the blanks, then the format word. The strict form has exactly one
// space in between; the lenient one any run of blanks that stays on the
// line (a space or tab, also a vertical tab or form feed, like the blanks
// between the header's values).
template <class B>
inline void matchHeaderWord(B& in, const char* word, bool lenient) {
  if (!lenient) {
    eagerMatch(in, "p ");
  } else {
    eagerMatch(in, "p");
    if (!isLineBlank(*in)) failAt(in.here(), false, "PARSE ERROR! Unexpected char: %s", charName(*in).c_str());
    skipLineBlanks(in);
  }
  eagerMatch(in, word);
}

// Whether a header of `word` starts here, by the same rule; consumes nothing.
template <class B>
inline bool headerAhead(B& in, const char* word, bool lenient) {
  if (*in != 'p') return false;
  int i = 1;
  if (!lenient) {
    if (in[i] != ' ') return false;
    i++;
  } else {
    while (isLineBlank(in[i])) i++;
    if (i == 1) return false;
  }
  for (int k = 0; word[k] != '\0'; k++)
    if (in[i + k] != (unsigned char)word[k]) return false;
  return true;
}

// The header's values are the rest of its line: a missing one would
// otherwise be taken from the clauses below, and one too many would become
// a literal. Between `least` and `most` values; values from index `wide`
// on may exceed 32 bits. `form` is the whole line as the message shows it.
// Returns how many values there were.
template <class B>
inline int readHeader(B& in, const char* word, const char* form, int64_t* values, int least, int most,
                      bool lenient, int wide = 99) {
  matchHeaderWord(in, word, lenient);
  for (int i = 0;; i++) {
    skipLineBlanks(in);
    bool end = atLineEnd(in);
    if (end && i >= least) return i;
    if (end || i == most) failAt(in.here(), false, "PARSE ERROR! Header line must be \"%s\"", form);
    values[i] = readHeaderValue(in, i >= wide ? (int64_t)number_limit : (int64_t)INT32_MAX);
  }
}

// Strictly, the header has to be the first non-blank text, with exactly
// one blank between "p" and the format word; anything else is not
// recognised. The lenient reading also skips comment lines before it,
// allows any blanks inside it, and takes a file without a header for
// header-less WCNF when its first clause is a hard one ("h" and a blank).
// A first clause with a weight is not enough: it reads just as well as a
// CNF clause whose header is missing, and guessing wrong would change the
// formula. Nothing is consumed but blanks and comments, which count as
// no clause in any format.
template <class B>
inline input_type determineFileType(B& in, bool lenient = true) {
  skipWhitespace(in);
  if (lenient)
    while (*in == 'c') {
      skipLine(in);
      skipWhitespace(in);
    }
  if (*in == 'p') {
    if (headerAhead(in, "cnf", lenient)) return CNF_FILE;
    if (headerAhead(in, "gcnf", lenient)) return GCNF_FILE;
    if (headerAhead(in, "wcnf", lenient)) return WCNF_FILE;
  }
  if (lenient && *in == 'h') {
    int next = in[1];
    if ((next >= 9 && next <= 13) || next == ' ') return WCNF_FILE;
  }
  return UNKNOWN;
}

template <class B, class Cnf>
inline void parse_DIMACS_main(B& in, Cnf& S, bool strict, bool lenient = true) {
  std::vector<Minisat::Lit> lits;
  int64_t header[2] = {0, 0};  // variables (derived from the clauses instead), clauses
  int64_t& cnt = header[1];    // a later header line overrides it
  int clauses = 0;
  for (;;) {
    skipWhitespace(in);
    int c = *in;
    if (c == EOF) break;
    if (c == 'p') {
      readHeader(in, "cnf", "p cnf <variables> <clauses>", header, 2, 2, lenient);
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
inline void parse_GCNF_main(B& in, Cnf& S, bool strict, bool lenient = true) {
  std::vector<Minisat::Lit> lits;
  int64_t header[3] = {0, 0, 0};  // variables, clauses, groups as declared
  int64_t& cnt = header[1];
  int64_t& grp = header[2];
  int clauses = 0;
  for (;;) {
    skipWhitespace(in);
    int c = *in;
    if (c == EOF) break;
    if (c == 'p') {
      readHeader(in, "gcnf", "p gcnf <variables> <clauses> <groups>", header, 3, 3, lenient);
    } else if (c == 'c') {
      skipLine(in);
    } else {
      clauses++;
      int g = readGroupClause(in, lits);
      if (strict && g > grp)
        printf("PARSE ERROR! GCNF header mismatch: clause %d has group %d, %d groups declared\n", clauses, g,
               (int)grp);
      S.addClause(lits, g);
    }
  }
  if (strict && cnt != clauses) printf("PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n");
}

// A clause weight; the MUS problem ignores it beyond hard or soft.
template <class B>
inline int64_t readWeight(B& in) {
  int64_t w = parseInt(in);
  if (w < 0) failAt(in.here(), false, "PARSE ERROR! Negative clause weight: %lld", (long long)w);
  return w;
}

// Weighted CNF in both forms MaxSAT tools write. With a header
// "p wcnf V C TOP" every clause starts with its weight and one of at least
// TOP is hard ("p wcnf V C" declares no hard clauses). Without one, a
// clause starting with "h" is hard and every other starts with its weight.
// Which form it is, the first line that is no comment says: a header, or
// the first clause. Hard clauses go to group 0, each soft clause to a group
// of its own, numbered from 1 in file order.
template <class B, class Cnf>
inline void parse_WCNF_main(B& in, Cnf& S, bool strict, bool lenient = true) {
  std::vector<Minisat::Lit> lits;
  int64_t header[3] = {0, 0, 0};  // variables, clauses, top weight
  int values = 0;                 // how many the last header line gave
  bool headed = false, begun = false;
  int clauses = 0, soft = 0;
  for (;;) {
    skipWhitespace(in);
    int c = *in;
    if (c == EOF) break;
    if (c == 'c') {
      skipLine(in);
      continue;
    }
    if (c == 'p' && (headed || !begun)) {
      values = readHeader(in, "wcnf", "p wcnf <variables> <clauses> [<top>]", header, 2, 3, lenient, 2);
      headed = begun = true;
      continue;
    }
    begun = true;
    clauses++;
    bool hard;
    if (!headed && c == 'h') {
      ++in;
      int b = *in;
      if (!((b >= 9 && b <= 13) || b == ' '))
        failAt(in.here(), false, "PARSE ERROR! Unexpected char: %s", charName(b).c_str());
      hard = true;
    } else {
      int64_t w = readWeight(in);
      hard = headed && values == 3 && w >= header[2];
    }
    readClause(in, lits);
    S.addClause(lits, hard ? 0 : ++soft);
  }
  if (strict && headed && header[1] != clauses)
    printf("PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n");
}

// The entry points take any source (an InputSource in the program) and any
// model with addClause(lits, group); the run passes its Wcnf. `lenient` is
// the reading of headers described at determineFileType.
template <class Src, class Cnf>
inline void parse_DIMACS(Src& input, Cnf& S, bool strict = false, bool lenient = true) {
  StreamBuffer<Src> in(input);
  parse_DIMACS_main(in, S, strict, lenient);
}

template <class Src, class Cnf>
inline void parse_GCNF(Src& input, Cnf& S, bool strict = false, bool lenient = true) {
  StreamBuffer<Src> in(input);
  parse_GCNF_main(in, S, strict, lenient);
}

template <class Src, class Cnf>
inline void parse_WCNF(Src& input, Cnf& S, bool strict = false, bool lenient = true) {
  StreamBuffer<Src> in(input);
  parse_WCNF_main(in, S, strict, lenient);
}

// Detection only peeks at the header, so the chosen reader starts on the
// same buffer with the header still unread.
template <class Src, class Cnf>
inline input_type parse_auto_detect(Src& input, Cnf& S, bool strict = false, bool lenient = true) {
  StreamBuffer<Src> in(input);
  input_type t = determineFileType(in, lenient);
  if (t == CNF_FILE)
    parse_DIMACS_main(in, S, strict, lenient);
  else if (t == GCNF_FILE)
    parse_GCNF_main(in, S, strict, lenient);
  else if (t == WCNF_FILE)
    parse_WCNF_main(in, S, strict, lenient);
  else
    failAt(in.here(), false, "PARSE ERROR! Could not detect input file type");
  return t;
}

}  // namespace zelkor
