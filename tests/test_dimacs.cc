// Input readers: which text becomes which clauses in which groups, and how
// each kind of malformed input fails (stream, exact text with the place
// line after it, exit status). A failure is an InputError thrown back to
// the caller; the cases run both in this process, where the exception must
// arrive with that text, and in a forked child that reports it as the
// programs' mains do, where the output and status must be the program's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/compress.h"
#include "support/subprocess.h"
#include "lib/dimacs.h"
#include "lib/input_source.h"
#include "mus/mus_solver.h"

using namespace zelkor;
using Minisat::Lit;

namespace {

// Holds signed, 1-based numbers without the terminating 0. A Clauses entry pairs the group number
// with such a clause in reading order, so comparing two Clauses values also checks the order of
// clauses and of the literals inside them.
typedef std::vector<int> DClause;  // DIMACS numbers
typedef std::vector<std::pair<int, DClause>> Clauses;

// Minisat variables count from 0 and DIMACS variables from 1, so the shift by one comes before the
// sign: variable 0 negated becomes -1, and no literal can turn into the terminating 0.
int dimacsOf(Lit l) { return Minisat::sign(l) ? -(Minisat::var(l) + 1) : Minisat::var(l) + 1; }

// The clause as the reader gives it: each literal at its first occurrence.
DClause firstOccurrences(const DClause& c) {
  DClause out;
  for (int l : c)
    if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
  return out;
}

// A model that only remembers what it was given.
struct Recorder {
  Clauses cls;
  // This is all the readers ask of a model, which is why they accept a Recorder as well as a Wcnf.
  // The group number is stored just as the reader passes it, so the tables below test the
  // numbering too.
  void addClause(const std::vector<Lit>& lits, int g) {
    DClause c;
    for (Lit l : lits) c.push_back(dimacsOf(l));
    cls.emplace_back(g, c);
  }
};

// Files live in one directory under the build tree, removed by the process
// that made it (forked children exit through here too).
struct TempDir {
  std::string path;
  // A forked child inherits a copy of this object. Without the comparison in the destructor, the
  // first child to exit would delete the directory while the parent still needs it.
  pid_t owner;
  TempDir() : owner(getpid()) {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that is then
    // copied to path.
    std::string t = std::string(ZELKOR_BUILD_DIR) + "/test_dimacs-XXXXXX";
    if (mkdtemp(&t[0]) == nullptr) abort();
    path = t;
  }
  ~TempDir() {
    if (getpid() == owner) {
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
  }
};

// Only makes up a name and creates nothing under it. The directory comes into being on the first
// call and belongs to the process that makes that call; the counter keeps names distinct within
// one process: f0.txt, f1.gz and so on.
std::string newPath(const char* ext) {
  static TempDir dir;
  static int counter = 0;
  return dir.path + "/f" + std::to_string(counter++) + ext;
}

std::string writePlain(const std::string& text) {
  std::string p = newPath(".txt");
  // Binary mode and the explicit length keep carriage returns and zero bytes as given, which
  // matters for the line-end cases and for compressed bytes written through this function.
  FILE* f = fopen(p.c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return p;
}

std::string writeGz(const std::string& text) {
  std::string p = newPath(".gz");
  gzFile f = gzopen(p.c_str(), "wb");
  if (f == nullptr) abort();
  // gzwrite returns the number of uncompressed bytes it took, or 0 on an error, so comparing with
  // the full length catches both a failed and a partial write.
  if (!text.empty() && gzwrite(f, text.data(), (unsigned)text.size()) != (int)text.size()) abort();
  gzclose(f);
  return p;
}

std::string writeBytes(const std::string& bytes, const char* ext) {
  std::string p = newPath(ext);
  FILE* f = fopen(p.c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return p;
}

struct Parsed {
  InputType type;
  Clauses cls;
};

Parsed parseFile(const std::string& path, bool strict, bool lenient = true) {
  InputSource in;
  if (!in.open(path.c_str())) abort();
  Recorder r;
  InputType t = parseAutoDetect(in, r, strict, lenient);
  return Parsed{t, r.cls};
}

// Parses the file in a child; a parse that returns prints how many clauses
// it saw, so a warning case also shows that reading went on.
zelkortest::ProcResult parsePathInChild(const std::string& path, bool strict, bool lenient = true) {
  return zelkortest::runInChild([&]() {
    Parsed p = parseFile(path, strict, lenient);
    printf("read %zu clauses\n", p.cls.size());
    return 0;
  });
}

zelkortest::ProcResult parseInChild(const std::string& text, bool strict, bool lenient = true) {
  return parsePathInChild(writePlain(text), strict, lenient);
}

// The line every failure prints after its message.
std::string place(const std::string& path, long line) {
  return "  in " + path + ", line " + std::to_string(line) + "\n";
}

// ---------------------------------------------------------------------------

struct OkCase {
  const char* name;
  std::string text;
  InputType type;
  Clauses want;
};

TEST(DimacsReader, AcceptedInputsGiveTheseClausesAndGroups) {
  // In a cnf file the expected group is the clause's position counted from 1; in a gcnf file it is
  // the number in braces. Comments and later header lines do not advance the position, but an
  // empty clause does: "0", "1 0", "0" give groups 1, 2 and 3. The largest variable is 1073741824
  // because Minisat stores a literal as twice the 0-based variable plus the sign: 2 * 1073741823 +
  // 1 is 2147483647, the last value an int holds.
  const std::vector<OkCase> cases = {
      {"plain", "p cnf 3 2\n1 -2 0\n2 3 0\n", CNF_FILE, {{1, {1, -2}}, {2, {2, 3}}}},
      {"comment after header does not count as clause", "p cnf 2 2\nc 1 2 0\n1 2 0\nc x\n-1 0\n", CNF_FILE,
       {{1, {1, 2}}, {2, {-1}}}},
      {"clauses span lines and share lines", "p cnf 3 3\n1\n-2 0 3 0 -1\n\n-3 0\n", CNF_FILE,
       {{1, {1, -2}}, {2, {3}}, {3, {-1, -3}}}},
      {"c after a clause on the same line is a comment", "p cnf 2 2\n1 0 c 5 0\n2 0\n", CNF_FILE,
       {{1, {1}}, {2, {2}}}},
      {"lone 0 is an empty clause in its own group", "p cnf 1 3\n0\n1 0\n0\n", CNF_FILE,
       {{1, {}}, {2, {1}}, {3, {}}}},
      {"plus sign and leading zeros", "p cnf 12 1\n+1 -007 0012 +0\n", CNF_FILE, {{1, {1, -7, 12}}}},
      {"every blank character separates", "p cnf 3 2\r\n1\t\v\f-2\r\n0\r\n 3  0", CNF_FILE,
       {{1, {1, -2}}, {2, {3}}}},
      {"blanks before the header", "\n\n \t p cnf 1 1\n1 0\n", CNF_FILE, {{1, {1}}}},
      {"header and no clauses", "p cnf 5 0\n", CNF_FILE, {}},
      {"variables beyond the header are taken as they are", "p cnf 1 1\n7 -9 0\n", CNF_FILE, {{1, {7, -9}}}},
      {"second header line in the middle", "p cnf 2 1\n1 0\np cnf 2 2\n2 0\n", CNF_FILE, {{1, {1}}, {2, {2}}}},
      {"gcnf groups in any order with hard group 0", "p gcnf 3 4 2\n{0} 1 2 0\n{2} -3 0\n{1} 0\n{2} 1 0\n",
       GCNF_FILE, {{0, {1, 2}}, {2, {-3}}, {1, {}}, {2, {1}}}},
      {"gcnf blank after the opening brace", "p gcnf 2 1 1\n{ \t1} 2 0\n", GCNF_FILE, {{1, {2}}}},
      {"gcnf literal right after the closing brace", "p gcnf 2 1 5\n{5}-1 2 0\n", GCNF_FILE, {{5, {-1, 2}}}},
      {"gcnf signed group with leading zeros", "p gcnf 2 1 3\n{+003} 2 0\n", GCNF_FILE, {{3, {2}}}},
      {"gcnf clause spans lines, comments between", "p gcnf 3 2 1\nc x\n{1} 1\n-2\n3 0 {0} 0\nc {1} 1 0\n",
       GCNF_FILE, {{1, {1, -2, 3}}, {0, {}}}},
      {"gcnf groups far beyond the header", "p gcnf 1 1 1\n{40} 1 0\n", GCNF_FILE, {{40, {1}}}},
      {"largest variable a literal can hold", "p cnf 1 1\n1073741824 -1073741824 0\n", CNF_FILE,
       {{1, {1073741824, -1073741824}}}},
      {"leading zeros do not count as digits", "p cnf 0000000000000000000002 1\n-0000000000000000000002 0\n",
       CNF_FILE, {{1, {-2}}}},
      {"header ends with carriage return and blanks", "p cnf 1 1 \t\r\n1 0\r\n", CNF_FILE, {{1, {1}}}},
      {"header values between tabs and form feeds", "p cnf\t2\f\v 1\t\n-2 0\n", CNF_FILE, {{1, {-2}}}},
      {"header at the end of the file", "p cnf 1 0", CNF_FILE, {}},
      {"carriage returns alone end lines", "p cnf 1 1\r1 0\r", CNF_FILE, {{1, {1}}}},
      {"gcnf header at the end of the file", "p gcnf 1 0 0", GCNF_FILE, {}},
      {"gcnf largest group id", "p gcnf 1 1 2147483647\n{2147483647} 1 0\n", GCNF_FILE, {{2147483647, {1}}}},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs in the test process itself, so a wrongly refused text would end the whole program and
    // not just this case. Lax mode lets a case differ from its header, such as the literal 7 under
    // a header that declares one variable.
    Parsed p = parseFile(writePlain(c.text), false);
    EXPECT_EQ(c.type, p.type);
    EXPECT_EQ(c.want, p.cls);
  }
}

// DIMACS text of a clause's literals and its 0.
std::string clauseText(const DClause& c) {
  std::string t;
  for (int l : c) t += std::to_string(l) + " ";
  return t + "0\n";
}

// `n` literals drawn from the pools in turn, each with a random sign: the
// variables of a pool are tried until one fits its range.
DClause drawClause(std::mt19937& rng, size_t n, const std::vector<std::pair<int, int>>& pools) {
  DClause c;
  for (size_t i = 0; i < n; i++) {
    const std::pair<int, int>& p = pools[i % pools.size()];
    const int v = p.first + (int)(rng() % (uint32_t)(p.second - p.first + 1));
    c.push_back(rng() % 2 ? v : -v);
  }
  return c;
}

// A literal a clause already has is dropped where it recurs, so that the
// clause reads as its first occurrences in their order; both signs of a
// variable are two literals. Long clauses are checked against marks, by
// literal while the variables are few next to the clause and in a set of
// their own for variables far beyond (near 2^30, sparse): the generated
// clauses cross that border within a clause, and follow each other, so
// that marks a clause left behind would drop literals of the next.
TEST(DimacsReader, RepeatedLiteralsOfAClauseCountOnce) {
  std::vector<OkCase> cases = {
      {"adjacent repeats", "p cnf 2 1\n1 1 2 2 2 0\n", CNF_FILE, {{1, {1, 2}}}},
      {"repeats far apart keep the first place", "p cnf 3 1\n3 1 2 -2 1 3 0\n", CNF_FILE, {{1, {3, 1, 2, -2}}}},
      {"repeated negative literals", "p cnf 2 1\n-2 1 -2 -2 0\n", CNF_FILE, {{1, {-2, 1}}}},
      {"one literal repeated", "p cnf 1 1\n-1 -1 -1 0\n", CNF_FILE, {{1, {-1}}}},
      {"tautology keeps both signs", "p cnf 1 2\n1 -1 0\n-1 1 -1 1 0\n", CNF_FILE, {{1, {1, -1}}, {2, {-1, 1}}}},
      {"clauses may repeat each other", "p cnf 2 3\n1 2 0\n1 2 1 0\n2 0\n", CNF_FILE,
       {{1, {1, 2}}, {2, {1, 2}}, {3, {2}}}},
      {"largest variable repeated", "p cnf 1 1\n-1073741824 1073741824 -1073741824 0\n", CNF_FILE,
       {{1, {-1073741824, 1073741824}}}},
      {"gcnf", "p gcnf 2 2 1\n{1} 2 2 -1 0\n{0} -1 -1 0\n", GCNF_FILE, {{1, {2, -1}}, {0, {-1}}}},
      {"wcnf with a header, hard and soft", "p wcnf 2 2 9\n9 1 1 0\n3 -2 2 -2 0\n", WCNF_FILE,
       {{0, {1}}, {1, {-2, 2}}}},
      {"header-less wcnf", "h 2 1 2 0\n4 1 1 0\n", WCNF_FILE, {{0, {2, 1}}, {1, {1}}}},
  };
  std::mt19937 rng(2230);
  const int top = 1 << 30;
  // Variable codes near 2^20: where a table by literal stops growing.
  const std::pair<int, int> small{1, 40}, border{(1 << 19) - 3000, (1 << 19) + 3000}, huge{top - 200000, top};
  struct Long {
    const char* name;
    std::vector<DClause> clauses;
  };
  DClause cycled;  // the second sign of a variable comes in the third round
  for (int round = 0; round < 50; round++)
    for (int v = 1; v <= 40; v++) cycled.push_back(round % 3 == 2 ? -v : v);
  std::vector<Long> longs = {
      {"40 literals cycled", {cycled}},
      {"sparse huge variables, each read several times", {drawClause(rng, 3000, {huge})}},
      {"small, border and huge variables interleaved", {drawClause(rng, 6000, {small, border, border, huge})}},
      {"the border reached only after huge variables", {drawClause(rng, 3000, {small, huge, border})}},
      {"marks of one clause leave the next whole",
       {drawClause(rng, 2000, {small, huge}), drawClause(rng, 2000, {small, huge}), {1, -1, 1}, {top, 5, top},
        drawClause(rng, 60, {small, huge}), drawClause(rng, 4000, {small, border})}},
  };
  for (const Long& l : longs) {
    std::string cnf = "p cnf " + std::to_string(top) + " " + std::to_string(l.clauses.size()) + "\n";
    std::string gcnf = "p gcnf " + std::to_string(top) + " " + std::to_string(l.clauses.size()) + " 9\n";
    std::string wcnf;
    Clauses want_cnf, want_gcnf, want_wcnf;
    for (size_t i = 0; i < l.clauses.size(); i++) {
      const DClause& c = l.clauses[i];
      const DClause once = firstOccurrences(c);
      ASSERT_LT(once.size(), c.size()) << l.name << ": no repeat to drop";
      cnf += clauseText(c);
      want_cnf.emplace_back((int)i + 1, once);
      gcnf += "{" + std::to_string(i % 3) + "} " + clauseText(c);
      want_gcnf.emplace_back((int)i % 3, once);
      wcnf += (i % 2 ? "7 " : "h ") + clauseText(c);
      want_wcnf.emplace_back(i % 2 ? (int)(i + 1) / 2 : 0, once);
    }
    cases.push_back({l.name, cnf, CNF_FILE, want_cnf});
    cases.push_back({l.name, gcnf, GCNF_FILE, want_gcnf});
    cases.push_back({l.name, wcnf, WCNF_FILE, want_wcnf});
  }
  for (const OkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " (" << (int)c.type << ")");
    Parsed p = parseFile(writePlain(c.text), false);
    EXPECT_EQ(c.type, p.type);
    EXPECT_TRUE(c.want == p.cls);
  }
}

// ---------------------------------------------------------------------------

// `out` or `err` holds the message; the place line (`line` of the file)
// follows it on the same stream.
struct FailCase {
  const char* name;
  std::string text;
  std::string out, err;
  long line;
};

const std::string detect = "PARSE ERROR! Could not detect input file type\n";
// The same text goes to either stream, depending on where reading stops. In the tables it is on
// stdout when fixed text does not match, such as the rest of a header word or a closing brace, and
// on stderr when a number was expected.
std::string unexpected(const std::string& c) { return "PARSE ERROR! Unexpected char: " + c + "\n"; }

// Every case both with and without header validation: none of them is a
// header check. `lenient` as for the program's -lenient-header.
void run(const std::vector<FailCase>& cases, bool lenient = true) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writePlain(c.text);
    const std::string at = place(path, c.line);
    for (bool strict : {false, true}) {
      zelkortest::ProcResult r = parsePathInChild(path, strict, lenient);
      ASSERT_TRUE(r.exited()) << "signal " << r.signal;
      EXPECT_EQ(3, r.status);
      EXPECT_EQ(c.out.empty() ? "" : c.out + at, r.out);
      EXPECT_EQ(c.err.empty() ? "" : c.err + at, r.err);
      // The same failure reaches a caller in this process, which goes on.
      try {
        parseFile(path, strict, lenient);
        ADD_FAILURE() << "no InputError";
      } catch (const InputError& e) {
        EXPECT_EQ(3, e.status());
        EXPECT_EQ(c.err.empty() ? RunFailure::Stdout : RunFailure::Stderr, e.stream());
        EXPECT_EQ((c.err.empty() ? c.out : c.err) + at, e.text());
      }
    }
  }
}

TEST(DimacsReader, MalformedInputEndsWithStatus3AndOneMessage) {
  const std::string eof = "end of input";
  const std::vector<FailCase> cases = {
      {"empty file", "", detect, "", 1},
      {"only blanks", " \n\t\n", detect, "", 2},
      {"only comments", "c one\n\nc two\n", detect, "", 3},
      {"no header", "1 2 0\n", detect, "", 1},
      {"no header after comments", "c x\n1 2 0\n", detect, "", 2},
      {"unknown format word", "p dnf 1 1\n1 0\n", detect, "", 1},
      {"upper-case header", "P cnf 1 1\n1 0\n", detect, "", 1},
      {"header across a line end", "p\ncnf 1 1\n1 0\n", detect, "", 1},
      {"last clause without its 0", "p cnf 2 2\n1 0\n1 2", "", unexpected(eof), 3},
      {"last clause without its 0, trailing newline", "p cnf 2 1\n1 2\n", "", unexpected(eof), 2},
      {"minus followed by a blank", "p cnf 1 1\n- 1 0\n", "", unexpected(" "), 2},
      {"two minus signs", "p cnf 1 1\n--1 0\n", "", unexpected("-"), 2},
      {"letter inside a clause", "p cnf 1 1\n1 x 0\n", "", unexpected("x"), 2},
      {"letter right after digits", "p cnf 1 1\n1x 0\n", "", unexpected("x"), 2},
      {"control byte", "p cnf 1 1\n1 \x01 0\n", "", unexpected("\\x01"), 2},
      {"NUL byte", std::string("p cnf 1 1\n\n1 \0 0\n", 17), "", unexpected("\\x00"), 3},
      {"DEL byte", "p cnf 1 1\n1 \x7f 0\n", "", unexpected("\\x7f"), 2},
      {"non-ASCII byte", "p cnf 1 1\n\xc3\xa9 0\n", "", unexpected("\\xc3"), 2},
      {"byte 0xff is no end of input", "p cnf 1 1\n1 \xff 0\n", "", unexpected("\\xff"), 2},
      {"tab inside a number", "p cnf 1 1\n-\t1 0\n", "", unexpected("\\x09"), 2},
      {"format word runs on", "p cnfx 1 1\n", "", unexpected("x"), 1},
      {"gcnf header inside a cnf file", "p cnf 1 1\np gcnf 1 1 1\n", unexpected("g"), "", 2},
      {"cnf header inside a gcnf file", "p gcnf 1 1 1\np cnf 1 1\n", unexpected("c"), "", 2},
      {"braces in a cnf file", "p cnf 1 1\n{1} 1 0\n", "", unexpected("{"), 2},
      {"gcnf clause without group", "p gcnf 1 1 1\n1 0\n", "PARSE ERROR! Expected {groupid}, got char: 1\n", "", 2},
      {"gcnf clause starting with a sign", "p gcnf 1 1 1\n-1 0\n",
       "PARSE ERROR! Expected {groupid}, got char: -\n", "", 2},
      {"gcnf clause starting with a control byte", "p gcnf 1 1 1\n\x02 0\n",
       "PARSE ERROR! Expected {groupid}, got char: \\x02\n", "", 2},
      {"gcnf blank before the closing brace", "p gcnf 1 1 1\n{1 } 1 0\n", unexpected(" "), "", 2},
      {"gcnf two numbers in braces", "p gcnf 1 1 1\n{1 2} 1 0\n", unexpected(" "), "", 2},
      {"gcnf empty braces", "p gcnf 1 1 1\n{} 1 0\n", "", unexpected("}"), 2},
      {"gcnf file ends after the brace", "p gcnf 1 1 1\n{", "", unexpected(eof), 2},
      {"gcnf file ends after the group number", "p gcnf 1 1 1\n{1", unexpected(eof), "", 2},
      {"gcnf clause without its 0", "p gcnf 1 1 1\n{1} 1", "", unexpected(eof), 2},
      {"variable too large for a literal", "p cnf 1 1\n1 1073741825 0\n",
       "PARSE ERROR! Variable out of range: 1073741825\n", "", 2},
      {"negative variable too large for a literal", "p cnf 1 1\n-1073741825 0\n",
       "PARSE ERROR! Variable out of range: -1073741825\n", "", 2},
      {"number past 31 bits", "p cnf 1 1\n2147483648 0\n", "PARSE ERROR! Variable out of range: 2147483648\n", "", 2},
      {"gcnf variable too large", "p gcnf 1 1 1\n{1} 1073741825 0\n",
       "PARSE ERROR! Variable out of range: 1073741825\n", "", 2},
      {"gcnf negative group", "p gcnf 1 2 1\n{1} 1 0\n{-2} 1 0\n", "PARSE ERROR! Negative group id: -2\n", "", 3},
      {"gcnf negative group zero padded", "p gcnf 1 1 1\n{-01} 0\n", "PARSE ERROR! Negative group id: -1\n", "", 2},
      {"line counted by newlines only", "p cnf 1 1\r\n\r\n1 0 x\r\n", "", unexpected("x"), 3},
      {"carriage returns alone are one line", "p cnf 1 1\r1 0\rx 0\r", "", unexpected("x"), 1},
  };
  run(cases);
}

// The reading the program gives with -no-lenient-header: the header first,
// one space between "p" and the format word, and no header-less WCNF.
TEST(DimacsReader, StrictHeaderReadingRefusesWhatTheLenientOneAccepts) {
  const std::vector<FailCase> cases = {
      {"comment before the header", "c made by hand\np cnf 1 1\n1 0\n", detect, "", 1},
      {"two blanks in the header", "p  cnf 1 1\n1 0\n", detect, "", 1},
      {"tab in the header", "p\tcnf 1 1\n1 0\n", detect, "", 1},
      {"gcnf header with a tab", "\n\np\tgcnf 1 1 1\n{1} 1 0\n", detect, "", 3},
      {"header-less wcnf", "h 1 0\n1 -1 0\n", detect, "", 1},
      {"later header with two blanks", "p cnf 1 2\n1 0\np  cnf 1 2\n-1 0\n", unexpected(" "), "", 3},
  };
  run(cases, false);
  // The same inputs read with the lenient reading.
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parseFile(writePlain(c.text), false);
    EXPECT_FALSE(p.cls.empty());
  }
}

