// The list product as its operands grow: n x n random sparse terms over two spans, and n x n
// consecutive (dense) terms, for n up to 10000, against Boost's dense product and, where FLINT
// is at hand (poly_bench), FLINT's sparse ones; each path of the dispatch on its own on both
// sides of its cut-offs; and the list product's peak memory. Every result is checked against a
// peer's (FLINT's, or else the dense accumulator's) before it is timed.
#include "allocation_counter.h"
#include "boost_value.h"
#include "cases.h"
#include "common/thread_pool.h"
#include "common/vector_width.h"
#include "fresh_process.h"
#include "polyp_kernels.h"
#include "polyp_mult.h"
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <boost/math/tools/polynomial.hpp>
#if POLY_BENCH_FLINT
#include "flint_terms.h"
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

Terms random_terms(int n, long long span, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<int> degrees;
    if (span == n) {
        for (int d = n - 1; d >= 0; --d)
            degrees.push_back(d);
    } else {
        std::uniform_int_distribution<long long> degree(0, span - 1);
        while (static_cast<int>(degrees.size()) < n) {
            degrees.push_back(static_cast<int>(degree(random)));
            if (static_cast<int>(degrees.size()) == n) {
                std::sort(degrees.begin(), degrees.end(), std::greater<int>());
                degrees.erase(std::unique(degrees.begin(), degrees.end()), degrees.end());
            }
        }
    }
    Terms terms;
    std::uniform_int_distribution<int> coeff(1, 9);
    for (int d : degrees)
        terms.push_back({static_cast<float>(random() % 2 ? coeff(random) : -coeff(random)), d});
    return terms;
}

namespace {

using Boost = boost::math::tools::polynomial<float>;

void expect_same(const std::string &what, const Terms &a, const Terms &b) {
    if (a != b) {
        std::fprintf(stderr, "%s: the products differ (%zu and %zu terms)\n", what.c_str(),
                     a.size(), b.size());
        std::exit(1);
    }
}

using Multiply = std::function<polyp::Polynome(polyp::Polynome, polyp::Polynome)>;

std::size_t cells_of(polyp::Polynome P) {
    std::size_t n = 0;
    for (; P != nullptr; P = P->lien)
        ++n;
    return n;
}

// Products as a program makes them one after another: the operands built once, and each
// result given back with libere inside the timing, as FLINT's and Boost's results are freed
// inside theirs. Warm memory: one product untimed first, so that every timed one takes the
// cells the one before gave back (on threads, the workers take cells of their own stores,
// which the caller's libere does not reach: the peak counts what each product takes anew).
// With `idle`, each product comes after a pause outside the timing, in which the workers have
// nothing to do, as between the bursts of a program's work; a call then makes
// `products_per_call` of them.
void time_list_product(Loop &loop, const Terms &a, const Terms &b, const Multiply &multiply,
                       std::chrono::milliseconds idle = {}, int products_per_call = 1) {
    polyp::Polynome la = list_of(a), lb = list_of(b);
    polyp::Polynome first = multiply(la, lb);
    const std::size_t cells = cells_of(first);
    polyp::libere(&first);
    std::size_t peak = 0;
    loop.each([&] {
        for (int k = 0; k < products_per_call; ++k) {
            if (idle.count() > 0) {
                loop.pause();
                std::this_thread::sleep_for(idle);
                loop.resume();
            }
            const std::size_t before = allocation_counter::reset_peak();
            polyp::Polynome r = multiply(la, lb);
            keep(r);
            polyp::libere(&r);
            peak = std::max(peak, allocation_counter::peak() - before);
        }
    });
    const double products = static_cast<double>(a.size()) * static_cast<double>(b.size());
    loop.counter("products", products);
    loop.per_item("ns_per_product", products * products_per_call);
    loop.counter("result_cells", static_cast<double>(cells));
    loop.counter("peak_MB", static_cast<double>(peak) / 1e6);
    polyp::libere(&la);
    polyp::libere(&lb);
}

// Fresh memory: a program's first product, and its libere, in a program of its own
// (fresh_process.h), which takes every cell from blocks and pages it has yet to touch. The peak
// counts what that product allocates: the store's new blocks for its cells, and its scratch.
FreshRun fresh_product(const Terms &a, const Terms &b, const Multiply &multiply) {
    polyp::Polynome la = list_of(a), lb = list_of(b);
    const std::size_t before = allocation_counter::reset_peak();
    const auto start = std::chrono::steady_clock::now();
    polyp::Polynome r = multiply(la, lb);
    keep(r);
    const auto stop = std::chrono::steady_clock::now();
    const std::size_t cells = cells_of(r), peak = allocation_counter::peak() - before;
    const auto given_back = std::chrono::steady_clock::now();
    polyp::libere(&r);
    const double seconds =
        std::chrono::duration<double>(stop - start).count() +
        std::chrono::duration<double>(std::chrono::steady_clock::now() - given_back).count();
    const double products = static_cast<double>(a.size()) * static_cast<double>(b.size());
    return {seconds,
            {{"products", products},
             {"ns_per_product", seconds / products}, // seconds, as the loop's inverted rate
             {"result_cells", static_cast<double>(cells)},
             {"peak_MB", static_cast<double>(peak) / 1e6}}};
}

// Products on threads, `count` of them one after another after one untimed, each given back,
// in a program of its own (fresh_process.h), so that every sample starts from the same memory:
// the seconds a product.
FreshRun products_on_threads(const Terms &a, const Terms &b, const Multiply &multiply, int threads,
                             int count, std::chrono::milliseconds idle = {}) {
    polyp::taches(threads);
    polyp::Polynome la = list_of(a), lb = list_of(b);
    polyp::Polynome first = multiply(la, lb);
    const std::size_t cells = cells_of(first);
    polyp::libere(&first);
    double seconds = 0;
    std::size_t peak = 0;
    for (int k = 0; k < count; ++k) {
        if (idle.count() > 0)
            std::this_thread::sleep_for(idle);
        const std::size_t before = allocation_counter::reset_peak();
        const auto start = std::chrono::steady_clock::now();
        polyp::Polynome r = multiply(la, lb);
        keep(r);
        polyp::libere(&r);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, allocation_counter::peak() - before);
    }
    const double products = static_cast<double>(a.size()) * static_cast<double>(b.size());
    return {seconds / count,
            {{"products", products},
             {"ns_per_product", seconds / count / products},
             {"result_cells", static_cast<double>(cells)},
             {"peak_MB", static_cast<double>(peak) / 1e6}}};
}

