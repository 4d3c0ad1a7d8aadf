// Pieces both harnesses share: running the product's readers on a byte
// string through the same input source the program opens its input with
// (which decompresses by content), and comparing what they did with the
// reference reader. The readers are the program's own, called as the
// program calls them: a malformed input throws an InputError, which
// unwinds back here with every destructor run, so a rejected input is
// checked for leaks like an accepted one; their warnings come through a
// sink of ours instead of going to standard output.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/refreader.h"
#include "kernel/SolverTypes.h"
#include "lib/dimacs.h"
#include "mus/errors.h"
#include "lib/input_source.h"

namespace zfuzz {

// Collects the clauses a reader hands to its model.
struct Recorder {
  std::vector<RefClause> clauses;
  void addClause(const std::vector<Minisat::Lit>& lits, int group) {
    RefClause c;
    c.group = group;
    for (Minisat::Lit l : lits) c.lits.push_back(Minisat::sign(l) ? -(Minisat::var(l) + 1) : Minisat::var(l) + 1);
    clauses.push_back(std::move(c));
  }
};

// One line the readers printed (or would have, in the program): its bytes,
// the newline included, and whether it goes to stderr.
struct ReaderLine {
  std::string text;
  bool to_stderr;
};

// The warnings of the current parse.
inline std::vector<ReaderLine>& readerWarnings() {
  static std::vector<ReaderLine> lines;
  return lines;
}

inline void collectWarning(const char* line) { readerWarnings().push_back({std::string(line) + "\n", false}); }

struct ProductResult {
  int status = 0;
  int type = -1;  // what parseAutoDetect returned, -1 for the other entries
  std::vector<ReaderLine> lines;
};

[[noreturn]] inline void die(const std::string& what) {
  fprintf(stderr, "zfuzz: %s\n", what.c_str());
  fflush(stderr);
  abort();
}

// Whether the input source decodes these bytes rather than passing them
// on: the magic numbers it knows.
inline bool compressedMagic(const std::string& b) {
  auto at = [&](size_t i) { return i < b.size() ? (unsigned char)b[i] : 256u; };
  if (at(0) == 0x1f && at(1) == 0x8b) return true;                                    // gzip
  if (b.compare(0, 6, std::string("\xfd" "7zXZ\0", 6)) == 0) return true;            // xz
  if (at(0) == 0x5d && at(1) == 0 && at(2) == 0) return true;                        // lzma
  return b.compare(0, 3, "BZh") == 0 && at(3) >= '1' && at(3) <= '9';               // bzip2
}

// Every place line of the harnesses names the input this way.
const char* const input_name = "input";

// The bytes as an open source: an anonymous memory file, so every run
// reads exactly as from a file on disk.
inline void openBytes(const std::string& bytes, zelkor::InputSource& src) {
  int fd = memfd_create("zfuzz-input", 0);
  if (fd < 0) die("memfd_create failed");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) die("write to memfd failed");
    done += (size_t)n;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) die("lseek failed");
  src.adopt(fd, input_name);
}

template <class Model>
ProductResult productParse(const std::string& bytes, Entry e, bool strict, Model& m, bool lenient = true) {
  ProductResult r;
  zelkor::InputSource src;
  openBytes(bytes, src);
  readerWarnings().clear();
  try {
    switch (e) {
      case Entry::Auto:
        r.type = (int)zelkor::parseAutoDetect(src, m, strict, lenient, collectWarning);
        break;
      case Entry::Cnf:
        zelkor::parseDIMACS(src, m, strict, lenient, collectWarning);
        break;
      case Entry::Gcnf:
        zelkor::parseGCNF(src, m, strict, lenient, collectWarning);
        break;
      case Entry::Wcnf:
        zelkor::parseWCNF(src, m, strict, lenient, collectWarning);
        break;
    }
    r.lines = readerWarnings();
  } catch (const zelkor::RunFailure& x) {
    // The warnings came first; then the failure's lines, as the program
    // prints them, one entry each.
    r.status = x.status();
    r.lines = readerWarnings();
    const std::string& t = x.text();
    for (size_t at = 0; at < t.size();) {
      size_t nl = t.find('\n', at);
      size_t end = nl == std::string::npos ? t.size() : nl + 1;
      r.lines.push_back({t.substr(at, end - at), x.stream() == zelkor::RunFailure::Stderr});
      at = end;
    }
  }
  src.close();
  return r;
}

