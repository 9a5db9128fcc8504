// List form of the polynomial operations.
#include "polyp.h"

#include "cell_store.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace polyp {

namespace {

void report_error() { std::fputs("ERREUR", stdout); }

// A list being built. Its chain is always well formed, so that if an exception leaves the
// operation before the list is handed over, every cell already taken goes back to the store.
class NewList {
  public:
    NewList() = default;
    NewList(const NewList &) = delete;
    NewList &operator=(const NewList &) = delete;
    ~NewList() { store::give_back(first); }

    void append(float coeff, int deg) {
        Cellule *cell = store::take_cell();
        cell->element = Monome{coeff, deg};
        cell->lien = nullptr;
        *tail = cell;
        tail = &cell->lien;
    }

    void append_rest(const Cellule *cell, bool negated) {
        for (; cell != nullptr; cell = cell->lien)
            append(negated ? 0.0f - cell->element.coeff : cell->element.coeff, cell->element.degre);
    }

    Cellule **head() { return &first; }

    Cellule *hand_over() {
        Cellule *list = first;
        first = nullptr;
        return list;
    }

  private:
    Cellule *first = nullptr;
    Cellule **tail = &first;
};

// The link from which a term of degree deg belongs: its cell has degree deg or less, or is null.
Cellule **link_for(Cellule **link, int deg) {
    while (*link != nullptr && (*link)->element.degre > deg)
        link = &(*link)->lien;
    return link;
}

// Adds coeff·X^deg at `link`, found by link_for: into the cell of that degree, or in a new one.
void add_term_at(Cellule **link, float coeff, int deg) {
    if (*link != nullptr && (*link)->element.degre == deg) {
        (*link)->element.coeff += coeff;
        return;
    }
    Cellule *cell = store::take_cell();
    cell->element = Monome{coeff, deg};
    cell->lien = *link;
    *link = cell;
}

void merge(Polynome P1, Polynome P2, Polynome *P3, bool subtract) {
    NewList result;
    const Cellule *q = P1, *r = P2;
    while (q != nullptr && r != nullptr) {
        const Monome a = q->element, b = r->element;
        if (a.degre == b.degre) {
            result.append(subtract ? a.coeff - b.coeff : a.coeff + b.coeff, a.degre);
            q = q->lien;
            r = r->lien;
        } else if (a.degre > b.degre) {
            result.append(a.coeff, a.degre);
            q = q->lien;
        } else {
            result.append(subtract ? 0.0f - b.coeff : b.coeff, b.degre); // +0, not -0, for a 0
            r = r->lien;
        }
    }
    result.append_rest(q, false);
    result.append_rest(r, subtract);
    *P3 = result.hand_over();
}

const Cellule *last_cell(const Cellule *cell) {
    while (cell->lien != nullptr)
        cell = cell->lien;
    return cell;
}

} // namespace

void zero(Polynome *P) { *P = nullptr; }

void plus(Polynome *P, float coeff, int deg) {
    if (deg < 0) {
        report_error();
        return;
    }
    if (coeff == 0.0f) {
        affpol(*P);
        return;
    }
    add_term_at(link_for(P, deg), coeff, deg);
}

void copie(Polynome P1, Polynome *P2) {
    NewList copy;
    copy.append_rest(P1, false);
    *P2 = copy.hand_over();
}

void add(Polynome P1, Polynome P2, Polynome *P3) { merge(P1, P2, P3, false); }

void soust(Polynome P1, Polynome P2, Polynome *P3) { merge(P1, P2, P3, true); }

namespace {

// Products whose degrees fall within a short span are summed in a dense array rather than by
// walking the list under construction; both give the same cells with the same bits.
constexpr int dense_span = 512;
constexpr int dense_terms = 256;

std::size_t length(const Cellule *cell, std::size_t at_most) {
    std::size_t n = 0;
    for (; cell != nullptr && n <= at_most; cell = cell->lien)
        ++n;
    return n;
}

// For each cell of P2, the partial products with P1's cells fall in decreasing degree, so each
// one's place lies at or after the previous one's: one forward walk per cell of P2.
void walking_product(Polynome P1, Polynome P2, NewList &product) {
    for (const Cellule *b = P2; b != nullptr; b = b->lien) {
        Cellule **link = product.head();
        for (const Cellule *a = P1; a != nullptr; a = a->lien) {
            const int deg = a->element.degre + b->element.degre;
            link = link_for(link, deg);
            add_term_at(link, a->element.coeff * b->element.coeff, deg);
        }
    }
}

// The same sums, formed in the same order, in an array indexed by degree. A sum starts at -0,
// which leaves the first product as it is (x + -0 == x for every x), as a new cell does.
void dense_product(Polynome P1, int n1, Polynome P2, int lowest, int span, NewList &product) {
    // P1's terms in increasing degree, so that when its degrees follow one another the products
    // of one cell of P2 fall on consecutive sums.
    float coeffs[dense_terms];
    int degrees[dense_terms];
    int i = n1;
    for (const Cellule *a = P1; a != nullptr; a = a->lien) {
        --i;
        coeffs[i] = a->element.coeff;
        degrees[i] = a->element.degre;
    }
    const bool consecutive = degrees[n1 - 1] - degrees[0] == n1 - 1;

    float sum[dense_span];
    bool formed[dense_span];
    for (int k = 0; k < span; ++k) {
        sum[k] = -0.0f;
        formed[k] = false;
    }
    for (const Cellule *b = P2; b != nullptr; b = b->lien) {
        const Monome term = b->element;
        const int shift = term.degre - lowest;
        if (consecutive) {
            const int first = degrees[0] + shift; // the index of the lowest product
            for (int j = 0; j < n1; ++j)
                sum[first + j] += coeffs[j] * term.coeff;
            std::memset(formed + first, true, static_cast<std::size_t>(n1));
        } else {
            for (int j = 0; j < n1; ++j) {
                const int k = degrees[j] + shift;
                sum[k] += coeffs[j] * term.coeff;
                formed[k] = true;
            }
        }
    }
    for (int k = span - 1; k >= 0; --k)
        if (formed[k])
            product.append(sum[k], k + lowest);
}

} // namespace

