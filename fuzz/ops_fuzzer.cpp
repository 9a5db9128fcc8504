// Decodes its input into a bounded sequence of operations, applied to a few variables of both
// forms at once, and checks after every step that each form's polynomials are well formed,
// that operands were left as they were, and that the forms agree where they hold the same
// polynomial.
#include "polyp.h"
#include "polyt.h"
#include "store_seams.h"
#include "support/terms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int variables = 4;
constexpr int max_steps = 64;
constexpr std::size_t max_product_work = 4096; // cells of P1 times cells of P2
constexpr int max_evaluated_degree = 4096;     // poly walks every power up to the degree

char trace[max_steps * 24]; // the steps of the current input, printed when a check fails
std::size_t trace_length = 0;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "check failed: %s\nafter the steps:%.*s\n", what,
                 static_cast<int>(trace_length), trace);
    std::abort();
}

void check(bool holds, const char *what) {
    if (!holds)
        fail(what);
}

class Input {
  public:
    Input(const std::uint8_t *data, std::size_t size) : next(data), end(data + size) {}
    bool empty() const { return next == end; }
    std::uint8_t byte() { return next == end ? 0 : *next++; }
    int slot() { return byte() % variables; }

    float coeff() {
        const std::uint8_t b = byte();
        if (b < 200)
            return static_cast<float>(b % 9) - 4.0f; // small integers, 0 included
        if (b < 250)
            return (static_cast<float>(b) - 225.0f) / 8.0f;
        const float specials[] = {1e30f, -1e30f, 0.0f, -0.0f, 1e-30f, 16777217.0f};
        return specials[b - 250];
    }

    int degree() {
        const std::uint8_t b = byte();
        if (b < 224)
            return b % 12;
        const int specials[] = {
            -1,      -2,          68,      69,   70,     71,      INT_MAX,       INT_MAX - 1,
            INT_MIN, INT_MIN + 1, 1 << 30, 1000, 100000, -100000, (1 << 30) + 7, 35};
        return specials[(b - 224) % 16];
    }

    bool flag() { return byte() & 1; }

  private:
    const std::uint8_t *next;
    const std::uint8_t *end;
};

// ---- array form

bool valid(const polyt::Polynome &P) {
    if (P.degre < 0 || P.degre >= polyt::capacite)
        return false;
    for (int i = P.degre + 1; i < polyt::capacite; ++i)
        if (P.coeff[i] != 0.0f)
            return false;
    return true;
}

// ---- list form

struct Snapshot {
    std::vector<polyp::Monome> terms;
    std::vector<const polyp::Cellule *> cells;
};

Snapshot snapshot(polyp::Polynome P) {
    Snapshot shot;
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien) {
        shot.terms.push_back(cell->element);
        shot.cells.push_back(cell);
    }
    return shot;
}

bool same(const Snapshot &a, const Snapshot &b) {
    if (a.cells != b.cells || a.terms.size() != b.terms.size())
        return false;
    for (std::size_t i = 0; i < a.terms.size(); ++i)
        if (std::memcmp(&a.terms[i], &b.terms[i], sizeof(polyp::Monome)) != 0)
            return false;
    return true;
}

std::size_t length(polyp::Polynome P) {
    std::size_t n = 0;
    for (; P != nullptr; P = P->lien)
        ++n;
    return n;
}

bool shares_a_cell(polyp::Polynome result, const Snapshot &operand) {
    const std::set<const polyp::Cellule *> cells(operand.cells.begin(), operand.cells.end());
    for (const polyp::Cellule *cell = result; cell != nullptr; cell = cell->lien)
        if (cells.count(cell) != 0)
            return true;
    return false;
}

// ---- both forms

// The nonzero terms, or false when a coefficient is not finite.
bool terms_of(const polyt::Polynome &P, std::map<int, float> *terms) {
    terms->clear();
    for (int i = 0; i <= P.degre; ++i) {
        if (!std::isfinite(P.coeff[i]))
            return false;
        if (P.coeff[i] != 0.0f)
            (*terms)[i] = P.coeff[i];
    }
    return true;
}

bool terms_of(polyp::Polynome P, std::map<int, float> *terms) {
    terms->clear();
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien) {
        if (!std::isfinite(cell->element.coeff))
            return false;
        if (cell->element.coeff != 0.0f)
            (*terms)[cell->element.degre] = cell->element.coeff;
    }
    return true;
}

bool agree(const polyt::Polynome &t, polyp::Polynome p) {
    std::map<int, float> a, b;
    if (!terms_of(t, &a) || !terms_of(p, &b) || a != b)
        return false;
    if (polyp::degre(p) <= max_evaluated_degree)
        for (float x : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}) {
            const float u = polyt::poly(t, x), v = polyp::poly(p, x);
            check(u == v || (std::isnan(u) && std::isnan(v)) || !std::isfinite(u + v),
                  "forms holding the same polynomial agree on its values");
        }
    return true;
}