inline std::string printable(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      o += (char)c;
    } else {
      char b[8];
      snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    }
  }
  return o;
}

inline std::string describe(const std::vector<ReaderLine>& lines) {
  std::string o;
  for (const ReaderLine& l : lines) o += std::string(l.to_stderr ? "[err] " : "[out] ") + printable(l.text) + " | ";
  return o;
}

inline std::string describe(const std::vector<RefLine>& lines) {
  std::string o;
  for (const RefLine& l : lines) o += std::string(l.to_stderr ? "[err] " : "[out] ") + printable(l.text) + " | ";
  return o;
}

// Empty when the product's run and the reference agree; else the difference.
inline std::string compare(const ProductResult& p, const std::vector<RefClause>& got, const RefResult& ref,
                           Entry e) {
  if (p.status != ref.status)
    return "exit " + std::to_string(p.status) + " vs reference " + std::to_string(ref.status) +
           "; product printed " + describe(p.lines) + " reference " + describe(ref.lines);
  bool same_lines = p.lines.size() == ref.lines.size();
  for (size_t i = 0; same_lines && i < p.lines.size(); i++)
    same_lines = p.lines[i].text == ref.lines[i].text && p.lines[i].to_stderr == ref.lines[i].to_stderr;
  if (!same_lines) return "printed " + describe(p.lines) + " reference " + describe(ref.lines);
  const int want = ref.format == Format::Gcnf ? (int)zelkor::GCNF_FILE
                   : ref.format == Format::Wcnf ? (int)zelkor::WCNF_FILE
                                                : (int)zelkor::CNF_FILE;
  if (e == Entry::Auto && p.status == 0 && p.type != want)
    return "detected type " + std::to_string(p.type) + ", reference " + std::to_string(want);
  if (got.size() != ref.clauses.size())
    return std::to_string(got.size()) + " clauses vs reference " + std::to_string(ref.clauses.size());
  for (size_t i = 0; i < got.size(); i++)
    if (got[i].group != ref.clauses[i].group || got[i].lits != ref.clauses[i].lits)
      return "clause " + std::to_string(i + 1) + " differs from the reference";
  return "";
}

// The shape every run of a reader must have, whatever the bytes: it ends
// normally or with status 3, every line it prints is a "PARSE ERROR!" line,
// and a status 3 comes with its message and, last, on the same stream, the
// place line naming the input.
inline std::string checkShape(const ProductResult& p) {
  if (p.status != 0 && p.status != 3) return "exit status " + std::to_string(p.status);
  const std::string place = std::string("  in ") + input_name + ", line ";
  for (size_t i = 0; i < p.lines.size(); i++) {
    const ReaderLine& l = p.lines[i];
    if (l.text.empty() || l.text.back() != '\n') return "line without newline: " + printable(l.text);
    if (p.status == 3 && i + 1 == p.lines.size()) {
      if (l.text.compare(0, place.size(), place) != 0) return "last line not the place: " + printable(l.text);
      if (i == 0 || p.lines[i - 1].to_stderr != l.to_stderr) return "place line without its message";
      continue;
    }
    if (l.text.compare(0, 12, "PARSE ERROR!") != 0) return "line not a PARSE ERROR line: " + printable(l.text);
  }
  if (p.status == 3 && p.lines.size() < 2) return "exit 3 without a message";
  return "";
}

}  // namespace zfuzz
