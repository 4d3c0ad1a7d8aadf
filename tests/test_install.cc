// The programs and the library as a user installs them: `cmake --install`
// into a fresh prefix puts the programs into bin/ and the manual page into
// share/man/man1/, and the installed programs run on their own; it puts the
// library, its headers, its CMake package and its pkg-config file into
// place, and programs built against them alone (the example program, with
// CMake and with pkg-config, shared and static) run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::slurp;
using zelkortest::TempDir;

namespace {

const std::string examples = std::string(ZELKOR_SOURCE_DIR) + "/examples/";

bool isExecutable(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// Installed once for every test of this program.
const std::string& prefix() {
  static TempDir dir(std::string(ZELKOR_BUILD_DIR) + "/test_install");
  static const bool installed = [] {
    ProcResult r = runProcess({ZELKOR_CMAKE, "--install", ZELKOR_BUILD_DIR, "--prefix", dir.path});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return r.status == 0;
  }();
  EXPECT_TRUE(installed);
  return dir.path;
}

TEST(Install, PutsTheProgramsAndTheManualPageInPlace) {
  const std::string& p = prefix();
  for (const char* prog : {"zelkor", "zelkor-check", "zelkor-sat"})
    EXPECT_TRUE(isExecutable(p + "/bin/" + prog)) << prog;
  EXPECT_EQ(slurp(std::string(ZELKOR_SOURCE_DIR) + "/man/zelkor.1"), slurp(p + "/share/man/man1/zelkor.1"));
}

TEST(Install, InstalledProgramsRunOnTheExample) {
  const std::string bin = prefix() + "/bin/", php = examples + "php-3-2.cnf";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // exactly, or the first line when `first_line`
    bool first_line;
  };
  const std::vector<Case> cases = {
      {{bin + "zelkor", "-verb=0", "-print-core-indices", php}, 0,
       "c CNF on input -- MUS problem\nMINIMAL\nMUS size 9/9\nv 1 2 3 4 5 6 7 8 9 0\n", false},
      {{bin + "zelkor", "--version"}, 0, std::string("zelkor ") + ZELKOR_VERSION + "\n", false},
      {{bin + "zelkor-check", "-q", "-jobs=2", php, "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, 0, "MUS VERIFIED\n", false},
      {{bin + "zelkor-check", "-q", "-jobs=2", php, "1", "2", "3", "4", "5", "6", "7", "8", "0"}, 2, "NOT A MUS: satisfiable\n",
       false},
      {{bin + "zelkor-sat", php}, 20, "s UNSATISFIABLE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcResult r = runProcess(c.args);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_EQ(c.out, c.first_line ? r.out.substr(0, r.out.find('\n')) : r.out);
  }
}

// The page names every main option the program's help lists, so an option
// added to the program without a word in the manual shows up here.
TEST(Install, ManualPageNamesEveryMainOption) {
  const std::string page = slurp(prefix() + "/share/man/man1/zelkor.1");
  ProcResult help = runProcess({ZELKOR_BIN, "--help"});
  size_t from = help.err.find("\nMAIN OPTIONS:\n"), to = help.err.find("\nMUS OPTIONS:\n");
  ASSERT_NE(std::string::npos, from);
  ASSERT_NE(std::string::npos, to);
  std::istringstream lines(help.err.substr(from, to - from));
  int seen = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "  -") != 0) continue;
    std::string name = line.substr(3, line.find_first_of(" ,=", 3) - 3), escaped = "\\-";
    for (char ch : name) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(std::string::npos, page.find(escaped)) << name;
    seen++;
  }
  EXPECT_GT(seen, 0) << help.err;
  for (const char* text : {"\\-\\-help\\-verb", "\\-\\-version", ".SH EXIT STATUS", ".SH OUTPUT FILES", ".SH EXAMPLES"})
    EXPECT_NE(std::string::npos, page.find(text)) << text;
}

// Formatting is checked only where groff is installed; nothing else here
// depends on it.
TEST(Install, ManualPageFormatsWithoutWarnings) {
  const std::string page = prefix() + "/share/man/man1/zelkor.1";
  ProcResult r = runProcess({"groff", "-man", "-Tutf8", "-ww", "-z", page});
  if (r.status == 127) GTEST_SKIP() << "groff is not installed";
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
}

//=================================================================================================
// The library, through programs built against the installed package alone.

// A sanitizer build installs instrumented libraries, which only a program
// built and linked with the same sanitizer flags can use; neither the CMake
// package nor zelkor.pc carries such flags, so these consumers are built
// only in the plain configurations.
#if defined(__SANITIZE_ADDRESS__)
#define ZELKOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELKOR_SANITIZED 1
#endif
#endif
#ifdef ZELKOR_SANITIZED
#define SKIP_IF_SANITIZED() GTEST_SKIP() << "a sanitizer build's library needs consumers built with its flags"
#else
#define SKIP_IF_SANITIZED() (void)0
#endif

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What examples/mus_example.cc prints for examples/php-3-2.cnf: a MUS of its
// small problem (whichever the search finds, of the five it has), the
// check's verdict, the one MUS of the pigeonhole formula (all nine clauses),
// three MUSes of the enumeration that the callback ends there.
void expectExampleOutput(const ProcResult& r, const std::string& php) {
  const std::set<std::string> muses = {"1 4", "4 7", "1 2 3", "2 3 7", "2 5 6"};
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(7u, out.size()) << r.out;
  const std::string first = "small problem: minimal, groups ";
  ASSERT_EQ(first, out[0].substr(0, first.size())) << r.out;
  EXPECT_EQ(1u, muses.count(out[0].substr(first.size()))) << out[0];
  EXPECT_EQ("checked: a MUS", out[1]);
  EXPECT_EQ(php + ": minimal, groups 1 2 3 4 5 6 7 8 9", out[2]);
  std::set<std::string> listed;
  for (int i = 0; i < 3; i++) {
    const std::string head = "MUS " + std::to_string(i + 1) + ": ";
    ASSERT_EQ(head, out[3 + i].substr(0, head.size())) << r.out;
    std::string groups = out[3 + i].substr(head.size());
    EXPECT_EQ(1u, muses.count(groups)) << out[3 + i];
    listed.insert(groups);
  }
  EXPECT_EQ(3u, listed.size()) << r.out;
  EXPECT_EQ("enumeration: incomplete, 3 MUSes", out[6]);
}

// The file the dynamic loader takes libzelkor from for `program`: "" when it
// takes none (the program holds the archive), "not dynamic" for a static
// program.
std::string loadedZelkor(const std::string& program) {
  ProcResult r = runProcess({"ldd", program});
  if (r.out.find("not a dynamic executable") != std::string::npos ||
      r.err.find("not a dynamic executable") != std::string::npos)
    return "not dynamic";
  EXPECT_EQ(0, r.status) << r.out << r.err;
  for (const std::string& line : lines(r.out)) {
    size_t name = line.find("libzelkor"), arrow = line.find(" => ");
    if (name == std::string::npos) continue;
    if (arrow == std::string::npos) return line;
    size_t end = line.find(" (", arrow);
    return line.substr(arrow + 4, end == std::string::npos ? std::string::npos : end - arrow - 4);
  }
  return "";
}

std::string soname() {
  std::string v = ZELKOR_VERSION;
  return "libzelkor.so." + v.substr(0, v.rfind('.'));
}

TEST(InstallLibrary, PutsTheLibrariesHeadersAndPackageFilesInPlace) {
  const std::string& p = prefix();
  const std::vector<std::string> files = {"/lib/libzelkor.a", "/lib/libzelkor.so", "/lib/" + soname(),
                                          "/include/zelkor/zelkor.h", "/include/zelkor/errors.h",
                                          "/lib/cmake/zelkor/zelkorConfig.cmake",
                                          "/lib/cmake/zelkor/zelkorConfigVersion.cmake", "/lib/pkgconfig/zelkor.pc"};
  for (const std::string& f : files) {
    bool ok = false;
    slurp(p + f, &ok);
    EXPECT_TRUE(ok) << f;
  }
  // The library answers to its SONAME, which the consumers record.
  ProcResult r = runProcess({"objdump", "-p", p + "/lib/libzelkor.so"});
  if (r.status == 127) GTEST_SKIP() << "objdump is not installed";
  EXPECT_NE(std::string::npos, r.out.find("SONAME               " + soname() + "\n")) << r.out;
}

// The engines inside (namespaces Minisat and Glucose, the CaDiCaL library)
// stay hidden, so a program may link an engine of the same name beside it.
TEST(InstallLibrary, SharedLibraryExportsOnlyNamespaceZelkor) {
  ProcResult r = runProcess({"nm", "-D", "-C", "--defined-only", prefix() + "/lib/libzelkor.so"});
  if (r.status == 127) GTEST_SKIP() << "nm is not installed";
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> allowed = {"zelkor::", "typeinfo for zelkor::", "typeinfo name for zelkor::",
                                            "vtable for zelkor::"};
  size_t exported = 0;
  for (const std::string& line : lines(r.out)) {
    // "<address> <type> <name>"
    size_t type = line.find(' ');
    ASSERT_NE(std::string::npos, type) << line;
    std::string name = line.substr(type + 3);
    bool ok = std::any_of(allowed.begin(), allowed.end(),
                          [&](const std::string& a) { return name.compare(0, a.size(), a) == 0; });
    EXPECT_TRUE(ok) << name;
    exported++;
  }
  // The entry points are there: a consumer links.
  EXPECT_NE(std::string::npos, r.out.find(" zelkor::findMus(zelkor::Problem&, zelkor::Options const&)\n")) << r.out;
  EXPECT_GT(exported, 0u);
}

// The example as its own CMake project (examples/CMakeLists.txt) finds the
// installed package, links either library, and runs; an unreadable file
// reaches it as an exception it catches (thrown inside the shared library).
TEST(InstallLibrary, CMakeConsumersBuildAndRunTheExample) {
  SKIP_IF_SANITIZED();
  const std::string& p = prefix();
  const std::string php = examples + "php-3-2.cnf";
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "zelkor::zelkor_static" : "zelkor::zelkor");
    const std::string build = p + (archive ? "/example-static" : "/example-shared");
    ProcResult conf = runProcess({ZELKOR_CMAKE, "-S", examples, "-B", build, "-DCMAKE_PREFIX_PATH=" + p,
                                  std::string("-DMUS_EXAMPLE_STATIC=") + (archive ? "ON" : "OFF")});
    ASSERT_EQ(0, conf.status) << conf.out << conf.err;
    ProcResult make = runProcess({ZELKOR_CMAKE, "--build", build});
    ASSERT_EQ(0, make.status) << make.out << make.err;
    const std::string program = build + "/mus_example";
    EXPECT_EQ(archive ? "" : p + "/lib/" + soname(), loadedZelkor(program));
    expectExampleOutput(runProcess({program, php}), php);

