// The list product summed in a dense accumulator indexed by degree, one window of degrees at a
// time from the top, so that its memory is bounded however wide the span. Each sum starts at
// -0.0, which leaves the first product as it is (x + -0 == x for every x), as a new cell does,
// and takes its products in the order of P2's cells.
//
// In a window, the cells of one operand (the outer one) come one after another, each against a
// run of the other's (the inner one): each window costs a step per outer cell, so the shorter
// operand is the outer one. P2 outer, in its order, adds each degree's products in P2's order;
// P1 outer must then come from its last cell up, since on one degree later cells of P2 meet
// earlier cells of P1 (both lists' degrees decrease).
#include "common/simd.h"
#include "polyp_kernels.h"
#include "polyp_mult_skewed.h"
#include "polyp_scratch.h"
#include "polyp_split.h"
#include "polyp_walk.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <type_traits>
#include <vector>

namespace polyp::detail {

namespace {

using polynomes::detail::IntsOf;
using polynomes::detail::Lanes16;
using polynomes::detail::Lanes4;
using polynomes::detail::Lanes8;
using polynomes::detail::load;
using polynomes::detail::store;

using Places = std::pmr::vector<int>; // for each outer cell, its walk's next inner cell

// The outer cells begin..end-1 are the ones a window goes over: those outside have no product
// left in the range asked.
struct Live {
    std::size_t begin, end;
};

// Outer cells at once, and sums at once in vectors, in the consecutive kernel: as many as keep
// every sum and factor in the vector registers (16 of them on x86-64, 32 with AVX-512, 8 on
// i386). The same counts at every width: more outer cells at once with AVX-512 would not change
// the bits, as each sum still takes its runs in order, but did not pay.
#if defined(__x86_64__)
constexpr int outer_at_once = 10, vectors_at_once = 4;
#else
constexpr int outer_at_once = 4, vectors_at_once = 2;
#endif

// The skewed block at 8 and 16 lanes (polyp_mult_skewed.h); 4 lanes keep the runs' blocks.
// Runs shorter than skewed_narrow_below cells take blocks of 4 vectors, whose ramps are half as
// long: at 100 x 100 terms 1.41-1.46 against 1.65-1.73 us; at 1000 and above no change
// (bench/README.md, "The skewed block").
constexpr int skewed_narrow_below = 256;
template <class Lanes> constexpr bool use_skewed() { return sizeof(Lanes) >= 32; }

// The widest vector, in floats and in bytes: the window's sums start on its boundary.
#if defined(__x86_64__)
constexpr int widest_lanes = 16;
#else
constexpr int widest_lanes = 8;
#endif
constexpr std::size_t widest_bytes = widest_lanes * sizeof(float);

// The floats a masked block of the widest vectors may load beyond either end of the inner
// coefficients or of a window's sums, into lanes it leaves out, and one vector more.
constexpr int vector_margin = (vectors_at_once + 1) * widest_lanes;
static_assert(vector_margin <= term_arrays_margin && skewed_margin <= term_arrays_margin,
              "the caller's copies are read with either margin");

// The least |x| of x[0..n) but NaN, +inf if none. In floats, whose order their doubles keep, and
// on independent chains that take vectors, not one chain of minima a term long: from the low
// product's copies of 100 x 100 terms, 0.78 -> 0.73 us on x86-64, 1.24 -> 1.10 us on i386.
double least_magnitude(const float *x, std::size_t n) {
    typedef typename IntsOf<Lanes4>::type Ints;
    constexpr std::size_t width = 4, chains = 4;
    const auto take = [](Lanes4 a, Lanes4 least_here) {
        Ints bits;
        std::memcpy(&bits, &a, sizeof bits);
        bits &= INT_MAX; // |a|
        std::memcpy(&a, &bits, sizeof a);
        return a < least_here ? a : least_here; // a NaN is never less
    };
    Lanes4 least[chains];
    for (Lanes4 &l : least)
        l = Lanes4{} + HUGE_VALF;
    std::size_t k = 0;
    for (; k + width * chains <= n; k += width * chains)
        for (std::size_t c = 0; c < chains; ++c) {
            Lanes4 a;
            load(a, x + k + c * width);
            least[c] = take(a, least[c]);
        }
    float all = HUGE_VALF;
    for (const Lanes4 &l : least)
        for (std::size_t lane = 0; lane < width; ++lane)
            all = std::min(all, l[lane]);
    for (; k < n; ++k)
        all = std::min(all, std::fabs(x[k])); // std::min keeps `all` against a NaN
    return static_cast<double>(all);
}

// One operand's terms, copied out of the cells for quick access, or out of a copy the caller's
// walk made, in the cells' order or the reverse; the coefficients have `margin` zeros before and
// after them. A copy in the cells' order is read where it is, its margins being zeros already.
struct Terms {
    std::pmr::vector<float> padded; // empty where the caller's copy is read
    const float *coeff;
    std::pmr::vector<int> degree; // room for one more, the inner terms' end
    double smallest;              // the least |coefficient| but NaN, whose products are never 0

