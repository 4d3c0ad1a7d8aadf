// The forms a user's input comes in, end to end: each form of one formula
// (comments before the header, blanks in it, every compression on a file
// and on standard input, WCNF with and without a header) must give the
// same MUS as the plain file; each malformed or damaged input must end with
// status 3 and say what and where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compress.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcOptions;
using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::TempDir;
using zelkortest::writeFileIn;

namespace {

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_inputs");
  return d;
}

// Six clauses; the only MUS is clauses 1 to 3, so every form of it must
// print "v 1 2 3 0". Clauses 4 to 6 are satisfiable together with any two
// of the first three.
const std::string body = "1 2 0\n-1 0\n-2 0\n3 0\n3 4 0\n-4 1 0\n";
const std::string plain = "p cnf 4 6\n" + body;

// The same soft clauses as WCNF: weights below the top, and one hard
// clause over a variable of its own, which changes no MUS.
const std::string wcnf_header = "p wcnf 5 7 100\n100 5 0\n3 1 2 0\n1 -1 0\n7 -2 0\n1 3 0\n2 3 4 0\n99 -4 1 0\n";
const std::string wcnf_headerless = "c written by hand\nh 5 0\n3 1 2 0\n1 -1 0\n7 -2 0\n1 3 0\n2 3 4 0\n99 -4 1 0\n";

enum Compression { None, Gzip, Xz, Lzma, Bzip2 };

std::string compressed(const std::string& text, Compression c) {
  switch (c) {
    case Gzip: return zelkortest::gzipBytes(text);
    case Xz: return zelkortest::xzBytes(text);
    case Lzma: return zelkortest::lzmaBytes(text);
    case Bzip2: return zelkortest::bzip2Bytes(text);
    case None: break;
  }
  return text;
}