polyp::Polynome by_dispatch(polyp::Polynome a, polyp::Polynome b) {
    polyp::Polynome r;
    polyp::mult(a, b, &r);
    return r;
}

polyp::Polynome by_path(polyp::detail::Path path, polyp::Polynome a, polyp::Polynome b) {
    polyp::detail::NewList r;
    polyp::detail::mult_by(path, a, b, polyp::detail::shape_of(a, b), r);
    return r.hand_over();
}

// The terms of a x b by the dispatch, every list given back.
Terms dispatch_product(const Terms &a, const Terms &b) {
    polyp::Polynome la = list_of(a), lb = list_of(b);
    polyp::Polynome r = by_dispatch(la, lb);
    const Terms product = without_zeros(::terms_of(r));
    for (polyp::Polynome *P : {&la, &lb, &r})
        polyp::libere(P);
    return product;
}

// The terms of a product by another way than the dispatch's: FLINT's, or the dense
// accumulator's (windows keep it within bounds on any span).
Terms reference_product(const Terms &a, const Terms &b) {
#if POLY_BENCH_FLINT
    const FlintMpoly fa(a), fb(b);
    FlintMpoly fr;
    fmpz_mpoly_mul(fr.p, fa.p, fb.p, flint().ctx);
    return fr.terms();
#else
    polyp::Polynome la = list_of(a), lb = list_of(b);
    polyp::Polynome r = by_path(polyp::detail::Path::dense, la, lb);
    const Terms product = without_zeros(::terms_of(r));
    for (polyp::Polynome *P : {&la, &lb, &r})
        polyp::libere(P);
    return product;
#endif
}