    Terms(const Terms &) = delete; // coeff points into padded
    Terms(const Cellule *cell, std::int64_t n, bool reversed, int margin,
          std::pmr::memory_resource *memory)
        : Terms(n, true, margin, memory) {
        float *const to = padded.data() + margin;
        for (std::size_t k = 0; cell != nullptr; cell = next_cell(cell), ++k)
            put(to, reversed ? static_cast<std::size_t>(n) - 1 - k : k, cell->element);
        smallest = least_magnitude(to, static_cast<std::size_t>(n));
    }
    Terms(const TermArrays *from, std::int64_t n, bool reversed, int margin,
          std::pmr::memory_resource *memory)
        : Terms(n, reversed, margin, memory) {
        const auto cells = static_cast<std::size_t>(n);
        if (reversed) {
            float *const to = padded.data() + margin;
            for (std::size_t k = 0; k < cells; ++k)
                put(to, cells - 1 - k, Monome{from->coeff[k], from->degree[k]});
        } else {
            coeff = from->coeff;
            std::copy_n(from->degree, cells, degree.data());
        }
        smallest = least_magnitude(coeff, cells);
    }

  private:
    Terms(std::int64_t n, bool copied, int margin, std::pmr::memory_resource *memory)
        : padded(copied ? static_cast<std::size_t>(n + 2 * margin) : 0, 0.0f, memory),
          coeff(copied ? padded.data() + margin : nullptr), degree(memory) {
        degree.reserve(static_cast<std::size_t>(n) + 1);
        degree.resize(static_cast<std::size_t>(n));
    }
    void put(float *to, std::size_t at, Monome term) {
        to[at] = term.coeff;
        degree[at] = term.degre;
    }
};

int outer_step_of(const std::pmr::vector<int> &degree) {
    const std::int64_t cells = static_cast<std::int64_t>(degree.size());
    const std::int64_t rise = std::int64_t{degree.back()} - degree.front();
    return cells > 1 && (rise == cells - 1 || rise == 1 - cells) ? (rise > 0 ? 1 : -1) : 0;
}

struct Operands {
    bool p2_outer;
    Terms inner, outer; // the inner terms end with a degree of INT_MIN, below any window
    int n_inner;
    // The inner degrees follow one another: the products of one outer cell fall on consecutive
    // sums.
    bool consecutive;
    // +1 or -1 where the outer degrees follow one another too, in the outer cells' order, and
    // are more than one: the skewed block's run is then every outer cell the window reaches.
    int outer_step;
    // No product can be +-0 (no zero factor, none small enough to underflow), so a sum that
    // received a product is never -0, and the sums themselves tell which degrees were formed.
    bool sums_tell;

