// The list form's primitive, composition, powers and low products, built on its product and sum
// so that their cells and bits follow from those operations'.
#include <polynomes/polyp.h>

#include "cell_store.h"
#include "common/vector_width.h"
#include "polyp_kernels.h"
#include "polyp_messages.h"
#include "polyp_more.h"
#include "polyp_mult.h"
#include "polyp_split.h"
#include "polyp_walk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace polyp {

namespace detail {

std::int64_t products_below(const int *degrees1, std::size_t n1, const int *degrees2,
                            std::size_t n2, std::int64_t n) {
    // Along P1's cells, from the highest, the cells of P2 they meet below n only grow in number.
    std::int64_t products = 0;
    std::size_t met = 0; // P2's cells from the lowest whose product with this cell is below n
    for (std::size_t k = 0; k < n1; ++k) {
        while (met < n2 && std::int64_t{degrees1[k]} + degrees2[n2 - 1 - met] < n)
            ++met;
        products += static_cast<std::int64_t>(met);
    }
    return products;
}

std::vector<std::int64_t> split_low_degrees(const int *degrees1, std::size_t n1,
                                            const int *degrees2, std::size_t n2, std::int64_t n,
                                            int parts) {
    const DegreeProfile profile = profile_degrees(degrees1, n1, degrees2, n2);
    const std::int64_t top = profile.top, lowest = profile.lowest, width = profile.width;
    // Range r holds the degrees from top - (r + 1)·width + 1 to top - r·width: its products
    // below n, in proportion to its degrees below n.
    struct Range {
        std::int64_t high, low; // degrees, high >= low
        double products;
    };
    std::vector<Range> below;
    double total = 0;
    for (std::size_t r = 0; r < profile.products.size(); ++r) {
        const std::int64_t high = top - static_cast<std::int64_t>(r) * width;
        const std::int64_t low = std::max(lowest, high - width + 1);
        if (high < lowest)
            break;
        if (low >= n)
            continue;
        const std::int64_t kept_high = std::min(high, n - 1);
        const double share =
            static_cast<double>(kept_high - low + 1) / static_cast<double>(high - low + 1);
        below.push_back({kept_high, low, profile.products[r] * share});
        total += below.back().products;
    }
    std::vector<std::int64_t> bounds{n};
    double passed = 0;
    int k = 1;
    for (const Range &range : below) {
        for (; k < parts && range.products > 0 && passed + range.products >= total * k / parts;
             ++k) {
            // Within the range, in proportion to its degrees.
            const double into = (total * k / parts - passed) / range.products;
            const auto degrees = static_cast<double>(range.high - range.low + 1);
            const std::int64_t bound = range.high + 1 - static_cast<std::int64_t>(into * degrees);
            bounds.push_back(std::clamp(bound, lowest, bounds.back()));
        }
        passed += range.products;
    }
    bounds.resize(static_cast<std::size_t>(parts) + 1, lowest);
    bounds.back() = lowest;
    return bounds;
}

} // namespace detail

namespace {

using detail::NewList;
using detail::report_error;

// A list of the operation's own, given back unless it is handed over.
class Owned {
  public:
    Owned() = default;
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { libere(&p); }

    Polynome *out() { return &p; } // to be written by an operation, p still owned
    Polynome get() const { return p; }
    void swap(Owned &other) { std::swap(p, other.p); }
    Polynome release() { return std::exchange(p, nullptr); }

  private:
    Polynome p = nullptr;
};

void constant(float c, Owned &to) {
    NewList one;
    one.append(c, 0);
    *to.out() = one.hand_over();
}

// A non-null list's cells and its lowest degree, in one walk.
struct Extent {
    std::int64_t cells;
    int lowest;
};

// The degrees of a list of `cells` cells, in its order.
std::vector<int> degrees_of(const Cellule *cell, std::int64_t cells) {
    std::vector<int> degrees;
    degrees.reserve(static_cast<std::size_t>(cells));
    for (; cell != nullptr; cell = detail::next_cell(cell))
        degrees.push_back(cell->element.degre);
    return degrees;
}

// The cells of a non-null list from its first of degree below `limit` on, and how many come
// before it; its last cell's degree is below limit.
struct Reach {
    Polynome first;
    std::int64_t passed;
};

Reach reach(Polynome P, std::int64_t limit) {
    const Cellule *first = P;
    std::int64_t passed = 0;
    for (; first->element.degre >= limit; first = detail::next_cell(first))
        ++passed; // stops at the last cell at the latest, of degree below limit
    return {const_cast<Cellule *>(first), passed};
}

// A list's terms, copied from its head as the walk goes while they fit: a dense low product then
// takes them from here rather than walking the cells a second time (at 100 x 100 terms,
// 0.98 -> 0.95 us on x86-64, 1.66 -> 1.48 us on i386, whose walks wait for each link).
// The coefficients have the margins the kernel reads them with (detail::TermArrays), set by
// from(), so that it reads them here without a copy of its own.
struct Copied {
    static constexpr std::int64_t margin = detail::term_arrays_margin;
    float padded[margin + detail::low_copied_most_cells + margin];
    int degree[detail::low_copied_most_cells];
    std::int64_t cells = 0; // copied or not

