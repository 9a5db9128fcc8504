// The list division's fast paths, each with the definition's cells and bits.
//
// Dense: the remainder as sums indexed by degree over its whole span, with a flag for each
// degree that holds a cell. A step subtracts each of its products from its own degree, so the
// products of a step may go in any order; across steps, from the highest, each degree sees the
// definition's order. Where the divisor's degrees follow one another, the steps go in blocks of
// consecutive degrees: each step's products on the block's own degrees, which the next steps
// read, are subtracted at once, and those below the block wait for all of the block's steps,
// which then go over them together, a vector of sums held in a register while the steps pass.
// Past a cut-off on the divisor's length, blocks of many more steps go over the degrees below
// them skewed as the product's block (polyp_mult_skewed.h), one load of the divisor a step for
// every vector of sums, while the blocks of a few steps above take the block's own degrees.
//
// Heap (after Monagan and Pearce): the remainder is never stored. Its degrees come from the top
// down, each one's value the dividend's cell (or +0) less every product of a quotient cell by a
// divisor cell that falls on it, taken from a heap (a tree of winners) holding one cursor per
// divisor cell, which walks the quotient as it grows. The cursors on one degree leave in increasing
// degree of their divisor cell, which is decreasing degree of their quotient cell: the definition's
// order. A cursor that has used every quotient cell waits for the next one. The products come out
// in decreasing degree without a walk: the cost grows with the terms, not with the degrees.
#include "common/simd.h"
#include "common/vector_width.h"
#include "polyp_divide.h"
#include "polyp_mult_skewed.h"
#include "polyp_scratch.h"
#include "polyp_walk.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace polyp::detail {

namespace {

// The divisor's cells after the leading one.
std::pmr::vector<Monome> rest_of(const DivisionShape &shape, std::pmr::memory_resource *memory) {
    std::pmr::vector<Monome> rest(memory);
    rest.reserve(static_cast<std::size_t>(shape.rest));
    for (const Cellule *cell = shape.lead->lien; cell != nullptr; cell = next_cell(cell))
        rest.push_back(cell->element);
    return rest;
}

using polynomes::detail::Lanes16;
using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;
using polynomes::detail::load;
using polynomes::detail::store;

// Vectors of sums held at once while a block's steps go by, each a chain of subtractions, as
// many as keep the adder busy and fit in the vector registers with the broadcast factor and
// one product: 10 of the 16 of x86-64, all 8 of i386 (measured on x86-64, dense A·B / B of
// 10000 terms against the product it undoes: 4 vectors 1.31x, 8 vectors 1.20x).
#if defined(__x86_64__)
constexpr int vectors_at_once = 8;
#else
constexpr int vectors_at_once = 6;
#endif

// A step of a block: its quotient coefficient, and the slot of its lowest product.
struct Step {
    float q;
    std::ptrdiff_t first;
};

// One step's products on the slots from `from` to `to`, a vector at a time, then one by one.
template <class Lanes>
__attribute__((always_inline)) inline void subtract_row(float *__restrict s,
                                                        const float *__restrict b, Step step,
                                                        std::ptrdiff_t from, std::ptrdiff_t to) {
    constexpr std::ptrdiff_t width = sizeof(Lanes) / sizeof(float);
    const Lanes q = step.q - Lanes{};
    std::ptrdiff_t x = from;
    for (; x + width <= to; x += width) {
        Lanes a, factor;
        load(a, s + x);
        load(factor, b + (x - step.first));
        store(s + x, a - q * factor);
    }
    for (; x < to; ++x)
        s[x] = s[x] - step.q * b[x - step.first];
}

// Subtracts every step's products q·b[t] from the sums s[first + t], t below m, on the slots
// from `begin` to below `end`, each slot taking the steps in their order. Steps come in decreasing
// degree, so slots from the first step's first to the last step's first + m meet every step: there
// the sums are held in vectors, vectors_at_once at a time, while the steps go by; the few at either
// edge go step after step.
template <class Lanes>
__attribute__((always_inline)) inline void
apply_steps(float *__restrict s, const float *__restrict b, std::ptrdiff_t m, const Step *steps,
            std::size_t count, std::ptrdiff_t begin, std::ptrdiff_t end) {
    constexpr std::ptrdiff_t width = sizeof(Lanes) / sizeof(float);
    constexpr std::ptrdiff_t at_once = vectors_at_once * width;
    // Step after step over a stretch of slots: each slot still takes them in their order.
    const auto one_by_one = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        for (std::size_t j = 0; j < count; ++j)
            subtract_row<Lanes>(s, b, steps[j], std::max(from, steps[j].first),
                                std::min(to, steps[j].first + m));
    };
    const std::ptrdiff_t lowest = std::max(steps[count - 1].first, begin);
    const std::ptrdiff_t all_from = std::max(lowest, std::min(steps[0].first, end));
    const std::ptrdiff_t all_to = std::max(all_from, std::min(steps[count - 1].first + m, end));
    one_by_one(lowest, all_from);
    std::ptrdiff_t x = all_from;
    for (; x + at_once <= all_to; x += at_once) {
        Lanes a[vectors_at_once];
#pragma GCC unroll 8
        for (int v = 0; v < vectors_at_once; ++v)
            load(a[v], s + x + v * width);
        for (std::size_t j = 0; j < count; ++j) {
            const Lanes q = steps[j].q - Lanes{};
            const float *row = b + (x - steps[j].first);
#pragma GCC unroll 8
            for (int v = 0; v < vectors_at_once; ++v) {
                Lanes factor;
                load(factor, row + v * width);
                a[v] = a[v] - q * factor;
            }
        }
#pragma GCC unroll 8
        for (int v = 0; v < vectors_at_once; ++v)
            store(s + x + v * width, a[v]);
    }
    for (; x + width <= all_to; x += width) { // what is left, a vector at a time
        Lanes a;
        load(a, s + x);
        for (std::size_t j = 0; j < count; ++j) {
            Lanes factor;
            load(factor, b + (x - steps[j].first));
            a = a - (steps[j].q - Lanes{}) * factor;
        }
        store(s + x, a);
    }
    one_by_one(x, std::min(steps[0].first + m, end));
}

