// The array form's division, primitive, composition, powers and low products, built on its
// product and sum so that their bits follow from those operations'.
#include <polynomes/polyt.h>

#include "polyt_messages.h"
#include "polyt_more.h"
#include "polyt_mult.h"

#include <algorithm>
#include <cstdint>

namespace polyt {

namespace {

using detail::refuse_capacity;

constexpr int highest_power = capacite - 1;

Polynome null_polynomial() {
    Polynome P;
    zero(&P);
    return P;
}

Polynome constant(float c) {
    Polynome P = null_polynomial();
    P.coeff[0] = c;
    return P;
}

// nul's test, on the record where it lies: nul takes its record by value, a copy a call.
bool is_null(const Polynome &P) { return P.degre == 0 && P.coeff[0] == 0.0f; }

// The highest slot that holds a term (not 0.0), or -1 if none does.
int top_term(const Polynome &P) {
    int k = P.degre;
    while (k >= 0 && P.coeff[k] == 0.0f)
        --k;
    return k;
}

} // namespace

namespace detail {

void divise_definition(const Polynome &P1, const Polynome &P2, int d2, Polynome *Q, Polynome *R) {
    const float lead = P2.coeff[d2];
    Polynome quotient = null_polynomial(), remainder = P1;
    if (P1.degre >= d2) {
        for (int k = P1.degre; k >= d2; --k) {
            const float c = remainder.coeff[k];
            remainder.coeff[k] = 0.0f; // the step's top term, or an empty slot
            if (c == 0.0f)
                continue;
            const float q = c / lead;
            quotient.coeff[k - d2] = q;
            for (int j = d2 - 1; j >= 0; --j)
                if (P2.coeff[j] != 0.0f)
                    remainder.coeff[k - d2 + j] -= q * P2.coeff[j];
        }
        quotient.degre = P1.degre - d2;
        remainder.degre = std::max(d2 - 1, 0);
    }
    *Q = quotient;
    *R = remainder;
}

} // namespace detail

void divise(Polynome P1, Polynome P2, Polynome *Q, Polynome *R) {
    const int d2 = top_term(P2);
    if (d2 < 0) {
        refuse_capacity();
        return;
    }
    detail::divise_by(detail::choose_division_path(P1.degre, d2), P1, P2, d2, Q, R);
}

void primitive(Polynome P1, Polynome *P2) {
    if (nul(P1) == True) {
        zero(P2);
        return;
    }
    if (P1.degre == highest_power) {
        refuse_capacity();
        return;
    }
    Polynome result = null_polynomial();
    for (int k = 0; k <= P1.degre; ++k)
        result.coeff[k + 1] = P1.coeff[k] / static_cast<float>(k + 1);
    result.degre = P1.degre + 1;
    *P2 = result;
}

void puissance(Polynome P1, int n, Polynome *P2) {
    if (n < 0 || (nul(P1) == False && std::int64_t{P1.degre} * n > highest_power)) {
        refuse_capacity();
        return;
    }
    if (n == 0) {
        *P2 = constant(1.0f);
        return;
    }
    Polynome power = P1;
    int bit = 30;
    while ((n >> bit & 1) == 0)
        --bit;
    for (--bit; bit >= 0; --bit) {
        mult(power, power, &power);
        if (n >> bit & 1)
            mult(power, P1, &power);
    }
    *P2 = power;
}

void compose(Polynome P1, Polynome P2, Polynome *P3) {
    int k = top_term(P1);
    if (k < 0) {
        zero(P3);
        return;
    }
    if (k * P2.degre > highest_power) {
        refuse_capacity();
        return;
    }
    Polynome result = constant(P1.coeff[k]), power;
    int gap = 0; // of the power of P2 in `power`
    for (;;) {
        int next = k - 1;
        while (next >= 0 && P1.coeff[next] == 0.0f)
            --next;
        const int step = k - std::max(next, 0);
        if (step > 0) {
            if (step != gap)
                puissance(P2, step, &power), gap = step;
            mult(result, power, &result);
        }
        if (next < 0)
            break;
        add(result, constant(P1.coeff[next]), &result);
        k = next;
    }
    *P3 = result;
}

namespace detail {

void mult_low_definition(const Polynome &P1, const Polynome &P2, int n, Polynome *P3) {
    const int degree = std::min(P1.degre + P2.degre, n - 1);
    Polynome result = null_polynomial();
    for (int i = 0; i <= std::min(P1.degre, degree); ++i)
        if (P1.coeff[i] != 0.0f)
            for (int j = 0; j <= std::min(P2.degre, degree - i); ++j)
                if (P2.coeff[j] != 0.0f)
                    result.coeff[i + j] += P1.coeff[i] * P2.coeff[j];
    result.degre = degree;
    *P3 = result;
}

} // namespace detail

void multbas(Polynome P1, Polynome P2, int n, Polynome *P3) {
    if (n <= 0 || is_null(P1) || is_null(P2)) {
        zero(P3);
        return;
    }
    if (std::min(P1.degre + P2.degre, n - 1) > highest_power) {
        refuse_capacity();
        return;
    }
    // A slot from n up has no product below n: the copies keep the slots below n alone.
    P1.degre = std::min(P1.degre, n - 1);
    P2.degre = std::min(P2.degre, n - 1);
    if (detail::choose_path(detail::shape_of(P1, P2)) == detail::Path::definition)
        detail::mult_low_definition(P1, P2, n, P3);
    else
        detail::mult_blocked_low(P1, P2, n, P3, polynomes::detail::widest_float_lanes());
}

} // namespace polyt
