// The list form's division, low product, power and composition at scale, against the product
// each one undoes or cuts short, and against Boost.Math's polynomial<float> (division) and FLINT
// (division with remainder, low product, power, composition; poly_bench only). Dense operands
// hold every degree; sparse ones are drawn over [0, 10^8). A dividend is a product A·B, whose
// quotient by B is A: the division's cost against the product it undoes. Every result is
// checked before it is timed.
#include "boost_value.h"
#include "cases.h"
#include "polyp_divide.h"
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <boost/math/tools/polynomial.hpp>
#if POLY_BENCH_FLINT
#include "flint_terms.h"
#include <flint/fmpz_poly.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench {

namespace {

using Boost = boost::math::tools::polynomial<float>;

// random_terms' terms with the first made +-1, so that a division by them stays in integers.
Terms divisible_terms(int n, long long span, unsigned seed) {
    Terms terms = random_terms(n, span, seed);
    terms.front().coeff = terms.front().coeff > 0 ? 1.0f : -1.0f;
    return terms;
}

// A list of the benchmark's own, given back when it goes; and a result's terms, the result given
// back.
struct List {
    polyp::Polynome p;
    explicit List(const Terms &terms) : p(list_of(terms)) {}
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { polyp::libere(&p); }
};
Terms taken_terms(polyp::Polynome P) {
    Terms terms = ::terms_of(P);
    polyp::libere(&P);
    return terms;
}

Terms product_terms(const Terms &a, const Terms &b) {
    polyp::Polynome r;
    polyp::mult(List(a).p, List(b).p, &r);
    return without_zeros(taken_terms(r));
}

void expect(bool holds, const std::string &what) {
    if (!holds) {
        std::fprintf(stderr, "%s: the results differ\n", what.c_str());
        std::exit(1);
    }
}

// The operation on the same operands call after call, each result given back by libere within
// the timing, as a program gives its results back and as Boost's and FLINT's loops free theirs:
// the cells a call takes are the ones the call before gave back.
void keep_result(polyp::Polynome P) {
    keep(P);
    polyp::libere(&P);
}

void time_lists(Loop &loop, const Terms &a, const Terms &b,
                const std::function<void(polyp::Polynome, polyp::Polynome)> &operation) {
    polyp::Polynome la = list_of(a), lb = list_of(b);
    loop.each([&] { operation(la, lb); });
    polyp::libere(&la);
    polyp::libere(&lb);
}

#if POLY_BENCH_FLINT
struct FlintPoly {
    fmpz_poly_t p;
    explicit FlintPoly(const Terms &terms) {
        fmpz_poly_init(p);
        for (const Term &t : terms)
            fmpz_poly_set_coeff_si(p, t.deg, static_cast<slong>(t.coeff));
    }
    FlintPoly() { fmpz_poly_init(p); }
    ~FlintPoly() { fmpz_poly_clear(p); }
    FlintPoly(const FlintPoly &) = delete;
    FlintPoly &operator=(const FlintPoly &) = delete;
    slong terms() const {
        slong n = 0;
        for (slong i = 0; i < fmpz_poly_length(p); ++i)
            n += !fmpz_is_zero(fmpz_poly_get_coeff_ptr(p, i));
        return n;
    }
};

#endif

// A / B and its product A·B: the list's division, its product, Boost's / and % (dense only),
// FLINT's division with remainder, dense and sparse.
void register_division(const std::string &family, int n1, int n2, long long span) {
    const std::string size = std::to_string(n1) + "/" + std::to_string(n2);
    const Terms a = divisible_terms(n1, span, 2 * static_cast<unsigned>(n1) + 7);
    const Terms b = divisible_terms(n2, span, 2 * static_cast<unsigned>(n2) + 8);
    const bool dense = span == n1;
    const Settings settings{n1 >= 10000 ? Unit::ms : Unit::us};
    const std::string base = "more/divide/" + family + "/";
    auto ab = std::make_shared<Terms>();
    const auto dividend = [=] {
        if (ab->empty())
            *ab = product_terms(a, b);
        return *ab;
    };
    add_case(base + "list/" + size, settings, [=](Loop &loop) {
        const Terms p = dividend();
        polyp::Polynome Q, R;
        polyp::divise(List(p).p, List(b).p, &Q, &R);
        expect(without_zeros(taken_terms(Q)) == a && without_zeros(taken_terms(R)).empty(),
               base + size);
        time_lists(loop, p, b, [](polyp::Polynome P1, polyp::Polynome P2) {
            polyp::Polynome q, r;
            polyp::divise(P1, P2, &q, &r);
            keep_result(q);
            keep_result(r);
        });
    });
    add_case(base + "list_mult/" + size, settings, [=](Loop &loop) {
        time_lists(loop, a, b, [](polyp::Polynome P1, polyp::Polynome P2) {
            polyp::Polynome r;
            polyp::mult(P1, P2, &r);
            keep_result(r);
        });
    });
    if (dense)
        add_case(base + "boost/" + size, settings, [=](Loop &loop) {
            const Boost p = boost_of(dividend()), d = boost_of(b);
            expect(terms_of(p / d) == a && terms_of(p % d).empty(), base + "boost " + size);
            loop.each([&] {
                Boost q = p / d, r = p % d;
                keep(q.data().data());
                keep(r.data().data());
            });
        });
#if POLY_BENCH_FLINT
    if (dense)
        add_case(base + "flint_poly/" + size, settings, [=](Loop &loop) {
            const FlintPoly p(dividend()), d(b);
            loop.each([&] {
                FlintPoly q, r;
                fmpz_poly_divrem(q.p, r.p, p.p, d.p);
                keep(q.p);
            });
        });
    add_case(base + "flint_mpoly/" + size, settings, [=](Loop &loop) {
        const FlintMpoly p(dividend()), d(b);
        loop.each([&] {
            FlintMpoly q, r;
            fmpz_mpoly_divrem(q.p, r.p, p.p, d.p, flint().ctx);
            keep(q.p);
        });
    });
#endif
}

// The low product at n = half the product's degree against the whole product, and FLINT's
// low product (dense only).
void register_low_product(const std::string &family, int n1, long long span) {
    const std::string size = std::to_string(n1);
    const Terms a = divisible_terms(n1, span, 3 * static_cast<unsigned>(n1) + 1);
    const Terms b = divisible_terms(n1, span, 3 * static_cast<unsigned>(n1) + 2);
    const int n = (a.front().deg + b.front().deg) / 2;
    const Settings settings{n1 >= 10000 ? Unit::ms : Unit::us};
    const std::string base = "more/multbas/" + family + "/";
    // Run by every row before it times, so that each builds its operands from the store as the
    // others do: where a list's cells lie, and so how fast the products walk it, depends on what
    // the store was given back before. Without it the whole product's row, first in a process,
    // took its operands from cells given back out of order (140 of 200 links not to the next
    // cell) and ran 1.69-1.9 us against 1.4-1.58 in consecutive cells, while the low product's
    // row, after this check, had consecutive ones.
    const auto check = [=] {
        const List la(a), lb(b);
        polyp::Polynome full, low;
        polyp::mult(la.p, lb.p, &full);
        polyp::multbas(la.p, lb.p, n, &low);
        Terms expected;
        for (const Term &t : taken_terms(full))
            if (t.deg < n)
                expected.push_back(t);
        expect(taken_terms(low) == expected, base + size);
    };
    add_case(base + "list/" + size, settings, [=](Loop &loop) {
        check();
        time_lists(loop, a, b, [n](polyp::Polynome P1, polyp::Polynome P2) {
            polyp::Polynome r;
            polyp::multbas(P1, P2, n, &r);
            keep_result(r);
        });
    });
    add_case(base + "list_mult/" + size, settings, [=](Loop &loop) {
        check();
        time_lists(loop, a, b, [](polyp::Polynome P1, polyp::Polynome P2) {
            polyp::Polynome r;
            polyp::mult(P1, P2, &r);
            keep_result(r);
        });
    });
    // The lowest degree alone, one product in all: what a low product pays whatever it keeps.
    if (span == n1)
        add_case(base + "list_lowest/" + size, settings, [=](Loop &loop) {
            check();
            time_lists(loop, a, b, [](polyp::Polynome P1, polyp::Polynome P2) {
                polyp::Polynome r;
                polyp::multbas(P1, P2, 1, &r);
                keep_result(r);
            });
        });
#if POLY_BENCH_FLINT
    if (span == n1)
        add_case(base + "flint_mullow/" + size, settings, [=](Loop &loop) {
            const FlintPoly p(a), q(b);
            loop.each([&] {
                FlintPoly r;
                fmpz_poly_mullow(r.p, p.p, q.p, n);
                keep(r.p);
            });
        });
#endif
}

// P^e of n dense terms, and P(Q) of two of n dense terms, against FLINT's.
void register_power_and_composition(int n, int e) {
    const Terms a = divisible_terms(n, n, 5 * static_cast<unsigned>(n) + 1);
    const Terms b = divisible_terms(n, n, 5 * static_cast<unsigned>(n) + 2);
    const std::string power = "more/puissance/dense/", composition = "more/compose/dense/";
    const std::string size = std::to_string(n) + "/" + std::to_string(e);
    add_case(power + "list/" + size, Settings{Unit::us}, [=](Loop &loop) {
        time_lists(loop, a, b, [e](polyp::Polynome P1, polyp::Polynome) {
            polyp::Polynome r;
            polyp::puissance(P1, e, &r);
            keep_result(r);
        });
    });
    add_case(composition + "list/" + std::to_string(n), Settings{Unit::us}, [=](Loop &loop) {
        time_lists(loop, a, b, [](polyp::Polynome P1, polyp::Polynome P2) {
            polyp::Polynome r;
            polyp::compose(P1, P2, &r);
            keep_result(r);
        });
    });
#if POLY_BENCH_FLINT
    add_case(power + "flint_pow/" + size, Settings{Unit::us}, [=](Loop &loop) {
        const FlintPoly p(a);
        loop.each([&] {
            FlintPoly r;
            fmpz_poly_pow(r.p, p.p, static_cast<ulong>(e));
            keep(r.p);
        });
    });
    add_case(composition + "flint_compose/" + std::to_string(n), Settings{Unit::us},
             [=](Loop &loop) {
                 const FlintPoly p(a), q(b);
                 loop.each([&] {
                     FlintPoly r;
                     fmpz_poly_compose(r.p, p.p, q.p);
                     keep(r.p);
                 });
             });
#endif
}

// The list's primitive against Boost's integrate, on n dense terms.
void register_list_primitive(int n) {
    const Terms a = divisible_terms(n, n, 7 * static_cast<unsigned>(n) + 1);
    const std::string base = "more/primitive/dense/", size = std::to_string(n);
    const Settings settings{n >= 10000 ? Unit::ms : Unit::us};
    add_case(base + "list/" + size, settings, [=](Loop &loop) {
        polyp::Polynome checked;
        polyp::primitive(List(a).p, &checked);
        expect(taken_terms(checked) == terms_of(boost_of(a).integrate()), base + "list " + size);
        time_lists(loop, a, a, [](polyp::Polynome P1, polyp::Polynome) {
            polyp::Polynome r;
            polyp::primitive(P1, &r);
            keep_result(r);
        });
    });
    add_case(base + "boost/" + size, settings, [=](Loop &loop) {
        const Boost p = boost_of(a);
        loop.each([&] {
            Boost r = p.integrate();
            keep(r.data().data());
        });
    });
}

// The array form's five operations on records as full as the form allows, against Boost's
// (division, integrate, pow) and FLINT's (pow, compose; poly_bench only), and its low product
// against its product: A·B / B with A and B of 35 terms (a dividend of degree 68), the primitive
// of 69 terms, P^7 of 10 terms (degree 63), P(Q) of 9 terms by 9 (degree 64), and A·B to
// degree 34 of 35 terms by 35.
void register_array_operations() {
    const Terms a = divisible_terms(35, 35, 101), b = divisible_terms(35, 35, 102);
    const Terms ab = without_zeros(::terms_of([&] {
        polyt::Polynome r;
        polyt::mult(array_of(a), array_of(b), &r);
        return r;
    }()));
    const std::string size = "35/35";
    add_case("more/divide/dense/array/" + size, Settings{}, [=](Loop &loop) {
        const polyt::Polynome p = array_of(ab), d = array_of(b);
        polyt::Polynome q, r;
        polyt::divise(p, d, &q, &r);
        expect(without_zeros(::terms_of(q)) == a && without_zeros(::terms_of(r)).empty(),
               "array divise " + size);
        loop.each([&] {
            polyt::divise(p, d, &q, &r);
            keep(q);
            keep(r);
        });
    });
    add_case("more/divide/dense/array_mult/" + size, Settings{}, [=](Loop &loop) {
        const polyt::Polynome x = array_of(a), y = array_of(b);
        polyt::Polynome r;
        loop.each([&] {
            polyt::mult(x, y, &r);
            keep(r);
        });
    });
    add_case("more/divide/dense/boost/" + size, Settings{}, [=](Loop &loop) {
        const Boost p = boost_of(ab), d = boost_of(b);
        loop.each([&] {
            Boost q = p / d, r = p % d;
            keep(q.data().data());
            keep(r.data().data());
        });
    });

    const Terms c = divisible_terms(69, 69, 103);
    add_case("more/primitive/dense/array/69", Settings{}, [=](Loop &loop) {
        const polyt::Polynome p = array_of(c);
        polyt::Polynome r;
        polyt::primitive(p, &r);
        expect(::terms_of(r) == terms_of(boost_of(c).integrate()), "array primitive 69");
        loop.each([&] {
            polyt::primitive(p, &r);
            keep(r);
        });
    });
    add_case("more/primitive/dense/boost/69", Settings{}, [=](Loop &loop) {
        const Boost p = boost_of(c);
        loop.each([&] {
            Boost r = p.integrate();
            keep(r.data().data());
        });
    });

    const Terms base = divisible_terms(10, 10, 104);
    add_case("more/puissance/dense/array/10/7", Settings{}, [=](Loop &loop) {
        const polyt::Polynome p = array_of(base);
        polyt::Polynome r;
        loop.each([&] {
            polyt::puissance(p, 7, &r);
            keep(r);
        });
    });
    add_case("more/puissance/dense/boost/10/7", Settings{}, [=](Loop &loop) {
        const Boost p = boost_of(base);
        loop.each([&] {
            Boost r = pow(p, 7);
            keep(r.data().data());
        });
    });

    const Terms outer = divisible_terms(9, 9, 105), inner = divisible_terms(9, 9, 106);
    add_case("more/compose/dense/array/9", Settings{}, [=](Loop &loop) {
        const polyt::Polynome p = array_of(outer), q = array_of(inner);
        polyt::Polynome r;
        loop.each([&] {
            polyt::compose(p, q, &r);
            keep(r);
        });
    });

    const int n = 34; // half the product's degree
    add_case("more/multbas/dense/array/35", Settings{}, [=](Loop &loop) {
        const polyt::Polynome x = array_of(a), y = array_of(b);
        polyt::Polynome r;
        loop.each([&] {
            polyt::multbas(x, y, n, &r);
            keep(r);
        });
    });
    add_case("more/multbas/dense/array_mult/35", Settings{}, [=](Loop &loop) {
        const polyt::Polynome x = array_of(a), y = array_of(b);
        polyt::Polynome r;
        loop.each([&] {
            polyt::mult(x, y, &r);
            keep(r);
        });
    });
#if POLY_BENCH_FLINT
    add_case("more/puissance/dense/flint_pow/10/7", Settings{}, [=](Loop &loop) {
        const FlintPoly p(base);
        loop.each([&] {
            FlintPoly r;
            fmpz_poly_pow(r.p, p.p, 7);
            keep(r.p);
        });
    });
    add_case("more/compose/dense/flint_compose/9", Settings{}, [=](Loop &loop) {
        const FlintPoly p(outer), q(inner);
        loop.each([&] {
            FlintPoly r;
            fmpz_poly_compose(r.p, p.p, q.p);
            keep(r.p);
        });
    });
#endif
}

// The low product at half the product's degree against the whole product on 1, 4 and 8 threads
// (taches), on the same operands: dense 10^4 by 10^4 terms and sparse ones over [0, 10^8). These
// want as many CPUs as threads, in a run of their own, as the product's threaded cases.
void register_threaded_low_product() {
    for (const bool dense : {true, false}) {
        // 10^4 x 10^4 sparse terms make 10^8 cells, more than a 32-bit process can hold.
        if (!dense && sizeof(void *) < 8)
            continue;
        const int n1 = 10000;
        const long long span = dense ? n1 : 100000000;
        const Terms a = divisible_terms(n1, span, 13), b = divisible_terms(n1, span, 14);
        const int n = (a.front().deg + b.front().deg) / 2;
        const std::string family = dense ? "dense" : "sparse_1e8";
        const Settings settings = dense ? Settings{Unit::ms} : Settings{Unit::ms, true, false};
        for (const int threads : {1, 4, 8}) {
            const std::string name =
                family + "/" + std::to_string(n1) + "/" + std::to_string(threads);
            add_case("threads/multbas/" + name, settings, [=](Loop &loop) {
                polyp::taches(threads);
                time_lists(loop, a, b, [n](polyp::Polynome P1, polyp::Polynome P2) {
                    polyp::Polynome r;
                    polyp::multbas(P1, P2, n, &r);
                    keep_result(r);
                });
                polyp::taches(1);
            });
            add_case("threads/multbas_mult/" + name, settings, [=](Loop &loop) {
                polyp::taches(threads);
                time_lists(loop, a, b, [](polyp::Polynome P1, polyp::Polynome P2) {
                    polyp::Polynome r;
                    polyp::mult(P1, P2, &r);
                    keep_result(r);
                });
                polyp::taches(1);
            });
        }
    }
}

// Each path of the division on its own, on small shapes about the long division's cut-off:
// A·B / B, A of n1 terms and B of n2, dense or sparse over [0, 10^6).
void register_division_paths() {
    struct Shape {
        int n1, n2;
    };
    const Shape shapes[] = {{4, 4}, {8, 4}, {8, 8}, {16, 8}, {16, 16}, {32, 8}, {32, 32}, {64, 16}};
    for (const bool dense : {true, false})
        for (const Shape &shape : shapes) {
            const long long span = dense ? 0 : 1000000;
            const Terms a = divisible_terms(shape.n1, dense ? shape.n1 : span, 11 + shape.n1);
            const Terms b = divisible_terms(shape.n2, dense ? shape.n2 : span, 12 + shape.n2);
            const Terms p = product_terms(a, b);
            const std::string name = std::string("more/divide_paths/") +
                                     (dense ? "dense/" : "sparse/") + std::to_string(shape.n1) +
                                     "x" + std::to_string(shape.n2) + "/";
            for (const polyp::detail::DivisionPath path : polyp::detail::division_paths) {
                if (!dense && (path == polyp::detail::DivisionPath::dense ||
                               path == polyp::detail::DivisionPath::rows))
                    continue; // the dense remainder's paths; rows would give the definition's
                add_case(name + polyp::detail::division_path_name(path), Settings{},
                         [=](Loop &loop) {
                             time_lists(loop, p, b, [path](polyp::Polynome P1, polyp::Polynome P2) {
                                 polyp::detail::NewList q, r;
                                 polyp::detail::divise_by(
                                     path, P1, polyp::detail::division_shape(P1, P2), q, r);
                                 keep_result(q.hand_over());
                                 keep_result(r.hand_over());
                             });
                         });
            }
        }
}

} // namespace

void register_more_arithmetic() {
    register_division_paths();
    for (const int n : {100, 1000, 10000}) {
        register_division("dense", n, n, n);
        register_low_product("dense", n, n);
    }
    for (const int n : {30, 300}) // the walks, which form the whole product; the dense path between
        register_low_product("dense", n, n);
    for (const int n : {1000, 10000}) {
        register_division("sparse_1e8", n, 100, 100000000);
        // 10000 x 10000 sparse terms make 10^8 cells, more than a 32-bit process can hold.
        if (sizeof(void *) >= 8 || n < 10000)
            register_low_product("sparse_1e8", n, 100000000);
    }
    register_power_and_composition(10, 8);
    register_power_and_composition(30, 4);
    for (const int n : {100, 1000, 10000})
        register_list_primitive(n);
    register_array_operations();
    register_threaded_low_product();
}

} // namespace bench