    // From the cells (Source = Polynome) or from copies of them (const TermArrays *).
    template <class Source>
    Operands(Source P1, Source P2, const ProductShape &shape, std::pmr::memory_resource *memory)
        : p2_outer(shape.n2 <= shape.n1),
          inner(p2_outer ? P1 : P2, p2_outer ? shape.n1 : shape.n2, false, vector_margin, memory),
          outer(p2_outer ? P2 : P1, p2_outer ? shape.n2 : shape.n1, !p2_outer, skewed_margin,
                memory),
          n_inner(static_cast<int>(inner.degree.size())),
          consecutive(inner.degree.front() - inner.degree.back() == n_inner - 1),
          outer_step(outer_step_of(outer.degree)),
          sums_tell(inner.smallest * outer.smallest >= 0x1p-149) {
        inner.degree.push_back(INT_MIN);
    }
};

// The sums of the degrees top down to bottom: sum[top - d] is the sum of degree d, and where
// the sums cannot tell, formed[top - d] says whether degree d received a product.
// The sums start on a boundary of the widest vector, with vector_margin floats of room before
// and after.
struct Window {
    int top, bottom;
    std::pmr::vector<float> padded;
    float *sum;
    std::pmr::vector<unsigned char> formed;

    Window(int width, bool sums_tell, std::pmr::memory_resource *memory)
        : top(0), bottom(0),
          padded(static_cast<std::size_t>(width + 2 * vector_margin + widest_lanes + skewed_margin),
                 0.0f, memory),
          sum(aligned(padded.data() + vector_margin)),
          formed(sums_tell ? 0 : static_cast<std::size_t>(width), 0, memory) {}
    Window(const Window &) = delete; // sum points into padded

    static float *aligned(float *at) {
        const auto misplaced = reinterpret_cast<std::uintptr_t>(at) % widest_bytes;
        return at + (widest_bytes - misplaced) % widest_bytes / sizeof(float);
    }
};

// Each window costs a step per outer cell: a window of at least span / n_inner degrees keeps
// those steps fewer than the products.
int window_width(const ProductShape &shape, const Operands &ops) {
    const std::int64_t wanted =
        std::max<std::int64_t>(dense_window, shape.span() / ops.n_inner + 1);
    return static_cast<int>(std::min({shape.span(), wanted, std::int64_t{dense_widest_window}}));
}

// The factor in every lane, as it is: Lanes{} + x would make a -0 +0.
template <class Lanes> std::array<float, sizeof(Lanes) / sizeof(float)> splat(float x) {
    std::array<float, sizeof(Lanes) / sizeof(float)> lanes;
    lanes.fill(x);
    return lanes;
}

// Where the products of one outer cell with the inner cells first.. fall in the window, when the
// inner degrees follow one another: inner cell k's on sum offset + k, for k in first..end-1.
struct Run {
    float c;
    int offset, first, end;
};

Run run_of(const Operands &ops, std::size_t j, int first, const Window &w) {
    const int shift = ops.outer.degree[j];
    const int top_inner = ops.inner.degree.front();
    const int end = static_cast<int>(
        std::min<std::int64_t>(ops.n_inner, std::int64_t{top_inner} + shift - w.bottom + 1));
    return {ops.outer.coeff[j], w.top - (top_inner + shift), first, end};
}

// The vectors of sums from t on, `vectors` of them, each loaded once, given in turn the products
// of every run that reaches it, only on the degrees of its run from `lo` up to `hi` - 1, and
// stored once. The other lanes receive -0.0, which leaves any sum as it is (x + -0 == x); their
// products come from the inner terms' margins or from terms of other degrees, and are dropped.
template <class Lanes, int vectors>
__attribute__((always_inline)) inline void add_masked(const float *a, const Run *runs, int n, int t,
                                                      int lo, int hi, float *s) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    typedef typename IntsOf<Lanes>::type Ints;
    Ints lane, minus_zero;
    for (int k = 0; k < width; ++k) {
        lane[k] = k;
        minus_zero[k] = INT_MIN; // the bits of -0.0f
    }
    Lanes sums[vectors];
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v)
        load(sums[v], s + t + v * width);
    for (int r = 0; r < n; ++r) {
        const int from = std::max(lo, runs[r].offset + runs[r].first);
        const int to = std::min(hi, runs[r].offset + runs[r].end);
        if (from >= to || to <= t || from >= t + vectors * width)
            continue;
        Lanes c;
        std::memcpy(&c, splat<Lanes>(runs[r].c).data(), sizeof c);
        const float *const at = a - runs[r].offset + t;
        if (from <= t && t + vectors * width <= to) { // the run covers every lane
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                Lanes products;
                load(products, at + v * width);
                sums[v] += products * c;
            }
            continue;
        }
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            // 0 <= index < to - from, by the sign bits rather than by comparisons, which GCC
            // makes scalar for 16 lanes in a function not itself built for AVX-512.
            const Ints index = lane + (t + v * width - from);
            const Ints wanted = ~((index | ((to - from - 1) - index)) >> 31);
            Lanes products;
            load(products, at + v * width);
            products *= c;
            Ints bits;
            std::memcpy(&bits, &products, sizeof bits);
            bits = (bits & wanted) | (minus_zero & ~wanted);
            std::memcpy(&products, &bits, sizeof bits);
            sums[v] += products;
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v)
        store(s + t + v * width, sums[v]);
}