    float *coeff() { return padded + margin; }
    void put(std::int64_t k, const Cellule *cell) {
        if (k < detail::low_copied_most_cells)
            set(k, cell);
    }
    void set(std::int64_t k, const Cellule *cell) {
        coeff()[k] = cell->element.coeff;
        degree[k] = cell->element.degre;
    }
    bool fits() const { return cells <= detail::low_copied_most_cells; }
    // As reach() counts them, on the copy.
    std::int64_t passed(std::int64_t limit) const {
        std::int64_t k = 0;
        while (degree[k] >= limit)
            ++k;
        return k;
    }
    // The terms from `passed` on, with zeros for the margin before them (over the terms passed)
    // and after the last.
    detail::TermArrays from(std::int64_t passed) {
        std::fill_n(padded, margin + passed, 0.0f);
        std::fill_n(coeff() + cells, margin, 0.0f);
        return {coeff() + passed, degree + passed};
    }
};

// The rest of a list from `cell`, its cell k - 1 (from 0), copied on.
Extent walk_on(const Cellule *cell, std::int64_t k, Copied *copy) {
    for (; cell->lien != nullptr; ++k) {
        cell = detail::next_cell(cell);
        copy->put(k, cell);
    }
    copy->cells = k;
    return {k, cell->element.degre};
}

// Both non-null lists' extents, walked side by side: where a processor waits for each link
// (i386 walks without the guess), the two chains of links are in flight at once.
void walk_both(Polynome P1, Polynome P2, Copied *c1, Copied *c2, Extent *e1, Extent *e2) {
    const Cellule *a = P1, *b = P2;
    std::int64_t k = 0;
    for (;;) {
        if (k < detail::low_copied_most_cells) { // one test for both
            c1->set(k, a);
            c2->set(k, b);
        }
        ++k;
        if (a->lien == nullptr || b->lien == nullptr)
            break;
        a = detail::next_cell(a);
        b = detail::next_cell(b);
    }
    *e1 = walk_on(a, k, c1);
    *e2 = walk_on(b, k, c2);
}

// The cell a list reaches after `passed` links.
Polynome after(Polynome P, std::int64_t passed) {
    const Cellule *cell = P;
    for (; passed > 0; --passed)
        cell = detail::next_cell(cell);
    return const_cast<Cellule *>(cell);
}

} // namespace

void primitive(Polynome P1, Polynome *P2) {
    if (P1 != nullptr && P1->element.degre == INT_MAX) {
        report_error();
        return;
    }
    NewList result;
    NewList::Appender cells(result);
    for (const Cellule *cell = P1; cell != nullptr; cell = cell->lien)
        cells.append_from([cell] {
            const Monome from = cell->element;
            return Monome{from.coeff / static_cast<float>(from.degre + 1), from.degre + 1};
        });
    *P2 = cells.hand_over();
}

void puissance(Polynome P1, int n, Polynome *P2) {
    if (n < 0 || (P1 != nullptr && std::int64_t{P1->element.degre} * n > INT_MAX)) {
        report_error();
        return;
    }
    if (n == 0) {
        Owned one;
        constant(1.0f, one);
        *P2 = one.release();
        return;
    }
    if (P1 == nullptr) {
        *P2 = nullptr;
        return;
    }
    int bit = 30;
    while ((n >> bit & 1) == 0)
        --bit;
    if (bit == 0) {
        copie(P1, P2);
        return;
    }
    Owned power; // P1 itself until the first square
    for (--bit; bit >= 0; --bit) {
        Owned next;
        const Polynome base = power.get() != nullptr ? power.get() : P1;
        mult(base, base, next.out());
        power.swap(next);
        if (n >> bit & 1) {
            Owned times;
            mult(power.get(), P1, times.out());
            power.swap(times);
        }
    }
    *P2 = power.release();
}

void compose(Polynome P1, Polynome P2, Polynome *P3) {
    if (P1 == nullptr) {
        *P3 = nullptr;
        return;
    }
    if (std::int64_t{P1->element.degre} * std::max(degre(P2), 0) > INT_MAX) {
        report_error();
        return;
    }
    Owned result, power; // power: P2^gap, for the last gap of degrees
    int gap = 0;
    constant(P1->element.coeff, result);
    for (const Cellule *cell = P1;; cell = cell->lien) {
        const Cellule *const next = cell->lien;
        const int step = cell->element.degre - (next != nullptr ? next->element.degre : 0);
        if (step > 0) {
            if (step != gap) {
                Owned fresh;
                puissance(P2, step, fresh.out());
                power.swap(fresh);
                gap = step;
            }
            Owned product;
            mult(result.get(), power.get(), product.out());
            result.swap(product);
        }
        if (next == nullptr)
            break;
        Owned term, sum;
        constant(next->element.coeff, term);
        add(result.get(), term.get(), sum.out());
        result.swap(sum);
    }
    *P3 = result.release();
}

