// Input readers: which text becomes which clauses in which groups, and how
// each kind of malformed input ends the process (stream, exact text, exit
// status). Failures end the process, so they run in a forked child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/subprocess.h"
#include "zelkor/dimacs.h"
#include "zelkor/zelkor.h"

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

struct Parsed {
  input_type type;
  Clauses cls;
};

// gzopen reads a file without a gzip header as it stands, so one helper serves plain and
// compressed input. A parse error ends the process inside parse_auto_detect, so call this directly
// only for text that must be accepted; the rest goes through a child.
Parsed parseFile(const std::string& path, bool strict) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) abort();
  Recorder r;
  input_type t = parse_auto_detect(in, r, strict);
  gzclose(in);
  return Parsed{t, r.cls};
}

// Parses in a child; a parse that returns prints how many clauses it saw,
// so a warning case also shows that reading went on.
zelkortest::ProcResult parseInChild(const std::string& text, bool strict) {
  // Written before the fork, so that the parent owns the directory and advances the counter. In
  // the child, the increment would be lost and the next child would get the same name.
  std::string path = writePlain(text);
  return zelkortest::runInChild([&]() {
    Parsed p = parseFile(path, strict);
    printf("read %zu clauses\n", p.cls.size());
    return 0;
  });
}

// ---------------------------------------------------------------------------

struct OkCase {
  const char* name;
  std::string text;
  input_type type;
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

// ---------------------------------------------------------------------------

struct FailCase {
  const char* name;
  std::string text;
  // Both streams are compared in full, so a message on the wrong stream or an extra line fails the
  // case.
  std::string out, err;
};

const std::string detect = "PARSE ERROR! Could not detect input file type\n";
// The same text goes to either stream, depending on where reading stops. In the tables it is on
// stdout when fixed text does not match, such as the rest of a header word or a closing brace, and
// on stderr when a number was expected.
std::string unexpected(const std::string& c) { return "PARSE ERROR! Unexpected char: " + c + "\n"; }

// Every case both with and without header validation: none of them is a
// header check.
void run(const std::vector<FailCase>& cases) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool strict : {false, true}) {
      zelkortest::ProcResult r = parseInChild(c.text, strict);
      // Tells an orderly exit from death by a signal, where status would say nothing. A failed
      // ASSERT returns from run, so the remaining cases of that table are skipped.
      ASSERT_TRUE(r.exited()) << "signal " << r.signal;
      EXPECT_EQ(3, r.status);
      EXPECT_EQ(c.out, r.out);
      EXPECT_EQ(c.err, r.err);
    }
  }
}

