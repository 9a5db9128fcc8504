// Both forms against Boost.Math's polynomial<float> on small operands, and the machine's own
// limits for the array product: the peak rate of multiply-adds at each vector width, and the
// latency of one addition, since each output slot is a chain of dependent additions. List
// results are given back with libere after each call, inside the timing.
#include "cases.h"
#include "boost_value.h"
#include "polyt_mult.h"
#include "record_passing_floor.h"
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <boost/math/tools/polynomial.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

namespace {

using Boost = boost::math::tools::polynomial<float>;
using Coeffs = std::vector<float>; // coefficient of X^i at i

// Small integers, none of them 0, so that every degree holds a term and every result is exact.
Coeffs dense(int degree, int seed) {
    Coeffs c(static_cast<std::size_t>(degree) + 1);
    for (int i = 0; i <= degree; ++i) {
        const int v = (i * 7 + seed * 3) % 9 - 4;
        c[static_cast<std::size_t>(i)] = static_cast<float>(v == 0 ? 1 : v);
    }
    return c;
}

template <class Polynome>
Polynome built(const Coeffs &c, void (*zero)(Polynome *), void (*plus)(Polynome *, float, int)) {
    Polynome P;
    zero(&P);
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] != 0.0f)
            plus(&P, c[i], static_cast<int>(i));
    return P;
}

polyt::Polynome array_of(const Coeffs &c) { return built(c, polyt::zero, polyt::plus); }
polyp::Polynome list_of(const Coeffs &c) { return built(c, polyp::zero, polyp::plus); }

// The sum of X^d over the degrees given, highest first.
Coeffs sparse(const std::vector<int> &degrees) {
    Coeffs c(static_cast<std::size_t>(degrees.front()) + 1, 0.0f);
    for (int d : degrees)
        c[static_cast<std::size_t>(d)] = 1.0f;
    return c;
}

Coeffs coeffs_of(const polyt::Polynome &P) { return Coeffs(P.coeff, P.coeff + P.degre + 1); }

Coeffs coeffs_of(polyp::Polynome P) {
    Coeffs c(static_cast<std::size_t>(polyp::degre(P)) + 1, 0.0f);
    for (; P != nullptr; P = P->lien)
        c[static_cast<std::size_t>(P->element.degre)] = P->element.coeff;
    return c;
}

Coeffs coeffs_of(const Boost &P) { return P.data(); }

// All three must give the same bits before any of them is timed; Boost drops zeros at the top.
void expect_same_bits(const char *what, Coeffs a, Coeffs b) {
    for (Coeffs *c : {&a, &b})
        while (!c->empty() && c->back() == 0.0f)
            c->pop_back();
    if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) {
        std::fprintf(stderr, "%s: the results differ\n", what);
        std::exit(1);
    }
}

void add(const std::string &name, Body run) { add_case(name, Settings{}, std::move(run)); }

// Each result given back with libere inside the timing, as a loop that keeps no result does,
// and as Boost's vectors are freed inside theirs: every call takes the cells the one before gave
// back (warm memory). Fresh memory is timed at scale (list_fresh, list_product_scaling.cpp).
template <class Operation>
void time_list_results(Loop &loop, const Coeffs &a, const Coeffs &b, Operation operation) {
    polyp::Polynome la = list_of(a), lb = list_of(b), r = nullptr;
    loop.each([&] {
        operation(la, lb, &r);
        keep(r);
        polyp::libere(&r);
    });
    polyp::libere(&la);
    polyp::libere(&lb);
}

// An operation that changes its polynomial in place, in each form and in Boost. The operations
// are template arguments, so that each call is as direct as in a program.
template <class ArrayOp, class ListOp, class BoostOp>
void register_in_place(const std::string &base, const std::string &size, const polyt::Polynome &ta,
                       const Coeffs &a, const Boost &ba, ArrayOp array, ListOp list,
                       BoostOp boost) {
    add(base + "array/" + size, [=](Loop &loop) {
        polyt::Polynome r = ta;
        loop.each([&] {
            array(&r);
            keep(&r);
            clobber();
        });
    });
    add(base + "list/" + size, [=](Loop &loop) {
        polyp::Polynome r = list_of(a);
        loop.each([&] {
            list(&r);
            keep(r);
            clobber();
        });
        polyp::libere(&r);
    });
    add(base + "boost/" + size, [=](Loop &loop) {
        Boost r = ba;
        loop.each([&] {
            boost(r);
            keep(r.data().data());
            clobber();
        });
    });
}

float next_point(float value) { return 0.5f + value * 1e-30f; } // depends on value, stays 0.5