void print_both(const char *what, const polyt::Polynome &t, polyp::Polynome p) {
    std::fprintf(stderr, "%s, array (degree %d):", what, t.degre);
    for (int i = t.degre; i >= 0; --i)
        if (t.coeff[i] != 0.0f)
            std::fprintf(stderr, " %a*X^%d", static_cast<double>(t.coeff[i]), i);
    std::fprintf(stderr, "\n%s, list:", what);
    for (const polyp::Cellule *cell = p; cell != nullptr; cell = cell->lien)
        std::fprintf(stderr, " %a*X^%d", static_cast<double>(cell->element.coeff),
                     cell->element.degre);
    std::fprintf(stderr, "\n");
}

struct State {
    polyt::Polynome t[variables];
    polyp::Polynome p[variables];
    bool in_step[variables]; // both forms hold the same finite polynomial
};

const polyp::Polynome garbage_handle = reinterpret_cast<polyp::Polynome>(std::uintptr_t{0x10});

enum Operation {
    ZERO,
    PLUS,
    ADD,
    SOUST,
    MULT,
    MULTR,
    MULTM,
    DERIV,
    COPIE,
    NUL,
    DEGRE,
    COEF,
    POLY,
    AFFPOL,
    OPERATIONS
};

void step(State &s, Input &in) {
    const int op = in.byte() % OPERATIONS;
    const int a = in.slot(), b = in.slot(), out = in.slot();
    const bool garbage = in.flag();
    const char *names[] = {"zero",  "plus",  "add", "soust", "mult", "multr", "multm",
                           "deriv", "copie", "nul", "degre", "coef", "poly",  "affpol"};
    const int written = std::snprintf(trace + trace_length, sizeof trace - trace_length,
                                      " %s(%d,%d->%d%s)", names[op], a, b, out, garbage ? "!" : "");
    if (written > 0)
        trace_length = std::min(sizeof trace - 1, trace_length + static_cast<std::size_t>(written));

    const polyt::Polynome ta = s.t[a], tb = s.t[b];
    const polyp::Polynome pa = s.p[a], pb = s.p[b];
    const Snapshot before_a = snapshot(pa), before_b = snapshot(pb);
    const bool operands_in_step = s.in_step[a] && s.in_step[b];

    // Output operations may find anything in their output variable. What they leave there when
    // they refuse to compute is that garbage, and the variable gets its former value back.
    const polyt::Polynome old_t = s.t[out];
    const polyp::Polynome old_p = s.p[out];
    polyt::Polynome garbage_record;
    std::memset(&garbage_record, 0xA5, sizeof garbage_record);
    const bool writes_output =
        op == ZERO || op == ADD || op == SOUST || op == MULT || op == DERIV || op == COPIE;
    if (writes_output && garbage) {
        s.t[out] = garbage_record;
        s.p[out] = garbage_handle;
    }

    bool refused_t = false, refused_p = false, skipped = false;
    switch (op) {
    case ZERO:
        polyt::zero(&s.t[out]);
        polyp::zero(&s.p[out]);
        break;
    case PLUS: {
        const float c = in.coeff();
        const int d = in.degree();
        polyt::plus(&s.t[a], c, d);
        polyp::plus(&s.p[a], c, d);
        refused_t = d < 0 || d >= polyt::capacite;
        refused_p = d < 0;
        break;
    }
    case ADD:
        polyt::add(ta, tb, &s.t[out]);
        polyp::add(pa, pb, &s.p[out]);
        break;
    case SOUST:
        polyt::soust(ta, tb, &s.t[out]);
        polyp::soust(pa, pb, &s.p[out]);
        break;
    case MULT:
        if (length(pa) * length(pb) > max_product_work) {
            skipped = true;
            break;
        }
        polyt::mult(ta, tb, &s.t[out]);
        polyp::mult(pa, pb, &s.p[out]);
        refused_t = polyt::nul(ta) == False && polyt::nul(tb) == False &&
                    ta.degre + tb.degre >= polyt::capacite;
        refused_p =
            pa != nullptr && pb != nullptr && pa->element.degre > INT_MAX - pb->element.degre;
        break;
    case MULTR: {
        const float r = in.coeff();
        polyt::multr(&s.t[a], r);
        polyp::multr(&s.p[a], r);
        break;
    }
    case MULTM: {
        const float c = in.coeff();
        const int d = in.degree();
        polyt::multm(&s.t[a], c, d);
        polyp::multm(&s.p[a], c, d);
        refused_t = c != 0.0f && (d < 0 || d > polyt::capacite - 1 - ta.degre);
        refused_p = c != 0.0f && !before_a.terms.empty() &&
                    (d > 0 ? before_a.terms.front().degre > INT_MAX - d
                           : before_a.terms.back().degre + d < 0);
        // The array form's null polynomial gains a degree that the list form's does not.
        break;
    }
    case DERIV:
        polyt::deriv(ta, &s.t[out]);
        polyp::deriv(pa, &s.p[out]);
        break;
    case COPIE:
        polyt::copie(ta, &s.t[out]);
        polyp::copie(pa, &s.p[out]);
        break;
    case NUL:
        check(polyt::nul(ta) == True || polyt::nul(ta) == False, "nul answers True or False");
        check((polyp::nul(pa) == True) == (pa == nullptr), "only the null list is null");
        if (s.in_step[a] && polyp::nul(pa) == True && ta.degre == 0) // else a degree raised by 0s
            check(polyt::nul(ta) == True, "the forms agree on the null polynomial");
        break;
    case DEGRE:
        check(polyt::degre(ta) == ta.degre, "array degree");
        check(polyp::degre(pa) == (pa == nullptr ? -1 : pa->element.degre), "list degree");
        break;
    case COEF: {
        const int i = in.degree();
        const float u = polyt::coef(ta, i), v = polyp::coef(pa, i);
        if (i < 0 || i > ta.degre)
            check(u == -1.0f, "array coef outside the degree is -1");
        if (i < 0 || i > polyp::degre(pa))
            check(v == -1.0f, "list coef outside the degree is -1");
        else if (s.in_step[a] && i <= ta.degre)
            check(u == v, "the forms agree on a coefficient");
        break;
    }
    case POLY:
        if (polyp::degre(pa) <= max_evaluated_degree) {
            const float x = in.coeff();
            const float u = polyt::poly(ta, x), v = polyp::poly(pa, x);
            if (s.in_step[a] && std::isfinite(u) && std::isfinite(v))
                check(u == v, "the forms agree on a value");
        }
        break;
    case AFFPOL:
        polyt::affpol(ta);
        polyp::affpol(pa);
        break;
    }

    // A refused output operation leaves the output as it was: here, the garbage.
    if (writes_output && !skipped) {
        if (refused_t) {
            check(std::memcmp(&s.t[out], garbage ? &garbage_record : &old_t, sizeof old_t) == 0,
                  "a refused array operation leaves its output unchanged");
            s.t[out] = old_t;
        }
        if (refused_p) {
            check(s.p[out] == (garbage ? garbage_handle : old_p),
                  "a refused list operation leaves its output unchanged");
            s.p[out] = old_p;
        }
    }
    if (skipped && garbage) {
        s.t[out] = old_t;
        s.p[out] = old_p;
    }

    for (int v = 0; v < variables; ++v) {
        check(valid(s.t[v]), "array records keep their degree in 0..69 and zeros above it");
        check(check_invariants(s.p[v]).empty(),
              "lists keep strictly decreasing degrees of 0 or more");
    }

    // Operands passed by value keep their cells and terms, unless the output is the operand.
    const bool in_place = op == PLUS || op == MULTR || op == MULTM;
    if (!in_place) {
        check(same(snapshot(pa), before_a), "the first operand is unchanged");
        check(same(snapshot(pb), before_b), "the second operand is unchanged");
    }
    if (writes_output && !refused_p && !skipped && op != ZERO) {
        check(!shares_a_cell(s.p[out], before_a), "a result shares no cell with P1");
        check(!shares_a_cell(s.p[out], before_b), "a result shares no cell with P2");
    }

    // Where the forms held the same polynomial and both computed, they still do.
    const int changed = in_place ? a : writes_output ? out : -1;
    if (changed >= 0 && !skipped) {
        const bool same_now = agree(s.t[changed], s.p[changed]);
        const bool was_same = in_place ? s.in_step[a] : operands_in_step;
        // A refusal leaves the variable as it was; the array form refuses degrees past 69.
        const bool documented_difference =
            refused_t || refused_p || (op == MULTM && polyp::nul(pa) == True);
        if (was_same && !documented_difference && op != ZERO) {
            std::map<int, float> ignored;
            const bool finite =
                terms_of(s.t[changed], &ignored) && terms_of(s.p[changed], &ignored);
            if (!same_now && finite) {
                print_both("first operand", ta, pa);
                print_both("second operand", tb, pb);
                print_both("result", s.t[changed], s.p[changed]);
                fail("the forms computed the same polynomial");
            }
        }
        s.in_step[changed] = same_now;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The displays and messages are not checked here; they only slow the run down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        fail("cannot silence standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    State s;
    for (int v = 0; v < variables; ++v) {
        polyt::zero(&s.t[v]);
        polyp::zero(&s.p[v]);
        s.in_step[v] = true;
    }
    Input in(data, size);
    trace_length = 0;
    for (int n = 0; n < max_steps && !in.empty(); ++n)
        step(s, in);
    polyp::store::release_all(); // the lists of this input are never used again
    return 0;
}
