// A persistent sequence: every change returns a new version that shares all
// untouched parts with the old one, so keeping an old version (an undo
// snapshot) costs nothing and a change costs O(log n).
//
// The shape is an AVL tree whose leaves hold up to B items; interior nodes
// carry only their subtree's size and height. Changes are made by splitting
// and joining, with the leaves at the seam repacked so that repeated small
// edits do not leave a trail of tiny leaves.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

// GCC 12 cannot see that a reference count above one keeps a node alive
// across an unref and reports a use after free that cannot happen (ASan runs
// the tests).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace pembit {

// A summary kept in every node of a sequence, so that searches can skip
// subtrees; the default keeps nothing.
struct NoSummary {
  struct type {};
  template <class T>
  static type of(const T*, std::size_t) {
    return {};
  }
  static type join(type, type) { return {}; }
};

// How a leaf keeps its items; the default is an array of them. A store of
// another kind may keep them in a form of its own and hand out views
// (`reference`, `pointer`) from which a T is made.
template <class T, int B>
struct ArrayStore {
  using reference = const T&;
  using pointer = const T*;
  T items[B];
  reference at(std::size_t i) const { return items[i]; }
  pointer ptr(std::size_t i) const { return &items[i]; }
  // Fills item i; a new leaf is filled in order from 0.
  void put(std::size_t i, const T& v) { items[i] = v; }
  void put(std::size_t i, T&& v) { items[i] = std::move(v); }
  // Item i of a filled leaf (one of n) replaced.
  void replace(std::size_t i, const T& v, std::size_t /*n*/) { items[i] = v; }
  // Item j of another leaf put at i, with what the store keeps beside it.
  void copy(std::size_t i, const ArrayStore& src, std::size_t j) { items[i] = src.items[j]; }
  // The items from i on are gone (the leaf keeps i).
  void truncate(std::size_t i, std::size_t n) {
    for (; i < n; ++i) items[i] = T();
  }
  // What summaries are made of.
  const T* view() const { return items; }
  // Bytes held beside the leaf.
  std::size_t heldBytes() const { return 0; }
};

template <class T, int B = 64, class Sum = NoSummary, class Store = ArrayStore<T, B>>
class Seq {
  using Summary = typename Sum::type;

 public:
  using reference = typename Store::reference;
  using pointer = typename Store::pointer;

 private:
  struct Node {
    mutable std::atomic<std::uint32_t> refs{1};
    std::uint32_t height = 0;  // 0 for a leaf
    std::size_t size = 0;
    [[no_unique_address]] Summary sum{};
  };
  struct Ref;
  struct Leaf : Node {
    Store store;
    T item(std::size_t i) const { return T(store.at(i)); }
    void summarize() { this->sum = Sum::of(store.view(), this->size); }
  };
  struct Inner : Node {
    Node* left = nullptr;
    Node* right = nullptr;
    ~Inner() {
      unref(left);
      unref(right);
    }
  };

  static void unref(const Node* n) {
    if (n && n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (n->height == 0)
        delete static_cast<const Leaf*>(n);
      else
        delete static_cast<const Inner*>(n);
    }
  }
  static Node* ref(Node* n) {
    if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
    return n;
  }

  // An owned reference to a node.
  struct Ref {
    Node* p = nullptr;
    Ref() = default;
    explicit Ref(Node* n) : p(n) {}  // adopts
    static Ref share(Node* n) { return Ref(ref(n)); }
    Ref(const Ref& o) : p(ref(o.p)) {}
    Ref(Ref&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
      std::swap(p, o.p);
      return *this;
    }
    ~Ref() { unref(p); }
    Node* release() { return std::exchange(p, nullptr); }
    explicit operator bool() const { return p != nullptr; }
  };

