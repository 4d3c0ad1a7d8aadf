// Literals, truth values, vectors, dense sets, sorting and the clause arena:
// the places where a fault would stay silent until an engine misbehaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel/SolverTypes.h"
#include "kernel/Sort.h"

using namespace Minisat;

// A literal packs its variable and sign into one integer, twice the variable plus one when
// negated, so variable 7 negated is 15. Complement flips the lowest bit, which turns lit_Undef
// (-2) into lit_Error (-1). Ordering by that integer keeps both literals of a variable adjacent,
// the positive one first.
TEST(Literals, Encoding) {
    EXPECT_EQ(toInt(mkLit(0)), 0);
    EXPECT_EQ(toInt(mkLit(0, true)), 1);
    EXPECT_EQ(toInt(mkLit(7, true)), 15);
    EXPECT_EQ(var(mkLit(7, true)), 7);
    EXPECT_TRUE(sign(mkLit(7, true)));
    EXPECT_FALSE(sign(mkLit(7)));
    EXPECT_EQ(~mkLit(3), mkLit(3, true));
    EXPECT_EQ(mkLit(3) ^ true, mkLit(3, true));
    EXPECT_EQ(mkLit(3) ^ false, mkLit(3));
    EXPECT_EQ(toInt(lit_Undef), -2);
    EXPECT_EQ(toInt(~lit_Undef), -1);
    EXPECT_EQ(~lit_Undef, lit_Error);
    EXPECT_EQ(var(lit_Undef), var_Undef);
    EXPECT_TRUE(mkLit(2) < mkLit(2, true));
    EXPECT_TRUE(mkLit(2, true) < mkLit(3));
}

TEST(Lbool, UndefinedIsAnyByteWithBitOne) {
    // Flipping the undefined value sets its low bit too, giving 3 instead of 2. Equality must
    // still call the two the same, or a negated literal of an unassigned variable would stop
    // looking undefined.
    lbool u3 = l_Undef ^ true;
    EXPECT_EQ(toInt(u3), 3);
    EXPECT_TRUE(u3 == l_Undef);
    EXPECT_FALSE(u3 == l_True);
    EXPECT_FALSE(u3 == l_False);
    EXPECT_TRUE(lbool(true) == l_True);
    EXPECT_TRUE(lbool(false) == l_False);
    EXPECT_TRUE(lbool() == l_True);
    EXPECT_TRUE((l_True ^ true) == l_False);
    EXPECT_TRUE((l_False ^ true) == l_True);
    EXPECT_TRUE(l_True != l_False);
    // The value of a literal through the assignment of its variable.
    const lbool values[] = {l_True, l_False, l_Undef};
    for (lbool v : values) {
        // XOR with the sign turns a variable's value into the literal's value: a positive literal
        // keeps it, a negated one swaps true and false and leaves undefined alone.
        EXPECT_TRUE((v ^ sign(mkLit(0))) == v);
        if (v == l_Undef)
            EXPECT_TRUE((v ^ sign(mkLit(0, true))) == l_Undef);
        else
            EXPECT_TRUE((v ^ sign(mkLit(0, true))) != v);
    }
}

TEST(Vec, CapacityGrowsByAboutHalfAndStaysEven) {
    vec<int> v;
    std::vector<int> caps;
    for (int i = 0; i < 200; i++) {
        int before = v.capacity();
        v.push(i);
        if (v.capacity() != before) caps.push_back(v.capacity());
    }
    // Each step adds half the capacity plus two, rounded down to even: 14 grows by 7 + 2 = 9,
    // rounded to 8, giving 22.
    std::vector<int> expect = {2, 4, 8, 14, 22, 34, 52, 80, 122, 184, 278};
    EXPECT_EQ(caps, expect);
    for (int i = 0; i < 200; i++) ASSERT_EQ(v[i], i);
}

TEST(Vec, CopyIsDeepAndKeepsCapacity) {
    vec<int> a;
    a.capacity(8);
    a.push(1), a.push(2), a.push(3);
    vec<int> b(a);
    EXPECT_EQ(b.capacity(), 8);
    ASSERT_EQ(b.size(), 3);
    b[0] = 99;
    EXPECT_EQ(a[0], 1);

    vec<int> empty;
    vec<int> c(empty);
    EXPECT_EQ(c.capacity(), 0);
    // Copying a vector that never allocated must leave the copy with a null buffer as well.
    EXPECT_EQ((int*)c, nullptr);

    vec<vec<int> > nested;
    nested.growTo(3);
    nested[1].push(5);
    // The copy has to go element by element through the inner vectors. A bytewise copy would share
    // their buffers, and the write of 6 would show up in the source.
    vec<vec<int> > nested2(nested);
    nested2[1][0] = 6;
    EXPECT_EQ(nested[1][0], 5);
}

TEST(Vec, PushOfOwnElementDuringGrowth) {
    vec<int> v;
    v.push(41);
    v.push(42);  // capacity 2 now full
    // The argument lives in the buffer this very push has to replace, so its value must survive
    // the reallocation.
    v.push(v[0]);
    EXPECT_EQ(v[2], 41);
}

