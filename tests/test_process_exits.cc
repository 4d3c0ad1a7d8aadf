// Only the programs end the process. The readers, the writers, the model,
// the MUS engine and the back ends throw their failures (zelkor/errors.h);
// a call that ends the process from one of them would take a harness or a
// test down with it, and would skip every destructor between it and main.
// This scans the sources of those layers for such calls, wherever the files
// live. Process control is excepted: the mains, the signal handling, the
// portfolio's forked members, the exit on a failed standard output, and the
// option framework's asked-for help and version.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text without its comments and without the contents of its string
// and character literals, so that a message or a remark that names a call
// is no call.
std::string codeOnly(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') i++;
      out += '\n';
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i += 2;
      while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
        if (s[i] == '\n') out += '\n';
        i++;
      }
      i++;
    } else if (c == '"' || c == '\'') {
      out += c;
      for (i++; i < s.size() && s[i] != c; i++)
        if (s[i] == '\\') i++;
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Whether `line` calls a function ending the process: one of the names,
// not part of a longer identifier, optionally qualified by std::, followed
// by an opening parenthesis (spaces allowed between). By hand rather than
// with std::regex, whose headers warn under the sanitizer build.
bool callsProcessEnd(const std::string& line) {
  static const char* const names[] = {"exit", "_exit", "_Exit", "quick_exit", "exitWithOutputStatus",
                                      "printUsageAndExit"};
  auto ident = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
  for (const char* name : names) {
    const size_t n = strlen(name);
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      if (at > 0 && ident(line[at - 1])) continue;
      size_t k = at + n;
      if (k < line.size() && ident(line[k])) continue;
      while (k < line.size() && std::isspace((unsigned char)line[k])) k++;
      if (k < line.size() && line[k] == '(') return true;
    }
  }
  return false;
}

// The 1-based lines of `code` that call a function ending the process.
std::vector<int> processEndingCalls(const std::string& code) {
  std::vector<int> lines;
  std::istringstream in(codeOnly(code));
  std::string line;
  for (int n = 1; std::getline(in, line); n++)
    if (callsProcessEnd(line)) lines.push_back(n);
  return lines;
}

TEST(ProcessExits, TheScanFindsCallsAndNothingElse) {
  struct Case {
    const char* code;
    std::vector<int> lines;
  };
  const std::vector<Case> cases = {
      {"  exit(3);\n", {1}},
      {"int x;\nif (bad) std::exit(1);\n", {2}},
      {"std :: exit (1);\n", {1}},
      {"  _exit(0);\n  _Exit(1);\n  quick_exit(2);\n", {1, 2, 3}},
      {"exitWithOutputStatus(0);\n", {1}},
      {"if (h) printUsageAndExit(argc, argv, false);\n", {1}},
      {"a;b(); exit(1);\n", {1}},
      // Not calls: comments, literals, names that only contain the word.
      {"// exit(1) here would end the harness\n", {}},
      {"/* exit(1);\n   _exit(2); */ int y;\n", {}},
      {"printf(\"exit(1)\\n\");\n", {}},
      {"const char* s = \"\\\" exit(1)\";\n", {}},
      {"ctl.force_exit_on_interrupt();\nsignal(SIGINT, SIGINT_exit);\nvoid SIGINT_exit(int);\n", {}},
      {"BoolOption opt_competition_exit(cat, \"competition-exit\", \"\", false);\n", {}},
      {"int exits = 0; bool exited(); atexit(f);\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, processEndingCalls(c.code)) << c.code;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void collectSources(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string path = dir + "/" + name;
    if (isDirectory(path)) {
      collectSources(path, out);
      continue;
    }
    for (const char* ext : {".h", ".cc", ".inc"}) {
      const size_t n = strlen(ext);
      if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) out.push_back(path);
    }
  }
  closedir(d);
}

std::string baseName(const std::string& p) { return p.substr(p.rfind('/') + 1); }

// Process control, where ending the process is the job.
bool isProcessControl(const std::string& file) {
  static const std::set<std::string> files = {"control.cc",       "control.h",  "portfolio.cc", "portfolio.h",
                                              "stdout_status.cc", "stdout_status.h", "options.cc", "options.h"};
  const std::string b = baseName(file);
  const std::string main_suffix = "_main.cc";
  if (b == "main.cc" ||
      (b.size() >= main_suffix.size() && b.compare(b.size() - main_suffix.size(), main_suffix.size(), main_suffix) == 0))
    return true;
  return files.count(b) > 0;
}

TEST(ProcessExits, OnlyTheProgramsEndTheProcess) {
  // The project's own floors above the SAT engines.
  std::vector<std::string> sources;
  for (const char* dir : {"backend", "mus", "lib", "app"})
    collectSources(std::string(ZELKOR_SOURCE_DIR) + "/" + dir, sources);
  std::set<std::string> seen;
  for (const std::string& f : sources) seen.insert(baseName(f));
  // The scan must reach the files it is for.
  for (const char* must : {"dimacs.h", "parse_utils.h", "input_source.cc", "writers.cc", "wcnf.cc", "mus_solver.cc",
                           "mus_cli.cc", "mus.cc", "enumerate.cc", "cadical_wrapper.cc", "main.cc"})
    EXPECT_TRUE(seen.count(must)) << must << " not found under " << ZELKOR_SOURCE_DIR;

  for (const std::string& f : sources) {
    if (isProcessControl(f)) continue;
    std::ifstream in(f, std::ios::binary);
    ASSERT_TRUE(in) << f;
    std::stringstream text;
    text << in.rdbuf();
    for (int line : processEndingCalls(text.str()))
      ADD_FAILURE() << f << ":" << line << " ends the process; throw a RunFailure for the main to report";
  }
}

}  // namespace
