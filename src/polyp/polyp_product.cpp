// Running a list product: the path's kernel on one thread, or its degrees cut into ranges that
// the calling thread and the workers take, each into cells of its own thread's store, linked in
// order once every range has ended; and the setting of how many threads a product may use.
#include "polyp_mult.h"

#include "cell_store.h"
#include "common/thread_pool.h"
#include "common/vector_width.h"
#include "polyp_kernels.h"
#include "polyp_split.h"
#include "polyp_walk.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace polyp::detail {

namespace {

std::atomic<int> chosen_threads{0}; // set by taches; 0 until then

int threads_from_environment() {
    static const int threads = [] {
        const char *text = std::getenv("POLYNOMES_THREADS");
        if (text == nullptr)
            return 1;
        const int n = parse_threads(text);
        if (n == 0) {
            std::fprintf(stderr,
                         "polynomes: POLYNOMES_THREADS=\"%s\" ignored: not an integer from 1 to "
                         "%d\n",
                         text, most_threads);
            return 1;
        }
        return n;
    }();
    return threads;
}

} // namespace

int parse_threads(const char *text) {
    if (text == nullptr || *text == '\0')
        return 0;
    long n = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        n = n * 10 + (*c - '0');
        if (n > most_threads)
            return 0;
    }
    return static_cast<int>(n);
}

int product_threads() {
    const int n = chosen_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : threads_from_environment();
}

void set_product_threads(int n) { chosen_threads.store(n, std::memory_order_relaxed); }

namespace {

// The number of cells of a non-null list and its lowest degree, in one walk.
struct Extent {
    std::int64_t cells = 1;
    int lowest;

    explicit Extent(const Cellule *cell) {
        for (; cell->lien != nullptr; cell = next_cell(cell))
            ++cells;
        lowest = cell->element.degre;
    }
};

} // namespace

int threads_for_products(Path path, std::int64_t products) {
    if (walks(path))
        return 1;
    const bool dense = path == Path::dense; // mixed as heap
    if (products < (dense ? threaded_min_dense_products : threaded_min_heap_products))
        return 1;
    const std::int64_t per_thread =
        dense ? dense_min_products_per_thread : heap_min_products_per_thread;
    const int wanted =
        static_cast<int>(std::min<std::int64_t>(product_threads(), products / per_thread));
    return wanted > 1 ? std::min(wanted, polynomes::detail::usable_cpus()) : 1;
}

namespace {

// Prepares the path's kernel and gives it to use().
void with_kernel(Path path, Polynome P1, Polynome P2, const ProductShape &shape, bool in_ranges,
                 KernelUse use) {
    switch (path) {
    case Path::definition:
    case Path::walk_p1:
        with_walk_kernel(path, P1, P2, use);
        return;
    case Path::dense:
        with_dense_kernel(P1, P2, shape, polynomes::detail::widest_float_lanes(), use);
        return;
    case Path::heap:
        with_heap_kernel(P1, P2, shape, in_ranges, use);
        return;
    case Path::mixed:
        with_mixed_kernel(P1, P2, shape, polynomes::detail::widest_float_lanes(), use);
        return;
    }
}

// Sums each range of `bounds`, low <= d < high_end, on up to `threads` threads, each into a list
// of its thread's cells, then links them, highest first, at the end of `product`. If any range
// fails, every cell of every range goes back and the first failure is thrown again.
void sum_parts(const Kernel &kernel, const std::vector<std::int64_t> &bounds, int threads,
               NewList &product) {
    const int parts = static_cast<int>(bounds.size()) - 1;
    std::vector<NewList::Chain> chains(static_cast<std::size_t>(parts));
    try {
        polynomes::detail::run_parts(
            parts, threads,
            [&](int k) {
                const auto at = static_cast<std::size_t>(k);
                NewList part;
                kernel.sum_range(bounds[at], bounds[at + 1], part);
                chains[at] = part.hand_over_chain();
            },
            // A worker's cells left over go where the caller may count them once it returns.
            store::hand_over);
    } catch (...) {
        for (const NewList::Chain &chain : chains)
            store::give_back(chain.first);
        throw;
    }
    for (const NewList::Chain &chain : chains)
        product.append_chain(chain);
}

} // namespace

ProductShape shape_of(Polynome P1, Polynome P2) {
    const Extent e1(P1), e2(P2);
    return {e1.cells, e2.cells, P1->element.degre + P2->element.degre, e1.lowest + e2.lowest};
}

Plan plan_product(const ProductShape &shape) {
    const Path path = choose_path(shape);
    return {path, threads_for_products(path, shape.n1 * shape.n2)};
}

void mult_by(Path path, Polynome P1, Polynome P2, const ProductShape &shape, NewList &product) {
    switch (path) {
    case Path::definition:
        mult_definition(P1, P2, product);
        return;
    case Path::walk_p1:
        mult_walk_p1(P1, P2, product);
        return;
    case Path::dense:
    case Path::heap:
    case Path::mixed:
        with_kernel(path, P1, P2, shape, false, [&](const Kernel &kernel) {
            kernel.sum_range(std::int64_t{shape.top} + 1, shape.lowest, product);
        });
        return;
    }
}

void mult_by(Path path, Polynome P1, Polynome P2, const ProductShape &shape, int threads,
             NewList &product) {
    if (threads <= 1 || walks(path)) {
        mult_by(path, P1, P2, shape, product);
        return;
    }
    const int parts =
        threads * (path == Path::dense ? dense_parts_per_thread : heap_parts_per_thread);
    with_kernel(path, P1, P2, shape, true, [&](const Kernel &kernel) {
        const Kernel::Degrees d = kernel.degrees();
        sum_parts(kernel, split_degrees(d.d1, d.n1, d.d2, d.n2, parts), threads, product);
    });
}

void mult_shared(Path path, Polynome P1, Polynome P2, const ProductShape &shape,
                 const std::vector<std::int64_t> &bounds, int threads, NewList &product) {
    if (bounds.size() == 2 && threads <= 1) { // one range, as multbas asks: no parts to link
        const bool whole = bounds[0] > shape.top && bounds[1] <= shape.lowest;
        with_kernel(path, P1, P2, shape, !whole,
                    [&](const Kernel &kernel) { kernel.sum_range(bounds[0], bounds[1], product); });
        return;
    }
    with_kernel(path, P1, P2, shape, true,
                [&](const Kernel &kernel) { sum_parts(kernel, bounds, threads, product); });
}

} // namespace polyp::detail