// 10000 x 10000 sparse terms over [0, 10^8) make 73.6 million cells, which with the check's
// copies of the terms need more than the 2 GB a 32-bit process has.
bool fits(const std::string &family, int n) {
    return sizeof(void *) >= 8 || family != "sparse_1e8" || n < 10000;
}

void register_shape(const std::string &family, int n, long long span, bool with_boost) {
    if (!fits(family, n))
        return;
    const std::string size = std::to_string(n);
    const Terms a = random_terms(n, span, 2 * static_cast<unsigned>(n) + 1);
    const Terms b = random_terms(n, span, 2 * static_cast<unsigned>(n) + 2);
    // Timed once a repetition where a product takes a second or more (its peers' too);
    // elsewhere products of milliseconds come one after another, each sample a mean of several.
    const bool huge = n >= 3000, slow = huge && family == "sparse_1e8";
    const Settings settings{huge ? Unit::ms : Unit::us, slow, false};

    // The list product against another, once, before the first timing.
    auto checked = std::make_shared<bool>(false);
    add_case("scaling/" + family + "/list/" + size, settings, [=](Loop &loop) {
        if (!*checked) {
            expect_same(family + " " + size, dispatch_product(a, b), reference_product(a, b));
            *checked = true;
        }
        time_list_product(loop, a, b, by_dispatch);
    });
    // On fresh memory, as a new program pays it: one product a program.
    if (n >= 1000)
        add_fresh_case("scaling/" + family + "/list_fresh/" + size,
                       Settings{settings.unit, true, false},
                       [=] { return fresh_product(a, b, by_dispatch); });
    // The operands the other way round, but where one product takes seconds.
    if (family != "sparse_1e8" || n < 10000)
        add_case("scaling/" + family + "/list_swapped/" + size, settings,
                 [=](Loop &loop) { time_list_product(loop, b, a, by_dispatch); });
#if POLY_BENCH_FLINT
    for (const char *function : {"flint_johnson", "flint_mul"}) {
        const bool johnson = function[6] == 'j';
        // The heap takes seconds at 10000 terms over [0, 10^6) too (8 s measured): one call a
        // repetition either way, flagged so that a short run takes fewer repetitions of it.
        Settings peer = settings;
        peer.once = settings.once || (johnson && n >= 10000);
        add_case("scaling/" + family + "/" + function + "/" + size, peer, [=](Loop &loop) {
            const FlintMpoly fa(a), fb(b);
            loop.each([&] {
                FlintMpoly fr;
                if (johnson)
                    fmpz_mpoly_mul_johnson(fr.p, fa.p, fb.p, flint().ctx);
                else
                    fmpz_mpoly_mul(fr.p, fa.p, fb.p, flint().ctx);
                keep(fr.p);
            });
        });
    }
#endif
    if (with_boost)
        add_case("scaling/" + family + "/boost/" + size, settings, [=](Loop &loop) {
            const Boost ba = boost_of(a), bb = boost_of(b);
            loop.each([&] {
                Boost r = ba * bb;
                keep(r.data().data());
            });
            expect_same("boost " + size, dispatch_product(a, b), terms_of(ba * bb));
        });
}

// The path the dispatch takes for a x b.
polyp::detail::Path dispatch_path(const Terms &a, const Terms &b) {
    polyp::Polynome la = list_of(a), lb = list_of(b);
    const polyp::detail::ProductShape shape = polyp::detail::shape_of(la, lb);
    polyp::libere(&la);
    polyp::libere(&lb);
    return polyp::detail::choose_path(shape);
}

// The widest span of an n x n product that the dispatch still sums densely.
int widest_dense_span(std::int64_t n) {
    using polyp::detail::Path;
    int dense = 1, not_dense = INT_MAX;
    while (not_dense - dense > 1) {
        const int span = dense + (not_dense - dense) / 2;
        if (polyp::detail::choose_path({n, n, span - 1, 0}) == Path::dense)
            dense = span;
        else
            not_dense = span;
    }
    return dense;
}

