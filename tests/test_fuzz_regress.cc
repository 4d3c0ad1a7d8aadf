// Every input kept under fuzz/ (the hand-written seeds of the fuzzers and
// the inputs of past findings), replayed on every build without a fuzzer.
// Two checks per file:
//
// - The readers, in this process, against the reference reader of the
//   harnesses: all four entry points, with and without header
//   validation, strict and lenient headers, must agree on exit, printed
//   lines and clauses.
// - The program itself (-alg=delete -backend=minisat, plus the options
//   listed in <file>.args when a finding needs them), whose outcome is
//   predicted from the reference reading: a parse error gives exit 3 with
//   exactly the reference's message on the reference's stream; a formula
//   small enough to enumerate gives "SAT instance" with exit 10 when
//   satisfiable, and otherwise exit 0, "MINIMAL" and a "v" line that brute
//   force confirms to be a MUS; anything larger must still end with one of
//   the documented verdicts. No run may end by a signal or a sanitizer
//   report.
//
// The model numbers only the groups and variables that occur, so no kept
// input may run out of memory, whatever numbers it uses: inputs with large
// numbers run under a memory limit that a table by number would exceed (a
// sanitizer build cannot take that limit; its allocator's size cap stands
// in).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/bruteforce.h"
#include "fuzz/common.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::slurp;

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool sanitized = true;
#else
const bool sanitized = false;
#endif
#else
const bool sanitized = false;
#endif

const std::string fuzz_dir = std::string(ZELKOR_SOURCE_DIR) + "/fuzz";

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    std::string p = dir + "/" + e->d_name;
    struct stat st;
    const bool args = p.size() > 5 && p.compare(p.size() - 5, 5, ".args") == 0;
    if (e->d_name[0] != '.' && !args && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(p);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> keptInputs() {
  std::vector<std::string> all;
  for (const char* sub : {"/corpus/fuzz_reader", "/corpus/fuzz_mus", "/findings"})
    for (const std::string& f : filesIn(fuzz_dir + sub)) all.push_back(f);
  return all;
}

// The bytes the program's reader sees: the input source's output, read in
// the reader's block size until it reports the end or an error. `failed`
// tells which: a stream cut short or corrupt is refused as a whole,
// whatever it yielded.
std::string decoded(const std::string& path, bool& failed) {
  failed = true;
  zelkor::InputSource src;
  if (!src.open(path.c_str())) return std::string();
  std::string out;
  std::vector<unsigned char> buf(65536);
  const char* why = nullptr;
  int n;
  do {
    n = src.read(buf.data(), (int)buf.size(), &why);
    out.append((const char*)buf.data(), (size_t)n);
  } while (n > 0 && why == nullptr);
  failed = why != nullptr;
  return out;
}

const char* const unreadable = "PARSE ERROR! Could not read the input: ";

std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string rel = info.param.substr(fuzz_dir.size() + 1), name;
  for (char c : rel) name += isalnum((unsigned char)c) ? c : '_';
  return name;
}

std::string joinLines(const std::vector<zfuzz::RefLine>& lines, bool err) {
  std::string s;
  for (const zfuzz::RefLine& l : lines)
    if (l.to_stderr == err) s += l.text;
  return s;
}

// Group numbers on the "v" line; false when there is no such line.
bool vLine(const std::string& out, std::vector<int>& groups) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 2, "v ") != 0) continue;
    std::istringstream nums(line.substr(2));
    int g;
    groups.clear();
    while (nums >> g && g != 0) groups.push_back(g);
    return true;
  }
  return false;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class KeptInput : public testing::TestWithParam<std::string> {};

TEST_P(KeptInput, ReadersAgreeWithTheReference) {
  const std::string bytes = slurp(GetParam());
  if (zfuzz::compressedMagic(bytes)) {
    // Compressed: the readers must see through the decoder; judged on what
    // it yields.
    bool failed = false;
    const std::string plain = decoded(GetParam(), failed);
    zfuzz::Recorder rec;
    zfuzz::ProductResult p = zfuzz::productParse(bytes, zfuzz::Entry::Auto, false, rec);
    EXPECT_EQ("", zfuzz::checkShape(p));
    if (failed) {
      EXPECT_EQ(3, p.status);
      ASSERT_EQ(2u, p.lines.size());
      EXPECT_EQ(0u, p.lines[0].text.find(unreadable)) << p.lines[0].text;
      EXPECT_FALSE(p.lines[0].to_stderr);
      EXPECT_TRUE(rec.clauses.empty());
      return;
    }
    EXPECT_EQ("", zfuzz::compare(p, rec.clauses, zfuzz::refParse(plain, zfuzz::Entry::Auto, false),
                                 zfuzz::Entry::Auto));
    return;
  }
  for (zfuzz::Entry e : {zfuzz::Entry::Auto, zfuzz::Entry::Cnf, zfuzz::Entry::Gcnf, zfuzz::Entry::Wcnf})
    for (bool strict : {false, true})
      for (bool lenient : {true, false}) {
        zfuzz::Recorder rec;
        zfuzz::ProductResult p = zfuzz::productParse(bytes, e, strict, rec, lenient);
        EXPECT_EQ("", zfuzz::checkShape(p)) << "entry " << (int)e << " strict " << strict << " lenient " << lenient;
        EXPECT_EQ("", zfuzz::compare(p, rec.clauses, zfuzz::refParse(bytes, e, strict, lenient), e))
            << "entry " << (int)e << " strict " << strict << " lenient " << lenient;
      }
}