    ProcResult missing = runProcess({program, p + "/no-such.cnf"});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("ERROR! Could not open file: " + p + "/no-such.cnf\n", missing.err);
    EXPECT_EQ(2u, lines(missing.out).size()) << missing.out;
  }
}

// The same source built by hand with the flags zelkor.pc gives: against
// the shared library (found at run time through the rpath, in the prefix),
// and, fully static with --static, against the archive and the libraries
// it needs. Neither build warns, so the public headers stay clean under
// -Wall -Wextra in a consumer too.
TEST(InstallLibrary, PkgConfigConsumersBuildAndRunTheExample) {
  SKIP_IF_SANITIZED();
  const std::string& p = prefix();
  const std::string php = examples + "php-3-2.cnf", env = "PKG_CONFIG_PATH=" + p + "/lib/pkgconfig";
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "--static" : "shared");
    std::vector<std::string> query = {"env", env, "pkg-config", "--cflags", "--libs", "zelkor"};
    if (archive) query.insert(query.begin() + 3, "--static");
    ProcResult flags = runProcess(query);
    if (flags.status == 127) GTEST_SKIP() << "pkg-config is not installed";
    ASSERT_EQ(0, flags.status) << flags.err;
    EXPECT_NE(std::string::npos, flags.out.find("-I" + p + "/include")) << flags.out;

    const std::string program = p + (archive ? "/pc-static" : "/pc-shared");
    std::vector<std::string> cc = {"g++", "-std=c++17", "-Wall", "-Wextra", examples + "mus_example.cc", "-o", program};
    if (archive) cc.push_back("-static");
    for (const std::string& w : words(flags.out)) cc.push_back(w);
    if (!archive) cc.push_back("-Wl,-rpath," + p + "/lib");
    ProcResult make = runProcess(cc);
    ASSERT_EQ(0, make.status) << make.out << make.err;
    EXPECT_EQ("", make.err);
    EXPECT_EQ(archive ? "not dynamic" : p + "/lib/" + soname(), loadedZelkor(program));
    expectExampleOutput(runProcess({program, php}), php);
  }
}

}  // namespace