void subtract_row_sse(float *s, const float *b, Step step, std::ptrdiff_t from, std::ptrdiff_t to) {
    subtract_row<Lanes4>(s, b, step, from, to);
}
__attribute__((target("avx2"))) void subtract_row_avx2(float *s, const float *b, Step step,
                                                       std::ptrdiff_t from, std::ptrdiff_t to) {
    subtract_row<Lanes8>(s, b, step, from, to);
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void
subtract_row_avx512(float *s, const float *b, Step step, std::ptrdiff_t from, std::ptrdiff_t to) {
    subtract_row<Lanes16>(s, b, step, from, to);
}
#endif

void apply_steps_sse(float *s, const float *b, std::ptrdiff_t m, const Step *steps,
                     std::size_t count, std::ptrdiff_t begin, std::ptrdiff_t end) {
    apply_steps<Lanes4>(s, b, m, steps, count, begin, end);
}
__attribute__((target("avx2"))) void apply_steps_avx2(float *s, const float *b, std::ptrdiff_t m,
                                                      const Step *steps, std::size_t count,
                                                      std::ptrdiff_t begin, std::ptrdiff_t end) {
    apply_steps<Lanes8>(s, b, m, steps, count, begin, end);
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void apply_steps_avx512(float *s, const float *b,
                                                           std::ptrdiff_t m, const Step *steps,
                                                           std::size_t count, std::ptrdiff_t begin,
                                                           std::ptrdiff_t end) {
    apply_steps<Lanes16>(s, b, m, steps, count, begin, end);
}
#endif

// Vectors of sums a skewed block of the division holds: 4, whose ramps are short (dense 10^4
// by 10^4 in groups of 512 steps, 64-bit, 16 lanes: 1.81-1.85 ms with 4, 2.09-2.19 with 6,
// 2.50-2.52 with 8).
constexpr int division_skewed_vectors = 4;

// The skewed block subtracting its products, s - q·b as in the kernels above (s + -(q·b) would
// flip a NaN product's sign), +0.0 for the products left out. GCC folds the quotient's
// broadcast into the multiply, which then takes the divisor's coefficient as its first operand:
// of two NaNs it keeps that one's, where the kernels above keep the quotient's (which NaN comes
// of two is the compiler's choice of operand order throughout).
//
// A run of `cells` steps whose firsts go down by one from `first`, quotients q[0..cells-1]
// (skewed_margin floats readable either side), on the slots below `end`: slot x takes
// q[u]·b[x - first + u] for u in turn where 0 <= x - first + u < m. The slots from `end` up to
// the last block of sums' end are written with anything (they are the steps' own, done with).
template <class Lanes>
__attribute__((always_inline)) inline void
subtract_skewed(float *s, const float *b, int m, const float *q, int cells, int first, int end) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    const int from = (first - (cells - 1)) / width * width, to = std::min(first + m, end);
    if (from < to)
        add_skewed<Lanes, 1, division_skewed_vectors, true>(b, m, q, cells, first, from, to, s);
}

__attribute__((target("avx2"))) void subtract_skewed_avx2(float *s, const float *b, int m,
                                                          const float *q, int cells, int first,
                                                          int end) {
    subtract_skewed<Lanes8>(s, b, m, q, cells, first, end);
}
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void subtract_skewed_avx512(float *s, const float *b, int m,
                                                               const float *q, int cells, int first,
                                                               int end) {
    subtract_skewed<Lanes16>(s, b, m, q, cells, first, end);
}
#endif

// One step's products, and a block's steps below it, at the width chosen.
void subtract_row_at(int lanes, float *s, const float *b, Step step, std::ptrdiff_t from,
                     std::ptrdiff_t to) {
#if defined(__x86_64__)
    if (lanes == 16)
        return subtract_row_avx512(s, b, step, from, to);
#endif
    if (lanes == 8)
        return subtract_row_avx2(s, b, step, from, to);
    subtract_row_sse(s, b, step, from, to);
}
void apply_steps_at(int lanes, float *s, const float *b, std::ptrdiff_t m, const Step *steps,
                    std::size_t count, std::ptrdiff_t begin, std::ptrdiff_t end) {
#if defined(__x86_64__)
    if (lanes == 16)
        return apply_steps_avx512(s, b, m, steps, count, begin, end);
#endif
    if (lanes == 8)
        return apply_steps_avx2(s, b, m, steps, count, begin, end);
    apply_steps_sse(s, b, m, steps, count, begin, end);
}
// A skewed run at 8 or 16 lanes.
void subtract_skewed_at(int lanes, float *s, const float *b, int m, const float *q, int cells,
                        int first, int end) {
#if defined(__x86_64__)
    if (lanes == 16)
        return subtract_skewed_avx512(s, b, m, q, cells, first, end);
#else
    (void)lanes; // 8: i386 has no AVX-512 path
#endif
    subtract_skewed_avx2(s, b, m, q, cells, first, end);
}

// Steps taken together where the divisor's degrees follow one another, from this many cells
// of the divisor on: each step makes its products on the block's own degrees, and those at the
// block's edges, one step after another, and the rest a vector at a time (measured, dense A·B /
// B, the division against the product it undoes: 10000 terms 1.4x in blocks against 6.1x one
// step at a time, 1000 terms 1.3x against 3.9x, 100 terms 1.1x against 1.2x).
constexpr int steps_at_once = 32;
constexpr std::size_t steps_at_once_min_cells = 16;

} // namespace

