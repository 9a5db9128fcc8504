// Evaluation: polys against a loop of poly and a loop of Boost's evaluation on many points;
// polytermes and polyprecis on sparse lists of huge degree; polyprecis against poly; and polys
// shared among threads about its cut-off (run with the threaded cases).
#include "boost_value.h"
#include "cases.h"
#include "polyp_eval.h"
#include "polyt_eval.h"
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <boost/math/tools/polynomial.hpp>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

namespace {

using Boost = boost::math::tools::polynomial<float>;

// Small integers over [-4, 4], none of them 0, as the other cases' dense operands.
std::vector<float> dense(int degree) {
    std::vector<float> c(static_cast<std::size_t>(degree) + 1);
    for (int i = 0; i <= degree; ++i) {
        const int v = (i * 7 + 3) % 9 - 4;
        c[static_cast<std::size_t>(i)] = static_cast<float>(v == 0 ? 1 : v);
    }
    return c;
}

polyt::Polynome array_of(const std::vector<float> &c) {
    polyt::Polynome P;
    polyt::zero(&P);
    for (std::size_t i = 0; i < c.size(); ++i)
        polyt::plus(&P, c[i], static_cast<int>(i));
    return P;
}

polyp::Polynome list_of(const std::vector<float> &c) {
    polyp::Polynome P;
    polyp::zero(&P);
    for (std::size_t i = 0; i < c.size(); ++i)
        polyp::plus(&P, c[i], static_cast<int>(i));
    return P;
}

// Points in [-1, 1), where the values of these polynomials stay finite.
std::vector<float> points(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<std::size_t>(k)] = static_cast<float>(k % 2001 - 1000) / 1000.0f;
    return x;
}

// A list the case builds once, given back with libere when the case ends, as a program does.
struct GivenBackAtEnd {
    explicit GivenBackAtEnd(polyp::Polynome built) : list(built) {}
    GivenBackAtEnd(const GivenBackAtEnd &) = delete;
    GivenBackAtEnd &operator=(const GivenBackAtEnd &) = delete;
    ~GivenBackAtEnd() { polyp::libere(&list); }
    polyp::Polynome list;
};

void same_values(const char *what, const std::vector<float> &a, const std::vector<float> &b) {
    if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) {
        std::fprintf(stderr, "%s: polys and poly differ\n", what);
        std::exit(1);
    }
}

void add(const std::string &name, Body run) { add_case(name, Settings{}, std::move(run)); }

// polys, a loop of poly and a loop of Boost's on n points; degree `top` as an array and as a
// list of top + 1 cells.
void register_points(int top, int n) {
    const std::string size = std::to_string(top) + "/" + std::to_string(n);
    const std::string cells = std::to_string(top + 1) + "/" + std::to_string(n);
    const std::vector<float> c = dense(top), x = points(n);
    const Boost boost(c.begin(), c.end());
    const polyt::Polynome ta = array_of(c);
    {
        const polyp::Polynome la = list_of(c);
        const GivenBackAtEnd give_back_la{la};
        std::vector<float> y(x.size()), z(x.size()), w(x.size());
        polyt::polys(ta, x.data(), y.data(), n);
        polyp::polys(la, x.data(), z.data(), n);
        for (std::size_t k = 0; k < x.size(); ++k)
            w[k] = polyt::poly(ta, x[k]);
        same_values("array", y, w);
        same_values("list", z, w);
    }
    const auto per_point = [n](Loop &loop) { loop.per_item("ns_per_point", n); };
    add("polys/array/" + size, [=](Loop &loop) {
        std::vector<float> y(x.size());
        loop.each([&] {
            polyt::polys(ta, x.data(), y.data(), n);
            clobber();
        });
        per_point(loop);
    });
    add("poly_loop/array/" + size, [=](Loop &loop) {
        std::vector<float> y(x.size());
        loop.each([&] {
            for (int k = 0; k < n; ++k)
                y[static_cast<std::size_t>(k)] = polyt::poly(ta, x[static_cast<std::size_t>(k)]);
            clobber();
        });
        per_point(loop);
    });
    add("polys/list/" + cells, [=](Loop &loop) {
        const polyp::Polynome la = list_of(c);
        const GivenBackAtEnd give_back_la{la};
        std::vector<float> y(x.size());
        loop.each([&] {
            polyp::polys(la, x.data(), y.data(), n);
            clobber();
        });
        per_point(loop);
    });
    add("poly_loop/list/" + cells, [=](Loop &loop) {
        const polyp::Polynome la = list_of(c);
        const GivenBackAtEnd give_back_la{la};
        std::vector<float> y(x.size());
        loop.each([&] {
            for (int k = 0; k < n; ++k)
                y[static_cast<std::size_t>(k)] = polyp::poly(la, x[static_cast<std::size_t>(k)]);
            clobber();
        });
        per_point(loop);
    });
    add("boost_loop/" + size, [=](Loop &loop) {
        std::vector<float> y(x.size());
        loop.each([&] {
            for (int k = 0; k < n; ++k)
                y[static_cast<std::size_t>(k)] = boost_value(boost, x[static_cast<std::size_t>(k)]);
            clobber();
        });
        per_point(loop);
    });
}

// The array form's kernels at each vector width the machine has, as the dispatch would pick them.
void register_widths() {
    const std::vector<float> c = dense(34), x = points(1000000);
    const polyt::Polynome ta = array_of(c);
    for (int lanes : {4, 8, 16})
        if (lanes <= polyt::detail::polys_widest_lanes())
            add("polys_lanes/array/34/1000000/" + std::to_string(lanes), [=](Loop &loop) {
                std::vector<float> y(x.size());
                loop.each([&] {
                    polyt::detail::polys_lanes(ta, x.data(), y.data(), 1000000, lanes);
                    clobber();
                });
                loop.per_item("ns_per_point", 1000000);
            });
}