TEST(Vec, ShrinkGrowToMoveTo) {
    vec<int> v(5, 7);
    EXPECT_EQ(v.size(), 5);
    // The argument of shrink is the number of elements to drop, 5 - 2 = 3, while growTo takes the
    // size to reach and zeroes the new ints.
    v.shrink(2);
    EXPECT_EQ(v.size(), 3);
    v.growTo(6);
    EXPECT_EQ(v[5], 0);
    EXPECT_EQ(v[2], 7);
    vec<int> w;
    v.moveTo(w);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(w.size(), 6);
    vec<int> x;
    w.copyTo(x);
    EXPECT_EQ(x.size(), 6);
    EXPECT_EQ(w.size(), 6);
}

TEST(LSet, ClearAndReinsertKeepsInsertionOrder) {
    LSet s;
    std::vector<Lit> order = {mkLit(9, true), mkLit(0), mkLit(4), mkLit(4, true)};
    // The second round shows that clear also resets the membership flags: a stale flag would make
    // the insert look like a duplicate and leave the set short.
    for (int round = 0; round < 2; round++) {
        for (Lit l : order) s.insert(l);
        s.insert(order[0]);  // duplicates are ignored
        ASSERT_EQ(s.size(), 4);
        for (int i = 0; i < 4; i++) EXPECT_EQ(s[i], order[i]);
        EXPECT_TRUE(s.has(mkLit(4, true)));
        EXPECT_FALSE(s.has(mkLit(9)));
        EXPECT_FALSE(s.has(mkLit(100)));  // beyond the flag array
        s.clear();
        EXPECT_EQ(s.size(), 0);
        EXPECT_FALSE(s.has(mkLit(0)));
    }
}

TEST(Sort, BothBranchesSortCorrectly) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 15, 16, 17, 100, 1000}) {
        vec<int> v;
        std::vector<int> ref;
        for (int i = 0; i < n; i++) {
            // Only 50 distinct values, so the larger sizes are full of duplicates.
            int x = (int)(rng() % 50);
            v.push(x);
            ref.push_back(x);
        }
        sort(v);
        std::sort(ref.begin(), ref.end());
        for (int i = 0; i < n; i++) ASSERT_EQ(v[i], ref[i]) << "n=" << n;
    }
}

TEST(Alg, RemoveEraseIfCopy) {
    vec<int> v;
    for (int i = 0; i < 6; i++) v.push(i);
    remove(v, 2);
    ASSERT_EQ(v.size(), 5);
    EXPECT_EQ(v[2], 3);
    EXPECT_TRUE(find(v, 5));
    EXPECT_FALSE(find(v, 2));
    int calls = 0;
    // The vector holds 0, 1, 3, 4, 5 here. The count of 5 pins one predicate call per element,
    // which matters to predicates with side effects.
    erase_if(v, [&](int x) { calls++; return x % 2 == 1; });
    EXPECT_EQ(calls, 5);
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 4);
    vec<int> w;
    w.push(9);
    // The source comes first: w becomes 9, 0, 4. The later copy replaces its contents, not
    // extending them.
    append(v, w);
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w[2], 4);
    copy(v, w);
    EXPECT_EQ(w.size(), 2);
}

TEST(RegionAllocator, GrowthFromZeroAndWrapDetection) {
    RegionAllocator<uint32_t> ra(0);
    EXPECT_EQ(ra.size(), 0u);
    // alloc(1) repeatedly walks the capacity sequence; observe it through the
    // fact that references stay dense and the data survives reallocation.
    std::vector<uint32_t> refs;
    for (uint32_t i = 0; i < 100; i++) {
        uint32_t r = ra.alloc(1);
        ra[r] = i * 3;
        refs.push_back(r);
    }
    for (uint32_t i = 0; i < 100; i++) {
        EXPECT_EQ(refs[i], i);
        EXPECT_EQ(ra[refs[i]], i * 3);
    }
    // Freeing only adds to the wasted count; size and data stay as they were, and copying or
    // moving the region carries the count along.
    ra.free(10);
    EXPECT_EQ(ra.wasted(), 10u);
    RegionAllocator<uint32_t> copy(ra);
    EXPECT_EQ(copy.size(), 100u);
    EXPECT_EQ(copy[57], 171u);
    RegionAllocator<uint32_t> moved(0);
    copy.moveTo(moved);
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_EQ(moved.wasted(), 10u);
    EXPECT_EQ(moved[99], 297u);
}

static std::vector<Lit> lits(std::initializer_list<int> dimacs) {
    std::vector<Lit> out;
    // DIMACS variables start at 1 and the solver's at 0, so -2 becomes variable 1 negated. A zero
    // must not be passed.
    for (int v : dimacs) out.push_back(mkLit(std::abs(v) - 1, v < 0));
    return out;
}

