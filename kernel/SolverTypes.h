// Shared vocabulary of the engines and the problem model: variables,
// literals, three-valued truth values, clauses in a word arena addressed by
// 32-bit references, lazily cleaned occurrence lists and the literal set that
// carries every final conflict.
#ifndef Minisat_SolverTypes_h
#define Minisat_SolverTypes_h

#include <cassert>
#include <cstdint>

#include "kernel/Alg.h"
#include "kernel/Alloc.h"
#include "kernel/IntMap.h"
#include "kernel/Vec.h"

namespace Minisat {

//=================================================================================================
// Variables and literals

typedef int Var;
#define var_Undef (-1)

struct Lit {
    int x;

    bool operator==(Lit p) const { return x == p.x; }
    bool operator!=(Lit p) const { return x != p.x; }
    // Orders by variable, the positive literal of a variable right before its negation.
    bool operator<(Lit p) const { return x < p.x; }
};

inline Lit mkLit(Var var, bool sign = false) {
    Lit p;
    p.x = var + var + (int)sign;
    return p;
}
inline Lit operator~(Lit p) {
    Lit q;
    q.x = p.x ^ 1;
    return q;
}
inline Lit operator^(Lit p, bool b) {
    Lit q;
    q.x = p.x ^ (unsigned int)b;
    return q;
}
inline bool sign(Lit p) { return p.x & 1; }
inline int var(Lit p) { return p.x >> 1; }

inline int toInt(Var v) { return v; }
inline int toInt(Lit p) { return p.x; }
inline Lit toLit(int i) {
    Lit p;
    p.x = i;
    return p;
}

const Lit lit_Undef = {-2};  // the positive literal of var_Undef
const Lit lit_Error = {-1};  // the negative literal of var_Undef

struct MkIndexLit {
    int operator()(Lit l) const { return l.x; }
};

template <class T>
using VMap = IntMap<Var, T>;
template <class T>
using LMap = IntMap<Lit, T, MkIndexLit>;
class LSet : public IntSet<Lit, MkIndexLit> {};

//=================================================================================================
// Three-valued truth. Every byte with bit 1 set counts as undefined, which
// makes `assigns[var(p)] ^ sign(p)` right in all three states.

class lbool {
    uint8_t value;

   public:
    explicit constexpr lbool(uint8_t v) : value(v) {}
    constexpr lbool() : value(0) {}
    explicit constexpr lbool(bool x) : value(!x) {}

    bool operator==(lbool b) const {
        return ((b.value & 2) & (value & 2)) | (!(b.value & 2) & (value == b.value));
    }
    bool operator!=(lbool b) const { return !(*this == b); }
    lbool operator^(bool b) const { return lbool((uint8_t)(value ^ (uint8_t)b)); }

    lbool operator&&(lbool b) const {
        uint8_t sel = (this->value << 1) | (b.value << 3);
        uint8_t v = (0xF7F755F4 >> sel) & 3;
        return lbool(v);
    }
    lbool operator||(lbool b) const {
        uint8_t sel = (this->value << 1) | (b.value << 3);
        uint8_t v = (0xFCFCF400 >> sel) & 3;
        return lbool(v);
    }

    uint8_t raw() const { return value; }
    friend int toInt(lbool l);
    friend lbool toLbool(int v);
};
inline int toInt(lbool l) { return l.value; }
inline lbool toLbool(int v) { return lbool((uint8_t)v); }

constexpr lbool l_True((uint8_t)0);
constexpr lbool l_False((uint8_t)1);
constexpr lbool l_Undef((uint8_t)2);

//=================================================================================================
// Clauses

typedef RegionAllocator<uint32_t>::Ref CRef;

class Clause {
    struct {
        unsigned mark : 2;
        unsigned learnt : 1;
        unsigned has_extra : 1;
        unsigned reloced : 1;
        unsigned size : 27;
    } header;
    union Data {
        Lit lit;
        float act;
        uint32_t abs;
        CRef rel;
    };

    // The literals (and the extra word) follow the header word in the arena.
    Data* data() { return reinterpret_cast<Data*>(reinterpret_cast<uint32_t*>(this) + 1); }
    const Data* data() const {
        return reinterpret_cast<const Data*>(reinterpret_cast<const uint32_t*>(this) + 1);
    }

    friend class ClauseAllocator;

