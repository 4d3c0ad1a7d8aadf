// Small integer-range helpers. Selectors, groups and solver variables are
// all numbered densely, so "every selector" or "every group" is a run of
// consecutive integers; a range object lets callers loop over it without
// building a vector first.
#pragma once

namespace zelkor {

// Half-open range [b, e) of integers; empty whenever its end is not above
// its beginning, so callers may hand over unset bounds (the unrelaxed model,
// a model without soft groups) without checking them first.
class Range {
  int b, e;

 public:
  class iterator {
    int v;

   public:
    explicit iterator(int x) : v(x) {}
    int operator*() const { return v; }
    iterator& operator++() {
      ++v;
      return *this;
    }
    bool operator!=(const iterator& o) const { return v != o.v; }
    bool operator==(const iterator& o) const { return v == o.v; }
  };

  Range(int begin_, int end_) : b(begin_), e(end_ < begin_ ? begin_ : end_) {}
  iterator begin() const { return iterator(b); }
  iterator end() const { return iterator(e); }
  int front() const { return b; }
  int size() const { return e - b; }
  bool empty() const { return e == b; }
  bool contains(int x) const { return x >= b && x < e; }
};

}  // namespace zelkor
