// A second reader of the input syntax, written separately from the
// product's and as plainly as possible: an index into a byte string, no
// buffering, no look-ahead machinery. The harnesses and the regression
// test run both on the same bytes and require the same clauses, the same
// printed lines and the same exit, so a fault in the product's buffering,
// detection or number handling shows as a disagreement rather than needing
// a crash to be noticed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zfuzz {

enum class Entry { Auto, Cnf, Gcnf };

struct RefLine {
  std::string text;
  bool to_stderr;
};

struct RefClause {
  int group;
  std::vector<int> lits;  // DIMACS numbers, as written
};

struct RefResult {
  int status = 0;   // 0: read to the end; 3: the reader gave up
  bool gcnf = false;
  std::vector<RefClause> clauses;
  std::vector<RefLine> lines;
};

class RefReader {
 public:
  RefReader(const std::string& bytes, bool strict) : s(bytes), strict(strict) {}

  RefResult run(Entry e) {
    try {
      if (e == Entry::Auto) {
        size_t i = 0;
        while (i < s.size() && blank(byte(i))) i++;
        if (s.compare(i, 5, "p cnf") == 0)
          e = Entry::Cnf;
        else if (s.compare(i, 6, "p gcnf") == 0)
          e = Entry::Gcnf;
        else
          fail("PARSE ERROR! Could not detect input file type\n", false);
      }
      r.gcnf = e == Entry::Gcnf;
      body();
    } catch (Stop&) {
      r.status = 3;
    }
    return r;
  }

 private:
  struct Stop {};
  const std::string& s;
  bool strict;
  size_t at = 0;
  RefResult r;

  static bool blank(int c) { return c == ' ' || (c >= 9 && c <= 13); }
  int byte(size_t i) const { return i < s.size() ? (unsigned char)s[i] : -1; }
  int cur() const { return byte(at); }

  [[noreturn]] void fail(const std::string& text, bool err) {
    r.lines.push_back({text, err});
    throw Stop();
  }
  // "%c" of the character, where end of input (-1) prints as byte 0xff.
  static std::string ch(int c) { return std::string(1, (char)(unsigned char)c); }
  void note(const std::string& text) { r.lines.push_back({text, false}); }

  void skipBlanks() {
    while (blank(cur())) at++;
  }

  // Numbers of 10^18 and more are refused while read; below that the value
  // is exact, and each field checks its own range.
  int64_t number() {
    skipBlanks();
    bool neg = false;
    if (cur() == '-' || cur() == '+') {
      neg = cur() == '-';
      at++;
    }
    if (cur() < '0' || cur() > '9') fail("PARSE ERROR! Unexpected char: " + ch(cur()) + "\n", true);
    uint64_t v = 0;  // below 10^19 + 9 even after the step that passes the limit
    while (cur() >= '0' && cur() <= '9') {
      v = v * 10 + (uint64_t)(cur() - '0'), at++;
      if (v >= 1000000000000000000u) fail("PARSE ERROR! Number out of range: more than 18 digits\n", false);
    }
    return neg ? -(int64_t)v : (int64_t)v;
  }

  int headerValue() {
    int64_t v = number();
    if (v < INT32_MIN || v > INT32_MAX) fail("PARSE ERROR! Header value out of range: " + std::to_string(v) + "\n", false);
    return (int)v;
  }

  void literals(std::vector<int>& out) {
    for (;;) {
      int64_t n = number();
      if (n == 0) return;
      if ((n < 0 ? -n : n) > (int64_t)1 << 30)
        fail("PARSE ERROR! Variable out of range: " + std::to_string(n) + "\n", false);
      out.push_back((int)n);
    }
  }

  void expect(const char* word) {
    for (; *word != '\0'; word++, at++)
      if (cur() != (unsigned char)*word) fail("PARSE ERROR! Unexpected char: " + ch(cur()) + "\n", false);
  }

  void body() {
    long declared = 0, groups = 0;
    int counted = 0;
    for (;;) {
      skipBlanks();
      int c = cur();
      if (c < 0) break;
      if (c == 'p') {
        expect(r.gcnf ? "p gcnf" : "p cnf");
        // Each value and then the line end, on the header's own line.
        const std::string bad = std::string("PARSE ERROR! Header line must be \"") +
                                (r.gcnf ? "p gcnf <variables> <clauses> <groups>" : "p cnf <variables> <clauses>") +
                                "\"\n";
        long values[3] = {0, 0, 0};
        const int n = r.gcnf ? 3 : 2;
        for (int i = 0; i <= n; i++) {
          while (cur() == ' ' || cur() == '\t' || cur() == '\v' || cur() == '\f') at++;
          const bool end = cur() == '\n' || cur() == '\r' || cur() < 0;
          if (end != (i == n)) fail(bad, false);
          if (i < n) values[i] = headerValue();
        }
        declared = values[1];
        if (r.gcnf) groups = values[2];
        continue;
      }
      if (c == 'c') {
        while (cur() >= 0 && cur() != '\n') at++;
        if (cur() == '\n') at++;
        continue;
      }
      counted++;
      RefClause cl;
      if (!r.gcnf) {
        cl.group = counted;
      } else {
        if (c != '{') fail("PARSE ERROR! Expected {groupid}, got char: " + ch(c) + "\n", false);
        at++;
        int64_t g = number();
        if (cur() != '}') fail("PARSE ERROR! Unexpected char: " + ch(cur()) + "\n", false);
        at++;
        if (g < 0) fail("PARSE ERROR! Negative group id: " + std::to_string(g) + "\n", false);
        if (g > INT32_MAX) fail("PARSE ERROR! Group id out of range: " + std::to_string(g) + "\n", false);
        cl.group = (int)g;
      }
      literals(cl.lits);
      if (r.gcnf && strict && cl.group > groups)
        note("PARSE ERROR! GCNF header mismatch: clause " + std::to_string(counted) + " has group " +
             std::to_string(cl.group) + ", " + std::to_string(groups) + " groups declared\n");
      r.clauses.push_back(std::move(cl));
    }
    if (strict && declared != counted) note("PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n");
  }
};

inline RefResult refParse(const std::string& bytes, Entry e, bool strict) { return RefReader(bytes, strict).run(e); }

}  // namespace zfuzz
