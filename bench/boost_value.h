#ifndef BENCH_BOOST_VALUE_H
#define BENCH_BOOST_VALUE_H

#include <boost/math/tools/polynomial.hpp>

// Boost.Math's evaluation of P at x, behind a call as the forms' poly is.
float boost_value(const boost::math::tools::polynomial<float> &P, float x);

#endif
