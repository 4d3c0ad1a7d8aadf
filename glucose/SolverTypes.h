// Clause record and arena of the LBD engine. Literals, truth values, vectors,
// occurrence lists and the word region are the CDCL engine's; the clause is
// its own because every learnt clause carries its literal block distance, a
// protection flag for one reduction, and the number of non-selector literals
// at its front (incremental mode), which take a header of three words.
#ifndef Glucose_SolverTypes_h
#define Glucose_SolverTypes_h

#include <cassert>
#include <cstdint>

#include "kernel/SolverTypes.h"

namespace Glucose {

using Minisat::lbool;
using Minisat::Lit;
using Minisat::LSet;
using Minisat::mkLit;
using Minisat::MkIndexLit;
using Minisat::OccLists;
using Minisat::RegionAllocator;
using Minisat::sign;
using Minisat::var;
using Minisat::Var;
using Minisat::vec;
using Minisat::l_False;
using Minisat::l_True;
using Minisat::l_Undef;
using Minisat::lit_Error;
using Minisat::lit_Undef;

// Stores clauses back to back in one array of 32-bit words and names them by word offset, so a
// reference survives the array moving while a pointer or C++ reference does not. The allocator
// reserves the words, builds the clause in place, and casts offsets back to clauses. Garbage
// collection passes each held reference through reloc, which copies the clause on first sight and
// redirects later references to that copy. Afterwards moveTo can hand the new array to the old
// allocator.
typedef RegionAllocator<uint32_t>::Ref CRef;
const CRef CRef_Undef = RegionAllocator<uint32_t>::Ref_Undef;

class Clause {
    // The six narrow fields fill exactly one word (2+1+1+1+1+26 bits), so an LBD must stay below
    // 2^26 or its high bits are lost.
    struct {
        unsigned mark : 2;
        unsigned learnt : 1;
        unsigned has_extra : 1;
        unsigned reloced : 1;
        unsigned canbedel : 1;
        unsigned lbd : 26;
        unsigned size : 32;
        unsigned szWithoutSelectors : 32;
    } header;
    // One word after the header. Slots 0 to size-1 hold literals; with has_extra, slot size holds
    // the activity of a learnt clause or the abstraction of a problem clause. Once relocated, slot
    // 0 holds the forwarding reference instead.
    union Data {
        Lit lit;
        float act;
        uint32_t abs;
        CRef rel;
    };

    Data* data() { return reinterpret_cast<Data*>(reinterpret_cast<uint32_t*>(this) + 3); }
    const Data* data() const { return reinterpret_cast<const Data*>(reinterpret_cast<const uint32_t*>(this) + 3); }

    friend class ClauseAllocator;

    // Writes past the end of the object, so the caller must already have reserved room for the
    // literals and the extra word. That is why construction is private and left to
    // ClauseAllocator.
    template <class V>
    Clause(const V& ps, bool use_extra, bool learnt) {
        header.mark = 0;
        header.learnt = learnt;
        header.has_extra = use_extra;
        header.reloced = 0;
        header.canbedel = 1;
        header.lbd = 0;
        header.size = ps.size();
        header.szWithoutSelectors = 0;
        for (int i = 0; i < (int)ps.size(); i++) data()[i].lit = ps[i];
        if (use_extra) {
            if (learnt)
                data()[header.size].act = 0;
            else
                calcAbstraction();
        }
    }

   public:
    Clause(const Clause&) = delete;
    Clause& operator=(const Clause&) = delete;

    // Sets one bit per variable, modulo 32: variables 3 and 35 both set bit 3. A missing bit
    // proves a variable absent; a set bit proves nothing. Signs are ignored, which lets subsumes
    // use it for flipped literals too.
    void calcAbstraction() {
        assert(header.has_extra);
        uint32_t abstraction = 0;
        for (int i = 0; i < size(); i++) abstraction |= 1u << (var(data()[i].lit) & 31);
        data()[header.size].abs = abstraction;
    }

    int size() const { return header.size; }
    void shrink(int i) {
        assert(i <= size());
        // The extra word must follow the last literal, so it moves down before the size changes:
        // cutting 2 from a clause of 5 copies slot 5 to slot 3. An abstraction is moved as it was,
        // not recomputed.
        if (header.has_extra) data()[header.size - i] = data()[header.size];
        header.size -= i;
    }
    void pop() { shrink(1); }
    bool learnt() const { return header.learnt; }
    bool has_extra() const { return header.has_extra; }
    uint32_t mark() const { return header.mark; }
    void mark(uint32_t m) { header.mark = m; }
    const Lit& last() const { return data()[header.size - 1].lit; }

    bool reloced() const { return header.reloced; }
    CRef relocation() const { return data()[0].rel; }
    // Overwrites the first literal, so the literals must have been copied out before this call.
    void relocate(CRef c) {
        header.reloced = 1;
        data()[0].rel = c;
    }

    Lit& operator[](int i) { return data()[i].lit; }
    Lit operator[](int i) const { return data()[i].lit; }
    operator const Lit*(void) const { return (const Lit*)data(); }

    float& activity() {
        assert(header.has_extra);
        return data()[header.size].act;
    }
    float activity() const {
        assert(header.has_extra);
        return data()[header.size].act;
    }
    uint32_t abstraction() const {
        assert(header.has_extra);
        return data()[header.size].abs;
    }

