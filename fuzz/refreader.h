// A second reader of the input syntax, written separately from the
// product's and as plainly as possible: an index into a byte string, no
// buffering, no look-ahead machinery. The harnesses and the regression
// test run both on the same bytes and require the same clauses, the same
// printed lines and the same exit, so a fault in the product's buffering,
// detection or number handling shows as a disagreement rather than needing
// a crash to be noticed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zfuzz {

enum class Entry { Auto, Cnf, Gcnf, Wcnf };

enum class Format { Cnf, Gcnf, Wcnf };

struct RefLine {
  std::string text;
  bool to_stderr;
};

struct RefClause {
  int group;
  std::vector<int> lits;  // DIMACS numbers, as written, each literal once
};

struct RefResult {
  int status = 0;   // 0: read to the end; 3: the reader gave up
  bool gcnf = false;
  Format format = Format::Cnf;
  std::vector<RefClause> clauses;
  std::vector<RefLine> lines;
};

class RefReader {
 public:
  // `lenient`: comments before the header, any blanks in it, header-less
  // WCNF; `name`: what the place lines call the input.
  RefReader(const std::string& bytes, bool strict, bool lenient, const std::string& name)
      : s(bytes), strict(strict), lenient(lenient), name(name) {}

  RefResult run(Entry e) {
    try {
      if (e == Entry::Auto) {
        skipBlanks();
        while (lenient && cur() == 'c') {
          skipCommentLine();
          skipBlanks();
        }
        if (headerAt(at, "cnf"))
          e = Entry::Cnf;
        else if (headerAt(at, "gcnf"))
          e = Entry::Gcnf;
        else if (headerAt(at, "wcnf") || (lenient && cur() == 'h' && blank(byte(at + 1))))
          e = Entry::Wcnf;
        else
          fail("PARSE ERROR! Could not detect input file type\n", false);
      }
      r.format = e == Entry::Gcnf ? Format::Gcnf : e == Entry::Wcnf ? Format::Wcnf : Format::Cnf;
      r.gcnf = r.format == Format::Gcnf;
      if (r.format == Format::Wcnf)
        wcnfBody();
      else
        body();
    } catch (Stop&) {
      r.status = 3;
    }
    return r;
  }

 private:
  struct Stop {};
  const std::string& s;
  bool strict, lenient;
  std::string name;
  size_t at = 0;
  RefResult r;

  static bool blank(int c) { return c == ' ' || (c >= 9 && c <= 13); }
  int byte(size_t i) const { return i < s.size() ? (unsigned char)s[i] : -1; }
  int cur() const { return byte(at); }

  // The line of the current character, from 1; at the end of the input,
  // the last line with text on it.
  long line() const {
    long n = 0;
    for (size_t i = 0; i < at && i < s.size(); i++) n += s[i] == '\n';
    if (at >= s.size() && !s.empty() && s.back() == '\n') n--;
    return n + 1;
  }

  [[noreturn]] void fail(const std::string& text, bool err) {
    r.lines.push_back({text, err});
    r.lines.push_back({"  in " + name + ", line " + std::to_string(line()) + "\n", err});
    throw Stop();
  }
  static std::string ch(int c) {
    if (c < 0) return "end of input";
    if (c >= 32 && c < 127) return std::string(1, (char)c);
    const char* hex = "0123456789abcdef";
    return std::string("\\x") + hex[c >> 4] + hex[c & 15];
  }
  static bool lineBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

  // "p", the gap, the word: one space, or when lenient any run of blanks
  // that stays on the line.
  bool headerAt(size_t i, const char* word) const {
    if (byte(i) != 'p') return false;
    size_t j = i + 1;
    if (!lenient) {
      if (byte(j) != ' ') return false;
      j++;
    } else {
      while (lineBlank(byte(j))) j++;
      if (j == i + 1) return false;
    }
    return s.compare(j, std::string(word).size(), word) == 0;
  }

  void skipCommentLine() {
    while (cur() >= 0 && cur() != '\n') at++;
    if (cur() == '\n') at++;
  }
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

  int64_t headerValue(bool wide) {
    int64_t v = number();
    if (v < INT32_MIN || (!wide && v > INT32_MAX))
      fail("PARSE ERROR! Header value out of range: " + std::to_string(v) + "\n", false);
    if (v < 0) fail("PARSE ERROR! Negative header value: " + std::to_string(v) + "\n", false);
    return v;
  }

  // The header line from its "p": between `least` and `most` values, the
  // third one (WCNF's top weight) beyond 32 bits. Returns the count.
  int header(const char* word, const std::string& form, int least, int most, int64_t* values) {
    if (!lenient) {
      expect("p ");
    } else {
      expect("p");
      if (!lineBlank(cur())) fail("PARSE ERROR! Unexpected char: " + ch(cur()) + "\n", false);
      while (lineBlank(cur())) at++;
    }
    expect(word);
    const std::string bad = "PARSE ERROR! Header line must be \"" + form + "\"\n";
    for (int i = 0;; i++) {
      while (lineBlank(cur())) at++;
      const bool end = cur() == '\n' || cur() == '\r' || cur() < 0;
      if (end && i >= least) return i;
      if (end || i == most) fail(bad, false);
      values[i] = headerValue(i == 2 && most == 3 && least == 2);
    }
  }

  void wcnfBody() {
    int64_t values[3] = {0, 0, 0};
    int given = 0, counted = 0, soft = 0;
    bool headed = false, begun = false;
    for (;;) {
      skipBlanks();
      int c = cur();
      if (c < 0) break;
      if (c == 'c') {
        skipCommentLine();
        continue;
      }
      if (c == 'p' && (headed || !begun)) {
        given = header("wcnf", "p wcnf <variables> <clauses> [<top>]", 2, 3, values);
        headed = begun = true;
        continue;
      }
      begun = true;
      counted++;
      bool hard = false;
      if (!headed && c == 'h') {
        at++;
        if (!blank(cur())) fail("PARSE ERROR! Unexpected char: " + ch(cur()) + "\n", false);
        hard = true;
      } else {
        int64_t w = number();
        if (w < 0) fail("PARSE ERROR! Negative clause weight: " + std::to_string(w) + "\n", false);
        hard = headed && given == 3 && w >= values[2];
      }
      RefClause cl;
      literals(cl.lits);
      cl.group = hard ? 0 : ++soft;
      r.clauses.push_back(std::move(cl));
    }
    if (strict && headed && values[1] != counted)
      note("PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n");
  }

  void literals(std::vector<int>& out) {
    for (;;) {
      int64_t n = number();
      if (n == 0) return;
      if ((n < 0 ? -n : n) > (int64_t)1 << 30)
        fail("PARSE ERROR! Variable out of range: " + std::to_string(n) + "\n", false);
      // A literal the clause has already adds nothing.
      if (std::find(out.begin(), out.end(), (int)n) == out.end()) out.push_back((int)n);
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
        int64_t values[3] = {0, 0, 0};
        if (r.gcnf)
          header("gcnf", "p gcnf <variables> <clauses> <groups>", 3, 3, values);
        else
          header("cnf", "p cnf <variables> <clauses>", 2, 2, values);
        declared = values[1];
        if (r.gcnf) groups = values[2];
        continue;
      }
      if (c == 'c') {
        skipCommentLine();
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

inline RefResult refParse(const std::string& bytes, Entry e, bool strict, bool lenient = true,
                          const std::string& name = "input") {
  return RefReader(bytes, strict, lenient, name).run(e);
}

}  // namespace zfuzz
