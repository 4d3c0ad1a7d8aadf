// Readers for DIMACS CNF, group CNF and weighted CNF. They only turn text
// into `addClause(lits, group)` calls on a model: a CNF clause is a group
// of its own, numbered from 1 in file order (these numbers are the clause
// indices reported to the user), a GCNF clause carries its group in braces,
// and a WCNF clause is hard (group 0) or a soft group of its own, numbered
// from 1 over the soft clauses in file order. Malformed input throws an
// InputError (status 3) that names the place; header counts that do not fit
// the body only warn, and only in strict mode, through a WarningSink.
//
// Every reader is a template over its source (see StreamBuffer); the
// program passes an InputSource, which handles compressed input.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/SolverTypes.h"
#include "lib/input_source.h"
#include "lib/parse_utils.h"

namespace zelkor {

enum InputType { CNF_FILE = 0, GCNF_FILE = 1, UNKNOWN = 2, WCNF_FILE = 3 };

// Where the warnings of strict reading go, one line without its newline at
// a time; reading goes on after each. The program shows them on standard
// output as they come, in between its own lines.
typedef void (*WarningSink)(const char* line);
inline void printWarning(const char* line) { printf("%s\n", line); }

// A warning through the sink, formatted like printf.
__attribute__((format(__printf__, 2, 3))) inline void warnf(WarningSink warn, const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  warn(line);
}

// Largest DIMACS variable number whose literals fit the 32-bit encoding.
const unsigned max_dimacs_var = 1u << 30;

// The clause being read, each literal once: one that the clause already
// has is dropped as it is read, the first occurrence keeping its place (a
// tautology keeps both signs). Memory thus follows the distinct literals, not
// the occurrences: a clause that repeats a thousand literals over a gigabyte
// of text takes the room of a thousand.
//
// A short clause is searched directly, which costs next to nothing in the
// common case of a few literals. From kShort literals on, every literal in
// the clause is marked: in a bit table indexed by literal while that table
// stays small next to the clause (at most kBitsPerLit bits per literal held,
// beyond a fixed kFreeBits), so that a clause naming variables near 2^30 does
// not bring a table of 2^31 bits; literals past the table go to an open
// hash set sized by what it holds. The marks are taken off again by walking
// the clause, so a table serves the next clause without being cleared.
class ClauseBuffer {
 public:
  std::vector<Minisat::Lit> lits;

  void clear() {
    if (marked) unmarkAll();
    lits.clear();
  }

  // Appends l unless the clause has it already.
  void add(Minisat::Lit l) {
    if (!marked) {
      for (Minisat::Lit x : lits)
        if (x == l) return;
      lits.push_back(l);
      if (lits.size() == kShort) {
        marked = true;
        for (Minisat::Lit x : lits) mark((uint32_t)Minisat::toInt(x));
      }
      return;
    }
    if (mark((uint32_t)Minisat::toInt(l))) lits.push_back(l);
  }

 private:
  static constexpr size_t kShort = 16;
  static constexpr uint64_t kBitsPerLit = 32;
  static constexpr uint64_t kFreeBits = (uint64_t)1 << 20;
  static constexpr uint32_t kEmpty = UINT32_MAX;  // no literal's code

  bool marked = false;           // lits are marked (the clause reached kShort)
  std::vector<uint64_t> bits;    // by literal code, for the codes below 64 * bits.size()
  std::vector<uint32_t> hashed;  // literal codes past the bits; a power of two in size
  size_t nhashed = 0;

  // Marks literal code x; false when it was marked already.
  bool mark(uint32_t x) {
    if ((uint64_t)x >= 64 * (uint64_t)bits.size() && !growBits(x)) return markHashed(x);
    uint64_t& w = bits[x >> 6];
    const uint64_t b = (uint64_t)1 << (x & 63);
    if ((w & b) != 0) return false;
    w |= b;
    return true;
  }

  // Room in the bit table for code x, if that keeps the table within its
  // bound. Not once a literal of the clause went to the hash set: a code
  // the table then covered would no longer be looked for there.
  bool growBits(uint32_t x) {
    const uint64_t bound = kBitsPerLit * (uint64_t)lits.size() + kFreeBits;
    if (nhashed > 0 || (uint64_t)x >= bound) return false;
    const size_t need = (size_t)(x >> 6) + 1;
    bits.resize(std::max(need, std::min(2 * bits.size(), (size_t)(bound >> 6))), 0);
    return true;
  }

  size_t slot(uint32_t x) const { return (size_t)(((uint64_t)x * 0x9E3779B97F4A7C15ull) >> 32) & (hashed.size() - 1); }

  bool markHashed(uint32_t x) {
    if (2 * (nhashed + 1) > hashed.size()) rehash(std::max<size_t>(64, 2 * hashed.size()));
    size_t i = slot(x);
    for (; hashed[i] != kEmpty; i = (i + 1) & (hashed.size() - 1))
      if (hashed[i] == x) return false;
    hashed[i] = x;
    nhashed++;
    return true;
  }

  void rehash(size_t n) {
    std::vector<uint32_t> prev(n, kEmpty);
    prev.swap(hashed);
    for (uint32_t x : prev)
      if (x != kEmpty) {
        size_t i = slot(x);
        while (hashed[i] != kEmpty) i = (i + 1) & (hashed.size() - 1);
        hashed[i] = x;
      }
  }