// The run on `bytes` as a file (named without any telling suffix) or on
// standard input.
ProcResult zelkorOn(const std::string& bytes, bool on_stdin, const std::vector<std::string>& options,
                    std::string* path_out = nullptr) {
  static int n = 0;
  const std::string path = writeFileIn(tmp().path, "input" + std::to_string(n++), bytes);
  if (path_out != nullptr) *path_out = on_stdin ? "stdin" : path;
  std::vector<std::string> argv = {ZELKOR_BIN, "-verb=0", "-print-core-indices"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(on_stdin ? "-" : path);
  ProcOptions opts;
  opts.cwd = tmp().path;
  if (on_stdin) opts.input = bytes;
  return runProcess(argv, opts);
}

std::string vLine(const std::string& out) {
  size_t at = out.rfind("\nv ");
  if (at == std::string::npos) return "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

TEST(Inputs, EveryFormGivesTheMusOfThePlainFile) {
  const ProcResult base = zelkorOn(plain, false, {});
  ASSERT_EQ(0, base.status) << base.out << base.err;
  ASSERT_EQ("v 1 2 3 0", vLine(base.out));

  struct Case {
    const char* name;
    std::string text;
    Compression comp;
    const char* format;
  };
  const char* const cnf = "c CNF on input -- MUS problem";
  const char* const wcnf = "c WCNF on input -- GMUS problem";
  const std::vector<Case> cases = {
      {"comment lines before the header", "c made by hand\nc p cnf 1 1\n" + plain, None, cnf},
      {"blank and comment lines before the header", "\n\nc a\n  \n\tc b\n\n" + plain, None, cnf},
      {"tab in the header", "p\tcnf 4 6\n" + body, None, cnf},
      {"blanks and tabs in the header", "p  \t cnf\t4 \t 6\n" + body, None, cnf},
      {"gzip", plain, Gzip, cnf},
      {"xz", plain, Xz, cnf},
      {"lzma", plain, Lzma, cnf},
      {"bzip2", plain, Bzip2, cnf},
      {"xz with comments before the header", "c x\n" + plain, Xz, cnf},
      {"wcnf with a header", wcnf_header, None, wcnf},
      {"wcnf without a header", wcnf_headerless, None, wcnf},
      {"wcnf without a header, bzip2", wcnf_headerless, Bzip2, wcnf},
      {"wcnf with a header, xz", wcnf_header, Xz, wcnf},
  };
  for (const Case& c : cases) {
    for (bool on_stdin : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (on_stdin ? " on stdin" : " in a file"));
      const ProcResult r = zelkorOn(compressed(c.text, c.comp), on_stdin, {});
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(0, r.status) << r.out << r.err;
      EXPECT_EQ(0u, r.out.find(std::string(c.format) + "\n")) << r.out;
      EXPECT_EQ(vLine(base.out), vLine(r.out)) << r.out;
      EXPECT_EQ("", r.err);
    }
  }
}

// Neither the result files nor the index numbers depend on how the input
// was read: the .mus line of a compressed run on standard input is the
// plain file's.
TEST(Inputs, CompressedStandardInputWritesTheSameResultFiles) {
  TempDir a(tmp().path + "/plain"), b(tmp().path + "/xz");
  const std::string in = writeFileIn(a.path, "f.cnf", plain);
  ProcOptions pa, pb;
  pa.cwd = a.path;
  pb.cwd = b.path;
  pb.input = zelkortest::xzBytes(plain);
  const ProcResult ra = runProcess({ZELKOR_BIN, "-verb=0", "-print-muses", "-print-core", in}, pa);
  const ProcResult rb = runProcess({ZELKOR_BIN, "-verb=0", "-print-muses", "-print-core", "-"}, pb);
  ASSERT_EQ(0, ra.status) << ra.out;
  ASSERT_EQ(0, rb.status) << rb.out;
  EXPECT_EQ(zelkortest::slurp(a.path + "/f.mus"), zelkortest::slurp(b.path + "/stdin.mus"));
  EXPECT_EQ(zelkortest::slurp(a.path + "/f.min.cnf"), zelkortest::slurp(b.path + "/stdin.min.cnf"));
  EXPECT_FALSE(zelkortest::slurp(b.path + "/stdin.mus").empty());
}

// What the message says and where, on which stream. `where` is the line
// of the place line; the file name is the argument, "stdin" for "-".
TEST(Inputs, ErrorsNameTheFileTheLineAndTheCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    std::string out, err;  // the message, on the stream it goes to
    int line;
  };
  const std::string detect = "PARSE ERROR! Could not detect input file type\n";
  const std::vector<Case> cases = {
      {"control byte in a clause", "c x\np cnf 2 1\n1 \x01 0\n", {}, "", "PARSE ERROR! Unexpected char: \\x01\n", 3},
      {"non-ASCII byte in a clause", "p cnf 2 1\n\n\n1 \xe2\x80\x93 2 0\n", {}, "", "PARSE ERROR! Unexpected char: \\xe2\n", 4},
      {"clause cut short", "p cnf 2 2\n1 0\n1 -2\n", {}, "", "PARSE ERROR! Unexpected char: end of input\n", 3},
      {"letter in a compressed file", std::string(compressed("p cnf 2 1\n1\n2 q 0\n", Xz)), {}, "",
       "PARSE ERROR! Unexpected char: q\n", 3},
      {"bad group", "p gcnf 2 1 1\n{1\t} 1 0\n", {}, "PARSE ERROR! Unexpected char: \\x09\n", "", 2},
      {"negative clause count", "p cnf 2 -1\n1 0\n", {}, "PARSE ERROR! Negative header value: -1\n", "", 1},
      {"negative variable count", "c x\np cnf -5 1\n1 0\n", {}, "PARSE ERROR! Negative header value: -5\n", "", 2},
      {"negative group count", "p gcnf 2 1 -1\n{1} 1 0\n", {}, "PARSE ERROR! Negative header value: -1\n", "", 1},
      {"negative wcnf weight", "h 1 0\n-2 1 0\n", {}, "PARSE ERROR! Negative clause weight: -2\n", "", 2},
      {"strict header: comment first", "c made by hand\n" + plain, {"-no-lenient-header"}, detect, "", 1},
      {"strict header: tab", "p\tcnf 4 6\n" + body, {"-no-lenient-header"}, detect, "", 1},
      {"strict header: header-less wcnf", wcnf_headerless, {"-no-lenient-header"}, detect, "", 1},
      {"no header after comments", "c x\n\n1 2 0\n", {}, detect, "", 3},
  };
  for (const Case& c : cases) {
    for (bool on_stdin : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (on_stdin ? " on stdin" : " in a file"));
      std::string name;
      const ProcResult r = zelkorOn(c.bytes, on_stdin, c.options, &name);
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(3, r.status);
      const std::string at = "  in " + name + ", line " + std::to_string(c.line) + "\n";
      EXPECT_EQ(c.out.empty() ? "" : c.out + at, r.out);
      EXPECT_EQ(c.err.empty() ? "" : c.err + at, r.err);
    }
  }
}