  static std::size_t sizeOf(const Node* n) { return n ? n->size : 0; }
  // An item's weight, from the store where the summary knows it there.
  static std::size_t itemWeight(const Store& s, std::size_t k) {
    if constexpr (requires { Sum::weight(s, k); })
      return Sum::weight(s, k);
    else
      return Sum::weight(s.at(k));
  }
  static int heightOf(const Node* n) { return n ? static_cast<int>(n->height) : -1; }
  static const Inner* inner(const Node* n) { return static_cast<const Inner*>(n); }
  static const Leaf* leaf(const Node* n) { return static_cast<const Leaf*>(n); }

  static Ref makeInner(Ref l, Ref r) {
    auto* n = new Inner;
    n->height = static_cast<std::uint32_t>(std::max(heightOf(l.p), heightOf(r.p)) + 1);
    n->size = sizeOf(l.p) + sizeOf(r.p);
    n->sum = Sum::join(l.p->sum, r.p->sum);
    n->left = l.release();
    n->right = r.release();
    return Ref(n);
  }

  static Ref makeLeaf(const T* items, std::size_t n) {
    assert(n > 0 && n <= B);
    auto* l = new Leaf;
    Ref r(l);
    for (std::size_t i = 0; i < n; ++i) l->store.put(i, items[i]);
    l->size = n;
    l->summarize();
    return r;
  }
  // A leaf of the items [from, to) of another.
  static Ref makeLeaf(const Leaf* src, std::size_t from, std::size_t to) {
    assert(to > from && to - from <= B);
    auto* l = new Leaf;
    Ref r(l);
    for (std::size_t i = from; i < to; ++i) l->store.copy(i - from, src->store, i);
    l->size = to - from;
    l->summarize();
    return r;
  }

  // Joins two trees whose heights differ by at most two.
  static Ref balance(Ref l, Ref r) {
    const int hl = heightOf(l.p), hr = heightOf(r.p);
    if (hl > hr + 1) {
      const Inner* li = inner(l.p);
      if (heightOf(li->left) >= heightOf(li->right))
        return makeInner(Ref::share(li->left), makeInner(Ref::share(li->right), std::move(r)));
      const Inner* lr = inner(li->right);
      return makeInner(makeInner(Ref::share(li->left), Ref::share(lr->left)),
                       makeInner(Ref::share(lr->right), std::move(r)));
    }
    if (hr > hl + 1) {
      const Inner* ri = inner(r.p);
      if (heightOf(ri->right) >= heightOf(ri->left))
        return makeInner(makeInner(std::move(l), Ref::share(ri->left)), Ref::share(ri->right));
      const Inner* rl = inner(ri->left);
      return makeInner(makeInner(std::move(l), Ref::share(rl->left)),
                       makeInner(Ref::share(rl->right), Ref::share(ri->right)));
    }
    return makeInner(std::move(l), std::move(r));
  }

  static Ref join(Ref a, Ref b) {
    if (!a) return b;
    if (!b) return a;
    const int ha = heightOf(a.p), hb = heightOf(b.p);
    if (ha > hb + 1) {
      const Inner* ai = inner(a.p);
      return balance(Ref::share(ai->left), join(Ref::share(ai->right), std::move(b)));
    }
    if (hb > ha + 1) {
      const Inner* bi = inner(b.p);
      return balance(join(std::move(a), Ref::share(bi->left)), Ref::share(bi->right));
    }
    return makeInner(std::move(a), std::move(b));
  }

  // Splits off the first i items.
  static std::pair<Ref, Ref> split(const Ref& t, std::size_t i) {
    if (!t || i == 0) return {Ref(), t};
    if (i >= t.p->size) return {t, Ref()};
    if (t.p->height == 0) {
      const Leaf* l = leaf(t.p);
      return {makeLeaf(l, 0, i), makeLeaf(l, i, l->size)};
    }
    const Inner* n = inner(t.p);
    const std::size_t ls = n->left->size;
    if (i == ls) return {Ref::share(n->left), Ref::share(n->right)};
    if (i < ls) {
      auto [a, b] = split(Ref::share(n->left), i);
      return {std::move(a), join(std::move(b), Ref::share(n->right))};
    }
    auto [a, b] = split(Ref::share(n->right), i - ls);
    return {join(Ref::share(n->left), std::move(a)), std::move(b)};
  }