// The sums from..to-1 by masked vectors, from..to on vectors' boundaries.
template <class Lanes>
__attribute__((always_inline)) inline void add_edge(const float *a, const Run *runs, int n,
                                                    int from, int to, float *s) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int step = vectors_at_once * width;
    int t = from;
    for (; t + step <= to; t += step)
        add_masked<Lanes, vectors_at_once>(a, runs, n, t, from, to, s);
    for (; t < to; t += width)
        add_masked<Lanes, 1>(a, runs, n, t, from, to, s);
}

// The runs of up to outer_at_once outer cells, in their order. Where all of them reach, each
// vector of sums is loaded once, receives every run's products in turn and is stored once; at
// the edges, where only some reach, the same with masked vectors. Either way every sum receives
// its products in the order of the runs. Every vector of sums starts on a vector's boundary, so
// that no load or store of them straddles two cache lines.
template <class Lanes>
__attribute__((always_inline)) inline void add_runs(const float *a, const Run *runs, int n,
                                                    float *s) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    constexpr int step = vectors_at_once * width;
    int lowest = INT_MAX, low = INT_MIN, high = INT_MAX, highest = INT_MIN;
    for (int r = 0; r < n; ++r) {
        lowest = std::min(lowest, runs[r].offset + runs[r].first);
        low = std::max(low, runs[r].offset + runs[r].first);
        high = std::min(high, runs[r].offset + runs[r].end);
        highest = std::max(highest, runs[r].offset + runs[r].end);
    }
    // The window's sums start on a boundary of the widest vector: whole vectors of sums start at
    // multiples of width. Outward and inward roundings are down and up.
    const auto down = [](int x) { return x - x % width; };
    const int edge_from = down(lowest), full_from = down(low + width - 1);
    if (high - full_from < step) {
        add_edge<Lanes>(a, runs, n, edge_from, down(highest + width - 1), s);
        return;
    }
    add_edge<Lanes>(a, runs, n, edge_from, full_from, s);
    Lanes c[outer_at_once];
    const float *from[outer_at_once]; // each run's product with the sum at full_from
    for (int r = 0; r < outer_at_once; ++r) {
        const float factor = r < n ? runs[r].c : 0.0f;
        std::memcpy(&c[r], splat<Lanes>(factor).data(), sizeof c[r]);
        from[r] = r < n ? a + (full_from - runs[r].offset) : a;
    }
    const auto blocks = [&](auto runs_here) {
        const int count = runs_here;
        // The whole blocks end at full_end, and every pointer is taken from there, so that one
        // index, counting up to 0, serves every load and store and the loop's test: i386 keeps
        // the four runs' pointers and the sums' in registers then, where a bound and a pointer
        // of sums besides had three of them read from the stack each block.
        const int full_end = full_from + (high - full_from) / step * step;
        const float *ends[outer_at_once];
        for (int r = 0; r < outer_at_once; ++r)
            ends[r] = from[r] + (full_end - full_from);
        float *const sums_end = s + full_end;
        const auto block = [&](std::ptrdiff_t i, float *sums_at, const float *const *products_at,
                               auto vectors_here) {
            constexpr int vectors = decltype(vectors_here)::value;
            Lanes sums[vectors];
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v)
                load(sums[v], sums_at + i + v * width);
#pragma GCC unroll 16
            for (int r = 0; r < count; ++r)
#pragma GCC unroll 8
                for (int v = 0; v < vectors; ++v) {
                    Lanes products;
                    load(products, products_at[r] + i + v * width);
                    sums[v] += products * c[r];
                }
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v)
                store(sums_at + i + v * width, sums[v]);
        };
        for (std::ptrdiff_t i = full_from - full_end; i != 0; i += step)
            block(i, sums_end, ends, std::integral_constant<int, vectors_at_once>());
        int t = full_end;
        for (; t + width <= high; t += width)
            block(t - full_from, s + full_from, from, std::integral_constant<int, 1>());
        return t;
    };
    // A full group's runs are a constant, so that the loop over them unrolls.
    const int t =
        n == outer_at_once ? blocks(std::integral_constant<int, outer_at_once>()) : blocks(n);
    add_edge<Lanes>(a, runs, n, t, down(highest + width - 1), s);
}

