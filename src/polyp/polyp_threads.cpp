// Threads for the list product. Each part runs on a thread of its own and takes its cells from
// that thread's store; the caller joins the parts' lists in order once every thread has ended.
#include "polyp_threads.h"

#include "cell_store.h"
#include "polyp_mult.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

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

int threads_for(Path path, const ProductShape &shape) {
    if (path == Path::definition)
        return 1;
    const std::int64_t products = shape.n1 * shape.n2;
    const std::int64_t cut_off =
        path == Path::dense ? threaded_min_dense_products : threaded_min_heap_products;
    if (products < cut_off)
        return 1;
    return static_cast<int>(std::min<std::int64_t>(product_threads(), products / (cut_off / 2)));
}

void mult_by(Path path, Polynome P1, Polynome P2, const ProductShape &shape, int threads,
             NewList &product) {
    if (threads <= 1 || path == Path::definition) {
        mult_by(path, P1, P2, shape, product);
        return;
    }
    const auto degrees = [](const Cellule *cell) {
        std::vector<int> d;
        for (; cell != nullptr; cell = cell->lien)
            d.push_back(cell->element.degre);
        return d;
    };
    mult_shared(path, P1, P2, shape, split_degrees(degrees(P1), degrees(P2), threads), product);
}

void mult_shared(Path path, Polynome P1, Polynome P2, const ProductShape &shape,
                 const std::vector<std::int64_t> &bounds, NewList &product) {
    if (path == Path::dense)
        mult_dense_shared(P1, P2, shape, bounds, product);
    else
        mult_heap_shared(P1, P2, shape, bounds, product);
}

std::vector<std::int64_t> split_degrees(const std::vector<int> &degrees1,
                                        const std::vector<int> &degrees2, int parts) {
    const std::int64_t top = std::int64_t{degrees1.front()} + degrees2.front();
    const std::int64_t lowest = std::int64_t{degrees1.back()} + degrees2.back();
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(parts) + 1, lowest);
    bounds[0] = top + 1;
    if (parts == 1)
        return bounds;

    // Each operand's degrees counted in buckets of `width`, from its top down; the products of
    // buckets u and v lie between (u + v) * width and (u + v + 2) * width - 2 below the top.
    constexpr std::int64_t buckets = 256;
    const std::int64_t span1 = std::int64_t{degrees1.front()} - degrees1.back() + 1;
    const std::int64_t span2 = std::int64_t{degrees2.front()} - degrees2.back() + 1;
    const std::int64_t width = (std::max(span1, span2) + buckets - 1) / buckets;
    const auto histogram = [width](const std::vector<int> &degrees) {
        std::vector<std::int64_t> count(static_cast<std::size_t>(buckets), 0);
        for (const int d : degrees)
            ++count[static_cast<std::size_t>((std::int64_t{degrees.front()} - d) / width)];
        return count;
    };
    const std::vector<std::int64_t> h1 = histogram(degrees1), h2 = histogram(degrees2);
    std::vector<std::int64_t> by_sum(2 * static_cast<std::size_t>(buckets), 0);
    for (std::size_t u = 0; u < h1.size(); ++u)
        if (h1[u] != 0)
            for (std::size_t v = 0; v < h2.size(); ++v)
                by_sum[u + v] += h1[u] * h2[v];

    const std::int64_t total =
        static_cast<std::int64_t>(degrees1.size()) * static_cast<std::int64_t>(degrees2.size());
    std::int64_t below = 0; // products of the bucket sums passed
    std::size_t s = 0;
    for (int k = 1; k < parts; ++k) {
        const std::int64_t wanted = total / parts * k + total % parts * k / parts;
        while (s < by_sum.size() && below + by_sum[s] <= wanted)
            below += by_sum[s++];
        // Part k starts halfway through bucket sum s, where its products are the densest.
        const std::int64_t offset = static_cast<std::int64_t>(s + 1) * width;
        bounds[static_cast<std::size_t>(k)] =
            std::clamp(top + 1 - offset, lowest, bounds[static_cast<std::size_t>(k) - 1]);
    }
    return bounds;
}

void run_parts(int parts, const std::function<void(int)> &part) {
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
    const auto guarded = [&](int k) {
        try {
            part(k);
        } catch (...) {
            errors[static_cast<std::size_t>(k)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    int started = 1;
    try {
        threads.reserve(static_cast<std::size_t>(parts) - 1);
        for (; started < parts; ++started)
            threads.emplace_back([&guarded, k = started] {
                guarded(k);
                store::hand_over(); // nothing is left in a thread that ends
            });
    } catch (const std::exception &) {
        // No thread to be had: the parts left run here, one after another.
    }
    for (int k = started; k < parts; ++k)
        guarded(k);
    guarded(0);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace polyp::detail