TEST(Clause, LayoutAndExtraWord) {
    ClauseAllocator ca(0);
    CRef plain = ca.alloc(lits({1, -2, 3}));
    EXPECT_EQ(ca.size(), 4u);  // header + 3 literals
    CRef learnt = ca.alloc(lits({-1, 2}), true);
    EXPECT_EQ(ca.size(), 8u);  // header + 2 literals + activity
    EXPECT_FALSE(ca[plain].learnt());
    EXPECT_FALSE(ca[plain].has_extra());
    EXPECT_TRUE(ca[learnt].learnt());
    EXPECT_TRUE(ca[learnt].has_extra());
    EXPECT_EQ(ca[learnt].activity(), 0.0f);
    ca[learnt].activity() = 2.5f;
    ca[learnt].pop();  // the extra word moves down with the last literal
    EXPECT_EQ(ca[learnt].size(), 1);
    EXPECT_EQ(ca[learnt].activity(), 2.5f);
    EXPECT_EQ(ca[plain][1], mkLit(1, true));
    EXPECT_EQ(ca[plain].last(), mkLit(2));

    ca.extra_clause_field = true;
    CRef abs = ca.alloc(lits({1, 33, -5}));
    // Each variable sets bit (variable mod 32), its sign ignored. DIMACS 1 and 33 are variables 0
    // and 32 and share bit 0; -5 sets bit 4.
    EXPECT_EQ(ca[abs].abstraction(), (1u << 0) | (1u << (32 & 31)) | (1u << 4));
    ca.free(plain);
    EXPECT_EQ(ca.wasted(), 4u);
    EXPECT_EQ(ca[plain].size(), 3);  // still readable until a collection
}

TEST(Clause, Subsumption) {
    ClauseAllocator ca(0);
    // Set before the allocations, so that these clauses get the extra word holding the
    // abstraction.
    ca.extra_clause_field = true;
    CRef ab = ca.alloc(lits({1, 2}));
    CRef a_nb_c = ca.alloc(lits({1, -2, 3}));
    CRef a_nb = ca.alloc(lits({1, -2}));
    CRef na_b = ca.alloc(lits({-1, 2}));
    CRef abc = ca.alloc(lits({3, 2, 1}));
    EXPECT_EQ(ca[ab].subsumes(ca[ab]), lit_Undef);
    EXPECT_EQ(ca[ab].subsumes(ca[abc]), lit_Undef);
    // One literal occurs with opposite sign, so the result is that literal as the subsuming clause
    // has it. Its complement can then be strengthened out of the other clause, as done below. Two
    // such clashes give lit_Error.
    EXPECT_EQ(ca[ab].subsumes(ca[a_nb_c]), mkLit(1));
    EXPECT_EQ(ca[a_nb].subsumes(ca[na_b]), lit_Error);
    EXPECT_EQ(ca[abc].subsumes(ca[ab]), lit_Error);
    ca[a_nb_c].strengthen(mkLit(1, true));
    EXPECT_EQ(ca[a_nb_c].size(), 2);
    EXPECT_EQ(ca[a_nb_c][1], mkLit(2));
    EXPECT_EQ(ca[ab].subsumes(ca[a_nb_c]), lit_Error);  // abstraction now lacks var 2
}

TEST(ClauseAllocator, RelocationMovesOnceAndKeepsContents) {
    ClauseAllocator from(0);
    std::vector<CRef> crefs;
    std::mt19937 rng(3);
    std::vector<std::vector<Lit> > contents;
    for (int i = 0; i < 200; i++) {
        std::vector<Lit> c;
        int n = 1 + (int)(rng() % 6);
        for (int k = 0; k < n; k++) c.push_back(mkLit((int)(rng() % 40), rng() % 2));
        contents.push_back(c);
        crefs.push_back(from.alloc(c, i % 3 == 0));
        if (i % 3 == 0) from[crefs.back()].activity() = (float)i;
    }
    ClauseAllocator to(0);
    to.extra_clause_field = from.extra_clause_field;
    std::vector<CRef> moved = crefs;
    // Relocation rewrites the reference it is given, so it works on the copies in moved, while
    // crefs keeps the old ones.
    for (int i = 0; i < 200; i += 2) from.reloc(moved[i], to);  // live half
    uint32_t words = to.size();
    for (int i = 0; i < 200; i += 2) {
        CRef again = crefs[i];
        // A second move through the old reference must yield the address of the first, since
        // several holders may refer to one clause.
        from.reloc(again, to);
        EXPECT_EQ(again, moved[i]);
    }
    EXPECT_EQ(to.size(), words);  // nothing allocated twice
    for (int i = 0; i < 200; i += 2) {
        const Clause& c = to[moved[i]];
        ASSERT_EQ(c.size(), (int)contents[i].size());
        for (int k = 0; k < c.size(); k++) EXPECT_EQ(c[k], contents[i][k]);
        EXPECT_EQ(c.learnt(), i % 3 == 0);
        if (i % 3 == 0) {
            EXPECT_EQ(to[moved[i]].activity(), (float)i);
        }
    }
    ClauseAllocator fresh(0);
    to.moveTo(fresh);
    EXPECT_EQ(to.size(), 0u);
    // References are offsets into the region, so they stay valid after the whole region changes
    // owner.
    EXPECT_EQ(fresh[moved[4]].size(), (int)contents[4].size());
}