  static Ref setAt(const Node* n, std::size_t i, const T& v) {
    if (n->height == 0) {
      const Leaf* l = leaf(n);
      Ref r = makeLeaf(l, 0, l->size);
      auto* nl = static_cast<Leaf*>(r.p);
      nl->store.replace(i, v, nl->size);
      nl->summarize();
      return r;
    }
    const Inner* in = inner(n);
    if (i < in->left->size) return makeInner(setAt(in->left, i, v), Ref::share(in->right));
    return makeInner(Ref::share(in->left), setAt(in->right, i - in->left->size, v));
  }

  // The items [from, to) replaced by `items` when the change lies inside one
  // leaf and leaves it within B: one path copied and the leaf once, where
  // cutting and joining again would copy the leaves at the seam several
  // times over (each item copied is a count taken and given back). The leaf
  // is the one the cut and the join would have made; a change at a leaf's
  // edge, which they would pack with the neighbour there, is left to them
  // (`first`, `last`: the leaf has no neighbour on that side). Nothing is
  // made when the change does not fit so.
  static Ref replaceInLeaf(const Node* n, std::size_t from, std::size_t to,
                           std::span<const T> items, bool first, bool last) {
    if (n->height == 0) {
      const std::size_t size = n->size - (to - from) + items.size();
      if (size == 0 || size > B || (from == 0 && !first) || (to == n->size && !last)) return Ref();
      const Leaf* l = leaf(n);
      auto* nl = new Leaf;
      Ref r(nl);
      std::size_t k = 0;
      // The items kept come with what their store knows of them (a long
      // line's byte count), so that nothing is measured again.
      for (std::size_t i = 0; i < from; ++i) nl->store.copy(k++, l->store, i);
      for (const T& v : items) nl->store.put(k++, v);
      for (std::size_t i = to; i < n->size; ++i) nl->store.copy(k++, l->store, i);
      nl->size = size;
      nl->summarize();
      return r;
    }
    const Inner* in = inner(n);
    const std::size_t ls = in->left->size;
    if (to <= ls) {
      Ref l = replaceInLeaf(in->left, from, to, items, first, false);
      return l ? makeInner(std::move(l), Ref::share(in->right)) : Ref();
    }
    if (from >= ls) {
      Ref r = replaceInLeaf(in->right, from - ls, to - ls, items, false, last);
      return r ? makeInner(Ref::share(in->left), std::move(r)) : Ref();
    }
    return Ref();
  }

  // Builds a balanced tree over a run of leaves.
  static Ref buildTree(std::vector<Ref>& leaves, std::size_t lo, std::size_t hi) {
    if (hi - lo == 1) return std::move(leaves[lo]);
    const std::size_t mid = lo + (hi - lo) / 2;
    Ref l = buildTree(leaves, lo, mid);
    Ref r = buildTree(leaves, mid, hi);
    return makeInner(std::move(l), std::move(r));
  }

  template <class F>
  static Ref rewriteNode(Node* n, F& f,
                         std::unordered_map<const Node*, std::pair<Ref, Ref>>& done) {
    if (!n) return Ref();
    if (auto it = done.find(n); it != done.end()) return it->second.second;
    Ref out;
    if (n->height == 0) {
      const Leaf* l = leaf(n);
      std::vector<T> items;
      for (std::size_t i = 0; i < l->size; ++i) {
        auto r = f(l->store.at(i));
        if (!r) continue;
        if (items.empty())
          for (std::size_t k = 0; k < l->size; ++k) items.push_back(l->item(k));
        items[i] = std::move(*r);
      }
      out = items.empty() ? Ref::share(n) : makeLeaf(items.data(), items.size());
    } else {
      const Inner* in = inner(n);
      Ref a = rewriteNode(in->left, f, done), b = rewriteNode(in->right, f, done);
      out = a.p == in->left && b.p == in->right ? Ref::share(n)
                                                : makeInner(std::move(a), std::move(b));
    }
    done.emplace(n, std::pair(Ref::share(n), out));
    return out;
  }