    template <class V>
    Clause(const V& ps, bool use_extra, bool learnt) {
        header.mark = 0;
        header.learnt = learnt;
        header.has_extra = use_extra;
        header.reloced = 0;
        header.size = ps.size();

        for (int i = 0; i < (int)ps.size(); i++) data()[i].lit = ps[i];

        if (header.has_extra) {
            if (header.learnt)
                data()[header.size].act = 0;
            else
                calcAbstraction();
        }
    }

    Clause(const Clause& from, bool use_extra) {
        header = from.header;
        header.has_extra = use_extra;
        for (int i = 0; i < from.size(); i++) data()[i].lit = from[i];
        if (header.has_extra) {
            if (from.header.has_extra)
                data()[header.size] = from.data()[header.size];
            else if (header.learnt)
                data()[header.size].act = 0;
            else
                calcAbstraction();
        }
    }

   public:
    Clause(const Clause&) = delete;
    Clause& operator=(const Clause&) = delete;

    void calcAbstraction() {
        assert(header.has_extra);
        uint32_t abstraction = 0;
        for (int i = 0; i < size(); i++) abstraction |= 1u << (var(data()[i].lit) & 31);
        data()[header.size].abs = abstraction;
    }

    int size() const { return header.size; }
    void shrink(int i) {
        assert(i <= size());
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
    uint32_t abstraction() const {
        assert(header.has_extra);
        return data()[header.size].abs;
    }

    Lit subsumes(const Clause& other) const;
    void strengthen(Lit p);
};

inline const Lit* begin(const Clause& c) { return (const Lit*)c; }
inline const Lit* end(const Clause& c) { return (const Lit*)c + c.size(); }

// lit_Undef: this clause subsumes `other`; a literal p: `other` may drop ~p
// (self-subsuming resolution on p); lit_Error: neither.
inline Lit Clause::subsumes(const Clause& other) const {
    assert(!header.learnt);
    assert(!other.header.learnt);
    assert(header.has_extra);
    assert(other.header.has_extra);
    if (other.header.size < header.size || (data()[header.size].abs & ~other.data()[other.header.size].abs) != 0)
        return lit_Error;

    Lit ret = lit_Undef;
    const Lit* c = (const Lit*)(*this);
    const Lit* d = (const Lit*)other;

    for (unsigned i = 0; i < header.size; i++) {
        bool found = false;
        for (unsigned j = 0; j < other.header.size; j++) {
            if (c[i] == d[j]) {
                found = true;
                break;
            } else if (ret == lit_Undef && c[i] == ~d[j]) {
                ret = c[i];
                found = true;
                break;
            }
        }
        if (!found) return lit_Error;
    }
    return ret;
}

inline void Clause::strengthen(Lit p) {
    remove(*this, p);
    calcAbstraction();
}

const CRef CRef_Undef = RegionAllocator<uint32_t>::Ref_Undef;

class ClauseAllocator {
    RegionAllocator<uint32_t> ra;

    static uint32_t clauseWord32Size(int size, bool has_extra) {
        return (sizeof(Clause) + (sizeof(Lit) * (size + (int)has_extra))) / sizeof(uint32_t);
    }

   public:
    enum { Unit_Size = RegionAllocator<uint32_t>::Unit_Size };

    bool extra_clause_field;

    explicit ClauseAllocator(uint32_t start_cap) : ra(start_cap), extra_clause_field(false) {}
    ClauseAllocator() : extra_clause_field(false) {}
    ClauseAllocator(const ClauseAllocator& other) = default;
    ClauseAllocator& operator=(const ClauseAllocator&) = delete;

    void moveTo(ClauseAllocator& to) {
        to.extra_clause_field = extra_clause_field;
        ra.moveTo(to.ra);
    }

    template <class Lits>
    CRef alloc(const Lits& ps, bool learnt = false) {
        static_assert(sizeof(Lit) == sizeof(uint32_t), "a literal is one arena word");
        static_assert(sizeof(float) == sizeof(uint32_t), "an activity is one arena word");
        bool use_extra = learnt | extra_clause_field;
        CRef cid = ra.alloc(clauseWord32Size(ps.size(), use_extra));
        new (lea(cid)) Clause(ps, use_extra, learnt);
        return cid;
    }

    CRef alloc(const Clause& from) {
        bool use_extra = from.learnt() | extra_clause_field;
        CRef cid = ra.alloc(clauseWord32Size(from.size(), use_extra));
        new (lea(cid)) Clause(from, use_extra);
        return cid;
    }

