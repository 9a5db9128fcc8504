// The one list of benchmark cases, registered with whichever timing loop the program has.
#ifndef BENCH_CASES_H
#define BENCH_CASES_H

#include "loop.h"
#include "support/terms.h"

#include <functional>
#include <string>

namespace bench {

enum class Unit { ns, us, ms };

struct Settings {
    Unit unit = Unit::ns;
    bool once = false;           // one call a repetition: the case takes seconds
    bool one_repetition = false; // and one repetition only
    bool manual_time = false;    // the case reports each call's time (Loop::each_timed)
};

using Body = std::function<void(Loop &)>;

// n distinct degrees drawn from [0, span) (all of 0..n-1 when span is n), in decreasing order,
// with small nonzero integer coefficients: every sum stays exact in float
// (bench/list_product_scaling.cpp).
Terms random_terms(int n, long long span, unsigned seed);

// Defined by each program: registers one case under its name.
void add_case(const std::string &name, const Settings &settings, Body body);

// Both forms and Boost.Math's polynomial<float> on small operands, and the machine's limits
// for the array product (bench/cases.cpp).
void register_small_operands();
// The list product at scale against Boost (and FLINT, in poly_bench), and each path of its
// dispatch on both sides of its cut-offs (bench/list_product_scaling.cpp).
void register_list_product_scaling();
// The list's construction by plus, and the churn of a long recurrence
// (bench/list_construction.cpp).
void register_list_construction();
// polys, polytermes and polyprecis against poly and Boost (bench/evaluation.cpp).
void register_evaluation();
// The list's division, low product, power and composition at scale (bench/more_arithmetic.cpp).
void register_more_arithmetic();

} // namespace bench

#endif