// Adds a skewed block's products (polyp_mult_skewed.h) for the outer cells j0..j0+cells-1, whose
// degrees step by sigma and whose runs in the window are all non-empty.
template <class Lanes>
__attribute__((always_inline)) inline void add_run_skewed(const Operands &ops, std::size_t j0,
                                                          int cells, int sigma, const Window &w) {
    const int offset = w.top - (ops.inner.degree.front() + ops.outer.degree[j0]);
    const int width = w.top - w.bottom + 1;
    constexpr int lanes = sizeof(Lanes) / sizeof(float);
    // The sums the run reaches: each cell's reach sum offset_u up to offset_u + n_inner - 1.
    const int lowest = sigma > 0 ? offset - (cells - 1) : offset;
    const int highest = sigma > 0 ? offset + ops.n_inner : offset + (cells - 1) + ops.n_inner;
    const int from = std::max(0, lowest) / lanes * lanes, to = std::min(width, highest);
    const float *const c = ops.outer.coeff + j0;
    if (cells < skewed_narrow_below) {
        if (sigma > 0)
            add_skewed<Lanes, 1, 4>(ops.inner.coeff, ops.n_inner, c, cells, offset, from, to,
                                    w.sum);
        else
            add_skewed<Lanes, -1, 4>(ops.inner.coeff, ops.n_inner, c, cells, offset, from, to,
                                     w.sum);
        return;
    }
    if (sigma > 0)
        add_skewed<Lanes, 1>(ops.inner.coeff, ops.n_inner, c, cells, offset, from, to, w.sum);
    else
        add_skewed<Lanes, -1>(ops.inner.coeff, ops.n_inner, c, cells, offset, from, to, w.sum);
}