// What the lenient reading adds keeps every clause's number: comments and
// blank lines before the header count as no clause, so the file reads
// exactly as it does without them.
TEST(DimacsReader, LenientHeaderReadsAsTheFileWithoutItsComments) {
  struct Case {
    const char* name;
    std::string text, bare;  // bare: the same formula as the strict reading accepts it
  };
  const std::vector<Case> cases = {
      {"comment lines before the header", "c made by hand\nc   p cnf 9 9\np cnf 2 3\n1 0\n-1 2 0\n-2 0\n",
       "p cnf 2 3\n1 0\n-1 2 0\n-2 0\n"},
      {"comments and blank lines mixed", "\n  \nc a\n\n\tc b 1 0\n\np cnf 2 2\n1 2 0\n-2 0\n",
       "p cnf 2 2\n1 2 0\n-2 0\n"},
      {"empty comment line", "c\np cnf 1 1\n1 0\n", "p cnf 1 1\n1 0\n"},
      {"comment ending the file before the header? no: at its first line", "c\r\np cnf 1 1\n-1 0\n",
       "p cnf 1 1\n-1 0\n"},
      {"tab between p and cnf", "p\tcnf 3 1\n1 2 3 0\n", "p cnf 3 1\n1 2 3 0\n"},
      {"run of blanks between p and cnf", "p  \t cnf 3 1\n1 2 3 0\n", "p cnf 3 1\n1 2 3 0\n"},
      {"tabs between every field", "p\tcnf\t3\t1\t\n1 0\n", "p cnf 3 1\n1 0\n"},
      {"later header with blanks", "p cnf 1 2\n1 0\np \t cnf 1 2\n-1 0\n", "p cnf 1 2\n1 0\np cnf 1 2\n-1 0\n"},
      {"gcnf after comments, with tabs", "c x\np\t\tgcnf 2 2 2\n{2} 1 0\n{0} -1 0\n", "p gcnf 2 2 2\n{2} 1 0\n{0} -1 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed bare = parseFile(writePlain(c.bare), false, false);
    Parsed lenient = parseFile(writePlain(c.text), false, true);
    EXPECT_EQ(bare.type, lenient.type);
    EXPECT_EQ(bare.cls, lenient.cls);
    EXPECT_FALSE(lenient.cls.empty());
    // Whatever the strict reading accepts, the lenient one reads alike.
    EXPECT_EQ(bare.cls, parseFile(writePlain(c.bare), false, true).cls);
  }
}

TEST(WcnfReader, BothFormsGiveHardGroupZeroAndOneGroupPerSoftClause) {
  const std::vector<OkCase> cases = {
      {"header with top", "p wcnf 2 4 10\n10 1 2 0\n3 -1 0\n11 -2 0\n1 2 0\n", WCNF_FILE,
       {{0, {1, 2}}, {1, {-1}}, {0, {-2}}, {2, {2}}}},
      {"weight just below top is soft", "p wcnf 1 2 5\n4 1 0\n5 -1 0\n", WCNF_FILE, {{1, {1}}, {0, {-1}}}},
      {"header without top: all soft", "p wcnf 2 2\n7 1 0\n100 -1 0\n", WCNF_FILE, {{1, {1}}, {2, {-1}}}},
      {"top past 32 bits", "p wcnf 1 2 99999999999\n99999999998 1 0\n99999999999 -1 0\n", WCNF_FILE,
       {{1, {1}}, {0, {-1}}}},
      {"header-less", "h 1 2 0\n5 -1 0\nh -2 0\n1 2 0\n", WCNF_FILE, {{0, {1, 2}}, {1, {-1}}, {0, {-2}}, {2, {2}}}},
      {"header-less after comments", "c MaxSAT instance\nc\nh 1 0\n3 -1 0\n", WCNF_FILE, {{0, {1}}, {1, {-1}}}},
      {"header-less, h then tab, clause over lines", "h\t1\n2 0\n1 -1 0 c trailing\n", WCNF_FILE,
       {{0, {1, 2}}, {1, {-1}}}},
      {"comments between clauses", "p wcnf 1 2 9\nc x\n9 1 0\nc y\n1 -1 0\n", WCNF_FILE, {{0, {1}}, {1, {-1}}}},
      {"empty clauses", "h 0\n2 0\n", WCNF_FILE, {{0, {}}, {1, {}}}},
      {"weight zero is soft", "p wcnf 1 1 3\n0 1 0\n", WCNF_FILE, {{1, {1}}}},
      {"header with tabs", "p\twcnf\t1 1 2\n2 1 0\n", WCNF_FILE, {{0, {1}}}},
      {"header and no clauses", "p wcnf 1 0 1\n", WCNF_FILE, {}},
      {"a second header keeps the numbering", "p wcnf 1 1 5\n1 1 0\np wcnf 1 2 2\n2 -1 0\n1 1 0\n", WCNF_FILE,
       {{1, {1}}, {0, {-1}}, {2, {1}}}},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parseFile(writePlain(c.text), false);
    EXPECT_EQ(c.type, p.type);
    EXPECT_EQ(c.want, p.cls);
  }
  // The header form is detected with the strict reading too; its entry
  // point reads both forms without detection.
  EXPECT_EQ(WCNF_FILE, parseFile(writePlain("p wcnf 1 1 1\n1 1 0\n"), false, false).type);
  InputSource in;
  ASSERT_TRUE(in.open(writePlain("3 1 0\nh -1 0\n").c_str()));
  Recorder r;
  parseWCNF(in, r, false);
  EXPECT_EQ((Clauses{{1, {1}}, {0, {-1}}}), r.cls);
}

TEST(WcnfReader, MalformedInputNamesThePlace) {
  const std::string form = "PARSE ERROR! Header line must be \"p wcnf <variables> <clauses> [<top>]\"\n";
  const std::vector<FailCase> cases = {
      {"header-less, first clause soft", "1 1 0\nh -1 0\n", detect, "", 1},
      {"h without a blank", "h1 0\n", detect, "", 1},
      {"h without a blank later", "h 1 0\nh-1 0\n", unexpected("-"), "", 2},
      {"h in the header form", "p wcnf 1 1 2\nh 1 0\n", "", unexpected("h"), 2},
      {"header after header-less clauses", "h 1 0\np wcnf 1 1 1\n", "", unexpected("p"), 2},
      {"negative weight", "p wcnf 1 1 5\n-3 1 0\n", "PARSE ERROR! Negative clause weight: -3\n", "", 2},
      {"negative weight header-less", "h 1 0\n-1 1 0\n", "PARSE ERROR! Negative clause weight: -1\n", "", 2},
      {"weight only", "h 1 0\n5", "", unexpected("end of input"), 2},
      {"decimal weight", "p wcnf 1 1 5\n1.5 1 0\n", "", unexpected("."), 2},
      {"one header value", "p wcnf 1\n1 1 0\n", form, "", 1},
      {"four header values", "p wcnf 1 1 1 1\n1 1 0\n", form, "", 1},
      {"negative top", "p wcnf 1 1 -1\n1 1 0\n", "PARSE ERROR! Negative header value: -1\n", "", 1},
      {"variable out of range", "h 1073741825 0\n", "PARSE ERROR! Variable out of range: 1073741825\n", "", 1},
  };
  run(cases);
}

TEST(DimacsReader, NegativeHeaderCountsAreRefused) {
  auto neg = [](int v) { return "PARSE ERROR! Negative header value: " + std::to_string(v) + "\n"; };
  const std::vector<FailCase> cases = {
      {"variables", "p cnf -1 1\n1 0\n", neg(-1), "", 1},
      {"clauses", "p cnf 1 -2\n1 0\n", neg(-2), "", 1},
      {"later header", "p cnf 1 1\n1 0\np cnf 1 -1\n", neg(-1), "", 3},
      {"gcnf groups", "c x\np gcnf 1 1 -7\n{1} 1 0\n", neg(-7), "", 2},
      {"wcnf clauses", "p wcnf 1 -1 3\n3 1 0\n", neg(-1), "", 1},
  };
  run(cases);
  EXPECT_EQ((Clauses{}), parseFile(writePlain("p cnf 0 0\n"), false).cls);  // zero is a count
}

// The place of a failure deep in a file: lines of dropped blocks counted
// once each, whatever decoder the bytes came through.
TEST(DimacsReader, PlaceLineCountsLinesAcrossBlocks) {
  std::string text = "c lines\np cnf 2 200000\n";
  for (int i = 0; i < 200000; i++) text += i % 2 ? "1 -2 0\n" : "c 1 2 0\n2 1 0 ";
  text += "1 2 y 0\n";
  const long line = 2 + 200000 + 1;
  ASSERT_GT(text.size(), (size_t)(8 * StreamBuffer<InputSource>::buffer_size));
  struct Form {
    const char* name;
    std::string bytes;
  };
  for (const Form& f : {Form{"plain", text}, Form{"gzip", zelkortest::gzipBytes(text)},
                        Form{"xz", zelkortest::xzBytes(text)}, Form{"bzip2", zelkortest::bzip2Bytes(text)}}) {
    SCOPED_TRACE(f.name);
    const std::string path = writeBytes(f.bytes, ".in");
    zelkortest::ProcResult r = parsePathInChild(path, false);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(3, r.status);
    EXPECT_EQ(unexpected("y") + place(path, line), r.err);
  }
}

// The header's values are the rest of its line. Once they were read as the
// next numbers wherever they stood: "p cnf 2" took the first literal below
// as the clause count, and "p cnf 1 2 7" made the 7 a literal.
TEST(DimacsReader, HeaderLineWithAMissingOrExtraFieldIsRefused) {
  const std::string cnf = "PARSE ERROR! Header line must be \"p cnf <variables> <clauses>\"\n";
  const std::string gcnf = "PARSE ERROR! Header line must be \"p gcnf <variables> <clauses> <groups>\"\n";
  const std::vector<FailCase> cases = {
      {"clause count on the next line", "p cnf 2\n1 2 0\n-1 0\n", cnf, "", 1},
      {"no values", "p cnf\n1 2\n1 0\n", cnf, "", 1},
      {"header cut short", "p cnf", cnf, "", 1},
      {"clause count cut short", "p cnf 3", cnf, "", 1},
      {"one value, carriage return", "p cnf 1\r\n2 0\n", cnf, "", 1},
      {"extra value", "p cnf 1 2 7\n1 0\n-1 0\n", cnf, "", 1},
      {"extra value after blanks", "p cnf 1 2 \t 0\n1 0\n", cnf, "", 1},
      {"comment on the header line", "p cnf 1 1 c made by hand\n1 0\n", cnf, "", 1},
      {"letter after the clause count", "p cnf 1 1x\n1 0\n", cnf, "", 1},
      {"later header line short", "p cnf 1 1\n1 0\np cnf 1\n2 -1 0\n", cnf, "", 3},
      {"gcnf group count on the next line", "p gcnf 1 1\n1\n{1} 1 0\n", gcnf, "", 1},
      {"gcnf two values only", "p gcnf 1 1\n{1} 1 0\n", gcnf, "", 1},
      {"gcnf extra value", "p gcnf 1 1 1 1\n{1} 1 0\n", gcnf, "", 1},
      {"gcnf header cut short", "p gcnf 1", gcnf, "", 1},
  };
  run(cases);
}

// Numbers that once wrapped at 32 bits into an accepted value (4294967297
// read as the literal 1, {4294967296} as the hard group).
TEST(DimacsReader, NumbersPastTheirRangeAreRefusedNotWrapped) {
  const std::string digits = "PARSE ERROR! Number out of range: more than 18 digits\n";
  const std::vector<FailCase> cases = {
      {"literal wrapping to 1", "p cnf 1 2\n-1 0\n4294967297 0\n", "PARSE ERROR! Variable out of range: 4294967297\n",
       "", 3},
      {"negative literal wrapping to -1", "p cnf 1 2\n1 0\n-4294967297 0\n",
       "PARSE ERROR! Variable out of range: -4294967297\n", "", 3},
      {"literal wrapping to the terminating 0", "p cnf 2 1\n1 4294967296 2 0\n",
       "PARSE ERROR! Variable out of range: 4294967296\n", "", 2},
      {"largest exact number", "p cnf 1 1\n999999999999999999 0\n",
       "PARSE ERROR! Variable out of range: 999999999999999999\n", "", 2},
      {"literal of 19 digits", "p cnf 1 1\n1000000000000000000 0\n", digits, "", 2},
      {"literal past 64 bits", "p cnf 1 1\n-18446744073709551617 0\n", digits, "", 2},
      {"gcnf group wrapping to the hard group", "p gcnf 1 1 1\n{4294967296} 1 0\n",
       "PARSE ERROR! Group id out of range: 4294967296\n", "", 2},
      {"gcnf group past 31 bits", "p gcnf 1 1 1\n{2147483648} 1 0\n", "PARSE ERROR! Group id out of range: 2147483648\n",
       "", 2},
      {"gcnf negative group wrapping to 0", "p gcnf 1 1 1\n{-4294967296} 1 0\n",
       "PARSE ERROR! Negative group id: -4294967296\n", "", 2},
      {"gcnf group of 19 digits", "p gcnf 1 1 1\n{1000000000000000001} 1 0\n", digits, "", 2},
      {"clause count wrapping to the clauses read", "p cnf 1 4294967298\n1 0\n-1 0\n",
       "PARSE ERROR! Header value out of range: 4294967298\n", "", 1},
      {"variable count past 31 bits", "p cnf 2147483648 1\n1 0\n", "PARSE ERROR! Header value out of range: 2147483648\n",
       "", 1},
      {"gcnf group count past 31 bits", "p gcnf 1 1 -2147483649\n{1} 1 0\n",
       "PARSE ERROR! Header value out of range: -2147483649\n", "", 1},
  };
  run(cases);
}

struct WarnCase {
  const char* name;
  std::string text;
  std::string strict_out;  // the warnings strict mode prints before the clauses count
  // Expected in both modes, since a warning must not change what is read.
  int clauses;
};

std::string& collected() {
  static std::string lines;
  return lines;
}
void collect(const char* line) { collected() += std::string(line) + "\n"; }

TEST(DimacsReader, StrictHeaderChecksOnlyWarn) {
  const std::string count = "PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n";
  const std::vector<WarnCase> cases = {
      {"header matches", "p cnf 2 2\n1 0\n2 0\n", "", 2},
      {"more clauses than declared", "p cnf 2 1\n1 0\n2 0\n", count, 2},
      {"fewer clauses than declared", "p cnf 2 3\n1 0\n2 0\n", count, 2},
      {"header and no clauses, some declared", "p cnf 2 3\n", count, 0},
      {"header and no clauses, none declared", "p cnf 2 0\n", "", 0},
      {"comments and header are not clauses", "p cnf 2 1\nc a\nc b\n1 0\n", "", 1},
      {"later header sets the count, match", "p cnf 1 1\n1 0\np cnf 1 2\n-1 0\n", "", 2},
      {"later header sets the count, mismatch", "p cnf 1 2\n1 0\np cnf 1 1\n-1 0\n", count, 2},
      {"variable count is not checked", "p cnf 1 1\n5 0\n", "", 1},
      {"gcnf header matches", "p gcnf 2 2 2\n{0} 1 0\n{2} 2 0\n", "", 2},
      {"gcnf group above the declared count",
       "p gcnf 2 3 1\n{1} 1 0\n{3} 2 0\n{2} 0\n",
       "PARSE ERROR! GCNF header mismatch: clause 2 has group 3, 1 groups declared\n"
       "PARSE ERROR! GCNF header mismatch: clause 3 has group 2, 1 groups declared\n",
       3},
      {"gcnf clause count uses the dimacs wording", "p gcnf 2 1 2\n{1} 1 0\n{2} 2 0\n", count, 2},
      {"gcnf both warnings", "p gcnf 2 3 0\n{1} 1 0\n",
       "PARSE ERROR! GCNF header mismatch: clause 1 has group 1, 0 groups declared\n" + count, 1},
  };
  for (const WarnCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A sink of the caller's gets the warnings instead of standard output.
    for (bool strict : {true, false}) {
      collected().clear();
      InputSource in;
      ASSERT_TRUE(in.open(writePlain(c.text).c_str()));
      Recorder r;
      parseAutoDetect(in, r, strict, true, collect);
      EXPECT_EQ(strict ? c.strict_out : "", collected());
      EXPECT_EQ((size_t)c.clauses, r.cls.size());
    }
    std::string tail = "read " + std::to_string(c.clauses) + " clauses\n";
    zelkortest::ProcResult strict = parseInChild(c.text, true);
    ASSERT_TRUE(strict.exited());
    EXPECT_EQ(0, strict.status);
    EXPECT_EQ(c.strict_out + tail, strict.out);
    EXPECT_EQ("", strict.err);
    zelkortest::ProcResult lax = parseInChild(c.text, false);
    ASSERT_TRUE(lax.exited());
    EXPECT_EQ(0, lax.status);
    EXPECT_EQ(tail, lax.out);
    EXPECT_EQ("", lax.err);
  }
}

TEST(DimacsReader, SingleFormatEntryPointsSkipDetection) {
  // Without detection a leading comment is fine, and the other format's
  // header fails where its text departs from the expected one.
  std::string cnf = writePlain("c first\np cnf 2 2\n1 0\n-2 0\n");
  for (bool lenient : {false, true}) {
    InputSource in;
    ASSERT_TRUE(in.open(cnf.c_str()));
    Recorder r;
    parseDIMACS(in, r, true, lenient);
    EXPECT_EQ((Clauses{{1, {1}}, {2, {-2}}}), r.cls);
  }

  std::string gcnf = writePlain("c first\np gcnf 2 2 3\n{3} 1 0\n{0} -2 0\n");
  InputSource in;
  ASSERT_TRUE(in.open(gcnf.c_str()));
  Recorder g;
  parseGCNF(in, g, true);
  EXPECT_EQ((Clauses{{3, {1}}, {0, {-2}}}), g.cls);

  zelkortest::ProcResult wrong = zelkortest::runInChild([&]() {
    InputSource f;
    if (!f.open(cnf.c_str())) abort();
    Recorder x;
    parseGCNF(f, x, false);
    return 0;
  });
  EXPECT_EQ(3, wrong.status);
  EXPECT_EQ(unexpected("c") + place(cnf, 2), wrong.out);  // "p cnf" against "p gcnf"
}

// ---------------------------------------------------------------------------
// Compressed input that zlib cannot read to its proper end. Once such a
// file was read as the part zlib could decode: an unsatisfiable formula cut
// after its first clause was a satisfiable one.

// A gzip stream of `text` with a full flush after its first `flush_at`
// bytes, so that the compressed bytes up to `*flushed` decode to exactly
// that prefix.
std::string gzipWithFlush(const std::string& text, size_t flush_at, size_t* flushed) {
  // Zeroing the structure leaves the allocator fields null, which makes zlib use its own
  // allocation functions.
  z_stream z{};
  // A window size of 15 is the largest; adding 16 makes zlib write a gzip header and trailer
  // instead of its own format.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  // deflateBound assumes the input is compressed in one go. The extra 64 bytes leave room for what
  // the flush in the middle adds, so that each deflate call below can finish without a loop.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  z.next_in = (Bytef*)text.data();
  z.avail_in = (uInt)flush_at;
  if (deflate(&z, Z_FULL_FLUSH) != Z_OK) abort();
  *flushed = z.total_out;
  // deflate has already moved next_in past the first part, so only the remaining length has to be
  // set.
  z.avail_in = (uInt)(text.size() - flush_at);
  // Z_STREAM_END is returned only when everything including the trailer has been written, so a
  // buffer that is too small aborts here and does not yield a cut stream.
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Works on its own copy, so the caller's stream stays intact for the next case. The mask is not
// zero, so the byte does change while the length stays the same.
std::string flipped(std::string bytes, size_t at) {
  bytes[at] = (char)(bytes[at] ^ 0x5a);
  return bytes;
}

const std::string cut = "PARSE ERROR! Could not read the input: unexpected end of compressed data\n";
const std::string corrupt = "PARSE ERROR! Could not read the input: corrupt compressed data\n";

TEST(DimacsReader, CompressedInputCutShortOrCorruptIsAParseError) {
  const std::string first = "p cnf 1 2\n1 0\n";
  const std::string text = first + "-1 0\n";
  size_t flushed = 0;
  const std::string gz = gzipWithFlush(text, first.size(), &flushed);
  const size_t n = gz.size();
  ASSERT_GT(flushed, 10u);
  ASSERT_GT(n, flushed + 8);

  // The control: all of it, and the plain text cut short, read as they are.
  EXPECT_EQ((Clauses{{1, {1}}, {2, {-1}}}), parseFile(writePlain(gz), false).cls);
  EXPECT_EQ((Clauses{{1, {1}}}), parseFile(writePlain(first), false).cls);

  // The place is the end of what could be decoded.
  const std::vector<FailCase> cases = {
      {"cut at a clause boundary", gz.substr(0, flushed), cut, "", 2},
      {"cut inside the last block", gz.substr(0, flushed + 2), cut, "", 3},
      {"trailer missing", gz.substr(0, n - 8), cut, "", 3},
      {"trailer cut short", gz.substr(0, n - 3), cut, "", 3},
      {"gzip header only", gz.substr(0, 10), cut, "", 1},
      {"magic bytes only", gz.substr(0, 2), cut, "", 1},
      {"bad CRC", flipped(gz, n - 8), corrupt, "", 3},
      {"bad length", flipped(gz, n - 1), corrupt, "", 3},
      {"bad compressed data", flipped(gz, flushed + 1), corrupt, "", 3},
      {"bad compression method", flipped(gz, 2), corrupt, "", 1},
  };
  run(cases);

  // Wherever the stream is cut past its magic bytes.
  for (size_t len = 2; len < n; len++) {
    SCOPED_TRACE(testing::Message() << "cut to " << len << " of " << n << " bytes");
    zelkortest::ProcResult r = parseInChild(gz.substr(0, len), false);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(3, r.status);
    EXPECT_EQ(0u, r.out.find(cut + "  in ")) << r.out;
  }
}

// The same for the other decoders: every cut past the magic bytes and a
// flipped byte in the middle or in the check at the end. A cut can never
// pass for a shorter formula.
TEST(DimacsReader, XzLzmaAndBzip2CutShortOrCorruptAreParseErrors) {
  std::string text = "p cnf 3 4\n1 2 0\n-1 2 0\n";
  for (int i = 0; i < 300; i++) text += "c padding so the data spans more than one compressed block " + std::to_string(i) + "\n";
  text += "-2 3 0\n-3 0\n";
  const Clauses want = {{1, {1, 2}}, {2, {-1, 2}}, {3, {-2, 3}}, {4, {-3}}};
  struct Form {
    const char* name;
    std::string bytes;
    size_t magic;  // how many first bytes tell the format
  };
  for (const Form& f : {Form{"xz", zelkortest::xzBytes(text), 6}, Form{"lzma", zelkortest::lzmaBytes(text), 3},
                        Form{"bzip2", zelkortest::bzip2Bytes(text), 4}}) {
    SCOPED_TRACE(f.name);
    const size_t n = f.bytes.size();
    EXPECT_EQ(want, parseFile(writeBytes(f.bytes, ".z"), false).cls);
    // Every cut loses data, or the end marker or check that guards it.
    for (size_t len = f.magic; len < n; len += 1 + len / 16) {
      SCOPED_TRACE(testing::Message() << "cut to " << len << " of " << n << " bytes");
      zelkortest::ProcResult r = parseInChild(f.bytes.substr(0, len), false);
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(3, r.status);
      EXPECT_EQ(0u, r.out.find(cut + "  in ")) << r.out;
    }
    for (size_t at : {n / 2, n - 2}) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " flipped");
      zelkortest::ProcResult r = parseInChild(flipped(f.bytes, at), false);
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(3, r.status);
      EXPECT_EQ(0u, r.out.find("PARSE ERROR! Could not read the input: ")) << r.out;
    }
  }
}