namespace {

// The fenced block that follows `marker` in the README, without its fences.
std::string readmeBlock(const std::string& readme, const std::string& marker) {
  size_t at = readme.find(marker);
  if (at == std::string::npos) return "";
  size_t open = readme.find("```", at);
  size_t body = readme.find('\n', open);
  size_t close = readme.find("\n```", body);
  if (open == std::string::npos || body == std::string::npos || close == std::string::npos) return "";
  return readme.substr(body + 1, close + 1 - (body + 1));
}

// Where the installed Python package lies under the prefix: the one
// lib/python3*/dist-packages directory.
std::string installedPythonDir(const std::string& p) {
  ProcResult r = runProcess({"sh", "-c", "ls -d " + p + "/lib/python3*/dist-packages"});
  std::vector<std::string> dirs = lines(r.out);
  return dirs.size() == 1 ? dirs[0] : "";
}

// The README's two examples work as written: the C++ one built against the
// installed package, the Python one run with the installed module, each
// from the top of the source tree, print what the README says they print.
TEST(InstallLibrary, ReadmeExamplesWorkAsWritten) {
  SKIP_IF_SANITIZED();
  const std::string& p = prefix();
  const std::string readme = slurp(std::string(ZELKOR_SOURCE_DIR) + "/README.md");
  const std::string cpp = readmeBlock(readme, "<!-- readme-example: cpp -->");
  const std::string cpp_out = readmeBlock(readme, "<!-- readme-output: cpp -->");
  const std::string py = readmeBlock(readme, "<!-- readme-example: python -->");
  const std::string py_out = readmeBlock(readme, "<!-- readme-output: python -->");
  ASSERT_FALSE(cpp.empty() || cpp_out.empty() || py.empty() || py_out.empty());

  const std::string src = p + "/readme_example.cc", program = p + "/readme_example";
  {
    std::ofstream f(src);
    f << cpp;
  }
  ProcResult flags = runProcess({"env", "PKG_CONFIG_PATH=" + p + "/lib/pkgconfig", "pkg-config", "--cflags", "--libs", "zelkor"});
  if (flags.status == 127) GTEST_SKIP() << "pkg-config is not installed";
  ASSERT_EQ(0, flags.status) << flags.err;
  std::vector<std::string> cc = {"g++", "-std=c++17", "-Wall", "-Wextra", src, "-o", program};
  for (const std::string& w : words(flags.out)) cc.push_back(w);
  cc.push_back("-Wl,-rpath," + p + "/lib");
  ProcResult make = runProcess(cc);
  ASSERT_EQ(0, make.status) << make.out << make.err;
  EXPECT_EQ("", make.err);
  ProcResult run = runProcess({program}, ZELKOR_SOURCE_DIR);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(cpp_out, run.out);

  const std::string site = installedPythonDir(p);
  ASSERT_FALSE(site.empty()) << "no installed Python package under " << p;
  ProcResult pyrun = runProcess({"env", "PYTHONPATH=" + site, "/usr/bin/python3", "-c", py}, ZELKOR_SOURCE_DIR);
  EXPECT_EQ(0, pyrun.status) << pyrun.err;
  EXPECT_EQ(py_out, pyrun.out);
}

}  // namespace
