// List form of the polynomial operations.
#include <polynomes/polyp.h>

#include "cell_store.h"
#include "polyp_messages.h"
#include "polyp_mult.h"
#include "polyp_new_list.h"
#include "polyp_plus.h"
#include "polyp_poly_runs.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace polyp {

namespace {

using detail::report_error;

using detail::NewList;

// Walks both lists in step by decreasing degree and builds the result from new cells, so neither
// operand changes. Equal degrees yield one term even where the coefficients cancel: X^2 minus X^2
// leaves a term 0*X^2, not a null list.
template <bool subtract> void merge(Polynome P1, Polynome P2, Polynome *P3) {
    NewList result;
    NewList::Appender cells(result);
    const Cellule *q = P1, *r = P2;
    while (q != nullptr && r != nullptr)
        cells.append_from([&q, &r] {
            const Monome a = q->element, b = r->element;
            if (a.degre == b.degre) {
                q = q->lien;
                r = r->lien;
                return Monome{subtract ? a.coeff - b.coeff : a.coeff + b.coeff, a.degre};
            }
            if (a.degre > b.degre) {
                q = q->lien;
                return a;
            }
            r = r->lien;
            return Monome{subtract ? 0.0f - b.coeff : b.coeff, b.degre}; // +0, not -0, for a 0
        });
    // At most one of q and r is still non-null, so the order of these two calls cannot matter.
    cells.append_rest<false>(q);
    cells.append_rest<subtract>(r);
    *P3 = cells.hand_over();
}

// affpol's text, to any file: plus displays where the messages go.
void display(Polynome P, std::FILE *out) {
    if (P == nullptr) {
        std::fputs("POLYP>POLYNOME NUL\n", out);
        return;
    }
    for (const Cellule *cell = P; cell != nullptr; cell = cell->lien) {
        const double c = static_cast<double>(cell->element.coeff);
        // Degrees decrease along a list, so a cell of degree 0 can only be the last and needs no
        // plus sign after it.
        if (cell->element.degre != 0) {
            std::fprintf(out, " POLYP>%6.0f*X^%d", c, cell->element.degre);
            if (cell->lien != nullptr)
                std::putc('+', out);
        } else {
            std::fprintf(out, "POLYP>%6.0f", c);
        }
    }
}

// plus's refusals, out of line: plus itself then keeps no frame, and its accepted terms fall
// straight through to their path.
__attribute__((noinline, cold)) void refuse_degree() { report_error(); }
__attribute__((noinline, cold)) void display_unchanged(Polynome P) {
    if (std::FILE *const out = detail::message_sink.file())
        display(P, out);
}

// The cell must not be null; the one returned holds the list's lowest degree.
const Cellule *last_cell(const Cellule *cell) {
    while (cell->lien != nullptr)
        cell = cell->lien;
    return cell;
}

} // namespace

namespace {
// zero where a hint may name the handle: out of line, so that zero keeps no frame.
__attribute__((noinline)) void zero_forgetting_hint(Polynome *P) {
    detail::forget_hint(P);
    *P = nullptr;
}
} // namespace

// Drops the list without giving its cells back, so another variable that designates them can still
// read them; libere is what returns them to the store.
void zero(Polynome *P) {
    if (detail::may_name_handle(P))
        return zero_forgetting_hint(P);
    *P = nullptr;
}

// The degree is tested first, so a negative one is refused even with a zero coefficient.
void plus(Polynome *P, float coeff, int deg) {
    if (deg < 0)
        return refuse_degree();
    if (coeff == 0.0f)
        return display_unchanged(*P);
    // One jump either way: to the walk, or to the first term's inline path.
    if (*P != nullptr)
        return detail::plus_from_hint(P, coeff, deg);
    detail::plus_first_term(P, coeff, deg);
}

// Gives back the whole chain, so no other variable may still designate any of its cells.
void libere(Polynome *P) {
    Cellule *const first = *P;
    *P = nullptr; // first, so that the chain's give_back is a tail call
    store::give_back_inline(first);
}

void copie(Polynome P1, Polynome *P2) {
    NewList copy;
    copy.append_rest<false>(P1);
    *P2 = copy.hand_over();
}

void add(Polynome P1, Polynome P2, Polynome *P3) { merge<false>(P1, P2, P3); }

void soust(Polynome P1, Polynome P2, Polynome *P3) { merge<true>(P1, P2, P3); }

void mult(Polynome P1, Polynome P2, Polynome *P3) {
    if (P1 == nullptr || P2 == nullptr) {
        *P3 = nullptr;
        return;
    }
    // The first cells hold the highest degrees, so this one test covers every product. Subtracting
    // keeps it from overflowing: for 2000000000 and 200000000, INT_MAX minus the second is
    // 1947483647, so the product is refused and *P3 keeps its value.
    if (P1->element.degre > INT_MAX - P2->element.degre) {
        report_error();
        return;
    }
    const detail::ProductShape shape = detail::shape_of(P1, P2);
    const detail::Plan plan = detail::plan_product(shape);
    NewList product;
    detail::mult_by(plan.path, P1, P2, shape, plan.threads, product);
    *P3 = product.hand_over();
}

// Scales the cells in place, so every variable sharing them sees the change, whereas r equal to 0
// only makes this one handle null.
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
    // Both limits are tested before any cell is written, so a refusal leaves the list whole. The
    // first cell decides for a raise and the last for a lowering: X^5 + X^2 with deg -3 would
    // reach -1 and is refused. Only a negative deg costs the walk to the last cell.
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
    NewList::Appender cells(derivative);
    // Stops at the constant term, which has no derivative: 3*X^2 + 5 gives 6*X alone.
    for (const Cellule *cell = P1; cell != nullptr && cell->element.degre > 0; cell = cell->lien) {
        cells.append_from([cell] {
            const Monome from = cell->element;
            return Monome{from.coeff * static_cast<float>(from.degre), from.degre - 1};
        });
    }
    *P2 = cells.hand_over();
}

Bool nul(Polynome P) { return P == nullptr ? True : False; }

// The -1 of a null list is below every valid degree, which makes coef refuse any i on it.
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

// Horner's rule with one step per degree, including those without a cell. For 2*X^2 + 3 at x = 2,
// px goes 4, then 8 through the missing degree 1, and the constant makes 11.
float detail::poly_walk(Polynome P, float x) {
    if (P == nullptr)
        return 0.0f;
    const Cellule *next = P; // the cell that supplies the next coefficient
    const auto take_coeff = [&next](int k) {
        // A missing degree gives 0 and leaves next in place, so k must go down one by one or a
        // cell would be passed over.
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

float poly(Polynome P, float x) { return detail::poly_by_runs(P, x); }

void affpol(Polynome P) { display(P, stdout); }

polynomes::detail::MessageSink detail::message_sink;

void messages(std::FILE *out) { detail::message_sink.choose(out); }

// A count outside 1 to most_threads is reported and leaves the setting as it was.
void taches(int n) {
    if (n < 1 || n > detail::most_threads) {
        report_error();
        return;
    }
    detail::set_product_threads(n);
}

} // namespace polyp