  // Takes the clause's marks off. A hash set left much larger than its last
  // use would cost its whole size at every clause that touches it, so it is
  // only kept when near that use.
  void unmarkAll() {
    for (Minisat::Lit l : lits) {
      const uint32_t x = (uint32_t)Minisat::toInt(l);
      if ((uint64_t)x < 64 * (uint64_t)bits.size()) bits[x >> 6] &= ~((uint64_t)1 << (x & 63));
    }
    if (nhashed > 0) {
      if (hashed.size() <= 8 * nhashed)
        std::fill(hashed.begin(), hashed.end(), kEmpty);
      else
        std::vector<uint32_t>().swap(hashed);
      nhashed = 0;
    }
    marked = false;
  }
};

// Reads the literals up to the terminating 0; a lone 0 is the empty clause.
// DIMACS v stands for variable |v|-1, negative when v < 0. A number too
// large for a literal would wrap into a negative variable, so it is refused
// like any other malformed input.
template <class B>
inline void readClause(B& in, ClauseBuffer& clause) {
  clause.clear();
  for (;;) {
    int64_t parsed_lit = parseInt(in);
    if (parsed_lit == 0) break;
    uint64_t mag = parsed_lit > 0 ? (uint64_t)parsed_lit : (uint64_t)-parsed_lit;
    if (mag > max_dimacs_var) failAt(in.here(), false, "PARSE ERROR! Variable out of range: %lld", (long long)parsed_lit);
    Minisat::Var v = (Minisat::Var)(mag - 1u);
    clause.add(Minisat::mkLit(v, parsed_lit < 0));
  }
}

// "{g}" followed by a clause. The caller stopped on a non-blank, so the
// brace must be the current character; blanks may follow it but not precede
// the closing one. The model indexes groups by number, so a negative group
// is refused here rather than handed on.
template <class B>
inline int readGroupClause(B& in, ClauseBuffer& clause) {
  if (*in != '{') failAt(in.here(), false, "PARSE ERROR! Expected {groupid}, got char: %s", charName(*in).c_str());
  ++in;
  int64_t g = parseInt(in);
  if (*in != '}') failAt(in.here(), false, "PARSE ERROR! Unexpected char: %s", charName(*in).c_str());
  ++in;
  if (g < 0) failAt(in.here(), false, "PARSE ERROR! Negative group id: %lld", (long long)g);
  if (g > INT32_MAX) failAt(in.here(), false, "PARSE ERROR! Group id out of range: %lld", (long long)g);
  readClause(in, clause);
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
inline InputType determineFileType(B& in, bool lenient = true) {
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
inline void parseDIMACSMain(B& in, Cnf& S, bool strict, bool lenient = true,
                              WarningSink warn = printWarning) {
  ClauseBuffer clause;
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
      readClause(in, clause);
      S.addClause(clause.lits, clauses);
    }
  }
  if (strict && cnt != clauses) warn("PARSE ERROR! DIMACS header mismatch: wrong number of clauses");
}

template <class B, class Cnf>
inline void parseGCNFMain(B& in, Cnf& S, bool strict, bool lenient = true,
                            WarningSink warn = printWarning) {
  ClauseBuffer clause;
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
      int g = readGroupClause(in, clause);
      if (strict && g > grp)
        warnf(warn, "PARSE ERROR! GCNF header mismatch: clause %d has group %d, %d groups declared", clauses, g,
              (int)grp);
      S.addClause(clause.lits, g);
    }
  }
  if (strict && cnt != clauses) warn("PARSE ERROR! DIMACS header mismatch: wrong number of clauses");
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
inline void parseWCNFMain(B& in, Cnf& S, bool strict, bool lenient = true,
                            WarningSink warn = printWarning) {
  ClauseBuffer clause;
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
    readClause(in, clause);
    S.addClause(clause.lits, hard ? 0 : ++soft);
  }
  if (strict && headed && header[1] != clauses)
    warn("PARSE ERROR! DIMACS header mismatch: wrong number of clauses");
}

// The entry points take any source (an InputSource in the program) and any
// model with addClause(lits, group); the run passes its Wcnf. `lenient` is
// the reading of headers described at determineFileType.
template <class Src, class Cnf>
inline void parseDIMACS(Src& input, Cnf& S, bool strict = false, bool lenient = true,
                        WarningSink warn = printWarning) {
  StreamBuffer<Src> in(input);
  parseDIMACSMain(in, S, strict, lenient, warn);
}

template <class Src, class Cnf>
inline void parseGCNF(Src& input, Cnf& S, bool strict = false, bool lenient = true,
                        WarningSink warn = printWarning) {
  StreamBuffer<Src> in(input);
  parseGCNFMain(in, S, strict, lenient, warn);
}

template <class Src, class Cnf>
inline void parseWCNF(Src& input, Cnf& S, bool strict = false, bool lenient = true,
                        WarningSink warn = printWarning) {
  StreamBuffer<Src> in(input);
  parseWCNFMain(in, S, strict, lenient, warn);
}

// Detection only peeks at the header, so the chosen reader starts on the
// same buffer with the header still unread.
template <class Src, class Cnf>
inline InputType parseAutoDetect(Src& input, Cnf& S, bool strict = false, bool lenient = true,
                                    WarningSink warn = printWarning) {
  StreamBuffer<Src> in(input);
  InputType t = determineFileType(in, lenient);
  if (t == CNF_FILE)
    parseDIMACSMain(in, S, strict, lenient, warn);
  else if (t == GCNF_FILE)
    parseGCNFMain(in, S, strict, lenient, warn);
  else if (t == WCNF_FILE)
    parseWCNFMain(in, S, strict, lenient, warn);
  else
    failAt(in.here(), false, "PARSE ERROR! Could not detect input file type");
  return t;
}

}  // namespace zelkor