TEST(DimacsReader, MalformedInputEndsWithStatus3AndOneMessage) {
  // EOF is -1, and %c converts its argument to unsigned char, which gives the single byte 255.
  const std::string eof = "\xff";  // end of input, printed through %c
  // Number errors print the parsed value and not the source text, so the group "-01" is reported
  // as -1. An unfinished last clause is an error with or without a final newline, because only a 0
  // ends a clause.
  const std::vector<FailCase> cases = {
      {"comment before the header", "c made by hand\np cnf 1 1\n1 0\n", detect, ""},
      {"two blanks in the header", "p  cnf 1 1\n1 0\n", detect, ""},
      {"tab in the header", "p\tcnf 1 1\n1 0\n", detect, ""},
      {"empty file", "", detect, ""},
      {"only blanks", " \n\t\n", detect, ""},
      {"no header", "1 2 0\n", detect, ""},
      {"unknown format word", "p dnf 1 1\n1 0\n", detect, ""},
      {"upper-case header", "P cnf 1 1\n1 0\n", detect, ""},
      {"last clause without its 0", "p cnf 2 2\n1 0\n1 2", "", unexpected(eof)},
      {"last clause without its 0, trailing newline", "p cnf 2 1\n1 2\n", "", unexpected(eof)},
      {"minus followed by a blank", "p cnf 1 1\n- 1 0\n", "", unexpected(" ")},
      {"two minus signs", "p cnf 1 1\n--1 0\n", "", unexpected("-")},
      {"letter inside a clause", "p cnf 1 1\n1 x 0\n", "", unexpected("x")},
      {"letter right after digits", "p cnf 1 1\n1x 0\n", "", unexpected("x")},
      {"format word runs on", "p cnfx 1 1\n", "", unexpected("x")},
      {"gcnf header inside a cnf file", "p cnf 1 1\np gcnf 1 1 1\n", unexpected("g"), ""},
      {"cnf header inside a gcnf file", "p gcnf 1 1 1\np cnf 1 1\n", unexpected("c"), ""},
      {"braces in a cnf file", "p cnf 1 1\n{1} 1 0\n", "", unexpected("{")},
      {"gcnf clause without group", "p gcnf 1 1 1\n1 0\n", "PARSE ERROR! Expected {groupid}, got char: 1\n", ""},
      {"gcnf clause starting with a sign", "p gcnf 1 1 1\n-1 0\n", "PARSE ERROR! Expected {groupid}, got char: -\n",
       ""},
      {"gcnf blank before the closing brace", "p gcnf 1 1 1\n{1 } 1 0\n", unexpected(" "), ""},
      {"gcnf two numbers in braces", "p gcnf 1 1 1\n{1 2} 1 0\n", unexpected(" "), ""},
      {"gcnf empty braces", "p gcnf 1 1 1\n{} 1 0\n", "", unexpected("}")},
      {"gcnf file ends after the brace", "p gcnf 1 1 1\n{", "", unexpected(eof)},
      {"gcnf file ends after the group number", "p gcnf 1 1 1\n{1", unexpected(eof), ""},
      {"gcnf clause without its 0", "p gcnf 1 1 1\n{1} 1", "", unexpected(eof)},
      {"variable too large for a literal", "p cnf 1 1\n1 1073741825 0\n",
       "PARSE ERROR! Variable out of range: 1073741825\n", ""},
      {"negative variable too large for a literal", "p cnf 1 1\n-1073741825 0\n",
       "PARSE ERROR! Variable out of range: -1073741825\n", ""},
      {"number past 31 bits", "p cnf 1 1\n2147483648 0\n", "PARSE ERROR! Variable out of range: 2147483648\n", ""},
      {"gcnf variable too large", "p gcnf 1 1 1\n{1} 1073741825 0\n",
       "PARSE ERROR! Variable out of range: 1073741825\n", ""},
      {"gcnf negative group", "p gcnf 1 2 1\n{1} 1 0\n{-2} 1 0\n", "PARSE ERROR! Negative group id: -2\n", ""},
      {"gcnf negative group zero padded", "p gcnf 1 1 1\n{-01} 0\n", "PARSE ERROR! Negative group id: -1\n", ""},
  };
  run(cases);
}

// The header's values are the rest of its line. Once they were read as the
// next numbers wherever they stood: "p cnf 2" took the first literal below
// as the clause count, and "p cnf 1 2 7" made the 7 a literal.
TEST(DimacsReader, HeaderLineWithAMissingOrExtraFieldIsRefused) {
  const std::string cnf = "PARSE ERROR! Header line must be \"p cnf <variables> <clauses>\"\n";
  const std::string gcnf = "PARSE ERROR! Header line must be \"p gcnf <variables> <clauses> <groups>\"\n";
  // A carriage return ends the header line just as a newline does, so "p cnf 1\r\n2 0" has one
  // value and the 2 is not taken as the clause count. Later header lines must be complete too.
  // Since run tries both modes, these are errors even where count mismatches go unmentioned.
  const std::vector<FailCase> cases = {
      {"clause count on the next line", "p cnf 2\n1 2 0\n-1 0\n", cnf, ""},
      {"no values", "p cnf\n1 2\n1 0\n", cnf, ""},
      {"header cut short", "p cnf", cnf, ""},
      {"clause count cut short", "p cnf 3", cnf, ""},
      {"one value, carriage return", "p cnf 1\r\n2 0\n", cnf, ""},
      {"extra value", "p cnf 1 2 7\n1 0\n-1 0\n", cnf, ""},
      {"extra value after blanks", "p cnf 1 2 \t 0\n1 0\n", cnf, ""},
      {"comment on the header line", "p cnf 1 1 c made by hand\n1 0\n", cnf, ""},
      {"letter after the clause count", "p cnf 1 1x\n1 0\n", cnf, ""},
      {"later header line short", "p cnf 1 1\n1 0\np cnf 1\n2 -1 0\n", cnf, ""},
      {"gcnf group count on the next line", "p gcnf 1 1\n1\n{1} 1 0\n", gcnf, ""},
      {"gcnf two values only", "p gcnf 1 1\n{1} 1 0\n", gcnf, ""},
      {"gcnf extra value", "p gcnf 1 1 1 1\n{1} 1 0\n", gcnf, ""},
      {"gcnf header cut short", "p gcnf 1", gcnf, ""},
  };
  run(cases);
}

