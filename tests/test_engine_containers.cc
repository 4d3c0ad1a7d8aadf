// The engines' heap, occurrence lists and queue, checked against simple
// reference models on random operation sequences.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "kernel/SolverTypes.h"
#include "kernel/Heap.h"
#include "kernel/Queue.h"

using namespace Minisat;

// Drives the kernel's heap, occurrence lists and queue through scripted and seeded random
// operations, comparing each with plain standard containers or hand-computed results. This
// ordering puts the larger priority first and breaks equal priorities by larger activity. It holds
// pointers to the vectors, so a heap sees changed keys at once, and the tests must then call
// decrease or update to restore its order. The fixed seeds make a failing step repeatable.
struct PrioActLt {
    const std::vector<int>* priority;
    const std::vector<double>* activity;
    bool operator()(int x, int y) const {
        if ((*priority)[x] != (*priority)[y]) return (*priority)[x] > (*priority)[y];
        return (*activity)[x] > (*activity)[y];
    }
};

TEST(Heap, PriorityBeatsActivity) {
    std::vector<int> prio = {0, 1};
    std::vector<double> act = {100.0, 0.001};
    Heap<int, PrioActLt> h(PrioActLt{&prio, &act});
    h.insert(0);
    h.insert(1);
    EXPECT_EQ(h.removeMin(), 1);
    EXPECT_EQ(h.size(), 1);
    EXPECT_EQ(h.removeMin(), 0);
    EXPECT_TRUE(h.empty());
}

TEST(Heap, RandomOperationsAgainstReference) {
    const int n = 300;
    std::vector<int> prio(n);
    std::vector<double> act(n);
    std::mt19937 rng(11);
    // Three priorities and 1000 activities over 300 keys force many equal priorities, so the
    // activity tie-break is used often.
    for (int i = 0; i < n; i++) prio[i] = (int)(rng() % 3), act[i] = (double)(rng() % 1000);
    PrioActLt lt{&prio, &act};
    Heap<int, PrioActLt> h(lt);
    std::vector<bool> in(n, false);
    for (int step = 0; step < 20000; step++) {
        int op = (int)(rng() % 6);
        int k = (int)(rng() % n);
        if (op == 0 && !in[k]) {
            h.insert(k), in[k] = true;
        } else if (op == 1 && in[k]) {
            h.remove(k), in[k] = false;
        } else if (op == 2 && in[k]) {
            // Activity only grows here, so under PrioActLt the key can only move forward or stay,
            // which is the one direction decrease has to handle.
            act[k] += (double)(rng() % 500);  // moved towards the front
            h.decrease(k);
        } else if (op == 3) {
            act[k] = (double)(rng() % 1000);
            prio[k] = (int)(rng() % 3);
            // Unlike decrease, this runs whether or not k is present and after a key change in
            // either direction; an absent k is expected to be inserted, hence in[k] becomes true
            // unconditionally.
            h.update(k);
            in[k] = true;
        } else if (op == 4 && !h.empty()) {
            int best = -1;
            for (int i = 0; i < n; i++)
                if (in[i] && (best < 0 || lt(i, best))) best = i;
            int got = h.removeMin();
            // Ties may come out in any order; the key must be a minimum.
            ASSERT_FALSE(lt(best, got)) << "step " << step;
            in[got] = false;
        }
        ASSERT_EQ(h.inHeap(k), (bool)in[k]);
    }
    int count = 0;
    for (int i = 0; i < n; i++) count += in[i];
    EXPECT_EQ(h.size(), count);
}

TEST(Heap, BuildAndClear) {
    std::vector<int> prio(10, 0);
    std::vector<double> act = {5, 3, 9, 1, 7, 2, 8, 0, 6, 4};
    Heap<int, PrioActLt> h(PrioActLt{&prio, &act});
    for (int i = 0; i < 10; i++) h.insert(i);
    vec<int> ns;
    for (int i = 0; i < 10; i += 2) ns.push(i);
    // Building replaces the old contents: ten keys were inserted, and only the five even ones may
    // remain.
    h.build(ns);
    EXPECT_EQ(h.size(), 5);
    EXPECT_FALSE(h.inHeap(1));
    std::vector<int> out;
    while (!h.empty()) out.push_back(h.removeMin());
    // The even keys have activities 5, 9, 7, 8, 6 for 0, 2, 4, 6, 8, so descending activity gives
    // 2, 6, 4, 8, 0.
    EXPECT_EQ(out, (std::vector<int>{2, 6, 4, 8, 0}));
    h.insert(3);
    h.clear();
    EXPECT_FALSE(h.inHeap(3));
    h.insert(3);  // indices survive clear
    EXPECT_TRUE(h.inHeap(3));
}

struct Entry {
    int id;
    bool operator==(const Entry& o) const { return id == o.id; }
};
struct EntryDeleted {
    // A pointer, so entries marked dead after the lists are constructed are still recognised.
    const std::vector<bool>* dead;
    bool operator()(const Entry& e) const { return (*dead)[e.id]; }
};

TEST(OccLists, LazyCleaning) {
    std::vector<bool> dead(10, false);
    OccLists<int, vec<Entry>, EntryDeleted> occ(EntryDeleted{&dead});
    for (int k = 0; k < 3; k++) occ.init(k);
    // Key 0 gets ids 0 and 3, key 1 gets 1 and 4, key 2 gets 2 and 5.
    for (int id = 0; id < 6; id++) occ[id % 3].push(Entry{id});
    dead[0] = dead[3] = dead[4] = true;
    occ.smudge(0);
    occ.smudge(1);
    occ.smudge(0);  // listed twice in dirties, cleaned once
    EXPECT_EQ(occ[0].size(), 2);  // stale entries visible without lookup
    // Lookup cleans the requested key alone; key 1 keeps its dead id 4 until cleanAll.
    EXPECT_EQ(occ.lookup(0).size(), 0);
    EXPECT_EQ(occ[1].size(), 2);
    occ.cleanAll();
    EXPECT_EQ(occ[1].size(), 1);
    EXPECT_EQ(occ[1][0].id, 1);
    // Key 2 holds no stale entries and was never smudged.
    EXPECT_EQ(occ.lookup(2).size(), 2);
    // Initialising a key already in use empties its list.
    occ.init(1);
    EXPECT_EQ(occ[1].size(), 0);
}

TEST(Queue, GrowthKeepsFifoOrder) {
    Queue<int> q;
    q.insert(1);  // the fresh buffer of 1 is full at once and grows
    EXPECT_EQ(q.size(), 1);
    EXPECT_EQ(q.peek(), 1);
    q.pop();
    std::deque<int> ref;
    std::mt19937 rng(5);
    int next = 0;
    for (int step = 0; step < 5000; step++) {
        // Inserts outnumber pops about two to one, so the queue keeps growing while its front
        // advances; an empty reference forces an insert, so pop never meets an empty queue.
        if (rng() % 3 != 0 || ref.empty()) {
            q.insert(next), ref.push_back(next), next++;
        } else {
            ASSERT_EQ(q.peek(), ref.front());
            q.pop(), ref.pop_front();
        }
        ASSERT_EQ(q.size(), (int)ref.size());
        if (!ref.empty()) {
            // Indexing counts from the current front, so size - 1 is the newest element.
            ASSERT_EQ(q[(int)ref.size() - 1], ref.back());
        }
    }
    q.clear();
    EXPECT_EQ(q.size(), 0);
    for (int i = 0; i < 10; i++) q.insert(i);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(q.peek(), i);
        q.pop();
    }
}
