/*
 * Collects clauses into the input model and keeps the counts that the size queries return. Clauses
 * come one at a time through add, which checks the literals and updates running counts, or as text
 * through the readers, after which noteRead takes the counts from the model itself. Numbering sets
 * fixed, and from then on add and readFile refuse.
 */
#include "lib/problem.h"

#include <istream>
#include <string>

#include "lib/input_source.h"

namespace zelkor {

void Problem::Impl::add(const int* lits, size_t n, int64_t group) {
  if (fixed)
    throw UsageError(RunFailure::Stderr, "ERROR! A clause added to a problem that a run has used; it is fixed\n");
  // Checked at 64 bits, because the model takes the group as an int.
  if (group < 0 || group > INT32_MAX)
    throw InputError(RunFailure::Stderr, "ERROR! Group " + std::to_string(group) + " is out of range 0.." +
                                             std::to_string(INT32_MAX) + "\n");
  clause.clear();
  for (size_t i = 0; i < n; i++) {
    const int x = lits[i];
    // Widening before the negation keeps INT_MIN defined: it gives 2147483648, which no int can
    // hold.
    const uint64_t mag = x > 0 ? (uint64_t)x : (uint64_t)(-(int64_t)x);
    if (x == 0) throw InputError(RunFailure::Stderr, "ERROR! Literal 0 inside a clause\n");
    if (mag > max_dimacs_var)
      throw InputError(RunFailure::Stderr, "ERROR! Variable out of range: " + std::to_string(x) + "\n");
    if ((int)mag > max_var) max_var = (int)mag;
    // Minisat variables start at 0, so literal -5 becomes variable 4 with its sign set.
    clause.add(Minisat::mkLit((Minisat::Var)(mag - 1), x < 0));
  }
  // Groups 1, 1, 3 count as two. A following 2 clears ordered, and another 3 after it would be
  // counted twice, so numGroups then ignores the running count.
  if (group > 0 && group != last_group) {
    if (group > last_group)
      distinct_groups++;
    else
      ordered = false;
    last_group = group;
  }
  if (group > max_group) max_group = group;
  w.addClause(clause.lits, (int)group);
}

void Problem::Impl::fix() {
  w.numberInput();
  fixed = true;
}

void Problem::Impl::noteRead(InputType t) {
  kind = t == GCNF_FILE ? InputKind::Gcnf : t == WCNF_FILE ? InputKind::Wcnf : InputKind::Cnf;
  // The reader hands the model its clauses directly: the counts come from
  // the model, numbered here so that it can tell them, which fixes it.
  fix();
  const Minisat::Var x = w.maxInputVar();
  max_var = x + 1;
  const size_t g = w.groups().size();
  // One entry is discounted for group 0, which add does not count either: four entries give three
  // groups.
  distinct_groups = g == 0 ? 0 : g - 1;
  max_group = g <= 1 ? 0 : w.groupNumber((int)g - 1);
  ordered = true;
}

Problem::Problem() : impl_(new Impl) {}
Problem::Problem(std::unique_ptr<Impl> i) : impl_(std::move(i)) {}
Problem::~Problem() = default;
Problem::Problem(Problem&&) noexcept = default;
Problem& Problem::operator=(Problem&&) noexcept = default;

namespace {

void dropWarning(const char*) {}

// A stream as the readers' source: plain text, read in blocks.
class StreamSource {
 public:
  StreamSource(std::istream& in, const std::string& name) : in_(in), name_(name) {}
  int read(unsigned char* dst, int n, const char** why) {
    *why = nullptr;
    in_.read((char*)dst, n);
    const int got = (int)in_.gcount();
    // Reaching the end sets failbit too, so only badbit is an error. A short last block returns
    // its size, and the next call returns 0.
    if (in_.bad()) *why = "a read error";
    return got;
  }
  const std::string& name() const { return name_; }

 private:
  std::istream& in_;
  std::string name_;
};

}  // namespace

InputType readFile(Problem::Impl& p, const std::string& path, const ReadOptions& o) {
  if (p.fixed || p.w.nClauses() > 0)
    throw UsageError(RunFailure::Stderr, "ERROR! A file read into a problem that has clauses\n");
  InputSource in;
  if (!in.open(path.c_str())) throw RunFailure(1, RunFailure::Stdout, "ERROR! Could not open file: " + path + "\n");
  const InputType t = parseAutoDetect(in, p.w, o.strict, o.lenient_header, o.warning ? o.warning : dropWarning);
  in.close();
  p.noteRead(t);
  return t;
}

Problem Problem::read(const std::string& path, const ReadOptions& o) {
  Problem p;
  readFile(*p.impl_, path, o);
  return p;
}

Problem Problem::read(std::istream& is, const std::string& name, const ReadOptions& o) {
  StreamSource in(is, name);
  std::unique_ptr<Impl> p(new Impl);
  const InputType t = parseAutoDetect(in, p->w, o.strict, o.lenient_header, o.warning ? o.warning : dropWarning);
  p->noteRead(t);
  return Problem(std::move(p));
}

void Problem::addClause(const int* lits, size_t n, int64_t group) { impl_->add(lits, n, group); }

int64_t Problem::addSoft(const std::vector<int>& lits) {
  // One above the highest group is always unused and keeps the order. Past INT32_MAX the 64-bit
  // sum does not overflow, and add refuses it.
  const int64_t g = impl_->max_group + 1;
  impl_->add(lits.data(), lits.size(), g);
  return g;
}

int64_t Problem::addSoft(std::initializer_list<int> lits) {
  const int64_t g = impl_->max_group + 1;
  impl_->add(lits.begin(), lits.size(), g);
  return g;
}

InputKind Problem::kind() const { return impl_->kind; }
size_t Problem::numClauses() const { return (size_t)impl_->w.nClauses(); }
int Problem::maxVariable() const { return impl_->max_var; }

// Although const, this can end building: after groups 3, 1 it numbers the model, and a later
// addClause throws.
size_t Problem::numGroups() const {
  const Impl& p = *impl_;
  if (p.ordered) return p.distinct_groups;
  // Only numbering tells the distinct groups of a problem built out of
  // order; it fixes the problem.
  if (!p.fixed) const_cast<Impl&>(p).fix();
  const size_t g = p.w.groups().size();
  return g == 0 ? 0 : g - 1;
}

}  // namespace zelkor