  static const Leaf* findLeaf(const Node* n, std::size_t& i) {
    while (n->height != 0) {
      const Inner* in = inner(n);
      if (i < in->left->size) {
        n = in->left;
      } else {
        i -= in->left->size;
        n = in->right;
      }
    }
    return leaf(n);
  }

  static std::size_t edgeLeafSize(const Node* n, bool last) {
    while (n && n->height != 0) n = last ? inner(n)->right : inner(n)->left;
    return sizeOf(n);
  }

  static Ref joinPacked(Ref a, Ref b) {
    if (!a) return b;
    if (!b) return a;
    const std::size_t la = edgeLeafSize(a.p, true), lb = edgeLeafSize(b.p, false);
    if (la >= B / 2 && lb >= B / 2) return join(std::move(a), std::move(b));
    auto [a2, lastLeaf] = split(a, a.p->size - la);
    auto [firstLeaf, b2] = split(b, lb);
    Builder mid;
    appendItems(lastLeaf.p, mid);
    appendItems(firstLeaf.p, mid);
    Seq m = std::move(mid).finish();
    return join(join(std::move(a2), std::move(m.root_)), std::move(b2));
  }

  // With what the store keeps beside each item (a line's byte count).
  template <class Out>
  static void appendItems(const Node* n, Out& out) {
    if (!n) return;
    if (n->height == 0) {
      const Leaf* l = leaf(n);
      for (std::size_t i = 0; i < l->size; ++i) out.copyFrom(l, i);
      return;
    }
    appendItems(inner(n)->left, out);
    appendItems(inner(n)->right, out);
  }

  explicit Seq(Ref r) : root_(std::move(r)) {}
  Ref root_;

 public:
  Seq() = default;
  explicit Seq(std::span<const T> items) {
    Builder b;
    for (const T& v : items) b.push_back(v);
    *this = std::move(b).finish();
  }
  Seq(std::initializer_list<T> items) : Seq(std::span<const T>(items.begin(), items.size())) {}

  std::size_t size() const { return sizeOf(root_.p); }
  bool empty() const { return size() == 0; }
  // The summary of every item.
  Summary summary() const { return root_ ? root_.p->sum : Summary{}; }

  // Items are handed out by value: a reference into a node would dangle once
  // a change drops the version that holds it.
  T operator[](std::size_t i) const {
    assert(i < size());
    const Leaf* l = findLeaf(root_.p, i);
    return l->item(i);
  }
  T back() const { return (*this)[size() - 1]; }

  // The index of the first item for which `match` holds, descending only into
  // subtrees whose summary `mayHold` accepts.
  template <class MayHold, class Match>
  std::optional<std::size_t> findIf(MayHold&& mayHold, Match&& match) const {
    auto walk = [&](auto&& self, const Node* n, std::size_t base) -> std::optional<std::size_t> {
      if (!n || !mayHold(n->sum)) return std::nullopt;
      if (n->height == 0) {
        const Leaf* l = leaf(n);
        for (std::size_t i = 0; i < l->size; ++i)
          if (match(l->store.at(i))) return base + i;
        return std::nullopt;
      }
      const Inner* in = inner(n);
      if (auto r = self(self, in->left, base)) return r;
      return self(self, in->right, base + in->left->size);
    };
    return walk(walk, root_.p, 0);
  }

