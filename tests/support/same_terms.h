// Terms compared bit for bit, as the fast paths must match their definitions. Only NaNs compare
// loosely: which NaN an operation on two of them gives is the compiler's choice of operand order,
// so any NaN matches any NaN.
#ifndef TESTS_SUPPORT_SAME_TERMS_H
#define TESTS_SUPPORT_SAME_TERMS_H

#include "support/terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

inline bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

inline bool same(const Term &a, const Term &b) { return a.deg == b.deg && same(a.coeff, b.coeff); }

// The first term that differs, or the counts, in the failure message.
inline testing::AssertionResult same_terms(const Terms &got, const Terms &expected) {
    for (std::size_t k = 0; k < std::min(got.size(), expected.size()); ++k)
        if (!same(got[k], expected[k]))
            return testing::AssertionFailure()
                   << got.size() << " terms, expected " << expected.size() << "; term " << k << ": "
                   << got[k] << ", expected " << expected[k];
    if (got.size() != expected.size())
        return testing::AssertionFailure() << got.size() << " terms, expected " << expected.size();
    return testing::AssertionSuccess();
}

#endif