void register_dense(int n) {
    const std::string size = std::to_string(n);
    const Coeffs a = dense(n, 1), b = dense(n, 2);
    const polyt::Polynome ta = array_of(a), tb = array_of(b);
    const Boost ba(a.begin(), a.end()), bb(b.begin(), b.end());
    const bool array_product = 2 * n <= 69;

    {
        polyt::Polynome t;
        polyp::Polynome la = list_of(a), lb = list_of(b), p = nullptr;
        polyt::add(ta, tb, &t), polyp::add(la, lb, &p);
        expect_same_bits("add", coeffs_of(t), coeffs_of(ba + bb));
        expect_same_bits("add", coeffs_of(p), coeffs_of(ba + bb));
        polyp::libere(&p);
        polyp::mult(la, lb, &p);
        expect_same_bits("mult", coeffs_of(p), coeffs_of(ba * bb));
        polyp::libere(&p);
        if (array_product) {
            polyt::mult(ta, tb, &t);
            expect_same_bits("mult", coeffs_of(t), coeffs_of(ba * bb));
        }
        polyt::deriv(ta, &t), polyp::deriv(la, &p);
        expect_same_bits("deriv", coeffs_of(t), coeffs_of(ba.prime()));
        expect_same_bits("deriv", coeffs_of(p), coeffs_of(ba.prime()));
        if (polyt::poly(ta, 0.5f) != ba(0.5f) || polyp::poly(la, 0.5f) != ba(0.5f)) {
            std::fprintf(stderr, "poly: the values differ\n");
            std::exit(1);
        }
        for (polyp::Polynome *P : {&la, &lb, &p})
            polyp::libere(P);
    }

    // Results built from new storage: a record, cells from the store, a vector.
    using ArrayOp = void (*)(const polyt::Polynome &, const polyt::Polynome &, polyt::Polynome *);
    using ListOp = void (*)(polyp::Polynome, polyp::Polynome, polyp::Polynome *);
    using BoostOp = Boost (*)(const Boost &, const Boost &);
    struct Result {
        const char *name;
        ArrayOp array; // null where the array form cannot hold the result
        ListOp list;
        BoostOp boost;
    };
    const ArrayOp array_mult = [](const polyt::Polynome &x, const polyt::Polynome &y,
                                  polyt::Polynome *r) { polyt::mult(x, y, r); };
    const Result results[] = {
        {"add",
         [](const polyt::Polynome &x, const polyt::Polynome &y, polyt::Polynome *r) {
             polyt::add(x, y, r);
         },
         polyp::add, [](const Boost &x, const Boost &y) { return x + y; }},
        {"soust",
         [](const polyt::Polynome &x, const polyt::Polynome &y, polyt::Polynome *r) {
             polyt::soust(x, y, r);
         },
         polyp::soust, [](const Boost &x, const Boost &y) { return x - y; }},
        {"mult", array_product ? array_mult : nullptr, polyp::mult,
         [](const Boost &x, const Boost &y) { return x * y; }},
        {"deriv",
         [](const polyt::Polynome &x, const polyt::Polynome &, polyt::Polynome *r) {
             polyt::deriv(x, r);
         },
         [](polyp::Polynome x, polyp::Polynome, polyp::Polynome *r) { polyp::deriv(x, r); },
         [](const Boost &x, const Boost &) { return x.prime(); }},
        {"copie",
         [](const polyt::Polynome &x, const polyt::Polynome &, polyt::Polynome *r) {
             polyt::copie(x, r);
         },
         [](polyp::Polynome x, polyp::Polynome, polyp::Polynome *r) { polyp::copie(x, r); },
         [](const Boost &x, const Boost &) { return x; }},
    };
    for (const Result &op : results) {
        const std::string base = std::string(op.name) + "/";
        if (op.array != nullptr)
            add(base + "array/" + size, [=](Loop &loop) {
                polyt::Polynome r;
                loop.each([&] {
                    op.array(ta, tb, &r);
                    keep(&r);
                    clobber();
                });
            });
        add(base + "list/" + size, [=](Loop &loop) { time_list_results(loop, a, b, op.list); });
        add(base + "boost/" + size, [=](Loop &loop) {
            loop.each([&] {
                Boost r = op.boost(ba, bb);
                keep(r.data().data());
                clobber();
            });
        });
    }

    // In place: by -1, so that values and degrees stay as they are over any number of calls.
    register_in_place(
        "multr/", size, ta, a, ba, [](polyt::Polynome *r) { polyt::multr(r, -1.0f); },
        [](polyp::Polynome *r) { polyp::multr(r, -1.0f); }, [](Boost &r) { r *= -1.0f; });
    // By X: a real shift. The array form starts again from the operand before its degree
    // passes 69, its limit, and from the operand less its top term when that is X^69 already;
    // the list form and Boost shift back down by the same X.
    polyt::Polynome restart = ta;
    if (restart.degre == polyt::capacite - 1)
        restart.coeff[restart.degre--] = 0.0f;
    register_in_place(
        "multm/", size, ta, a, ba,
        [restart](polyt::Polynome *r) {
            if (r->degre == polyt::capacite - 1)
                *r = restart;
            polyt::multm(r, -1.0f, 1);
        },
        [n](polyp::Polynome *r) { polyp::multm(r, -1.0f, (*r)->element.degre == n ? 1 : -1); },
        [n](Boost &r) {
            r *= -1.0f;
            if (static_cast<int>(r.degree()) == n)
                r <<= 1;
            else
                r >>= 1;
        });

    // Evaluation: throughput with a fixed point, latency with each value feeding the next point.
    add("poly/array/" + size, [=](Loop &loop) { loop.each([&] { keep(polyt::poly(ta, 0.5f)); }); });
    add("poly/list/" + size, [=](Loop &loop) {
        polyp::Polynome list = list_of(a);
        loop.each([&] { keep(polyp::poly(list, 0.5f)); });
        polyp::libere(&list);
    });
    add("poly/boost/" + size, [=](Loop &loop) { loop.each([&] { keep(ba(0.5f)); }); });
    add("poly_latency/array/" + size, [=](Loop &loop) {
        float x = 0.5f;
        loop.each([&] { x = next_point(polyt::poly(ta, x)); });
        keep(x);
    });
    add("poly_latency/list/" + size, [=](Loop &loop) {
        polyp::Polynome list = list_of(a);
        float x = 0.5f;
        loop.each([&] { x = next_point(polyp::poly(list, x)); });
        keep(x);
        polyp::libere(&list);
    });
    // Boost's behind a call, as the forms' are (bench/boost_value.cpp), and inlined.
    add("poly_latency/boost/" + size, [=](Loop &loop) {
        float x = 0.5f;
        loop.each([&] { x = next_point(boost_value(ba, x)); });
        keep(x);
    });
    add("poly_latency/boost_inline/" + size, [=](Loop &loop) {
        float x = 0.5f;
        loop.each([&] { x = next_point(ba(x)); });
        keep(x);
    });

    // Passing the records alone, and beside it, and beside the product, the same calls built
    // with the project's memcpy strategy (record_passing_floor.h).
    struct Caller {
        const char *name;
        decltype(&callers::mult) mult;
        decltype(&callers::pass_two_records) pass;
    };
    for (const Caller &caller : {Caller{"array/", callers::mult, callers::pass_two_records},
                                 Caller{"array_copy_strategy/", callers_copy_strategy::mult,
                                        callers_copy_strategy::pass_two_records}}) {
        add("floor/" + std::string(caller.name) + size, [=](Loop &loop) {
            polyt::Polynome r;
            loop.each([&] {
                caller.pass(ta, tb, &r);
                keep(&r);
                clobber();
            });
        });
        if (array_product && caller.mult != callers::mult)
            add("mult/" + std::string(caller.name) + size, [=](Loop &loop) {
                polyt::Polynome r;
                loop.each([&] {
                    caller.mult(ta, tb, &r);
                    keep(&r);
                    clobber();
                });
            });
    }
}

