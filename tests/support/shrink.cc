/*
 * Cuts a failing formula down by dropping runs of clauses while the caller's predicate still
 * holds, then stores it with a message for the test log. Plain and group formulas share the same
 * templates: keep replays the case once, shrinks it only if that fails again, and writes the text
 * under the findings directory.
 */
#include "support/shrink.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "support/testutil.h"

namespace zelkortest {

namespace {

// Chunked removal over any formula whose clauses sit in a vector `clauses`.
template <class F>
F shrinkList(const F& f, const std::function<bool(const F&)>& fails, int maxTries) {
  F cur = f;
  // Ten clauses give chunks of 5, 2 and 1. A chunk of 0 would never advance start.
  size_t chunk = cur.clauses.size() / 2;
  if (chunk == 0) chunk = 1;
  int tries = 0;
  while (!cur.clauses.empty() && tries < maxTries) {
    bool progress = false;
    for (size_t start = 0; start < cur.clauses.size() && tries < maxTries;) {
      // Copying cur first carries over what lies beside the clauses, such as maxGroup.
      F cand = cur;
      cand.clauses.clear();
      for (size_t i = 0; i < cur.clauses.size(); i++)
        if (i < start || i >= start + chunk) cand.clauses.push_back(cur.clauses[i]);
      tries++;
      if (fails(cand)) {
        // start stays put, because the clauses after the removed chunk have moved into its place.
        cur = std::move(cand);
        progress = true;
      } else {
        start += chunk;
      }
    }
    // The chunk is halved only after a full pass removed nothing. Such a pass with single clauses
    // means none can be dropped alone.
    if (!progress) {
      if (chunk == 1) break;
      chunk /= 2;
    }
  }
  return cur;
}

// mkdir makes one level at a time, hence the outer directory first. On failure the build directory
// itself serves, so the case still has somewhere to go.
std::string findingsDir() {
  std::string d = std::string(ZELKOR_BUILD_DIR) + "/findings";
  for (const std::string& p : {d, d + "/" + program_invocation_short_name})
    if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return std::string(ZELKOR_BUILD_DIR);
  return d + "/" + program_invocation_short_name;
}

template <class F>
std::string keep(const F& f, const std::function<bool(const F&)>& fails, const std::string& name,
                 const std::string& ext, const std::string& args, int maxTries,
                 const std::function<std::string(const F&)>& text) {
  // This call comes on top of maxTries and establishes what shrinkList assumes about f.
  const bool replays = fails(f);
  const F small = replays ? shrinkList(f, fails, maxTries) : f;
  const std::string dir = findingsDir(), file = name + ext;
  const std::string path = writeFileIn(dir, file, text(small));
  if (!args.empty()) writeFileIn(dir, file + ".args", args + "\n");
  std::string s = "case kept as " + path;
  if (!args.empty()) s += " (options in " + file + ".args)";
  s += replays ? ", shrunk from " + std::to_string(f.clauses.size()) + " to " + std::to_string(small.clauses.size()) +
                     " clauses"
               : ", as found (it does not fail when replayed alone)";
  return s;
}

}  // namespace

Cnf shrinkClauses(const Cnf& f, const std::function<bool(const Cnf&)>& fails, int maxTries) {
  return shrinkList(f, fails, maxTries);
}

Gcnf shrinkClauses(const Gcnf& f, const std::function<bool(const Gcnf&)>& fails, int maxTries) {
  return shrinkList(f, fails, maxTries);
}

std::string keepFinding(const Cnf& f, const std::function<bool(const Cnf&)>& fails, const std::string& name,
                        const std::string& args, int maxTries, const std::vector<int>& units) {
  // The units join only the written text, so the predicate and the clause counts in the message
  // leave them out.
  auto text = [&units](const Cnf& g) {
    Cnf h = g;
    for (int d : units) h.add({d});
    return toDimacs(h);
  };
  // The explicit <Cnf> lets the lambda convert to std::function, which template deduction would
  // not do.
  std::string s = keep<Cnf>(f, fails, name, ".cnf", args, maxTries, text);
  if (!units.empty()) {
    s += ", and the assumptions";
    for (int d : units) s += " " + std::to_string(d);
    s += " as its last units";
  }
  return s;
}

std::string keepFinding(const Gcnf& f, const std::function<bool(const Gcnf&)>& fails, const std::string& name,
                        const std::string& args, int maxTries) {
  return keep<Gcnf>(f, fails, name, ".gcnf", args, maxTries, [](const Gcnf& g) { return toGcnf(g); });
}

}  // namespace zelkortest