  // For items that each cover some positions (`Sum::weight` of an item, and
  // of a summary for a subtree): the item that covers position `pos`, as its
  // index, its first position and the item itself (which lives as long as
  // this version). The sequence must not be empty; a position past the end
  // gives the last item.
  struct Located {
    std::size_t index;
    std::size_t start;
    pointer item;
  };
  Located locate(std::size_t pos) const {
    assert(root_);
    const Node* n = root_.p;
    std::size_t index = 0, start = 0;
    while (n->height != 0) {
      const Inner* in = inner(n);
      const std::size_t w = Sum::weight(in->left->sum);
      if (pos < w) {
        n = in->left;
      } else {
        pos -= w;
        start += w;
        index += in->left->size;
        n = in->right;
      }
    }
    const Leaf* l = leaf(n);
    for (std::size_t k = 0;; ++k) {
      const std::size_t w = itemWeight(l->store, k);
      if (pos < w || k + 1 == l->size) return {index + k, start, l->store.ptr(k)};
      pos -= w;
      start += w;
    }
  }

  // The positions covered by the items before item i (all of them for
  // i at or past the end).
  std::size_t weightBefore(std::size_t i) const {
    if (!root_) return 0;
    if (i >= size()) return Sum::weight(root_.p->sum);
    const Node* n = root_.p;
    std::size_t w = 0;
    while (n->height != 0) {
      const Inner* in = inner(n);
      if (i < in->left->size) {
        n = in->left;
      } else {
        w += Sum::weight(in->left->sum);
        i -= in->left->size;
        n = in->right;
      }
    }
    const Leaf* l = leaf(n);
    for (std::size_t k = 0; k < i; ++k) w += itemWeight(l->store, k);
    return w;
  }

  // A new version with item i replaced.
  [[nodiscard]] Seq set(std::size_t i, const T& v) const {
    assert(i < size());
    return Seq(setAt(root_.p, i, v));
  }

  // A new version with the items [from, to) replaced by `items`.
  [[nodiscard]] Seq replace(std::size_t from, std::size_t to, std::span<const T> items) const {
    assert(from <= to && to <= size());
    if (root_.p)
      if (Ref r = replaceInLeaf(root_.p, from, to, items, true, true)) return Seq(std::move(r));
    auto [left, rest] = split(root_, from);
    Ref right = split(rest, to - from).second;
    return joinPacked(Seq(std::move(left)), items, Seq(std::move(right)));
  }
  // `a`, then `items`, then `b`, with the leaves on both sides of the seam
  // repacked together with the items: joins that repeat at one place do not
  // leave a trail of tiny leaves.
  [[nodiscard]] static Seq joinPacked(const Seq& a, std::span<const T> items, const Seq& b) {
    auto [l2, lastLeaf] = split(a.root_, a.size() - edgeLeafSize(a.root_.p, true));
    auto [firstLeaf, r2] = split(b.root_, edgeLeafSize(b.root_.p, false));
    Builder mid;
    appendItems(lastLeaf.p, mid);
    for (const T& v : items) mid.push_back(v);
    appendItems(firstLeaf.p, mid);
    Seq m = std::move(mid).finish();
    return Seq(join(join(std::move(l2), std::move(m.root_)), std::move(r2)));
  }
  [[nodiscard]] Seq insert(std::size_t at, std::span<const T> items) const {
    return replace(at, at, items);
  }
  [[nodiscard]] Seq erase(std::size_t from, std::size_t to) const { return replace(from, to, {}); }

  // A new version with the items [from, to) moved to stand before item `at`
  // (counted before the move; not inside the run): three cuts and three
  // joins, O(log n) however far the items go.
  [[nodiscard]] Seq move(std::size_t from, std::size_t to, std::size_t at) const {
    assert(from <= to && to <= size() && (at <= from || at >= to));
    if (from == to || at == from || at == to) return *this;
    if (to - from <= B) {
      // A few items: taken out and put in again, each within a leaf where
      // it can be, which copies far fewer leaves than the cuts and joins.
      const std::vector<T> run = toVector(from, to);
      return erase(from, to).insert(at < from ? at : at - (to - from), run);
    }
    // Cut at c1 < c2 < c3 into [x, y, z, tail]: the run is z moving up or y
    // moving down, and either way the result is [x, z, y, tail].
    const bool up = at < from;
    const std::size_t c1 = up ? at : from, c2 = up ? from : to, c3 = up ? to : at;
    auto [head, tail] = split(root_, c3);
    auto [x, yz] = split(head, c1);
    auto [y, z] = split(yz, c2 - c1);
    Ref zy = joinPacked(std::move(z), std::move(y));
    return Seq(joinPacked(joinPacked(std::move(x), std::move(zy)), std::move(tail)));
  }