TEST_P(KeptInput, ProgramEndsAsPredicted) {
  const std::string path = GetParam();
  const std::string bytes = slurp(path);
  bool failed = false;
  // The program names the input by its argument.
  const zfuzz::RefResult ref =
      zfuzz::refParse(zfuzz::compressedMagic(bytes) ? decoded(path, failed) : bytes, zfuzz::Entry::Auto, false, true, path);
  if (failed) {
    const ProcResult r = runProcess({ZELKOR_BIN, "-verb=0", path});
    ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(3, r.status);
    EXPECT_EQ(0u, r.out.find(unreadable)) << r.out;
    EXPECT_EQ(2, std::count(r.out.begin(), r.out.end(), '\n')) << r.out;
    EXPECT_TRUE(contains(r.out, "\n  in " + path + ", line ")) << r.out;
    return;
  }

  long maxgroup = -1, maxvar = 0;  // largest group and DIMACS variable numbers
  std::set<int> soft_groups;
  for (const zfuzz::RefClause& c : ref.clauses) {
    maxgroup = std::max(maxgroup, (long)c.group);
    if (c.group > 0) soft_groups.insert(c.group);
    for (int d : c.lits) maxvar = std::max(maxvar, d < 0 ? -(long)d : (long)d);
  }
  // The model numbers only the groups and variables that occur, so large
  // numbers cost no memory: they run under a limit that a table by number
  // would exceed.
  const bool huge = std::max(maxgroup, maxvar) > (1L << 22);

  std::vector<std::string> argv;
  if (huge && sanitized) argv = {"env", "ASAN_OPTIONS=max_allocation_size_mb=1024"};
  for (const char* a : {ZELKOR_BIN, "-verb=0", "-alg=delete", "-backend=minisat", "-print-core-indices", "-cpu-lim=20"})
    argv.push_back(a);
  if (huge && !sanitized) argv.push_back("-mem-lim=200");
  {
    std::istringstream extra(slurp(path + ".args"));
    for (std::string a; extra >> a;) argv.push_back(a);
  }
  argv.push_back(path);
  zelkortest::ProcOptions opts;
  opts.timeout_ms = 120000;
  const ProcResult r = runProcess(argv, opts);

  ASSERT_FALSE(r.timed_out);
  ASSERT_FALSE(contains(r.err, "runtime error")) << r.err;
  ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
  EXPECT_FALSE(contains(r.err, "Sanitizer")) << r.err;

  if (ref.status == 3) {
    EXPECT_EQ(3, r.status) << r.out;
    EXPECT_EQ(joinLines(ref.lines, false), r.out);
    EXPECT_TRUE(contains(r.err, joinLines(ref.lines, true))) << r.err;
    return;
  }
  const std::string format = ref.format == zfuzz::Format::Gcnf   ? "c GCNF on input -- GMUS problem\n"
                             : ref.format == zfuzz::Format::Wcnf ? "c WCNF on input -- GMUS problem\n"
                                                                 : "c CNF on input -- MUS problem\n";
  EXPECT_FALSE(contains(r.out, "INDETERMINATE")) << "memory ran out on a small input\n" << r.out;
  EXPECT_EQ(0u, r.out.find(format)) << r.out;

  zfuzz::BruteFormula brute;
  if (huge || !brute.build(ref.clauses, 16, 64)) {
    // Too big to judge: any documented verdict will do.
    EXPECT_TRUE((r.status == 0 && (contains(r.out, "MINIMAL\n") || contains(r.out, "INCOMPLETE MINIMIZATION\n"))) ||
                (r.status == 10 && contains(r.out, "SAT instance\n")))
        << "exit " << r.status << "\n" << r.out;
    return;
  }
  if (brute.satisfiable(brute.allSoft())) {
    EXPECT_EQ(10, r.status) << r.out;
    EXPECT_TRUE(contains(r.out, "SAT instance\n")) << r.out;
    return;
  }
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out, "\nMINIMAL\n")) << r.out;
  std::vector<int> mus;
  ASSERT_TRUE(vLine(r.out, mus)) << r.out;
  // N counts the soft groups that occur.
  const int soft = (int)soft_groups.size();
  EXPECT_TRUE(contains(r.out, "MUS size " + std::to_string(mus.size()) + "/" + std::to_string(soft) + "\n"))
      << r.out;
  EXPECT_EQ("", brute.whyNotMus(mus)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInput, testing::ValuesIn(keptInputs()), caseName);

// An empty directory listing would make the suite pass vacuously.
TEST(KeptInputs, SeedsAndFindingsArePresent) {
  EXPECT_GE(filesIn(fuzz_dir + "/corpus/fuzz_reader").size(), 10u);
  EXPECT_GE(filesIn(fuzz_dir + "/corpus/fuzz_mus").size(), 10u);
  EXPECT_GE(filesIn(fuzz_dir + "/findings").size(), 1u);
}

}  // namespace