template <class Lanes>
__attribute__((always_inline)) inline void add_consecutive(const Operands &ops, Places &next,
                                                           Live live, int skewed_from, Window &w) {
    const float *const a = ops.inner.coeff;
    float *const s = w.sum;
    Run runs[outer_at_once] = {};
    int n = 0;
    // The outer cells from j on whose degrees step by one in the same direction, and of those
    // the ones whose runs in the window are not empty: the skewed block's run, from skewed_from
    // cells. Those are consecutive, as a cell reaches the window where its degree lies in an
    // interval (its place next[] is where the window's top falls among the inner degrees).
    std::size_t run_end = live.begin;
    const auto reaches = [&](std::size_t j) {
        const Run run = run_of(ops, j, next[j], w);
        return run.first < run.end;
    };
    const int *const degree = ops.outer.degree.data();
    for (std::size_t j = live.begin; j < live.end; ++j) {
        if (use_skewed<Lanes>() && j >= run_end) {
            std::size_t k = j + 1;
            const int sigma = ops.outer_step != 0 ? ops.outer_step
                              : k < live.end      ? degree[k] - degree[j]
                                                  : 0;
            if (ops.outer_step != 0)
                k = live.end;
            else if (sigma == 1 || sigma == -1)
                while (k < live.end && degree[k] - degree[k - 1] == sigma)
                    ++k;
            run_end = k;
            std::size_t first = j, end = k;
            while (first < end && !reaches(first))
                ++first;
            while (end > first && !reaches(end - 1))
                --end;
            if (end - first >= static_cast<std::size_t>(skewed_from)) {
                if (n > 0)
                    add_runs<Lanes>(a, runs, n, s);
                n = 0;
                if (!ops.sums_tell)
                    for (std::size_t i = first; i < end; ++i) {
                        const Run run = run_of(ops, i, next[i], w);
                        std::memset(w.formed.data() + run.offset + run.first, 1,
                                    static_cast<std::size_t>(run.end - run.first));
                    }
                // Each cell's place is its run's end (run_of), apart so that it takes vectors.
                // In ints, so that the loop takes vectors: top_inner + degree and w.bottom are
                // 0..INT_MAX.
                const int top_inner = ops.inner.degree.front(), last = ops.n_inner - 1;
                int *const place = next.data();
                for (std::size_t i = first; i < end; ++i)
                    place[i] = std::min(last, top_inner + degree[i] - w.bottom) + 1;
                add_run_skewed<Lanes>(ops, first, static_cast<int>(end - first), sigma, w);
                j = k - 1; // the cells left out have no product in the window
                continue;
            }
        }
        // Set in its place: a copy of a run's fields written one by one would be read back as
        // one vector, which no store can forward (20 cycles a run on i386).
        Run &run = runs[n];
        run = run_of(ops, j, next[j], w);
        if (run.first >= run.end)
            continue;
        next[j] = run.end;
        if (!ops.sums_tell)
            std::memset(w.formed.data() + run.offset + run.first, 1,
                        static_cast<std::size_t>(run.end - run.first));
        if (++n == outer_at_once) {
            add_runs<Lanes>(a, runs, n, s);
            n = 0;
        }
    }
    if (n > 0)
        add_runs<Lanes>(a, runs, n, s);
}

// Adds c * the inner cells from `first` on into the window, shifted by `shift`, while their
// degree is at least the window's bottom; returns the first cell left out.
template <bool flagged>
int add_scattered(const Operands &ops, float c, int shift, int first, Window &w) {
    const int *const degree = ops.inner.degree.data();
    const float *const a = ops.inner.coeff;
    float *const s = w.sum;
    const int lowest_here = w.bottom - shift, base = w.top - shift;
    int i = first;
    for (; degree[i] >= lowest_here; ++i) {
        s[base - degree[i]] += a[i] * c;
        if (flagged)
            w.formed[static_cast<std::size_t>(base - degree[i])] = 1;
    }
    return i;
}

