// Building a list term by term with plus, in decreasing degree (the list's own order), in
// increasing degree and in random order; the value interface's construction from terms in
// random order (a sort, then plus in decreasing degree); and a long computation that gives back
// what it drops: Chebyshev's T0..Tn by the recurrence, two polynomials kept, every other one given
// back, with its peak memory (the allocation counter) against the cells alive at once.
#include "allocation_counter.h"
#include "cases.h"
#include "support/store_reset.h"
#include <polynomes/polynomial.h>
#include <polynomes/polyp.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

namespace {

std::vector<int> degrees_in(const std::string &order, int n) {
    std::vector<int> degrees(static_cast<std::size_t>(n));
    std::iota(degrees.begin(), degrees.end(), 0);
    if (order == "decreasing")
        std::reverse(degrees.begin(), degrees.end());
    else if (order == "random")
        std::shuffle(degrees.begin(), degrees.end(), std::mt19937(15));
    return degrees;
}

void time_construction(Loop &loop, const std::vector<int> &degrees) {
    polyp::store::release_all();
    loop.each([&] {
        polyp::Polynome P;
        polyp::zero(&P);
        for (int deg : degrees)
            polyp::plus(&P, 1.0f, deg);
        keep(P);
        loop.pause();
        polyp::store::release_all(); // the next list starts from a new block, as a program's
        loop.resume();
    });
    loop.per_item("ns_per_term", static_cast<double>(degrees.size()));
}

void time_terms_construction(Loop &loop, const std::vector<int> &degrees) {
    std::vector<polynomes::term> terms;
    for (int deg : degrees)
        terms.push_back({1.0f, deg});
    polyp::store::release_all();
    loop.each([&] {
        {
            const polynomes::list_polynomial P(terms);
            keep(P.form());
            loop.pause();
        } // its cells go back outside the timing
        polyp::store::release_all();
        loop.resume();
    });
    loop.per_item("ns_per_term", static_cast<double>(degrees.size()));
}

std::size_t cells_of(polyp::Polynome P) {
    std::size_t n = 0;
    for (; P != nullptr; P = P->lien)
        ++n;
    return n;
}

// T(k+1) = 2X·T(k) − T(k−1) up to Tn. Live cells: those of the four lists alive together
// (T(k−1), T(k), 2X·T(k) and T(k+1)), at their largest, in the last step.
void time_churn(Loop &loop, int n, bool give_back) {
    std::size_t peak = 0, live = 0;
    loop.each([&] {
        loop.pause();
        polyp::store::release_all();
        const std::size_t before = allocation_counter::reset_peak();
        loop.resume();
        polyp::Polynome previous = nullptr, current = nullptr;
        polyp::plus(&previous, 1, 0);
        polyp::plus(&current, 1, 1);
        for (int k = 1; k < n; ++k) {
            polyp::Polynome doubled, next;
            polyp::copie(current, &doubled);
            polyp::multm(&doubled, 2, 1);
            polyp::soust(doubled, previous, &next);
            if (k == n - 1) // the largest lists
                live = cells_of(previous) + 2 * cells_of(current) + cells_of(next);
            if (give_back) {
                polyp::libere(&doubled);
                polyp::libere(&previous);
            }
            previous = current;
            current = next;
        }
        keep(current);
        loop.pause();
        peak = std::max(peak, allocation_counter::peak() - before);
        loop.resume();
    });
    const double live_bytes = static_cast<double>(live * sizeof(polyp::Cellule));
    loop.counter("peak_bytes", static_cast<double>(peak));
    loop.counter("live_cells", static_cast<double>(live));
    loop.counter("live_bytes", live_bytes);
    loop.counter("peak_per_live", static_cast<double>(peak) / live_bytes);
    polyp::store::release_all();
}

} // namespace

void register_list_construction() {
    for (const char *order : {"decreasing", "increasing", "random"})
        for (int n : {10000, 100000, 1000000}) {
            // A random order walks half the list a term: 10^6 terms would take an hour.
            if (std::string(order) == "random" && n > 100000)
                continue;
            const std::vector<int> degrees = degrees_in(order, n);
            const bool once = std::string(order) == "random" && n == 100000;
            add_case("plus_construction/" + std::string(order) + "/" + std::to_string(n),
                     Settings{Unit::ms, once},
                     [degrees](Loop &loop) { time_construction(loop, degrees); });
        }
    for (int n : {10000, 100000, 1000000})
        add_case("terms_construction/random/" + std::to_string(n), Settings{Unit::ms, false},
                 [degrees = degrees_in("random", n)](Loop &loop) {
                     time_terms_construction(loop, degrees);
                 });
    for (int n : {200, 8000})
        for (bool give_back : {true, false})
            add_case("churn/" + std::string(give_back ? "given_back" : "kept") + "/" +
                         std::to_string(n),
                     Settings{Unit::ms, n == 8000},
                     [n, give_back](Loop &loop) { time_churn(loop, n, give_back); });
}

} // namespace bench