// A plain file that cannot be read either: a directory opens, but no read
// succeeds.
TEST(DimacsReader, UnreadablePlainInputIsAParseError) {
  std::string dir = newPath("");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  zelkortest::ProcResult r = zelkortest::runInChild([&]() {
    Parsed p = parseFile(dir, false);
    printf("read %zu clauses\n", p.cls.size());
    return 0;
  });
  ASSERT_TRUE(r.exited());
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("PARSE ERROR! Could not read the input: read error\n" + place(dir, 1), r.out);
}

// ---------------------------------------------------------------------------
// The stream buffer: every byte read in order whatever the block structure,
// and look-ahead that neither consumes nor disturbs what follows.

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Gives values from 1 to 255. Zero is left out because look-ahead past the end yields 0, and a
  // real zero byte could not be told from it. Byte 255 stays in, so confusing it with EOF would
  // show.
  for (char& c : s) c = (char)(1 + rng() % 255);
  return s;
}

TEST(StreamBuffer, ReadsEveryByteAcrossBlockBoundariesWithLookahead) {
  const int B = StreamBuffer<InputSource>::buffer_size;
  for (size_t n : {size_t(0), size_t(1), size_t(B - 1), size_t(B), size_t(B + 1), size_t(5 * B + 17)}) {
    for (bool gz : {false, true}) {
      SCOPED_TRACE(testing::Message() << "size " << n << (gz ? " gz" : " plain"));
      std::string data = randomBytes(n, (unsigned)n);
      std::string path = gz ? writeGz(data) : writePlain(data);
      InputSource f;
      ASSERT_TRUE(f.open(path.c_str()));
      StreamBuffer<InputSource> in(f);
      std::mt19937 rng(7);
      size_t i = 0;
      bool ok = true;
      for (; ok && i < n; i++) {
        // Peek at the end of every other block, so that the buffer is
        // extended both right after an extension and right after a refill
        // of an already extended buffer; elsewhere now and then.
        bool near_end = i % (size_t)B + 8 >= (size_t)B;
        if (near_end ? (i / B) % 2 == 1 : rng() % 64 == 0) {
          for (int k = 0; k < 8; k++) {
            int want = i + k < n ? (unsigned char)data[i + k] : 0;
            if (in[k] != want) ok = false;
          }
        }
        if (*in != (unsigned char)data[i]) ok = false;
        ++in;
      }
      EXPECT_TRUE(ok) << "first difference before byte " << i;
      EXPECT_TRUE(isEof(in));
      EXPECT_EQ(0, in[0]);
      EXPECT_EQ(0, in[5]);
      EXPECT_EQ(EOF, *in);
    }
  }
}