// The three strict-header refusals above are read by default.
TEST(Inputs, LenientHeaderIsTheDefaultAndCanBeNamed) {
  for (const std::string& text : {"c made by hand\n" + plain, "p\tcnf 4 6\n" + body, wcnf_headerless})
    for (const char* opt : {"-lenient-header", "-verb=0"}) {
      SCOPED_TRACE(text.substr(0, text.find('\n')) + " " + opt);
      const ProcResult r = zelkorOn(text, false, {opt});
      EXPECT_EQ(0, r.status) << r.out << r.err;
      EXPECT_EQ("v 1 2 3 0", vLine(r.out));
    }
}

// A damaged compressed file is never read as the formula its readable
// part makes (here, cut after the first clauses it is satisfiable).
TEST(Inputs, CutShortOrCorruptCompressedInputExits3) {
  std::string text = plain;
  for (int i = 0; i < 200; i++) text += "c filler line " + std::to_string(i * 7919) + "\n";
  struct Damage {
    const char* name;
    std::string bytes, reason;
  };
  const std::string cut = "unexpected end of compressed data", corrupt = "corrupt compressed data";
  auto flip = [](std::string b, size_t at) {
    b[at] = (char)(b[at] ^ 0x21);
    return b;
  };
  std::vector<Damage> cases;
  for (Compression c : {Xz, Lzma, Bzip2, Gzip}) {
    const char* name = c == Xz ? "xz" : c == Lzma ? "lzma" : c == Bzip2 ? "bzip2" : "gzip";
    const std::string z = compressed(text, c);
    cases.push_back({name, z.substr(0, z.size() / 2), cut});
    cases.push_back({name, z.substr(0, z.size() - 1), cut});
    if (c != Lzma) cases.push_back({name, flip(z, z.size() - 3), corrupt});
  }
  for (const Damage& d : cases) {
    for (bool on_stdin : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + " " + std::to_string(d.bytes.size()) + (on_stdin ? " on stdin" : " in a file"));
      std::string name;
      const ProcResult r = zelkorOn(d.bytes, on_stdin, {}, &name);
      ASSERT_TRUE(r.exited());
      EXPECT_EQ(3, r.status);
      EXPECT_EQ(0u, r.out.find("PARSE ERROR! Could not read the input: " + d.reason + "\n  in " + name + ", line "))
          << r.out;
      EXPECT_EQ(std::string::npos, r.out.find("MINIMAL")) << r.out;
      EXPECT_EQ("", r.err);
    }
  }
}

// The checker and the reading benchmark use the same reader.
TEST(Inputs, CheckerAndParserReadWcnfAndCompressedInput) {
  const std::string wh = writeFileIn(tmp().path, "check.wcnf", wcnf_headerless);
  const std::string xz = writeFileIn(tmp().path, "check.bin", zelkortest::xzBytes(wcnf_header));
  for (const std::string& f : {wh, xz}) {
    SCOPED_TRACE(f);
    ProcResult ok = runProcess({ZELKOR_CHECK_BIN, "-q", "-jobs=2", f, "1", "2", "3", "0"});
    EXPECT_EQ(0, ok.status) << ok.out << ok.err;
    EXPECT_NE(std::string::npos, ok.out.find("MUS VERIFIED")) << ok.out;
    // Group 4 alone is satisfiable with the hard clause.
    ProcResult bad = runProcess({ZELKOR_CHECK_BIN, "-q", "-jobs=2", f, "4", "0"});
    EXPECT_NE(0, bad.status) << bad.out;
    ProcResult parse = runProcess({ZELKOR_PARSE_BIN, f});
    EXPECT_EQ(0, parse.status) << parse.out << parse.err;
    EXPECT_EQ("c WCNF input: 5 variables (5 distinct), 7 clauses, 7 groups", parse.out.substr(0, parse.out.find('\n')));
  }
  // zelkor-sat reads CNF only, compressed too.
  const std::string sat = writeFileIn(tmp().path, "sat.bin", zelkortest::bzip2Bytes("c x\np cnf 2 2\n1 2 0\n-1 0\n"));
  ProcResult s = runProcess({ZELKOR_SAT_BIN, sat});
  EXPECT_EQ(10, s.status) << s.out << s.err;
  EXPECT_EQ(0u, s.out.find("s SATISFIABLE\n")) << s.out;
}

}  // namespace