// Sums every product of degree bottom..top into the window, in the order of P2's cells. For
// each outer cell j, next[j] is the first inner cell whose product with it is at most top; it
// is left at the first one below bottom.
template <class Lanes>
__attribute__((always_inline)) inline void fill_window(const Operands &ops, Window &w, Places &next,
                                                       Live live, int skewed_from) {
    const std::size_t width = static_cast<std::size_t>(w.top - w.bottom) + 1;
    std::fill_n(w.sum, width, -0.0f);
    if (!ops.sums_tell)
        std::fill_n(w.formed.begin(), width, 0);
    if (ops.consecutive) {
        add_consecutive<Lanes>(ops, next, live, skewed_from, w);
        return;
    }
    for (std::size_t j = live.begin; j < live.end; ++j) {
        const float c = ops.outer.coeff[j];
        const int shift = ops.outer.degree[j];
        if (ops.sums_tell)
            next[j] = add_scattered<false>(ops, c, shift, next[j], w);
        else
            next[j] = add_scattered<true>(ops, c, shift, next[j], w);
    }
}

void fill_window_sse2(const Operands &ops, Window &w, Places &next, Live live, int skewed_from) {
    fill_window<Lanes4>(ops, w, next, live, skewed_from);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void fill_window_avx2(const Operands &ops, Window &w, Places &next,
                                                      Live live, int skewed_from) {
    fill_window<Lanes8>(ops, w, next, live, skewed_from);
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void
fill_window_avx512(const Operands &ops, Window &w, Places &next, Live live, int skewed_from) {
    fill_window<Lanes16>(ops, w, next, live, skewed_from);
}
#endif

// Appends a cell for every degree of the window that received a product, from the top.
void emit_window(const Operands &ops, const Window &w, NewList &product) {
    NewList::Appender cells(product);
    for (int k = 0; k <= w.top - w.bottom; ++k) {
        const float value = w.sum[static_cast<std::size_t>(k)];
        if (ops.sums_tell ? !(value == 0.0f && std::signbit(value))
                          : w.formed[static_cast<std::size_t>(k)] != 0)
            cells.append(value, w.top - k);
    }
    cells.finish();
}

// Outer cell j's highest product still to come; below any degree once its walk has ended, as
// the inner degrees end with INT_MIN.
std::int64_t next_product(const Operands &ops, const Places &next, std::size_t j) {
    return std::int64_t{ops.inner.degree[static_cast<std::size_t>(next[j])]} + ops.outer.degree[j];
}

// Leaves out the outer cells at either end of `live` whose products still to come are all below
// low. Those with products above a range, or below it, lie at one end or the other, as the
// outer degrees are in order: a part of a product or a low one takes no step for them.
void narrow(const Operands &ops, const Places &next, std::int64_t low, Live &live) {
    while (live.begin < live.end && next_product(ops, next, live.begin) < low)
        ++live.begin;
    while (live.end > live.begin && next_product(ops, next, live.end - 1) < low)
        --live.end;
}

// The highest degree of a product still to come, past any empty stretch; below lowest if none.
std::int64_t highest_left(const Operands &ops, const Places &next, Live live, int lowest) {
    std::int64_t high = std::int64_t{lowest} - 1;
    for (std::size_t j = live.begin; j < live.end; ++j)
        high = std::max(high, next_product(ops, next, j));
    return high;
}

// The degrees from below `high_end` down to `low` into `product`, window after window. For each
// outer cell j the walk through the inner cells starts at its first product below high_end.
void sum_degrees(const Operands &ops, const ProductShape &shape, std::int64_t high_end,
                 std::int64_t low, int lanes, int skewed_from, NewList &product) {
    // No wider than the range asked: a low product's scratch is its own, not the product's.
    const int width =
        static_cast<int>(std::clamp<std::int64_t>(high_end - low, 1, window_width(shape, ops)));
    Scratch scratch;
    Window w(width, ops.sums_tell, &scratch.memory);
    Places next(ops.outer.degree.size(), 0, &scratch.memory);
    if (high_end <= shape.top) {
        // Where the inner degrees follow one another, inner cell k has degree top_inner - k and
        // the place is computed; elsewhere it is searched for from the previous outer cell's.
        if (ops.consecutive) {
            // In ints, so that the loop takes vectors at any width: the product's degrees, and
            // so top_inner + degree and high_end - 1, are 0..INT_MAX.
            const int *const degree = ops.outer.degree.data();
            int *const place = next.data();
            const int top_inner = ops.inner.degree.front(), n_inner = ops.n_inner;
            const int above = static_cast<int>(high_end - 1);
            for (std::size_t j = 0; j < next.size(); ++j)
                place[j] = std::clamp(top_inner + degree[j] - above, 0, n_inner);
        } else {
            std::size_t i = 0;
            for (std::size_t j = 0; j < next.size(); ++j) {
                i = first_below(ops.inner.degree, static_cast<std::size_t>(ops.n_inner), i,
                                ops.outer.degree[j], high_end);
                next[j] = static_cast<int>(i);
            }
        }
    }
    Live live{0, next.size()};
    narrow(ops, next, low, live);
    // Where both operands' degrees follow one another, every degree from the lowest to the top
    // has a product: the highest still to come is the one below the last window, without a
    // walk over the outer cells (a low product of 100 x 100 terms 0.99 -> 0.93 us on x86-64,
    // 1.59 -> 1.39 us on i386, whose walk takes 64-bit sums in pairs of registers).
    const bool every_degree =
        ops.consecutive && (ops.outer_step != 0 || ops.outer.degree.size() == 1);
    const auto highest_below = [&](std::int64_t above) {
        return every_degree ? std::max<std::int64_t>(std::min<std::int64_t>(above - 1, shape.top),
                                                     std::int64_t{shape.lowest} - 1)
                            : highest_left(ops, next, live, shape.lowest);
    };
    for (std::int64_t high = highest_below(high_end); high >= low; high = highest_below(w.bottom)) {
        w.top = static_cast<int>(high);
        w.bottom = static_cast<int>(std::max(low, high - width + 1));
#if defined(__x86_64__)
        if (lanes == 16)
            fill_window_avx512(ops, w, next, live, skewed_from);
        else
#endif
#if defined(__x86_64__) || defined(__i386__)
            if (lanes == 8)
            fill_window_avx2(ops, w, next, live, skewed_from);
        else
#endif
            fill_window_sse2(ops, w, next, live, skewed_from);
        emit_window(ops, w, product);
        if (w.bottom == low) // every product from low up is in: no walk over the cells to say so
            break;
        narrow(ops, next, low, live);
    }
}

class DenseKernel final : public Kernel {
  public:
    template <class Source>
    DenseKernel(Source P1, Source P2, const ProductShape &shape, int lanes, int skewed_from)
        : shape_(shape), lanes_(lanes), skewed_from_(skewed_from),
          ops_(P1, P2, shape, scratch_memory()) {}

    void sum_range(std::int64_t high_end, std::int64_t low, NewList &list) const override {
        sum_degrees(ops_, shape_, high_end, low, lanes_, skewed_from_, list);
    }
    Degrees degrees() const override {
        return {ops_.inner.degree.data(), static_cast<std::size_t>(ops_.n_inner),
                ops_.outer.degree.data(), ops_.outer.degree.size()};
    }

  private:
    // Through a call, as Clang takes the member's address in a template's initializer for a use
    // before it is built; it is built first, being declared first.
    std::pmr::memory_resource *scratch_memory() { return &scratch_.memory; }

    Scratch scratch_;
    const ProductShape shape_;
    const int lanes_;
    const int skewed_from_;
    const Operands ops_;
};

} // namespace

void with_dense_kernel(Polynome P1, Polynome P2, const ProductShape &shape, int lanes,
                       KernelUse use, int skewed_from) {
    use(DenseKernel(P1, P2, shape, lanes, std::max(skewed_from, 1)));
}

void with_dense_kernel(const TermArrays &t1, const TermArrays &t2, const ProductShape &shape,
                       int lanes, KernelUse use, int skewed_from) {
    use(DenseKernel(&t1, &t2, shape, lanes, std::max(skewed_from, 1)));
}

} // namespace polyp::detail
