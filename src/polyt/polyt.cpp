// Array form of the polynomial operations.
#include <polynomes/polyt.h>

#include "polyt_messages.h"
#include "polyt_mult.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace polyt {

namespace {

constexpr int highest_power = capacite - 1; // highest power a record can hold

using detail::refuse_capacity;

// Keeps the invariant that every slot above the degree is 0.0.
void clear_above(Polynome *P, int deg) {
    for (int i = deg + 1; i < capacite; ++i)
        P->coeff[i] = 0.0f;
}

} // namespace

void zero(Polynome *P) {
    std::memset(P->coeff, 0, sizeof P->coeff);
    P->degre = 0;
}

void plus(Polynome *P, float coeff, int deg) {
    if (deg < 0 || deg > highest_power) {
        refuse_capacity();
        return;
    }
    P->coeff[deg] += coeff;
    if (P->degre < deg)
        P->degre = deg;
}

void copie(Polynome P1, Polynome *P2) {
    for (int i = 0; i <= P1.degre; ++i)
        P2->coeff[i] = P1.coeff[i];
    clear_above(P2, P1.degre);
    P2->degre = P1.degre;
}

void add(Polynome P1, Polynome P2, Polynome *P3) {
    const int m = std::max(P1.degre, P2.degre);
    for (int i = 0; i <= m; ++i)
        P3->coeff[i] = P1.coeff[i] + P2.coeff[i];
    clear_above(P3, m);
    P3->degre = m;
}

void soust(Polynome P1, Polynome P2, Polynome *P3) {
    const int m = std::max(P1.degre, P2.degre);
    for (int i = 0; i <= m; ++i)
        P3->coeff[i] = P1.coeff[i] - P2.coeff[i];
    clear_above(P3, m);
    P3->degre = m;
}

namespace detail {

// Every product of a term of P1 by a term of P2, a slot of 0.0 holding no term, added into its
// slot in increasing i. A product with a zero factor would only add +-0 to a finite sum, so for
// finite coefficients this is the sum over all slot pairs; it differs where 0 * inf is NaN.
void mult_definition(const Polynome &P1, const Polynome &P2, Polynome *P3) {
    const int degree = P1.degre + P2.degre;
    for (int k = 0; k <= degree; ++k)
        P3->coeff[k] = 0.0f;
    for (int i = 0; i <= P1.degre; ++i)
        for (int j = 0; j <= P2.degre; ++j)
            if (P1.coeff[i] != 0.0f && P2.coeff[j] != 0.0f)
                P3->coeff[i + j] += P1.coeff[i] * P2.coeff[j];
    clear_above(P3, degree);
    P3->degre = degree;
}

} // namespace detail

void mult(Polynome P1, Polynome P2, Polynome *P3) {
    if (nul(P1) || nul(P2)) {
        zero(P3);
        return;
    }
    if (P1.degre + P2.degre > highest_power) {
        refuse_capacity();
        return;
    }
    detail::mult_by(detail::choose_path(detail::shape_of(P1, P2)), P1, P2, P3);
}

// A slot of 0.0 holds no term, as in mult: a factor that is not finite multiplies only the
// terms, since 0 * inf or 0 * NaN would put NaN in an empty slot.
void multr(Polynome *P, float r) {
    if (r == 0.0f) {
        zero(P);
        return;
    }
    if (std::isfinite(r)) {
        for (int i = 0; i <= P->degre; ++i)
            P->coeff[i] *= r;
        return;
    }
    for (int i = 0; i <= P->degre; ++i)
        if (P->coeff[i] != 0.0f)
            P->coeff[i] *= r;
}

void multm(Polynome *P, float coeff, int deg) {
    if (coeff == 0.0f) {
        for (int i = 0; i <= P->degre; ++i)
            P->coeff[i] = 0.0f;
        P->degre = 0;
        return;
    }
    if (deg < 0 || deg > highest_power - P->degre) {
        refuse_capacity();
        return;
    }
    if (!std::isfinite(coeff)) { // the terms alone, as multr does; x * 1 is x
        multr(P, coeff);
        coeff = 1.0f;
    }
    // Top down, so that no coefficient is overwritten before it moves.
    for (int i = P->degre; i >= 0; --i)
        P->coeff[i + deg] = P->coeff[i] * coeff;
    for (int i = 0; i < deg; ++i)
        P->coeff[i] = 0.0f;
    P->degre += deg; // a null polynomial gains the degree too
}

void deriv(Polynome P1, Polynome *P2) {
    if (P1.degre == 0) {
        zero(P2);
        return;
    }
    for (int i = 1; i <= P1.degre; ++i)
        P2->coeff[i - 1] = P1.coeff[i] * static_cast<float>(i);
    clear_above(P2, P1.degre - 1);
    P2->degre = P1.degre - 1;
}

Bool nul(Polynome P) { return P.degre == 0 && P.coeff[0] == 0.0f ? True : False; }

int degre(Polynome P) { return P.degre; }

float coef(Polynome P, int i) {
    if (i < 0 || i > P.degre) {
        detail::message_sink.write("erreur :\n");
        return -1.0f;
    }
    return P.coeff[i];
}

float poly(Polynome P, float x) {
    float px = 0.0f;
    for (int k = P.degre; k >= 1; --k)
        px = (P.coeff[k] + px) * x;
    return P.coeff[0] + px;
}

void affpol(Polynome P) {
    if (nul(P) == True) {
        std::fputs("Polynome NUL.", stdout);
        return;
    }
    for (int i = 0; i <= P.degre; ++i) {
        if (P.coeff[i] != 0.0f)
            std::printf("%6.0f*X^%d ", static_cast<double>(P.coeff[i]), i);
        if (i != P.degre)
            std::putchar('+');
    }
}

void libere(Polynome *P) { zero(P); }

polynomes::detail::MessageSink detail::message_sink;

void messages(std::FILE *out) { detail::message_sink.choose(out); }

} // namespace polyt
