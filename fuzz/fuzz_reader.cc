// Any bytes through the input readers. Each input is read with all four
// entry points, with and without header validation, strict and lenient
// headers, and compared with the reference reader; the automatic entry
// also reads it compressed (gzip, and for some inputs xz and bzip2) and
// (for some inputs) with a run of blanks inserted that pushes the next
// token across the stream buffer's block boundary, none of which may
// change anything. An accepted input of
// modest size is read once more into the real problem model, whose groups,
// clauses, variable counts and occurrence lists are checked against what
// was read, before and after the selectors are numbered.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "mus/mus_solver.h"

using namespace zfuzz;

namespace {

std::string gzipped(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) die("deflateInit2 failed");
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = (Bytef*)bytes.data();
  z.avail_in = (uInt)bytes.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) die("deflate failed");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string xzed(const std::string& bytes) {
  std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
  size_t n = 0;
  if (lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr, (const uint8_t*)bytes.data(), bytes.size(),
                              (uint8_t*)&out[0], &n, out.size()) != LZMA_OK)
    die("lzma_easy_buffer_encode failed");
  out.resize(n);
  return out;
}

std::string bzipped(const std::string& bytes) {
  std::string out(bytes.size() + bytes.size() / 100 + 700, '\0');
  unsigned n = (unsigned)out.size();
  if (BZ2_bzBuffToBuffCompress(&out[0], &n, (char*)bytes.data(), (unsigned)bytes.size(), 1, 0, 0) != BZ_OK)
    die("BZ2_bzBuffToBuffCompress failed");
  out.resize(n);
  return out;
}

// Runs one entry point and checks it against the reference.
void readAndCompare(const std::string& bytes, Entry e, bool strict, bool lenient, bool plain) {
  Recorder rec;
  ProductResult p = productParse(bytes, e, strict, rec, lenient);
  std::string bad = checkShape(p);
  if (!bad.empty()) die("reader: " + bad);
  // Compressed bytes are decoded (or refused) first; the reference reads
  // them literally, so it only judges plain input.
  if (!plain) return;
  std::string diff = compare(p, rec.clauses, refParse(bytes, e, strict, lenient), e);
  if (!diff.empty())
    die(std::string("entry ") +
        (e == Entry::Auto ? "auto" : e == Entry::Cnf ? "cnf" : e == Entry::Gcnf ? "gcnf" : "wcnf") +
        (strict ? " strict" : "") + (lenient ? " lenient" : "") + ": " + diff);
}