TEST(StreamBuffer, HeaderDetectedAcrossABlockBoundary) {
  const int B = StreamBuffer<InputSource>::buffer_size;
  for (int blanks : {B - 7, B - 3, B - 1, B, 2 * B - 4}) {
    SCOPED_TRACE(blanks);
    std::string text = std::string(blanks, ' ') + "p gcnf 2 2 1\n{1} 1 -2 0\n{0} 2 0\n";
    Parsed p = parseFile(writePlain(text), false);
    EXPECT_EQ(GCNF_FILE, p.type);
    EXPECT_EQ((Clauses{{1, {1, -2}}, {0, {2}}}), p.cls);
  }
}

TEST(Lexer, ParseIntAndMatchers) {
  std::string path = writePlain("  \t-0042 +7 0 2147483647 p cnf");
  InputSource f;
  ASSERT_TRUE(f.open(path.c_str()));
  StreamBuffer<InputSource> in(f);
  EXPECT_EQ(-42, parseInt(in));
  EXPECT_EQ(' ', *in);  // the character after the digits is not consumed
  EXPECT_EQ(7, parseInt(in));
  EXPECT_EQ(0, parseInt(in));
  EXPECT_EQ(2147483647, parseInt(in));
  skipWhitespace(in);
  EXPECT_TRUE(lookaheadMatch(in, "p cnf"));
  EXPECT_FALSE(lookaheadMatch(in, "p cnf "));  // runs past the end
  EXPECT_FALSE(lookaheadMatch(in, "p gcnf"));
  EXPECT_EQ('p', *in);
  eagerMatch(in, "p c");
  EXPECT_EQ('n', *in);
  skipLine(in);
  EXPECT_TRUE(isEof(in));
}

