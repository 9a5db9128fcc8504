// Array form of the polynomial operations.
#include "polyt.h"

#include <cstdio>
#include <cstring>

namespace polyt {

namespace {

constexpr int plus_haut = capacite - 1; // highest power a record can hold

void refuse_capacity() { std::fputs("ERREUR TROP ELEMENT", stdout); }

// Keeps the invariant that every slot above the degree is 0.0.
void clear_above(Polynome *P, int deg) {
    for (int i = deg + 1; i < capacite; ++i)
        P->coeff[i] = 0.0f;
}

int larger(int a, int b) { return a > b ? a : b; }

} // namespace

void zero(Polynome *P) {
    std::memset(P->coeff, 0, sizeof P->coeff);
    P->degre = 0;
}

void plus(Polynome *P, float coeff, int deg) {
    if (deg < 0 || deg > plus_haut) {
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
    const int m = larger(P1.degre, P2.degre);
    for (int i = 0; i <= m; ++i)
        P3->coeff[i] = P1.coeff[i] + P2.coeff[i];
    clear_above(P3, m);
    P3->degre = m;
}

void soust(Polynome P1, Polynome P2, Polynome *P3) {
    const int m = larger(P1.degre, P2.degre);
    for (int i = 0; i <= m; ++i)
        P3->coeff[i] = P1.coeff[i] - P2.coeff[i];
    clear_above(P3, m);
    P3->degre = m;
}

namespace {

// Output coefficients computed together, held in registers while every row of P1 is added.
constexpr int bloc = 16;

} // namespace

void mult(Polynome P1, Polynome P2, Polynome *P3) {
    if (nul(P1) || nul(P2)) {
        zero(P3);
        return;
    }
    const int d1 = P1.degre, d2 = P2.degre, dr = d1 + d2;
    if (dr > plus_haut) {
        refuse_capacity();
        return;
    }
    // P2 with zeros on both sides, so that a block may read past either end of its coefficients.
    float b[(bloc - 1) + capacite + (bloc - 1)] = {};
    std::memcpy(b + (bloc - 1), P2.coeff, sizeof(float) * static_cast<unsigned>(d2 + 1));
    const float *b0 = b + (bloc - 1);

    for (int k0 = 0; k0 <= dr; k0 += bloc) {
        float acc[bloc] = {};
        const int ilo = larger(0, k0 - d2);
        const int ihi = d1 < k0 + bloc - 1 ? d1 : k0 + bloc - 1;
        // Increasing i on every index, as the plain double loop adds; the padded zero products
        // leave each sum unchanged.
        for (int i = ilo; i <= ihi; ++i) {
            const float a = P1.coeff[i];
            const float *row = b0 + (k0 - i);
            for (int t = 0; t < bloc; ++t)
                acc[t] += a * row[t];
        }
        const int n = dr - k0 + 1 < bloc ? dr - k0 + 1 : bloc;
        std::memcpy(P3->coeff + k0, acc, sizeof(float) * static_cast<unsigned>(n));
    }
    clear_above(P3, dr);
    P3->degre = dr;
}

void multr(Polynome *P, float r) {
    if (r == 0.0f) {
        zero(P);
        return;
    }
    for (int i = 0; i <= P->degre; ++i)
        P->coeff[i] *= r;
}

void multm(Polynome *P, float coeff, int deg) {
    if (coeff == 0.0f) {
        for (int i = 0; i <= P->degre; ++i)
            P->coeff[i] = 0.0f;
        P->degre = 0;
        return;
    }
    if (deg < 0 || deg > plus_haut - P->degre) {
        refuse_capacity();
        return;
    }
    for (int i = P->degre; i >= 0;
         --i) // top down, so no coefficient is overwritten before it moves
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
        std::fputs("erreur :\n", stdout);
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

} // namespace polyt