// Each path alone where the dispatch switches: n x n sparse terms from 2 x 2 until a few sizes
// past the walks' limit, and n x n over spans about the dense limit; the operands of one size
// both ways round where a walk's cost is not symmetric. The dispatch's case
// records the path it took, so that a report can find where it changes.
void register_cut_offs() {
    using polyp::detail::Path;
    struct Case {
        std::string name;
        int n1, n2;
        long long span; // of each operand's degrees
    };
    std::vector<Case> cases;
    for (int n = 2, past = 0; past < 6; ++n) {
        const Terms a = random_terms(n, 1000000, 7), b = random_terms(n, 1000000, 8);
        past += !polyp::detail::walks(dispatch_path(a, b));
        cases.push_back({"walk_limit/" + std::to_string(n * n), n, n, 1000000});
    }
    for (const auto &[n1, n2] :
         {std::pair{40, 6}, {6, 40}, {80, 10}, {10, 80}, {100, 10}, {10, 100}})
        cases.push_back(
            {"walk_side/" + std::to_string(n1) + "x" + std::to_string(n2), n1, n2, 1000000});
    for (int n : {32, 100, 300})
        for (const int tenths : {5, 9, 11, 20}) // of the widest dense span
            cases.push_back({"dense_limit/" + std::to_string(n) + "/" + std::to_string(tenths), n,
                             n, static_cast<long long>(widest_dense_span(n)) * tenths / 20});
    for (const Case &c : cases) {
        const Terms a = random_terms(c.n1, std::max<long long>(c.span, c.n1), 7);
        const Terms b = random_terms(c.n2, std::max<long long>(c.span, c.n2), 8);
        for (const Path path : polyp::detail::paths)
            add_case("paths/" + c.name + "/" + polyp::detail::path_name(path), Settings{Unit::us},
                     [=](Loop &loop) {
                         time_list_product(loop, a, b,
                                           [path](polyp::Polynome x, polyp::Polynome y) {
                                               return by_path(path, x, y);
                                           });
                     });
        add_case("paths/" + c.name + "/dispatch", Settings{Unit::us}, [=](Loop &loop) {
            time_list_product(loop, a, b, by_dispatch);
            loop.counter("path", static_cast<double>(dispatch_path(a, b)));
        });
    }
    // Few sparse terms against many consecutive ones, both ways round: the dense path steps
    // through the outer operand's cells once a window, the heap keeps a cursor per cell of the
    // shorter one. The definition walks the result once per cell of P2: hours here.
    for (const int few : {10, 100})
        for (const int many : {100000, 1000000}) {
            const Terms sparse = random_terms(few, 1000000, 9), run = random_terms(many, many, 10);
            for (const bool swapped : {false, true}) {
                const Terms &a = swapped ? run : sparse, &b = swapped ? sparse : run;
                const std::string shape = std::to_string(a.size()) + "x" + std::to_string(b.size());
                const Settings slow{Unit::ms, true};
                for (const Path path : {Path::dense, Path::heap})
                    add_case("paths/unbalanced/" + shape + "/" + polyp::detail::path_name(path),
                             slow, [=](Loop &loop) {
                                 time_list_product(loop, a, b,
                                                   [path](polyp::Polynome x, polyp::Polynome y) {
                                                       return by_path(path, x, y);
                                                   });
                             });
                add_case("paths/unbalanced/" + shape + "/dispatch", slow, [=](Loop &loop) {
                    time_list_product(loop, a, b, by_dispatch);
                    loop.counter("path", static_cast<double>(dispatch_path(a, b)));
                });
            }
        }
}