void checkModel(const std::string& bytes, const std::vector<RefClause>& clauses) {
  // The model numbers the groups (0 always) and variables in use densely,
  // in the order of their numbers in the input.
  std::map<int, int> gidx, vidx;  // input group number / variable index -> model's
  for (const RefClause& c : clauses) {
    gidx[0] = 0;
    gidx[c.group] = 0;
    for (int d : c.lits) vidx[(d < 0 ? -d : d) - 1] = 0;
  }
  int n = 0;
  for (auto& [g, i] : gidx) i = n++;
  n = 0;
  for (auto& [v, i] : vidx) i = n++;
  auto modelLit = [&](int d) { return Minisat::mkLit(vidx.at((d < 0 ? -d : d) - 1), d < 0); };

  zelkor::Wcnf w;
  Recorder unused;
  ProductResult p = productParse(bytes, Entry::Auto, false, w);
  if (p.status != 0) die("model: the second reading failed");
  w.numberInput();

  if (w.nClauses() != (int)clauses.size()) die("model: clause count");
  if (w.groups().size() != gidx.size()) die("model: group count");
  if (w.maxvar != (int)vidx.size() - 1) die("model: maxvar");
  if (w.nXVars() != (int)vidx.size()) die("model: distinct variable count");
  for (auto& [g, i] : gidx)
    if (w.groupNumber(i) != g || w.groupIndex(g) != i) die("model: group numbering");
  for (auto& [v, i] : vidx)
    if (w.inputVar(i) != v || w.modelVar(v) != i) die("model: variable numbering");

  // Group g holds its clauses in file order.
  std::vector<size_t> next(w.groups().size(), 0);
  std::map<int, std::vector<Minisat::CRef>> hard_occ;  // by toInt(lit)
  for (const RefClause& c : clauses) {
    const int gi = gidx.at(c.group);
    const zelkor::ClauseList& cl = w.getGroupClauses(gi);
    size_t k = next[(size_t)gi]++;
    if (k >= cl.size()) die("model: group " + std::to_string(c.group) + " is short");
    const Minisat::Clause& stored = w.getClause(cl[k]);
    if (stored.size() != (int)c.lits.size()) die("model: clause length");
    for (int i = 0; i < stored.size(); i++) {
      if (stored[i] != modelLit(c.lits[(size_t)i])) die("model: clause literal");
      if (c.group == 0) hard_occ[Minisat::toInt(stored[i])].push_back(cl[k]);
    }
  }
  for (size_t g = 0; g < w.groups().size(); g++)
    if (next[g] != w.groups()[g].size()) die("model: group " + std::to_string(g) + " is long");
  for (auto& [x, crs] : hard_occ)
    if (w.hardOccurrences(Minisat::toLit(x)) != crs) die("model: hard occurrences");

  if (w.groups().empty()) return;
  w.relax();
  if (w.first_bvar != (int)vidx.size()) die("model: first_bvar");
  if (w.last_bvar != w.first_bvar + (int)gidx.size() - 1) die("model: last_bvar");
  if (w.nVars() != w.last_bvar + 1) die("model: nVars");
  std::map<int, std::vector<Minisat::Lit>> sel_occ;
  for (const RefClause& c : clauses) {
    if (c.group == 0) continue;
    for (int d : c.lits)
      sel_occ[Minisat::toInt(modelLit(d))].push_back(Minisat::mkLit(w.varFromBvarIdx(gidx.at(c.group))));
  }
  for (auto& [x, sels] : sel_occ) {
    std::vector<Minisat::Lit> have = w.softBvarOccurrences(Minisat::toLit(x));
    std::vector<Minisat::Lit> want = sels;
    std::sort(have.begin(), have.end());
    std::sort(want.begin(), want.end());
    if (have != want) die("model: selector occurrences");
  }
  for (int g = 1; g < (int)gidx.size(); g++)
    if (w.bvarIdx(w.varFromBvarIdx(g)) != g || !w.isBvar(w.varFromBvarIdx(g))) die("model: selector numbering");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes((const char*)data, size);
  const bool plain = !compressedMagic(bytes);

  for (Entry e : {Entry::Auto, Entry::Cnf, Entry::Gcnf, Entry::Wcnf})
    for (bool strict : {false, true})
      for (bool lenient : {true, false}) readAndCompare(bytes, e, strict, lenient, plain);

  if (!plain) return 0;
  const bool strict = size % 2 == 1;
  RefResult ref = refParse(bytes, Entry::Auto, strict);

  Recorder rec;
  ProductResult p = productParse(gzipped(bytes), Entry::Auto, strict, rec);
  std::string diff = compare(p, rec.clauses, ref, Entry::Auto);
  if (!diff.empty()) die("gzip-compressed: " + diff);
  // The other decoders cost far more per call (an xz decoder sets up its
  // whole dictionary); one input in sixteen tries them.
  if ((size + (size > 0 ? data[size - 1] : 0)) % 16 == 1) {
    Recorder rx, rb;
    p = productParse(xzed(bytes), Entry::Auto, strict, rx);
    diff = compare(p, rx.clauses, ref, Entry::Auto);
    if (!diff.empty()) die("xz-compressed: " + diff);
    p = productParse(bzipped(bytes), Entry::Auto, strict, rb);
    diff = compare(p, rb.clauses, ref, Entry::Auto);
    if (!diff.empty()) die("bzip2-compressed: " + diff);
  }

  if (ref.status == 0) checkModel(bytes, ref.clauses);

  // Blanks go in after the first newline (or in front of everything), which
  // changes nothing, so that the next token straddles the end of the stream
  // buffer's first block. Scanning them costs far more than the input
  // itself, so only one input in sixteen (always the same ones) does this.
  if ((size + (size > 0 ? data[0] : 0)) % 16 != 0) return 0;
  const size_t nl = bytes.find('\n');
  const size_t at = nl == std::string::npos ? 0 : nl + 1;
  const size_t cut = 1 + size % 6;
  const size_t block = (size_t)zelkor::StreamBuffer<zelkor::InputSource>::buffer_size;
  if (at + cut >= block) return 0;
  const std::string padded = bytes.substr(0, at) + std::string(block - cut - at, ' ') + bytes.substr(at);
  Recorder rec2;
  p = productParse(padded, Entry::Auto, strict, rec2);
  // Judged on the padded bytes: a place at the end of the input is the
  // last line with text, which the blanks can move.
  diff = compare(p, rec2.clauses, refParse(padded, Entry::Auto, strict), Entry::Auto);
  if (diff.empty() && rec2.clauses.size() != ref.clauses.size()) diff = "the blanks changed the clauses";
  if (!diff.empty()) die("with " + std::to_string(padded.size() - size) + " blanks at " + std::to_string(at) + ": " + diff);
  return 0;
}