// As mult receives them: copies of the records, on the stack.
__attribute__((noinline)) void array_product_by(polyt::detail::Path path, polyt::Polynome P1,
                                                polyt::Polynome P2, polyt::Polynome *P3) {
    polyt::detail::mult_by(path, P1, P2, P3);
}

// Each path of the array product alone on shapes about its cut-off, both ways round.
void register_array_paths() {
    const std::pair<int, int> shapes[] = {{3, 3}, {3, 5}, {5, 3},  {1, 15}, {15, 1}, {4, 4},
                                          {2, 8}, {8, 2}, {1, 16}, {16, 1}, {1, 35}, {35, 1}};
    for (const auto &[n1, n2] : shapes) {
        const polyt::Polynome ta = array_of(dense(n1 - 1, 1)), tb = array_of(dense(n2 - 1, 2));
        const std::string shape = std::to_string(n1) + "x" + std::to_string(n2);
        for (const polyt::detail::Path path : polyt::detail::paths)
            add("array_paths/" + shape + "/" + polyt::detail::path_name(path), [=](Loop &loop) {
                polyt::Polynome r;
                loop.each([&] {
                    array_product_by(path, ta, tb, &r);
                    keep(&r);
                    clobber();
                });
            });
        add("array_paths/" + shape + "/dispatch", [=](Loop &loop) {
            polyt::Polynome r;
            loop.each([&] {
                polyt::mult(ta, tb, &r);
                keep(&r);
                clobber();
            });
        });
    }
}