// The list product shared among 1, 2, 4 and 8 threads (taches), beside FLINT's fmpz_mpoly_mul
// on as many (flint_set_num_threads); and products about the cut-off below which the list
// product starts no thread, each path on one thread and on four.
void register_threads() {
    for (int n : {3000, 10000})
        for (const auto &[family, span] : {std::pair<std::string, long long>{"sparse_1e6", 1000000},
                                           {"sparse_1e8", 100000000},
                                           {"dense", n}}) {
            if (!fits(family, n))
                continue;
            const std::string size = std::to_string(n);
            const Terms a = random_terms(n, span, 2 * static_cast<unsigned>(n) + 1);
            const Terms b = random_terms(n, span, 2 * static_cast<unsigned>(n) + 2);
            // FLINT's: a product that takes seconds is timed once a repetition; the others one
            // after another, as a long computation makes them, the workers waiting for the next.
            [[maybe_unused]] const Settings settings =
                family == "sparse_1e8" ? Settings{Unit::ms, true, false} : Settings{Unit::ms};
            for (int threads : {1, 2, 4, 8}) {
                const std::string name = family + "/" + size + "/" + std::to_string(threads);
                // Each sample in a program of its own (products_on_threads): ten products
                // back to back, or one on fresh memory where a product takes seconds.
                const Settings sample{Unit::ms, true};
                if (family == "sparse_1e8")
                    add_fresh_case("threads/list/" + name, sample, [=] {
                        polyp::taches(threads);
                        return fresh_product(a, b, by_dispatch);
                    });
                else
                    add_fresh_case("threads/list/" + name, sample, [=] {
                        return products_on_threads(a, b, by_dispatch, threads, 10);
                    });
                // After an idle pause of 100 ms before each product: the workers have gone to
                // sleep, as between the bursts of a program's work.
                if (n == 3000 && family != "sparse_1e8")
                    add_fresh_case("threads/list_after_pause/" + name, sample, [=] {
                        return products_on_threads(a, b, by_dispatch, threads, 10,
                                                   std::chrono::milliseconds(100));
                    });
#if POLY_BENCH_FLINT
                add_case("threads/flint_mul/" + name, settings, [=](Loop &loop) {
                    const FlintMpoly fa(a), fb(b);
                    flint_set_num_threads(threads);
                    loop.each([&] {
                        FlintMpoly fr;
                        fmpz_mpoly_mul(fr.p, fa.p, fb.p, flint().ctx);
                        keep(fr.p);
                    });
                    flint_set_num_threads(1);
                });
#endif
            }
        }
    using polyp::detail::Path;
    for (int n : {64, 128, 256, 512, 1024, 2048, 4096, 8192})
        for (const Path path : {Path::dense, Path::heap}) {
            if ((path == Path::heap) != (n <= 512))
                continue;
            const long long span = path == Path::dense ? n : 100000000;
            const Terms a = random_terms(n, span, 11), b = random_terms(n, span, 12);
            for (int threads : {1, 4})
                add_fresh_case("threads/cut_off/" + std::string(polyp::detail::path_name(path)) +
                                   "/" + std::to_string(n) + "/" + std::to_string(threads),
                               Settings{Unit::us, true}, [=] {
                                   return products_on_threads(
                                       a, b,
                                       [=](polyp::Polynome x, polyp::Polynome y) {
                                           polyp::detail::NewList r;
                                           polyp::detail::mult_by(path, x, y,
                                                                  polyp::detail::shape_of(x, y),
                                                                  threads, r);
                                           return r.hand_over();
                                       },
                                       1, 100);
                               });
        }
}

// The worker pool alone, without the store or a kernel: 360 us of work (a clock watched) in 4
// or 16 parts on 1 and 4 threads, back to back and after a pause of 100 ms outside the timing,
// ten jobs a call: what waking the workers costs a job of a dense 3000 x 3000 product's size.
void register_pool_wake() {
    constexpr int work_us = 360, jobs = 10;
    for (const bool pause : {false, true})
        for (int parts : {4, 16})
            for (int threads : {1, 4})
                add_case(
                    std::string("threads/pool/") + (pause ? "after_pause" : "back_to_back") + "/" +
                        std::to_string(parts) + "/" + std::to_string(threads),
                    Settings{Unit::ms, pause}, [=](Loop &loop) {
                        const auto part_time = std::chrono::nanoseconds(work_us * 1000 / parts);
                        loop.each([&] {
                            for (int job = 0; job < jobs; ++job) {
                                if (pause) {
                                    loop.pause();
                                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                    loop.resume();
                                }
                                polynomes::detail::run_parts(parts, threads, [&](int) {
                                    const auto until = std::chrono::steady_clock::now() + part_time;
                                    while (std::chrono::steady_clock::now() < until) {
                                    }
                                });
                            }
                        });
                    });
}