  // The items [from, to) as a sequence of their own, sharing storage.
  [[nodiscard]] Seq slice(std::size_t from, std::size_t to) const {
    return Seq(split(split(root_, from).second, to - from).first);
  }
  // The two leaves at the seam are repacked when either is under half full,
  // so that cutting and joining again (moving lines about) does not leave a
  // trail of tiny leaves.
  [[nodiscard]] friend Seq operator+(const Seq& a, const Seq& b) {
    return Seq(joinPacked(a.root_, b.root_));
  }

  // What rewrite has done, kept so that versions which share nodes share the
  // rewritten nodes too.
  class RewriteMemo {
    friend class Seq;
    std::unordered_map<const Node*, std::pair<Ref, Ref>>
        done;  // a node, kept alive, and its result
  };
  // A version with each item for which `f(item)` gives a value (a
  // std::optional<T>) replaced by it; what `f` leaves alone stays shared with
  // this version, and the shape of the tree does not change.
  template <class F>
  [[nodiscard]] Seq rewrite(F&& f, RewriteMemo& memo) const {
    return Seq(rewriteNode(root_.p, f, memo.done));
  }

  std::vector<T> toVector(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    std::vector<T> out;
    to = std::min(to, size());
    if (from >= to) return out;
    out.reserve(to - from);
    for (auto it = iteratorAt(from); out.size() < to - from; ++it) out.push_back(*it);
    return out;
  }

  // Two versions are the same object (no change between them).
  bool sameAs(const Seq& o) const { return root_.p == o.root_.p; }

  // Height of the tree, for tests of balance.
  int height() const { return heightOf(root_.p); }

  // Every node's height, balance, size and summary agree with its children,
  // and no leaf is empty or over-full; for tests.
  bool wellFormed() const {
    auto check = [](auto&& self, const Node* n) -> bool {
      if (!n) return true;
      if (n->height == 0) return n->size > 0 && n->size <= B;
      const Inner* in = inner(n);
      if (!in->left || !in->right || !self(self, in->left) || !self(self, in->right)) return false;
      const int hl = heightOf(in->left), hr = heightOf(in->right);
      return static_cast<int>(n->height) == std::max(hl, hr) + 1 && hl - hr <= 1 && hr - hl <= 1 &&
             n->size == in->left->size + in->right->size;
    };
    return check(check, root_.p);
  }

  // Bytes held by the tree's nodes and their stores (not by what the items
  // point to).
  std::size_t nodeBytes() const {
    std::size_t total = 0;
    auto walk = [&](auto&& self, const Node* n) -> void {
      if (!n) return;
      if (n->height == 0) {
        total += sizeof(Leaf) + leaf(n)->store.heldBytes();
        return;
      }
      total += sizeof(Inner);
      self(self, inner(n)->left);
      self(self, inner(n)->right);
    };
    walk(walk, root_.p);
    return total;
  }

  // Walks the items in order, a leaf at a time.
  class const_iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    reference operator*() const { return leaf_->store.at(i_); }
    pointer operator->() const { return leaf_->store.ptr(i_); }
    const_iterator& operator++() {
      if (++i_ == leaf_->size) {
        start_ += leaf_->size;
        i_ = 0;
        if (start_ < sizeOf(root_.p)) {
          std::size_t k = start_;
          leaf_ = findLeaf(root_.p, k);
        } else {
          leaf_ = nullptr;
        }
      }
      return *this;
    }
    const_iterator operator++(int) {
      auto t = *this;
      ++*this;
      return t;
    }
    std::size_t index() const { return start_ + i_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index() == b.index();
    }

