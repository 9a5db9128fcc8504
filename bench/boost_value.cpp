// Boost's evaluation in a file of its own, so that its calls cannot be inlined: the forms' poly
// is a library's function, whose call is part of its latency, and Boost's, a template, would
// otherwise be spared it. On 64-bit the call adds little (x and the value stay in vector
// registers); on i386 the point goes through the stack and the value through the x87 stack
// and back, about 10 ns a call on the machine of bench/README.md.
#include "boost_value.h"

#include <vector>

float boost_value(const boost::math::tools::polynomial<float> &P, float x) { return P(x); }

boost::math::tools::polynomial<float> boost_of(const Terms &terms) {
    std::vector<float> c(static_cast<std::size_t>(terms.front().deg) + 1, 0.0f);
    for (const Term &t : terms)
        c[static_cast<std::size_t>(t.deg)] = t.coeff;
    return boost::math::tools::polynomial<float>(c.begin(), c.end());
}

Terms terms_of(const boost::math::tools::polynomial<float> &P) {
    Terms out;
    for (std::size_t i = P.size(); i-- > 0;)
        if (P[i] != 0.0f)
            out.push_back({P[i], static_cast<int>(i)});
    return out;
}