// polyprecis against poly, the point fixed as in the poly/ cases.
void register_precise(int top) {
    const std::string size = std::to_string(top);
    const std::vector<float> c = dense(top);
    const polyt::Polynome ta = array_of(c);
    add("polyprecis/array/" + size, [=](Loop &loop) {
        float borne;
        loop.each([&] {
            keep(polyt::polyprecis(ta, 0.5f, &borne));
            keep(borne);
        });
    });
    add("polyprecis/list/" + size, [=](Loop &loop) {
        const polyp::Polynome la = list_of(c);
        const GivenBackAtEnd give_back_la{la};
        float borne;
        loop.each([&] {
            keep(polyp::polyprecis(la, 0.5f, &borne));
            keep(borne);
        });
    });
}

// A list of terms +-X^d over the degrees given, highest first, by terms, with a bound, and by
// poly.
void register_sparse(const std::string &name, const std::vector<int> &degrees) {
    const auto build = [degrees] {
        polyp::Polynome P;
        polyp::zero(&P);
        for (std::size_t k = 0; k < degrees.size(); ++k)
            polyp::plus(&P, k % 2 ? -1.0f : 1.0f, degrees[k]);
        return P;
    };
    const float x = -0.9999f;
    add("terms/polytermes/" + name, [=](Loop &loop) {
        const polyp::Polynome P = build();
        const GivenBackAtEnd give_back_P{P};
        loop.each([&] { keep(polyp::polytermes(P, x)); });
    });
    add("terms/polyprecis/" + name, [=](Loop &loop) {
        const polyp::Polynome P = build();
        const GivenBackAtEnd give_back_P{P};
        float borne;
        loop.each([&] {
            keep(polyp::polyprecis(P, x, &borne));
            keep(borne);
        });
    });
    // poly skips a run once its accumulator repeats: here, once it has decayed to 0, about
    // 2 * 10^6 steps a run at -0.9999; at 0.5, after about 300.
    for (const float at : {x, 0.5f})
        add_case("terms/poly" + std::string(at == x ? "" : "_at_half") + "/" + name,
                 Settings{Unit::us, false, false}, [=](Loop &loop) {
                     const polyp::Polynome P = build();
                     const GivenBackAtEnd give_back_P{P};
                     loop.each([&] { keep(polyp::poly(P, at)); });
                 });
}

// Ten degrees from top down to 0, evenly spaced.
std::vector<int> ten_up_to(int top) {
    std::vector<int> degrees;
    for (int k = 9; k >= 0; --k)
        degrees.push_back(static_cast<int>(std::int64_t{top} * k / 9));
    return degrees;
}

// poly of X^INT_MAX + 1 next to +-1, where the accumulator drifts through its binades without
// repeating for up to INT_MAX steps: stepped in the integers of its significand within 2^-14
// of 1, step by step just outside (the slowest points either way).
void register_near_one() {
    struct Point {
        const char *name;
        float x;
    };
    const Point near[] = {{"1-2^-24", 1.0f - 0x1p-24f},
                          {"1+2^-23", 1.0f + 0x1p-23f},
                          {"-1+2^-24", -1.0f + 0x1p-24f},
                          {"-1-2^-23", -1.0f - 0x1p-23f},
                          {"1-2^-14", 1.0f - 0x1p-14f},
                          {"1+2^-14", 1.0f + 0x1p-14f},
                          {"1-2^-14-2^-24", 1.0f - 0x1p-14f - 0x1p-24f},
                          {"1+2^-14+2^-23", 1.0f + 0x1p-14f + 0x1p-23f},
                          {"0.9999", 0.9999f}};
    for (const Point &p : near)
        add_case(std::string("terms/poly/x_int_max_plus_1_at_") + p.name,
                 Settings{Unit::us, false, false}, [x = p.x](Loop &loop) {
                     polyp::Polynome P;
                     polyp::zero(&P);
                     polyp::plus(&P, 1.0f, INT_MAX);
                     polyp::plus(&P, 1.0f, 0);
                     loop.each([&] { keep(polyp::poly(P, x)); });
                     polyp::libere(&P);
                 });
}

// The list form's polys on 1, 2, 4 and 8 threads whatever the cut-off says, about it: 35 steps
// a point, 2^20 steps at 29959 points.
void register_threads() {
    const std::vector<float> c = dense(34);
    for (int n : {30000, 300000, 1000000}) {
        const std::vector<float> x = points(n);
        for (int threads : {1, 2, 4, 8})
            add("threads/polys/list/35/" + std::to_string(n) + "/" + std::to_string(threads),
                [=](Loop &loop) {
                    const polyp::Polynome la = list_of(c);
                    const GivenBackAtEnd give_back_la{la};
                    std::vector<float> y(x.size());
                    const int lanes = polyp::detail::polys_widest_lanes();
                    loop.each([&] {
                        polyp::detail::polys_shared(la, x.data(), y.data(), n, lanes, threads);
                        clobber();
                    });
                });
    }
}

} // namespace

void register_evaluation() {
    for (int top : {12, 34, 69})
        for (int n : {1000, 1000000})
            register_points(top, n);
    register_widths();
    for (int top : {12, 34, 69})
        register_precise(top);
    register_sparse("x_int_max_plus_1", {INT_MAX, 0});
    register_sparse("sparse_1e6", ten_up_to(1000000));
    register_sparse("sparse_int_max", ten_up_to(INT_MAX));
    register_near_one();
    register_threads();
}

} // namespace bench