    uint32_t size() const { return ra.size(); }
    uint32_t wasted() const { return ra.wasted(); }
    // The clause allocated right after r. In an arena that nothing was freed
    // from, a walk from 0 to size() visits every clause in allocation order
    // and touches the memory in sequence.
    CRef next(CRef r) const {
        const Clause& c = operator[](r);
        return r + clauseWord32Size(c.size(), c.has_extra());
    }

    Clause& operator[](CRef r) { return (Clause&)ra[r]; }
    const Clause& operator[](CRef r) const { return (const Clause&)ra[r]; }
    Clause* lea(CRef r) { return reinterpret_cast<Clause*>(ra.lea(r)); }
    const Clause* lea(CRef r) const { return reinterpret_cast<const Clause*>(ra.lea(r)); }
    CRef ael(const Clause* t) { return ra.ael((const uint32_t*)t); }

    void free(CRef cid) {
        Clause& c = operator[](cid);
        ra.free(clauseWord32Size(c.size(), c.has_extra()));
    }

    // Moves a clause into `to` once; later calls for the same clause follow
    // the forwarding reference left in the old copy.
    void reloc(CRef& cr, ClauseAllocator& to) {
        Clause& c = operator[](cr);
        if (c.reloced()) {
            cr = c.relocation();
            return;
        }
        cr = to.alloc(c);
        c.relocate(cr);
    }
};

//=================================================================================================
// Occurrence lists with lazy deletion: removing a clause only marks the lists
// of its literals dirty; every traversal goes through lookup(), and
// cleanAll() runs before a garbage collection so no list refers to a removed
// clause afterwards.

template <class K, class Vec, class Deleted, class MkIndex = MkIndexDefault<K> >
class OccLists {
    IntMap<K, Vec, MkIndex> occs;
    IntMap<K, char, MkIndex> dirty;
    vec<K> dirties;
    Deleted deleted;

   public:
    explicit OccLists(const Deleted& d, MkIndex _index = MkIndex()) : occs(_index), dirty(_index), deleted(d) {}

    // After an engine copy the predicate must point at the copy's allocator.
    void setDeletePred_Unsafe(const Deleted& d) { deleted = d; }

    void init(const K& idx) {
        occs.reserve(idx);
        occs[idx].clear();
        dirty.reserve(idx, 0);
    }
    Vec& operator[](const K& idx) { return occs[idx]; }
    const Vec& operator[](const K& idx) const { return occs[idx]; }
    Vec& lookup(const K& idx) {
        if (dirty[idx]) clean(idx);
        return occs[idx];
    }

    void cleanAll();
    void clean(const K& idx);
    void smudge(const K& idx) {
        if (dirty[idx] == 0) {
            dirty[idx] = 1;
            dirties.push(idx);
        }
    }

    void clear(bool free = true) {
        occs.clear(free);
        dirty.clear(free);
        dirties.clear(free);
    }
};

template <class K, class Vec, class Deleted, class MkIndex>
void OccLists<K, Vec, Deleted, MkIndex>::cleanAll() {
    for (int i = 0; i < dirties.size(); i++)
        // A key may be listed more than once; its flag says whether it is still dirty.
        if (dirty[dirties[i]]) clean(dirties[i]);
    dirties.clear();
}

template <class K, class Vec, class Deleted, class MkIndex>
void OccLists<K, Vec, Deleted, MkIndex>::clean(const K& idx) {
    Vec& v = occs[idx];
    int i, j;
    for (i = j = 0; i < v.size(); i++)
        if (!deleted(v[i])) v[j++] = v[i];
    v.shrink(i - j);
    dirty[idx] = 0;
}

//=================================================================================================
// Iterators over an engine's clause lists and trail.

class ClauseIterator {
    const ClauseAllocator& ca;
    const CRef* crefs;

   public:
    ClauseIterator(const ClauseAllocator& _ca, const CRef* _crefs) : ca(_ca), crefs(_crefs) {}

    void operator++() { crefs++; }
    const Clause& operator*() const { return ca[*crefs]; }
    bool operator==(const ClauseIterator& ci) const { return crefs == ci.crefs; }
    bool operator!=(const ClauseIterator& ci) const { return crefs != ci.crefs; }
};

class TrailIterator {
    const Lit* lits;

   public:
    explicit TrailIterator(const Lit* _lits) : lits(_lits) {}

    void operator++() { lits++; }
    Lit operator*() const { return *lits; }
    bool operator==(const TrailIterator& ti) const { return lits == ti.lits; }
    bool operator!=(const TrailIterator& ti) const { return lits != ti.lits; }
};

}  // namespace Minisat

#endif