void multbas(Polynome P1, Polynome P2, int n, Polynome *P3) {
    if (n <= 0 || P1 == nullptr || P2 == nullptr) {
        *P3 = nullptr;
        return;
    }
    if (P1->element.degre > INT_MAX - P2->element.degre) {
        report_error();
        return;
    }
    Copied c1, c2;
    Extent e1{}, e2{};
    walk_both(P1, P2, &c1, &c2, &e1, &e2);
    const int lowest = e1.lowest + e2.lowest;
    if (lowest >= n) {
        *P3 = nullptr;
        return;
    }
    // A cell of degree d has a product below n only if d plus the other's lowest degree is below
    // n: the lists from their first such cells on have every product below n, in the same order
    // on each degree, and the product's set-up, its path and its threads are theirs. Each keeps
    // its last cell, as the two lowest degrees add up to less than n. Found on the copies where
    // both fit, whose cells the dense path then never walks again.
    const std::int64_t limit1 = std::int64_t{n} - e2.lowest, limit2 = std::int64_t{n} - e1.lowest;
    const bool copied = c1.fits() && c2.fits();
    Reach r1{}, r2{};
    if (copied) {
        r1.passed = c1.passed(limit1);
        r2.passed = c2.passed(limit2);
    } else {
        r1 = reach(P1, limit1);
        r2 = reach(P2, limit2);
    }
    const int top1 = copied ? c1.degree[r1.passed] : r1.first->element.degre;
    const int top2 = copied ? c2.degree[r2.passed] : r2.first->element.degre;
    const detail::ProductShape shape{e1.cells - r1.passed, e2.cells - r2.passed, top1 + top2,
                                     lowest};
    const detail::Plan plan = detail::plan_product(shape);
    const detail::Path path = plan.path;
    int threads = plan.threads;
    NewList product;
    if (path == detail::Path::dense && threads <= 1 && copied) {
        const std::int64_t high_end = std::min<std::int64_t>(n, std::int64_t{shape.top} + 1);
        detail::with_dense_kernel(c1.from(r1.passed), c2.from(r2.passed), shape,
                                  polynomes::detail::widest_float_lanes(),
                                  [&](const detail::Kernel &kernel) {
                                      kernel.sum_range(high_end, shape.lowest, product);
                                  });
        *P3 = product.hand_over();
        return;
    }
    P1 = copied ? after(P1, r1.passed) : r1.first;
    P2 = copied ? after(P2, r2.passed) : r2.first;
    if (shape.top < n) {
        detail::mult_by(path, P1, P2, shape, threads, product);
        *P3 = product.hand_over();
        return;
    }
    if (detail::walks(path)) {
        // Few products: the whole of them, then the cells from degree n up given back.
        detail::mult_by(path, P1, P2, shape, product);
        Cellule *const whole = product.hand_over();
        Cellule *kept = whole, *last_dropped = nullptr;
        for (; kept != nullptr && kept->element.degre >= n; kept = kept->lien)
            last_dropped = kept;
        if (last_dropped != nullptr) {
            last_dropped->lien = nullptr;
            store::give_back(whole);
        }
        *P3 = kept;
        return;
    }
    // The degrees below n alone; shared as mult shares a product of as many products as it
    // keeps, in parts of about as many of them.
    std::vector<std::int64_t> bounds{n, shape.lowest};
    if (threads > 1) {
        const int per_thread = path == detail::Path::dense ? detail::dense_parts_per_thread
                                                           : detail::heap_parts_per_thread;
        // From each list's first cell that reaches below n on. Degrees that follow one another,
        // as dense operands' do, give the count and the split without a walk or a profile, while
        // the workers wait; other operands' degrees take a walk of their own, which costs little
        // against the heap's products.
        const auto n1 = static_cast<std::size_t>(shape.n1), n2 = static_cast<std::size_t>(shape.n2);
        if (shape.n1 == std::int64_t{P1->element.degre} - e1.lowest + 1 &&
            shape.n2 == std::int64_t{P2->element.degre} - e2.lowest + 1) {
            threads = detail::threads_for_products(
                path, detail::consecutive_products_below(n1, n2, shape.lowest, n));
            if (threads > 1)
                bounds = detail::split_consecutive_degrees(n1, n2, shape.lowest, n,
                                                           threads * per_thread);
        } else {
            const std::vector<int> d1 = degrees_of(P1, shape.n1), d2 = degrees_of(P2, shape.n2);
            threads = detail::threads_for_products(
                path, detail::products_below(d1.data(), n1, d2.data(), n2, n));
            if (threads > 1)
                bounds = detail::split_low_degrees(d1.data(), n1, d2.data(), n2, n,
                                                   threads * per_thread);
        }
    }
    detail::mult_shared(path, P1, P2, shape, bounds, threads, product);
    *P3 = product.hand_over();
}

} // namespace polyp