void mult(Polynome P1, Polynome P2, Polynome *P3) {
    if (P1 == nullptr || P2 == nullptr) {
        *P3 = nullptr;
        return;
    }
    if (P1->element.degre > INT_MAX - P2->element.degre) {
        report_error();
        return;
    }
    const std::size_t n1 = length(P1, dense_terms), n2 = length(P2, dense_span);
    const int lowest = last_cell(P1)->element.degre + last_cell(P2)->element.degre;
    const std::int64_t span = std::int64_t{P1->element.degre} + P2->element.degre - lowest + 1;
    NewList product;
    if (n1 <= dense_terms && span <= dense_span && span <= 8 * std::int64_t(n1 * n2) + 64)
        dense_product(P1, static_cast<int>(n1), P2, lowest, static_cast<int>(span), product);
    else
        walking_product(P1, P2, product);
    *P3 = product.hand_over();
}

void multr(Polynome *P, float r) {
    if (*P == nullptr)
        return;
    if (r == 0.0f) {
        *P = nullptr;
        return;
    }
    for (Cellule *cell = *P; cell != nullptr; cell = cell->lien)
        cell->element.coeff *= r;
}

void multm(Polynome *P, float coeff, int deg) {
    if (*P == nullptr)
        return;
    if (coeff == 0.0f) {
        *P = nullptr;
        return;
    }
    const bool past_int = deg > 0 && (*P)->element.degre > INT_MAX - deg;
    const bool negative = deg < 0 && last_cell(*P)->element.degre + deg < 0;
    if (past_int || negative) {
        report_error();
        return;
    }
    for (Cellule *cell = *P; cell != nullptr; cell = cell->lien) {
        cell->element.degre += deg;
        cell->element.coeff *= coeff;
    }
}

void deriv(Polynome P1, Polynome *P2) {
    NewList derivative;
    for (const Cellule *cell = P1; cell != nullptr && cell->element.degre > 0; cell = cell->lien) {
        const Monome term = cell->element;
        derivative.append(term.coeff * static_cast<float>(term.degre), term.degre - 1);
    }
    *P2 = derivative.hand_over();
}

Bool nul(Polynome P) { return P == nullptr ? True : False; }

int degre(Polynome P) { return P == nullptr ? -1 : P->element.degre; }

float coef(Polynome P, int i) {
    if (i < 0 || degre(P) < i) {
        report_error();
        return -1.0f;
    }
    const Cellule *cell = P;
    while (cell != nullptr && cell->element.degre > i)
        cell = cell->lien;
    return cell != nullptr && cell->element.degre == i ? cell->element.coeff : 0.0f;
}

float poly(Polynome P, float x) {
    if (P == nullptr)
        return 0.0f;
    const Cellule *next = P; // the cell that supplies the next coefficient
    const auto take_coeff = [&next](int k) {
        if (next == nullptr || next->element.degre != k)
            return 0.0f;
        const float c = next->element.coeff;
        next = next->lien;
        return c;
    };
    float px = 0.0f;
    for (int k = P->element.degre; k >= 1; --k)
        px = (take_coeff(k) + px) * x;
    return take_coeff(0) + px;
}

void affpol(Polynome P) {
    if (P == nullptr) {
        std::fputs("POLYP>POLYNOME NUL\n", stdout);
        return;
    }
    for (const Cellule *cell = P; cell != nullptr; cell = cell->lien) {
        const double c = static_cast<double>(cell->element.coeff);
        if (cell->element.degre != 0) {
            std::printf(" POLYP>%6.0f*X^%d", c, cell->element.degre);
            if (cell->lien != nullptr)
                std::putchar('+');
        } else {
            std::printf("POLYP>%6.0f", c);
        }
    }
}

} // namespace polyp
