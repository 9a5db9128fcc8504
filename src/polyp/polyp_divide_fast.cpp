// The list division's fast paths, each with the definition's cells and bits.
//
// Dense: the remainder as sums indexed by degree over its whole span, with a flag for each
// degree that holds a cell. A step subtracts each of its products from its own degree, so the
// products of a step may go in any order, a vector at a time where the divisor's degrees follow
// one another; across steps, from the highest, each degree sees the definition's order.
//
// Heap (after Monagan and Pearce): the remainder is never stored. Its degrees come from the top
// down, each one's value the dividend's cell (or +0) less every product of a quotient cell by a
// divisor cell that falls on it, taken from a heap holding one cursor per divisor cell, which
// walks the quotient as it grows. The cursors on one degree leave in increasing degree of their
// divisor cell, which is decreasing degree of their quotient cell: the definition's order. A
// cursor that has used every quotient cell waits for the next one. The products come out in
// decreasing degree without a walk: the cost grows with the terms, not with the degrees.
#include "polyp_divide.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace polyp::detail {

namespace {

// The divisor's cells after the leading one.
std::vector<Monome> rest_of(const DivisionShape &shape) {
    std::vector<Monome> rest;
    rest.reserve(static_cast<std::size_t>(shape.rest));
    for (const Cellule *cell = shape.lead->lien; cell != nullptr; cell = cell->lien)
        rest.push_back(cell->element);
    return rest;
}

} // namespace

void divise_dense(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R) {
    const Monome lead = shape.lead->element;
    const int low = shape.lowest;
    const auto span = static_cast<std::size_t>(shape.span());
    std::vector<float> sums(span, 0.0f);
    std::vector<unsigned char> held(span, 0);
    for (const Cellule *cell = P1; cell != nullptr; cell = cell->lien) {
        const auto at = static_cast<std::size_t>(cell->element.degre - low);
        sums[at] = cell->element.coeff;
        held[at] = 1;
    }
    const std::vector<Monome> rest = rest_of(shape);
    // Where the divisor's degrees follow one another, its coefficients from the lowest up.
    const std::size_t m = rest.size();
    const bool consecutive =
        m > 0 && rest.front().degre - rest.back().degre == static_cast<int>(m) - 1;
    std::vector<float> upward(consecutive ? m : 0);
    for (std::size_t t = 0; t < upward.size(); ++t)
        upward[t] = rest[m - 1 - t].coeff;
    const int rest_low = m > 0 ? rest.back().degre : 0;

    float *const __restrict s = sums.data();
    const float *const __restrict b = upward.data();
    for (int k = shape.top; k >= lead.degre; --k) {
        const auto at = static_cast<std::size_t>(k - low);
        if (held[at] == 0 || s[at] == 0.0f)
            continue;
        const float q = s[at] / lead.coeff;
        Q.append(q, k - lead.degre);
        // The products' sums lie at base + the divisor cell's degree, never below 0.
        const std::ptrdiff_t base = std::ptrdiff_t{k} - lead.degre - low;
        if (consecutive) {
            const std::ptrdiff_t first = base + rest_low; // base alone may be below 0
            float *const to = s + first;
            for (std::size_t t = 0; t < m; ++t)
                to[t] = to[t] - q * b[t];
            std::memset(held.data() + first, 1, m);
        } else {
            for (const Monome &cell : rest) {
                const std::ptrdiff_t to = base + cell.degre;
                s[to] = s[to] - q * cell.coeff;
                held[static_cast<std::size_t>(to)] = 1;
            }
        }
    }
    for (int d = std::min(shape.top, lead.degre - 1); d >= low; --d) {
        const auto at = static_cast<std::size_t>(d - low);
        if (held[at] != 0)
            R.append(s[at], d);
    }
}

namespace {

// A cursor's key: the degree of its next product above, and below its divisor cell's index
// plus 1, so that on one degree the later divisor cell, of lower degree, comes first.
std::uint64_t key(int degree, std::uint32_t cursor) {
    return std::uint64_t{static_cast<std::uint32_t>(degree)} << 32 | (cursor + 1);
}
int degree_of(std::uint64_t key) { return static_cast<int>(key >> 32); }
std::uint32_t cursor_of(std::uint64_t key) { return static_cast<std::uint32_t>(key) - 1; }

// A binary heap of keys, the largest on top.
class Heap {
  public:
    explicit Heap(std::size_t capacity) { keys.reserve(capacity); }
    bool empty() const { return keys.empty(); }
    std::uint64_t top() const { return keys.front(); }

    void push(std::uint64_t key) {
        std::size_t x = keys.size();
        keys.push_back(key);
        while (x > 0) {
            const std::size_t parent = (x - 1) / 2;
            if (keys[parent] >= key)
                break;
            keys[x] = keys[parent];
            x = parent;
        }
        keys[x] = key;
    }
    // The top key gives way to `key`, lower.
    void replace_top(std::uint64_t key) { sift_down(0, key); }
    void pop() {
        const std::uint64_t last = keys.back();
        keys.pop_back();
        if (!keys.empty())
            sift_down(0, last);
    }

  private:
    void sift_down(std::size_t x, std::uint64_t key) {
        const std::size_t n = keys.size();
        for (;;) {
            std::size_t child = 2 * x + 1;
            if (child >= n)
                break;
            if (child + 1 < n && keys[child + 1] > keys[child])
                ++child;
            if (keys[child] <= key)
                break;
            keys[x] = keys[child];
            x = child;
        }
        keys[x] = key;
    }

    std::vector<std::uint64_t> keys;
};

} // namespace

void divise_heap(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R) {
    const Monome lead = shape.lead->element;
    const std::vector<Monome> rest = rest_of(shape);
    std::vector<Monome> quotient;
    std::vector<std::uint32_t> at(rest.size(), 0); // each cursor's next quotient cell
    std::vector<std::uint32_t> waiting(rest.size());
    for (std::uint32_t j = 0; j < waiting.size(); ++j)
        waiting[j] = j;
    Heap heap(rest.size());

    const Cellule *next = P1; // the dividend's next cell
    while (next != nullptr || !heap.empty()) {
        int e = next != nullptr ? next->element.degre : INT_MIN;
        if (!heap.empty())
            e = std::max(e, degree_of(heap.top()));
        float c = 0.0f;
        if (next != nullptr && next->element.degre == e) {
            c = next->element.coeff;
            next = next->lien;
        }
        while (!heap.empty() && degree_of(heap.top()) == e) {
            const std::uint32_t j = cursor_of(heap.top());
            c = c - quotient[at[j]].coeff * rest[j].coeff;
            if (++at[j] < quotient.size()) {
                heap.replace_top(key(quotient[at[j]].degre + rest[j].degre, j));
            } else {
                heap.pop();
                waiting.push_back(j);
            }
        }
        if (e < lead.degre) {
            R.append(c, e);
            continue;
        }
        if (c == 0.0f)
            continue;
        const Monome term{c / lead.coeff, e - lead.degre};
        Q.append(term.coeff, term.degre);
        quotient.push_back(term);
        const auto newest = static_cast<std::uint32_t>(quotient.size() - 1);
        for (const std::uint32_t j : waiting) {
            at[j] = newest;
            heap.push(key(term.degre + rest[j].degre, j));
        }
        waiting.clear();
    }
}

} // namespace polyp::detail