    // For the simplifying engine, over problem clauses with abstractions:
    // lit_Undef when this clause subsumes `other`; a literal p of this clause
    // when it does so after flipping p, so `other` may drop ~p; else lit_Error.
    Lit subsumes(const Clause& other) const {
        assert(!header.learnt && !other.header.learnt);
        assert(header.has_extra && other.header.has_extra);
        // Cheap rejection before the quadratic scan: a longer clause cannot subsume a shorter one,
        // nor can one with a variable bit that the other lacks.
        if (other.size() < size() || (abstraction() & ~other.abstraction()) != 0) return lit_Error;
        auto holds = [&other](Lit x) {
            for (int j = 0; j < other.size(); j++)
                if (other[j] == x) return true;
            return false;
        };
        Lit flipped = lit_Undef;
        for (int i = 0; i < size(); i++) {
            const Lit x = (*this)[i];
            if (holds(x)) continue;
            // At most one literal may match by its negation. With (a b) against (~a b c), a is
            // flipped and returned; against (~a ~b c), the second mismatch gives lit_Error.
            if (flipped != lit_Undef || !holds(~x)) return lit_Error;
            flipped = x;
        }
        return flipped;
    }
    // p must occur in the clause. The removal keeps the order of the rest and ends in pop(), which
    // carries the old abstraction along, hence the recomputation. That writes the slot a learnt
    // clause uses for its activity, so this is for problem clauses with the extra word.
    void strengthen(Lit p) {
        Minisat::remove(*this, p);
        calcAbstraction();
    }

    void setLBD(unsigned n) { header.lbd = n; }
    unsigned lbd() const { return header.lbd; }
    void setCanBeDel(bool b) { header.canbedel = b; }
    bool canBeDel() const { return header.canbedel; }
    void setSizeWithoutSelectors(unsigned n) { header.szWithoutSelectors = n; }
    unsigned sizeWithoutSelectors() const { return header.szWithoutSelectors; }
};

// data() skips a fixed three words while clauseWord32Size uses sizeof(Clause); the two must agree
// or literals would overlap the header or run past the reservation.
static_assert(sizeof(Clause) == 3 * sizeof(uint32_t), "a clause header is three arena words");

class ClauseAllocator : public RegionAllocator<uint32_t> {
    // Three literals with an extra word take 3 + 3 + 1 = 7 words.
    static uint32_t clauseWord32Size(int size, bool has_extra) {
        return (sizeof(Clause) + (sizeof(Lit) * (size + (int)has_extra))) / sizeof(uint32_t);
    }

   public:
    // Gives later problem clauses an abstraction word; learnt clauses get their extra word
    // regardless. Existing clauses keep the layout recorded in their own header.
    bool extra_clause_field;

    explicit ClauseAllocator(uint32_t start_cap) : RegionAllocator<uint32_t>(start_cap), extra_clause_field(false) {}
    ClauseAllocator() : extra_clause_field(false) {}
    ClauseAllocator(const ClauseAllocator& other) = default;
    ClauseAllocator& operator=(const ClauseAllocator&) = delete;

    void moveTo(ClauseAllocator& to) {
        to.extra_clause_field = extra_clause_field;
        RegionAllocator<uint32_t>::moveTo(to);
    }

    template <class Lits>
    CRef alloc(const Lits& ps, bool learnt = false) {
        static_assert(sizeof(Lit) == sizeof(uint32_t), "a literal is one arena word");
        static_assert(sizeof(float) == sizeof(uint32_t), "an activity is one arena word");
        bool use_extra = learnt | extra_clause_field;
        CRef cid = RegionAllocator<uint32_t>::alloc(clauseWord32Size(ps.size(), use_extra));
        // The address is taken after the reservation, which may have moved the array. For the same
        // reason ps must not be a clause of this arena.
        new (lea(cid)) Clause(ps, use_extra, learnt);
        return cid;
    }

    Clause& operator[](CRef r) { return (Clause&)RegionAllocator<uint32_t>::operator[](r); }
    const Clause& operator[](CRef r) const { return (const Clause&)RegionAllocator<uint32_t>::operator[](r); }
    Clause* lea(CRef r) { return reinterpret_cast<Clause*>(RegionAllocator<uint32_t>::lea(r)); }
    const Clause* lea(CRef r) const { return reinterpret_cast<const Clause*>(RegionAllocator<uint32_t>::lea(r)); }
    CRef ael(const Clause* t) { return RegionAllocator<uint32_t>::ael((const uint32_t*)t); }

    // Just adds to the wasted count, using the clause's current size; the words stay readable
    // until the arena is replaced.
    void free(CRef cid) {
        Clause& c = operator[](cid);
        RegionAllocator<uint32_t>::free(clauseWord32Size(c.size(), c.has_extra()));
    }

    // Moves a clause into `to` once, leaving a forwarding reference behind.
    // The copy gets a fresh header, so the learnt-clause data is carried
    // over field by field.
    void reloc(CRef& cr, ClauseAllocator& to) {
        Clause& c = operator[](cr);
        if (c.reloced()) {
            cr = c.relocation();
            return;
        }
        cr = to.alloc(c, c.learnt());
        // Follows the copy because it destroys literal 0. The header and the activity slot behind
        // the literals remain intact, so the lines below can still read them from c.
        c.relocate(cr);

        Clause& n = to[cr];
        n.mark(c.mark());
        if (n.learnt()) {
            n.activity() = c.activity();
            n.setLBD(c.lbd());
            n.setSizeWithoutSelectors(c.sizeWithoutSelectors());
            n.setCanBeDel(c.canBeDel());
        } else if (n.has_extra())
            n.calcAbstraction();
    }
};

}  // namespace Glucose

#endif