// ---------------------------------------------------------------------------
// Differential: random formulas written with random but legal layout read
// back as exactly the clauses that were written, plain and compressed.

std::string layout(std::mt19937& rng, const Clauses& cls, bool gcnf, int nvars) {
  // Some of these contain line breaks, so clauses get split across lines and several may share
  // one.
  static const char* blanks[] = {" ", "  ", "\t", "\n", "\r\n", " \n ", "\v", "\f"};
  auto blank = [&]() { return std::string(blanks[rng() % 8]); };
  // Puts the sign first, then up to two zeros, then the digits, as in -007. The plus sign is only
  // for values that are not negative, which includes the terminating 0, so "+00" can end a clause.
  auto num = [&](int v) {
    std::string s;
    if (v < 0) s += "-";
    else if (rng() % 8 == 0) s += "+";
    s += std::string(rng() % 6 == 0 ? rng() % 3 : 0, '0');
    return s + std::to_string(v < 0 ? -v : v);
  };
  std::string t = blank() + (gcnf ? "p gcnf " : "p cnf ") + std::to_string(nvars) + " " + std::to_string(cls.size());
  // The declared group count is fixed and may be lower than the groups used, which does no harm
  // because the callers parse in lax mode.
  if (gcnf) t += " 9";
  t += "\n";
  for (const auto& c : cls) {
    // The blank before it may not be a newline, so the comment can start on the line where a
    // clause ended. Its text looks like a group and literals, so reading it as data would change
    // the result.
    if (rng() % 10 == 0) t += "c comment 1 2 0 {3}\n";
    if (gcnf) t += "{" + std::string(rng() % 4 == 0 ? " " : "") + num(c.first) + "}" + (rng() % 3 ? " " : "");
    // Every number needs a blank after it, or its digits would run into the next one.
    for (int l : c.second) t += num(l) + blank();
    t += num(0) + blank();
  }
  return t;
}