int divide_widest_lanes() { return polynomes::detail::widest_float_lanes(); }

void divise_dense(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R, int lanes) {
    const Monome lead = shape.lead->element;
    const float inverse = exact_inverse(lead.coeff);
    const int low = shape.lowest;
    const auto span = static_cast<std::size_t>(shape.span());
    const auto m = static_cast<std::size_t>(shape.rest);
    Scratch scratch;
    // The sums from a vector's boundary, with room past the span for a skewed block's last
    // vectors; the divisor's coefficients with a vector's floats either side, which its ramps
    // read and leave out.
    constexpr std::size_t widest = 16;
    std::pmr::vector<float> sums(span + skewed_margin + 2 * widest, 0.0f, &scratch.memory);
    float *const __restrict s =
        sums.data() +
        (widest - reinterpret_cast<std::uintptr_t>(sums.data()) / sizeof(float) % widest);
    std::pmr::vector<unsigned char> held(span, 0, &scratch.memory);
    // The divisor's cells after the leading one, and their coefficients from the lowest up.
    std::pmr::vector<Monome> rest(m, Monome{}, &scratch.memory);
    std::pmr::vector<float> upward(m + 2 * widest, 0.0f, &scratch.memory);
    {
        // Both lists in one loop: each walk waits on its loads, and two of them overlap.
        const Cellule *cell = P1, *other = shape.lead->lien;
        for (std::size_t t = 0; cell != nullptr || other != nullptr;) {
            if (cell != nullptr) {
                const auto at = static_cast<std::size_t>(cell->element.degre - low);
                s[at] = cell->element.coeff;
                held[at] = 1;
                cell = next_cell(cell);
            }
            if (other != nullptr) {
                rest[t] = other->element;
                upward[widest + m - 1 - t] = other->element.coeff;
                ++t;
                other = next_cell(other);
            }
        }
    }
    // Where the divisor's degrees follow one another, the blocks below use upward.
    const bool consecutive =
        m > 0 && rest.front().degre - rest.back().degre == static_cast<int>(m) - 1;
    const int rest_low = m > 0 ? rest.back().degre : 0;

    const float *const __restrict b = upward.data() + widest;
    if (!consecutive) {
        for (int k = shape.top; k >= lead.degre; --k) {
            const auto at = static_cast<std::size_t>(k - low);
            if (held[at] == 0 || s[at] == 0.0f)
                continue;
            const float q = divided(s[at], lead.coeff, inverse);
            Q.append(q, k - lead.degre);
            const std::ptrdiff_t base = std::ptrdiff_t{k} - lead.degre - low;
            for (const Monome &cell : rest) {
                const std::ptrdiff_t to = base + cell.degre;
                s[to] = s[to] - q * cell.coeff;
                held[static_cast<std::size_t>(to)] = 1;
            }
        }
    } else {
        // Blocks of consecutive degrees, from the top. Each step subtracts at once its products
        // on the block's own degrees, which the next steps read; those below the block wait,
        // and all the block's steps go over them together, in their order on every degree.
        // Where the divisor's second cell is one degree below its leading one, a step's
        // highest product falls on the next step's sum: that one is subtracted first and
        // handed on in a register, the serial chain a division, a product and a subtraction.
        const int block = m >= steps_at_once_min_cells ? steps_at_once : 1;
        const bool adjacent = rest.front().degre == lead.degre - 1;
        std::pmr::vector<Step> steps(&scratch.memory);
        // Past the cut-off, blocks of `group` steps, whose products below them go skewed;
        // else a group is one block.
        const bool skewed = division_skewed_groups && lanes >= 8 && m >= division_skewed_min_rest;
        const int group = !skewed                          ? block
                          : m >= division_skewed_long_rest ? division_skewed_long_steps
                                                           : division_skewed_steps;
        steps.reserve(static_cast<std::size_t>(group));
        // A run's quotients, with the skewed block's margin either side.
        std::pmr::vector<float> run(skewed ? group + 2 * skewed_margin : 0, 0.0f, &scratch.memory);
        const auto m_signed = static_cast<std::ptrdiff_t>(m);
        const float b_top = b[m - 1];
        auto flagged_from = static_cast<std::ptrdiff_t>(span); // the steps' flags lie above
        for (std::int64_t g0 = shape.top; g0 >= lead.degre; g0 -= group) {
            const int g_end = static_cast<int>(std::max<std::int64_t>(g0 - group + 1, lead.degre));
            const std::ptrdiff_t below = std::ptrdiff_t{g_end} - low; // the slots below the group
            steps.clear();
            for (std::int64_t k0 = g0; k0 >= g_end; k0 -= block) {
                const int k_end = static_cast<int>(std::max<std::int64_t>(k0 - block + 1, g_end));
                const std::ptrdiff_t window = std::ptrdiff_t{k_end} - low;
                const std::size_t block_from = steps.size();
                float c = s[k0 - low]; // the sum of degree k, every product above it subtracted
                for (int k = static_cast<int>(k0);; --k) {
                    const bool last = k == k_end;
                    const std::ptrdiff_t at = std::ptrdiff_t{k} - low;
                    // The next degree's sum before this step's products, which come after all
                    // others' on it.
                    float next = last ? 0.0f : s[at - 1];
                    if (held[static_cast<std::size_t>(at)] != 0 && c != 0.0f) {
                        const float q = divided(c, lead.coeff, inverse);
                        const std::ptrdiff_t first = at - lead.degre + rest_low;
                        std::ptrdiff_t to = first + m_signed;
                        if (adjacent && !last) {
                            next = next - q * b_top;
                            --to; // its sum goes on in next alone: no step reads it again
                        }
                        // Its cell now: taking it fills the time the chain's division leaves
                        // idle (taken after the steps, the division of 100 terms by 100 took 8%
                        // longer).
                        Q.append(q, k - lead.degre);
                        // The flags of the degrees it reaches below the last step's: those
                        // above are set already (msvcrt's memset, called for every step's m,
                        // cost as much as the products under Wine). Mostly one flag, set in
                        // place.
                        const std::ptrdiff_t flag_to = std::min(flagged_from, first + m_signed);
                        if (flag_to - first == 1)
                            held[static_cast<std::size_t>(first)] = 1;
                        else if (first < flag_to)
                            std::memset(held.data() + first, 1,
                                        static_cast<std::size_t>(flag_to - first));
                        flagged_from = std::min(flagged_from, first);
                        // Its other products on the block's own degrees, which the next steps
                        // read, now.
                        const Step step{q, first};
                        subtract_row_at(lanes, s, b, step, std::max(first, window), to);
                        steps.push_back(step);
                    }
                    if (last)
                        break;
                    c = next;
                }
                // The block's products on the group's degrees below it.
                if (steps.size() > block_from && below < window)
                    apply_steps_at(lanes, s, b, m_signed, steps.data() + block_from,
                                   steps.size() - block_from, below, window);
            }
            if (steps.empty())
                continue;
            if (!skewed) {
                apply_steps_at(lanes, s, b, m_signed, steps.data(), steps.size(), 0, below);
                continue;
            }
            // Below the group, run after run of steps whose firsts follow one another (a step
            // left out, its degree without a cell or its sum 0, ends one): each slot takes the
            // runs in turn, and in each its steps in turn.
            for (std::size_t j0 = 0; j0 < steps.size();) {
                std::size_t j1 = j0 + 1;
                while (j1 < steps.size() && steps[j1].first == steps[j1 - 1].first - 1)
                    ++j1;
                if (j1 - j0 < division_skewed_min_run) {
                    apply_steps_at(lanes, s, b, m_signed, steps.data() + j0, j1 - j0, 0, below);
                } else {
                    float *const q = run.data() + skewed_margin;
                    for (std::size_t j = j0; j < j1; ++j)
                        q[j - j0] = steps[j].q;
                    subtract_skewed_at(lanes, s, b, static_cast<int>(m), q,
                                       static_cast<int>(j1 - j0), static_cast<int>(steps[j0].first),
                                       static_cast<int>(below));
                }
                j0 = j1;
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

// The cursors' keys in a tree of winners: leaves k..2k-1 hold them, each node above the larger
// of its two children, the root (node 1) the largest; a key of 0 is a cursor that waits. Any
// cursor's key may change, a waiting one's too, and the path above it is played again, each
// match a maximum without a branch, on a path known in advance (random keys would make a binary
// heap's every comparison a coin toss).
class Winners {
  public:
    explicit Winners(std::size_t cursors)
        : k(cursors), nodes(std::max<std::size_t>(2 * cursors, 2), 0) {}
    std::uint64_t top() const { return nodes[1]; }
    void set(std::uint32_t cursor, std::uint64_t key) {
        std::size_t x = k + cursor;
        nodes[x] = key;
        for (; x > 1; x >>= 1)
            nodes[x >> 1] = std::max(nodes[x], nodes[x ^ 1]);
    }

  private:
    std::size_t k;
    std::vector<std::uint64_t> nodes;
};

} // namespace

void divise_heap(Polynome P1, const DivisionShape &shape, NewList &Q, NewList &R) {
    const Monome lead = shape.lead->element;
    Scratch scratch;
    const std::pmr::vector<Monome> rest = rest_of(shape, &scratch.memory);
    std::vector<Monome> quotient;
    std::vector<std::uint32_t> at(rest.size(), 0); // each cursor's next quotient cell
    std::vector<std::uint32_t> waiting(rest.size());
    for (std::uint32_t j = 0; j < waiting.size(); ++j)
        waiting[j] = j;
    Winners heap(rest.size());

    const Cellule *next = P1; // the dividend's next cell
    while (next != nullptr || heap.top() != 0) {
        int e = next != nullptr ? next->element.degre : INT_MIN;
        if (heap.top() != 0)
            e = std::max(e, degree_of(heap.top()));
        float c = 0.0f;
        if (next != nullptr && next->element.degre == e) {
            c = next->element.coeff;
            next = next->lien;
        }
        for (std::uint64_t top = heap.top(); top != 0 && degree_of(top) == e; top = heap.top()) {
            const std::uint32_t j = cursor_of(top);
            c = c - quotient[at[j]].coeff * rest[j].coeff;
            if (++at[j] < quotient.size()) {
                heap.set(j, key(quotient[at[j]].degre + rest[j].degre, j));
            } else {
                heap.set(j, 0);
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
            heap.set(j, key(term.degre + rest[j].degre, j));
        }
        waiting.clear();
    }
}

} // namespace polyp::detail
