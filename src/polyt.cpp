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

// The product keeps a block of output coefficients in registers while every row of P1 is added
// into it. Four chains of four lanes: wider blocks would waste more on the zero padding than they
// gain on the latency of the additions.
#if defined(__GNUC__)
typedef float Lanes __attribute__((vector_size(16)));
constexpr int lanes = 4;
#else
typedef float Lanes;
constexpr int lanes = 1;
#endif
constexpr int chains = 4;
constexpr int bloc = lanes * chains;

int smaller(int a, int b) { return a < b ? a : b; }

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
    // P2's coefficients with zeros on both sides, so that a block may read past either end. The
    // padding is written a vector at a time, inline: a library call costs more than the work.
    float padded[bloc + capacite + bloc];
    float *const b = padded + bloc;
    const Lanes nothing = {};
    for (int c = 0; c < chains; ++c)
        std::memcpy(padded + c * lanes, &nothing, sizeof nothing);
    int j = 0;
    for (; j + lanes <= d2 + 1; j += lanes)
        std::memcpy(b + j, P2.coeff + j, sizeof(Lanes));
    for (; j <= d2; ++j)
        b[j] = P2.coeff[j];
    for (int c = 0; c < chains; ++c)
        std::memcpy(b + d2 + 1 + c * lanes, &nothing, sizeof nothing);

    for (int k0 = 0; k0 <= dr; k0 += bloc) {
        Lanes acc[chains] = {};
        // On every index the products come in increasing i, as the plain double loop over all
        // 70 slots adds them; the zero products of the padding leave each sum as it is.
        for (int i = larger(0, k0 - d2); i <= smaller(d1, k0 + bloc - 1); ++i) {
            const float a = P1.coeff[i];
            const float *row = b + (k0 - i);
            for (int c = 0; c < chains; ++c) {
                Lanes r;
                std::memcpy(&r, row + c * lanes, sizeof r);
                acc[c] += a * r;
            }
        }
        if (k0 + bloc <= capacite) {
            std::memcpy(P3->coeff + k0, acc, sizeof acc); // slots above dr are cleared below
        } else {
            float out[bloc];
            std::memcpy(out, acc, sizeof out);
            for (int k = k0; k <= dr; ++k)
                P3->coeff[k] = out[k - k0];
        }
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