TEST(DimacsReader, RandomLayoutsReadBackExactly) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 12; round++) {
    bool gcnf = round % 2 == 1;
    int nvars = 1 + rng() % 300;
    int ncls = round < 10 ? (int)(rng() % 200) : 30000;  // the last two span many blocks
    // Few variables, so some clauses repeat a literal: those read back
    // with the repeats dropped.
    Clauses cls, want;
    for (int i = 0; i < ncls; i++) {
      DClause c;
      int len = rng() % 7;
      for (int k = 0; k < len; k++) c.push_back((int)(1 + rng() % nvars) * (rng() % 2 ? 1 : -1));
      const int g = gcnf ? (int)(rng() % 10) : i + 1;
      cls.emplace_back(g, c);
      want.emplace_back(g, firstOccurrences(c));
    }
    std::string text = layout(rng, cls, gcnf, nvars);
    for (bool gz : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << (gz ? " gz" : " plain"));
      Parsed p = parseFile(gz ? writeGz(text) : writePlain(text), false);
      EXPECT_EQ(gcnf ? GCNF_FILE : CNF_FILE, p.type);
      EXPECT_TRUE(want == p.cls);
    }
  }
}

// What the run builds: the same model from the plain and the compressed
// file, down to every stored clause and the selector numbering.
TEST(DimacsReader, CompressedInputBuildsTheSameModel) {
  std::mt19937 rng(99);
  for (bool gcnf : {false, true}) {
    SCOPED_TRACE(gcnf ? "gcnf" : "cnf");
    Clauses cls;
    for (int i = 0; i < 3000; i++) {
      DClause c;
      for (int k = rng() % 6; k > 0; k--) c.push_back((int)(1 + rng() % 500) * (rng() % 2 ? 1 : -1));
      cls.emplace_back(gcnf ? (int)(rng() % 40) : i + 1, c);
    }
    std::string text = layout(rng, cls, gcnf, 500);
    Wcnf plain, packed;
    for (auto [path, w] : {std::make_pair(writePlain(text), &plain), std::make_pair(writeGz(text), &packed)}) {
      InputSource in;
      ASSERT_TRUE(in.open(path.c_str()));
      EXPECT_EQ(gcnf ? GCNF_FILE : CNF_FILE, parseAutoDetect(in, *w, false));
      w->relax();
    }
    EXPECT_EQ(plain.nXVars(), packed.nXVars());
    EXPECT_EQ(3000, packed.nClauses());
    EXPECT_EQ(plain.first_bvar, packed.first_bvar);
    EXPECT_EQ(plain.last_bvar, packed.last_bvar);
    ASSERT_EQ(plain.groups().size(), packed.groups().size());
    Clauses a, b;
    for (size_t g = 0; g < plain.groups().size(); g++) {
      for (Minisat::CRef cr : plain.getGroupClauses((int)g)) {
        DClause c;
        for (int k = 0; k < plain.getClause(cr).size(); k++) c.push_back(dimacsOf(plain.getClause(cr)[k]));
        a.emplace_back((int)g, c);
      }
      for (Minisat::CRef cr : packed.getGroupClauses((int)g)) {
        DClause c;
        for (int k = 0; k < packed.getClause(cr).size(); k++) c.push_back(dimacsOf(packed.getClause(cr)[k]));
        b.emplace_back((int)g, c);
      }
    }
    EXPECT_EQ(cls.size(), a.size());
    EXPECT_TRUE(a == b);
    for (int x = 0; x < 2 * plain.nVars(); x++) {
      Lit l = Minisat::toLit(x);
      EXPECT_EQ(plain.softBvarOccurrences(l), packed.softBvarOccurrences(l));
      EXPECT_EQ(plain.hardOccurrences(l), packed.hardOccurrences(l));
    }
  }
}

}  // namespace