void register_sparse() {
    struct Case {
        const char *name;
        std::vector<int> p1, p2;
        bool boost_is_slow; // seconds a call: one call is enough
    };
    const Case cases[] = {
        {"sparse_mult", {1000, 500, 0}, {700, 0}, false},
        {"huge_square", {100000, 0}, {100000, 0}, true},
    };
    for (const Case &c : cases) {
        const Coeffs c1 = sparse(c.p1), c2 = sparse(c.p2);
        const Boost b1(c1.begin(), c1.end()), b2(c2.begin(), c2.end());
        add(std::string(c.name) + "/list",
            [=](Loop &loop) { time_list_results(loop, c1, c2, polyp::mult); });
        Settings slow;
        if (c.boost_is_slow)
            slow = Settings{Unit::ms, true, true};
        add_case(std::string(c.name) + "/boost", slow, [=](Loop &loop) {
            loop.each([&] {
                Boost r = b1 * b2;
                keep(r.data().data());
            });
        });
    }
}

// The machine's own limits: independent chains of one multiply and one add, as wide as SSE2 (4
// floats), AVX2 (8) and AVX-512 (16) allow, with a new factor at every step so that no multiply
// can be taken out of the loop, and every factor and sum in a register: each chain holds two,
// and the step's weight one more. 16 vector registers (x86-64 without AVX-512) hold 7 chains,
// 32 (AVX-512) 12, 8 (i386) 3; from 6 chains on, two additions a cycle of three cycles' latency
// are kept busy. objdump -d of each loop: one broadcast of the weight, then a vmulps and a
// vaddps with register operands only for each chain, no fused multiply-add, no spill.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes16 __attribute__((vector_size(64)));
#if defined(__x86_64__)
constexpr int peak_chains = 7, peak_chains_avx512 = 12;
#else
constexpr int peak_chains = 3;
#endif
constexpr int peak_steps = 256;

template <class Lanes, int chains>
__attribute__((always_inline)) inline void peak_loop(Loop &loop) {
    constexpr int width = sizeof(Lanes) / sizeof(float);
    Lanes acc[chains], factor[chains];
    for (int c = 0; c < chains; ++c) {
        for (int l = 0; l < width; ++l) {
            acc[c][l] = 0.0f;
            factor[c][l] = 1e-3f * static_cast<float>((l + 1) * (c + 1));
        }
    }
    float weights[peak_steps];
    for (int s = 0; s < peak_steps; ++s)
        weights[s] = 1.0f / static_cast<float>(s + 1);
    keep(weights);
    loop.each([&] {
        for (int s = 0; s < peak_steps; ++s) {
            const float w = weights[s];
#pragma GCC unroll 16
            for (int c = 0; c < chains; ++c)
                acc[c] += factor[c] * w;
        }
        keep(acc);
    });
    loop.items_per_call(peak_steps * chains * width);
}

void peak_multiply_add(Loop &loop) { peak_loop<Lanes4, peak_chains>(loop); }
__attribute__((target("avx2"))) void peak_multiply_add_avx2(Loop &loop) {
    peak_loop<Lanes8, peak_chains>(loop);
}
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void peak_multiply_add_avx512(Loop &loop) {
    peak_loop<Lanes16, peak_chains_avx512>(loop);
}
#endif

// 256 dependent additions per call, written as addss in inline assembly so that the value stays
// in one register: a compiler barrier on it (benchmark::DoNotOptimize) adds a move to a general
// register and back to every step, which tripled the figure. objdump -d of the loop shows the
// 256 addss and nothing between them.
void add_latency(Loop &loop) {
    float x = 0.0f;
    const float step = 1e-30f;
    loop.each([&] { asm volatile(".rept 256\n\taddss %1, %0\n\t.endr" : "+x"(x) : "x"(step)); });
    keep(x);
    loop.items_per_call(peak_steps);
}

} // namespace

void register_small_operands() {
    for (int n : {12, 34, 69})
        register_dense(n);
    register_array_paths();
    register_sparse();
    add_case("peak_multiply_add", Settings{}, peak_multiply_add);
    if (__builtin_cpu_supports("avx2"))
        add_case("peak_multiply_add_avx2", Settings{}, peak_multiply_add_avx2);
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f"))
        add_case("peak_multiply_add_avx512", Settings{}, peak_multiply_add_avx512);
#endif
    add_case("add_latency", Settings{}, add_latency);
}

} // namespace bench