// Numbers that once wrapped at 32 bits into an accepted value (4294967297
// read as the literal 1, {4294967296} as the hard group).
TEST(DimacsReader, NumbersPastTheirRangeAreRefusedNotWrapped) {
  // Eighteen digits fit a 64-bit integer, while some numbers of 19 digits do not. Up to 18 digits
  // the value is therefore exact and can be quoted in a range message; beyond that only the digit
  // limit is reported. Leading zeros do not count towards it.
  const std::string digits = "PARSE ERROR! Number out of range: more than 18 digits\n";
  // The values sit just around multiples of 2^32 = 4294967296: cut to 32 bits, 4294967297 would be
  // 1, and the clause count 4294967298 would be 2, matching the two clauses that follow it. A
  // negative group is reported as negative even when it is also beyond 32 bits, so the sign is
  // judged before the range.
  const std::vector<FailCase> cases = {
      {"literal wrapping to 1", "p cnf 1 2\n-1 0\n4294967297 0\n", "PARSE ERROR! Variable out of range: 4294967297\n",
       ""},
      {"negative literal wrapping to -1", "p cnf 1 2\n1 0\n-4294967297 0\n",
       "PARSE ERROR! Variable out of range: -4294967297\n", ""},
      {"literal wrapping to the terminating 0", "p cnf 2 1\n1 4294967296 2 0\n",
       "PARSE ERROR! Variable out of range: 4294967296\n", ""},
      {"largest exact number", "p cnf 1 1\n999999999999999999 0\n",
       "PARSE ERROR! Variable out of range: 999999999999999999\n", ""},
      {"literal of 19 digits", "p cnf 1 1\n1000000000000000000 0\n", digits, ""},
      {"literal past 64 bits", "p cnf 1 1\n-18446744073709551617 0\n", digits, ""},
      {"gcnf group wrapping to the hard group", "p gcnf 1 1 1\n{4294967296} 1 0\n",
       "PARSE ERROR! Group id out of range: 4294967296\n", ""},
      {"gcnf group past 31 bits", "p gcnf 1 1 1\n{2147483648} 1 0\n", "PARSE ERROR! Group id out of range: 2147483648\n",
       ""},
      {"gcnf negative group wrapping to 0", "p gcnf 1 1 1\n{-4294967296} 1 0\n",
       "PARSE ERROR! Negative group id: -4294967296\n", ""},
      {"gcnf group of 19 digits", "p gcnf 1 1 1\n{1000000000000000001} 1 0\n", digits, ""},
      {"clause count wrapping to the clauses read", "p cnf 1 4294967298\n1 0\n-1 0\n",
       "PARSE ERROR! Header value out of range: 4294967298\n", ""},
      {"variable count past 31 bits", "p cnf 2147483648 1\n1 0\n", "PARSE ERROR! Header value out of range: 2147483648\n",
       ""},
      {"gcnf group count past 31 bits", "p gcnf 1 1 -2147483649\n{1} 1 0\n",
       "PARSE ERROR! Header value out of range: -2147483649\n", ""},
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

TEST(DimacsReader, StrictHeaderChecksOnlyWarn) {
  const std::string count = "PARSE ERROR! DIMACS header mismatch: wrong number of clauses\n";
  // The count check compares all clauses of the file with the last header. With "p cnf 1 2", one
  // clause, "p cnf 1 1" and another clause, the declared number is 1 and the number read is 2, so
  // it warns. Group warnings appear once for each offending clause, numbered by position, and come
  // before the count warning.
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
    // The child prints this after the parse returns, so finding it at the end shows that the
    // warnings did not stop the reader.
    std::string tail = "read " + std::to_string(c.clauses) + " clauses\n";
    zelkortest::ProcResult strict = parseInChild(c.text, true);
    ASSERT_TRUE(strict.exited());
    EXPECT_EQ(0, strict.status);
    EXPECT_EQ(c.strict_out + tail, strict.out);
    EXPECT_EQ("", strict.err);
    // The same text in lax mode must give only the count line, which ties the warnings to the
    // strict flag.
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
  gzFile in = gzopen(cnf.c_str(), "rb");
  Recorder r;
  // parse_auto_detect refuses this very text because of its leading comment, so passing here
  // depends on going straight to the single-format reader.
  parse_DIMACS(in, r, true);
  gzclose(in);
  EXPECT_EQ((Clauses{{1, {1}}, {2, {-2}}}), r.cls);

  std::string gcnf = writePlain("c first\np gcnf 2 2 3\n{3} 1 0\n{0} -2 0\n");
  in = gzopen(gcnf.c_str(), "rb");
  Recorder g;
  parse_GCNF(in, g, true);
  gzclose(in);
  EXPECT_EQ((Clauses{{3, {1}}, {0, {-2}}}), g.cls);

  // The gcnf reader skips the comment, matches "p " and then meets c where it needs g. That ends
  // the process, hence the child.
  zelkortest::ProcResult wrong = zelkortest::runInChild([&]() {
    gzFile f = gzopen(cnf.c_str(), "rb");
    Recorder x;
    parse_GCNF(f, x, false);
    return 0;
  });
  EXPECT_EQ(3, wrong.status);
  EXPECT_EQ(unexpected("c"), wrong.out);  // "p cnf" against "p gcnf"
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

TEST(DimacsReader, CompressedInputCutShortOrCorruptIsAParseError) {
  const std::string first = "p cnf 1 2\n1 0\n";
  const std::string text = first + "-1 0\n";
  size_t flushed = 0;
  const std::string gz = gzipWithFlush(text, first.size(), &flushed);
  const size_t n = gz.size();
  // The gzip header takes 10 bytes and the trailer 8. These two checks make sure that the flush
  // point lies after the header and that compressed data remains between it and the trailer, so
  // each cut below falls where its name says.
  ASSERT_GT(flushed, 10u);
  ASSERT_GT(n, flushed + 8);

  // The control: all of it, and the plain text cut short, read as they are.
  EXPECT_EQ((Clauses{{1, {1}}, {2, {-1}}}), parseFile(writePlain(gz), false).cls);
  EXPECT_EQ((Clauses{{1, {1}}}), parseFile(writePlain(first), false).cls);

  const std::string cut = "PARSE ERROR! Could not read the input: unexpected end of compressed data\n";
  const std::string corrupt = "PARSE ERROR! Could not read the input: corrupt compressed data\n";
  // Cutting at the flush point is the hardest case: what decodes is exactly `first`, which reads
  // without complaint as plain text, so only the missing end of the stream gives it away. In the
  // trailer, the CRC starts at n - 8 and the length occupies the last four bytes; the compression
  // method is byte 2 of the header.
  const std::vector<FailCase> cases = {
      {"cut at a clause boundary", gz.substr(0, flushed), cut, ""},
      {"cut inside the last block", gz.substr(0, flushed + 2), cut, ""},
      {"trailer missing", gz.substr(0, n - 8), cut, ""},
      {"trailer cut short", gz.substr(0, n - 3), cut, ""},
      {"gzip header only", gz.substr(0, 10), cut, ""},
      {"magic bytes only", gz.substr(0, 2), cut, ""},
      {"bad CRC", flipped(gz, n - 8), corrupt, ""},
      {"bad length", flipped(gz, n - 1), corrupt, ""},
      {"bad compressed data", flipped(gz, flushed + 1), corrupt, ""},
      {"bad compression method", flipped(gz, 2), corrupt, ""},
  };
  run(cases);

  // Wherever the stream is cut past its magic bytes.
  for (size_t len = 2; len < n; len++) {
    SCOPED_TRACE(testing::Message() << "cut to " << len << " of " << n << " bytes");
    zelkortest::ProcResult r = parseInChild(gz.substr(0, len), false);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(3, r.status);
    EXPECT_EQ(cut, r.out);
  }
}

// A plain file that cannot be read either: a directory opens, but no read
// succeeds.
TEST(DimacsReader, UnreadablePlainInputIsAParseError) {
  // With an empty extension this is just an unused name, free for mkdir to take.
  std::string dir = newPath("");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  zelkortest::ProcResult r = zelkortest::runInChild([&]() {
    Parsed p = parseFile(dir, false);
    printf("read %zu clauses\n", p.cls.size());
    return 0;
  });
  ASSERT_TRUE(r.exited());
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("PARSE ERROR! Could not read the input: read error\n", r.out);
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
  const int B = StreamBuffer::buffer_size;
  // Covers no data, a single byte, one byte either side of a full block, an exact block, and
  // several blocks with a partial last one.
  for (size_t n : {size_t(0), size_t(1), size_t(B - 1), size_t(B), size_t(B + 1), size_t(5 * B + 17)}) {
    for (bool gz : {false, true}) {
      SCOPED_TRACE(testing::Message() << "size " << n << (gz ? " gz" : " plain"));
      std::string data = randomBytes(n, (unsigned)n);
      std::string path = gz ? writeGz(data) : writePlain(data);
      gzFile f = gzopen(path.c_str(), "rb");
      StreamBuffer in(f);
      std::mt19937 rng(7);
      size_t i = 0;
      bool ok = true;
      for (; ok && i < n; i++) {
        // Peek at the end of every other block, so that the buffer is
        // extended both right after an extension and right after a refill
        // of an already extended buffer; elsewhere now and then.
        bool near_end = i % (size_t)B + 8 >= (size_t)B;
        // near_end holds for the last 8 positions of a block, where in[k] with k up to 7 can reach
        // into the next one: at offset B - 1, in[7] lies 7 bytes further. There it peeks in
        // odd-numbered blocks only, so even ones are left by a plain refill. Elsewhere about one
        // position in 64 peeks.
        if (near_end ? (i / B) % 2 == 1 : rng() % 64 == 0) {
          for (int k = 0; k < 8; k++) {
            int want = i + k < n ? (unsigned char)data[i + k] : 0;
            if (in[k] != want) ok = false;
          }
        }
        // Read after the look-ahead, so this also shows that peeking left the current position
        // alone.
        if (*in != (unsigned char)data[i]) ok = false;
        ++in;
      }
      EXPECT_TRUE(ok) << "first difference before byte " << i;
      EXPECT_TRUE(isEof(in));
      // At the end the two ways of reading differ: indexing gives 0, while *in gives EOF. Code
      // that looks ahead must not wait for EOF from in[k].
      EXPECT_EQ(0, in[0]);
      EXPECT_EQ(0, in[5]);
      EXPECT_EQ(EOF, *in);
      gzclose(f);
    }
  }
}

TEST(StreamBuffer, HeaderDetectedAcrossABlockBoundary) {
  const int B = StreamBuffer::buffer_size;
  // The text "p gcnf" starts at offset `blanks`. With B - 7 it ends just before the boundary, with
  // B - 3 it splits into "p g" and "cnf", with B - 1 only the p is in the first block, with B it
  // opens the second block, and 2 * B - 4 splits it at the next boundary.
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
  gzFile f = gzopen(path.c_str(), "rb");
  StreamBuffer in(f);
  EXPECT_EQ(-42, parseInt(in));
  EXPECT_EQ(' ', *in);  // the character after the digits is not consumed
  // parseInt skips the blank that the previous call left unread, then takes the plus sign.
  EXPECT_EQ(7, parseInt(in));
  EXPECT_EQ(0, parseInt(in));
  EXPECT_EQ(2147483647, parseInt(in));
  // The last parseInt stopped at the blank, so this moves on to the p before matching.
  skipWhitespace(in);
  EXPECT_TRUE(lookaheadMatch(in, "p cnf"));
  EXPECT_FALSE(lookaheadMatch(in, "p cnf "));  // runs past the end
  EXPECT_FALSE(lookaheadMatch(in, "p gcnf"));
  // Neither the successful match nor the failed ones consumed anything, unlike eagerMatch below,
  // which moves past the three characters it matched.
  EXPECT_EQ('p', *in);
  eagerMatch(in, "p c");
  EXPECT_EQ('n', *in);
  // The text has no final newline, so skipLine has to stop at the end of input.
  skipLine(in);
  EXPECT_TRUE(isEof(in));
  gzclose(f);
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
  // The fixed seed repeats the same formulas on each run. Odd rounds are gcnf, so the two large
  // rounds, 10 and 11, cover one format each.
  for (int round = 0; round < 12; round++) {
    bool gcnf = round % 2 == 1;
    int nvars = 1 + rng() % 300;
    int ncls = round < 10 ? (int)(rng() % 200) : 30000;  // the last two span many blocks
    Clauses cls;
    for (int i = 0; i < ncls; i++) {
      DClause c;
      // Lengths run from 0 to 6, so empty clauses occur. Nothing prevents repeated or opposite
      // literals within a clause, and the reader has to pass those on unchanged.
      int len = rng() % 7;
      for (int k = 0; k < len; k++) c.push_back((int)(1 + rng() % nvars) * (rng() % 2 ? 1 : -1));
      // For cnf the expected group must follow the reader's own numbering from 1; for gcnf any
      // group from 0 to 9 may come at any point.
      cls.emplace_back(gcnf ? (int)(rng() % 10) : i + 1, c);
    }
    // Made once for both file kinds, because layout draws from rng and a second call would give a
    // different text.
    std::string text = layout(rng, cls, gcnf, nvars);
    for (bool gz : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << (gz ? " gz" : " plain"));
      Parsed p = parseFile(gz ? writeGz(text) : writePlain(text), false);
      EXPECT_EQ(gcnf ? GCNF_FILE : CNF_FILE, p.type);
      EXPECT_TRUE(cls == p.cls);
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
    // Both files are written while this list is built, before either is parsed, and the pointers
    // make the loop fill the two models declared above.
    for (auto [path, w] : {std::make_pair(writePlain(text), &plain), std::make_pair(writeGz(text), &packed)}) {
      gzFile in = gzopen(path.c_str(), "rb");
      ASSERT_NE(nullptr, in);
      EXPECT_EQ(gcnf ? GCNF_FILE : CNF_FILE, parse_auto_detect(in, *w, false));
      gzclose(in);
      // Called only after the whole file has been read; all comparisons below look at the models
      // in this later state.
      w->relax();
    }
    EXPECT_EQ(plain.nXVars(), packed.nXVars());
    // Empty clauses are among the 3000, so the model must count those as well.
    EXPECT_EQ(3000, packed.nClauses());
    EXPECT_EQ(plain.firstBVar, packed.firstBVar);
    EXPECT_EQ(plain.lastBVar, packed.lastBVar);
    // Has to stop the test on a difference, since the loop below uses one index for the groups of
    // both models.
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
    // Equality of a and b alone would also hold if both models had lost the same clauses;
    // comparing with the source rules that out.
    EXPECT_EQ(cls.size(), a.size());
    EXPECT_TRUE(a == b);
    // Minisat numbers literals two per variable, so this range visits both signs of each variable,
    // including those beyond the input's own.
    for (int x = 0; x < 2 * plain.nVars(); x++) {
      Lit l = Minisat::toLit(x);
      EXPECT_EQ(plain.softBvarOccurrences(l), packed.softBvarOccurrences(l));
      EXPECT_EQ(plain.hardOccurrences(l), packed.hardOccurrences(l));
    }
  }
}

}  // namespace