   private:
    friend class Seq;
    Ref root_;  // keeps the version being walked alive
    const Leaf* leaf_ = nullptr;
    std::size_t start_ = 0;
    std::size_t i_ = 0;
  };

  const_iterator iteratorAt(std::size_t i) const {
    const_iterator it;
    it.root_ = root_;
    if (i >= size()) {
      it.start_ = size();
      return it;
    }
    std::size_t k = i;
    it.leaf_ = findLeaf(root_.p, k);
    it.start_ = i - k;
    it.i_ = k;
    return it;
  }
  const_iterator begin() const { return iteratorAt(0); }
  const_iterator end() const { return iteratorAt(size()); }

  // Builds a sequence by appending, filling leaves as it goes.
  class Builder {
   public:
    void push_back(const T& v) {
      if (!cur_ || cur_->size == B) {
        leaves_.emplace_back(new Leaf);
        cur_ = static_cast<Leaf*>(leaves_.back().p);
      }
      cur_->store.put(cur_->size++, v);
    }
    void push_back(T&& v) {
      if (!cur_ || cur_->size == B) {
        leaves_.emplace_back(new Leaf);
        cur_ = static_cast<Leaf*>(leaves_.back().p);
      }
      cur_->store.put(cur_->size++, std::move(v));
    }
    // An item with what its store is told beside it.
    template <class... More>
    void push_back(T&& v, More&&... more) {
      if (!cur_ || cur_->size == B) {
        leaves_.emplace_back(new Leaf);
        cur_ = static_cast<Leaf*>(leaves_.back().p);
      }
      cur_->store.put(cur_->size++, std::move(v), std::forward<More>(more)...);
    }
    // Item i of a leaf, with what its store keeps beside it.
    void copyFrom(const Leaf* l, std::size_t i) {
      if (!cur_ || cur_->size == B) {
        leaves_.emplace_back(new Leaf);
        cur_ = static_cast<Leaf*>(leaves_.back().p);
      }
      cur_->store.copy(cur_->size++, l->store, i);
    }
    std::size_t size() const {
      return leaves_.empty() ? 0 : (leaves_.size() - 1) * B + cur_->size;
    }
    Seq finish() && {
      cur_ = nullptr;
      if (leaves_.empty()) return Seq();
      // Even out the last two leaves so no leaf is tiny.
      if (leaves_.size() >= 2) {
        auto* a = static_cast<Leaf*>(leaves_[leaves_.size() - 2].p);
        auto* b = static_cast<Leaf*>(leaves_.back().p);
        if (b->size < B / 2) {
          const std::size_t total = a->size + b->size, keep = total / 2;
          auto* nb = new Leaf;
          Ref r(nb);
          for (std::size_t i = keep; i < a->size; ++i) nb->store.copy(nb->size++, a->store, i);
          for (std::size_t i = 0; i < b->size; ++i) nb->store.copy(nb->size++, b->store, i);
          a->store.truncate(keep, a->size);
          a->size = keep;
          leaves_.back() = std::move(r);
        }
      }
      for (Ref& r : leaves_) static_cast<Leaf*>(r.p)->summarize();
      return Seq(buildTree(leaves_, 0, leaves_.size()));
    }

   private:
    std::vector<Ref> leaves_;
    Leaf* cur_ = nullptr;
  };
};

template <class T, int B, class S, class St>
bool operator==(const Seq<T, B, S, St>& a, const Seq<T, B, S, St>& b) {
  if (a.sameAs(b)) return true;
  if (a.size() != b.size()) return false;
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++i, ++j)
    if (!(*i == *j)) return false;
  return true;
}

}  // namespace pembit

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
