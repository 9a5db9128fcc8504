#ifndef BENCH_BOOST_VALUE_H
#define BENCH_BOOST_VALUE_H

#include "support/terms.h"

#include <boost/math/tools/polynomial.hpp>

// Boost.Math's evaluation of P at x, behind a call as the forms' poly is.
float boost_value(const boost::math::tools::polynomial<float> &P, float x);

// Terms, in decreasing degree, as Boost's dense coefficients, and back (the slots that are not 0).
boost::math::tools::polynomial<float> boost_of(const Terms &terms);
Terms terms_of(const boost::math::tools::polynomial<float> &P);

#endif