// The dense path on n x n consecutive terms at every vector width the processor has, against
// the machine's peak at that width (peak_multiply_add*): n^2 multiply-adds each.
void register_dense_widths() {
    for (int n : {3000, 10000}) {
        const Terms a = random_terms(n, n, 2 * static_cast<unsigned>(n) + 1);
        const Terms b = random_terms(n, n, 2 * static_cast<unsigned>(n) + 2);
        for (int lanes : polynomes::detail::float_lane_widths())
            add_case("paths/dense_lanes/" + std::to_string(n) + "/" + std::to_string(lanes),
                     Settings{Unit::ms}, [=](Loop &loop) {
                         time_list_product(loop, a, b, [=](polyp::Polynome x, polyp::Polynome y) {
                             polyp::detail::NewList r;
                             const polyp::detail::ProductShape shape =
                                 polyp::detail::shape_of(x, y);
                             polyp::detail::with_dense_kernel(
                                 x, y, shape, lanes, [&](const polyp::detail::Kernel &kernel) {
                                     kernel.sum_range(std::int64_t{shape.top} + 1, shape.lowest, r);
                                 });
                             return r.hand_over();
                         });
                     });
    }
}

// A dense block with a far sparse tail, squared: 10^4 consecutive terms and 10 spread over
// [10^8, 10^9). Too sparse on the whole for the dense path, it is summed range by range (mixed):
// the block's square densely, the rest on the heap. Against FLINT (poly_bench) and the dense
// path forced on the whole; the heap alone takes seconds (2.7 s measured), and is left out.
// And sparse n x n terms about mixed_min_products, by the heap and by ranges (mixed), whose
// profile then finds no dense range: what the profile costs.
void register_mixed() {
    Terms block_tail;
    for (int k = 0; k < 10; ++k)
        block_tail.push_back({static_cast<float>(k % 2 ? 3 : -7), 999999999 - 90000000 * k});
    for (const Term &t : random_terms(10000, 10000, 31))
        block_tail.push_back(t);
    const std::string name = "scaling/block_tail/";
    auto checked = std::make_shared<bool>(false);
    add_case(name + "list/10000", Settings{Unit::ms}, [=](Loop &loop) {
        if (!*checked) {
            expect_same("block and tail", dispatch_product(block_tail, block_tail),
                        reference_product(block_tail, block_tail));
            *checked = true;
        }
        time_list_product(loop, block_tail, block_tail, by_dispatch);
    });
    add_fresh_case(name + "list_fresh/10000", Settings{Unit::ms, true},
                   [=] { return fresh_product(block_tail, block_tail, by_dispatch); });
    add_case(name + "dense/10000", Settings{Unit::ms}, [=](Loop &loop) {
        time_list_product(loop, block_tail, block_tail, [](polyp::Polynome x, polyp::Polynome y) {
            return by_path(polyp::detail::Path::dense, x, y);
        });
    });
#if POLY_BENCH_FLINT
    add_case(name + "flint_mul/10000", Settings{Unit::ms}, [=](Loop &loop) {
        const FlintMpoly fa(block_tail);
        loop.each([&] {
            FlintMpoly fr;
            fmpz_mpoly_mul(fr.p, fa.p, fa.p, flint().ctx);
            keep(fr.p);
        });
    });
#endif
    using polyp::detail::Path;
    for (int n : {512, 1024})
        for (const Path path : {Path::heap, Path::mixed}) {
            const Terms a = random_terms(n, 100000000, 41), b = random_terms(n, 100000000, 42);
            add_case("paths/mixed_cut_off/" + std::to_string(n) + "/" + path_name(path),
                     Settings{Unit::us}, [=](Loop &loop) {
                         time_list_product(loop, a, b, [=](polyp::Polynome x, polyp::Polynome y) {
                             return by_path(path, x, y);
                         });
                     });
        }
}

} // namespace

void register_list_product_scaling() {
    for (int n : {100, 1000, 3000, 10000}) {
        register_shape("sparse_1e6", n, 1000000, false);
        register_shape("sparse_1e8", n, 100000000, false);
        register_shape("dense", n, n, true);
    }
    register_cut_offs();
    register_threads();
    register_pool_wake();
    register_dense_widths();
    register_mixed();
}

} // namespace bench
