// Decodes its input into a bounded sequence of operations from one table, applied to a few
// variables of both forms at once. After every step it checks that each form's polynomials
// are valid, that operands were left as they were, that a refusal (an operation that wrote its
// message) changed nothing, that plus and each product give their definition's cells and bits
// (plus also in runs of decreasing degree, among cells given back by libere), and that the forms
// agree where they held the same polynomial. The list's division gives its long division's cells
// and bits on every path, and the low product the product's low cells. A step may also make the
// list form's n-th cell fail, and then checks that nothing changed. After each step the value
// interface, over copies of two variables of each form, gives the operations' bits, throws where
// they refuse, and writes nothing. At the end of each input a second thread gives back every list
// the first built while the first builds copies of them, which must read as their originals.
#include "polyp_divide.h"
#include "polyp_mult.h"
#include "polyp_poly_runs.h"
#include "polyt_mult.h"
#include "store_seams.h"
#include "support/list_definitions.h"
#include "support/terms.h"
#include <polynomes/polynomial.h>
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using polynomes::False;
using polynomes::True;

namespace {

constexpr int variables = 4;
constexpr int max_steps = 64;
constexpr std::size_t max_product_work = 4096;   // cells of P1 times cells of P2
constexpr int max_evaluated_degree = 4096;       // poly walks every power up to the degree
constexpr std::int64_t max_dense_span = 1 << 16; // of the dense division's sums

std::string trace; // the steps of the current input, printed when a check fails

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "check failed: %s\nafter the steps:%s\n", what, trace.c_str());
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
        if (b < 240)
            return (static_cast<float>(b) - 220.0f) / 8.0f;
        const float specials[] = {1e30f,  -1e30f,     0.0f,     -0.0f,     1e-30f,
                                  1e-41f, 16777217.f, INFINITY, -INFINITY, NAN};
        return specials[(b - 240) % 10];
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

  private:
    const std::uint8_t *next;
    const std::uint8_t *end;
};

// ---- what an operation wrote: standard output goes to a scratch file that is read back

std::string scratch_path;

void open_scratch_output() {
    scratch_path = (std::filesystem::temp_directory_path() /
                    ("ops_fuzzer." + std::to_string(std::random_device{}()) + ".out"))
                       .string();
    if (std::freopen(scratch_path.c_str(), "w+b", stdout) == nullptr)
        fail("cannot send standard output to a scratch file");
    std::atexit([] { std::remove(scratch_path.c_str()); });
}

void start_capture() {
    std::fflush(stdout);
    std::fseek(stdout, 0, SEEK_SET);
}

// The first bytes written since start_capture.
std::string captured() {
    std::fflush(stdout);
    const long written = std::ftell(stdout);
    char text[32] = {};
    std::fseek(stdout, 0, SEEK_SET);
    const std::size_t n = std::fread(text, 1, std::min<std::size_t>(sizeof text, written), stdout);
    std::fseek(stdout, 0, SEEK_SET);
    return std::string(text, n);
}

bool is_refusal(const std::string &written) { return written.rfind("ERREUR", 0) == 0; }

// ---- comparisons

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool same_terms(const Terms &a, const Terms &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Term &x, const Term &y) {
               return x.deg == y.deg && same_bits(x.coeff, y.coeff);
           });
}

bool same_record(const polyt::Polynome &a, const polyt::Polynome &b) {
    if (a.degre != b.degre)
        return false;
    for (int i = 0; i < polyt::capacite; ++i)
        if (!same_bits(a.coeff[i], b.coeff[i]))
            return false;
    return true;
}

struct Snapshot {
    Terms terms;
    std::vector<const polyp::Cellule *> cells;
};

Snapshot snapshot(polyp::Polynome P) {
    Snapshot shot{terms_of(P), {}};
    for (const polyp::Cellule *cell = P; cell != nullptr; cell = cell->lien)
        shot.cells.push_back(cell);
    return shot;
}

bool same(const Snapshot &a, const Snapshot &b) {
    return a.cells == b.cells && same_terms(a.terms, b.terms);
}

// The same polynomial: every nonzero coefficient with the same bits on the same degree, and
// zeros of either sign, or no cell, everywhere else (an array slot starts at +0).
bool agree(const polyt::Polynome &t, polyp::Polynome p) {
    int k = polyt::capacite - 1;
    for (const polyp::Cellule *cell = p; cell != nullptr; cell = cell->lien) {
        const polyp::Monome term = cell->element;
        if (term.degre >= polyt::capacite) {
            if (term.coeff != 0.0f)
                return false;
            continue;
        }
        for (; k > term.degre; --k)
            if (t.coeff[k] != 0.0f)
                return false;
        if (term.coeff == 0.0f ? t.coeff[k] != 0.0f : !same_bits(t.coeff[k], term.coeff))
            return false;
        --k;
    }
    for (; k >= 0; --k)
        if (t.coeff[k] != 0.0f)
            return false;
    return true;
}

bool has(polyp::Polynome P, bool (*test)(float)) {
    for (; P != nullptr; P = P->lien)
        if (test(P->element.coeff))
            return true;
    return false;
}
bool is_zero(float c) { return c == 0.0f; }
bool not_finite(float c) { return !std::isfinite(c); }

std::size_t length(polyp::Polynome P) {
    std::size_t n = 0;
    for (; P != nullptr; P = P->lien)
        ++n;
    return n;
}

// ---- the operations

struct State {
    polyt::Polynome t[variables];
    polyp::Polynome p[variables];
    bool in_step[variables]; // both forms hold the same polynomial
};

// One step's decoded arguments, its operands taken before the output may be filled with garbage.
struct Args {
    int a, b, out;
    float coeff;
    int deg;
    polyt::Polynome ta, tb;
    polyp::Polynome pa, pb;
    bool in_step; // the operand a is the same polynomial in both forms
};

enum class Kind { producer, in_place, query };

// Each form's call writes into, or changes, *target: the output, or the in-place operand.
struct Operation {
    const char *name;
    Kind kind;
    void (*array)(const Args &, polyt::Polynome *target);
    void (*list)(const Args &, polyp::Polynome *target);
    // False where the forms may rightly differ although their operands agreed.
    bool (*comparable)(const Args &);
};

bool always(const Args &) { return true; }
// Both forms scale only their terms; a list's zero cell is one, an array's zero slot is none.
bool scaling_comparable(const Args &x) { return std::isfinite(x.coeff) || !has(x.pa, is_zero); }
// A list's zero cell is a term, an array's zero slot is none: 0 * inf tells them apart.
bool product_comparable(const Args &x) {
    return !(has(x.pa, is_zero) && has(x.pb, not_finite)) &&
           !(has(x.pb, is_zero) && has(x.pa, not_finite));
}

// The product mult gave, and every path's, against the definition.
void check_product_definitions(const polyt::Polynome &ta, const polyt::Polynome &tb,
                               const polyt::Polynome &result_t, polyp::Polynome pa,
                               polyp::Polynome pb, polyp::Polynome result_p, bool refused_t,
                               bool refused_p) {
    if (!refused_t && polyt::nul(ta) == False && polyt::nul(tb) == False) {
        polyt::Polynome expected, by_path;
        polyt::detail::mult_definition(ta, tb, &expected);
        check(same_record(result_t, expected), "the array product gives its definition's bits");
        for (polyt::detail::Path path : polyt::detail::paths) {
            polyt::detail::mult_by(path, ta, tb, &by_path);
            check(same_record(by_path, expected), "every array path gives the definition's bits");
        }
    }
    if (!refused_p && pa != nullptr && pb != nullptr) {
        const polyp::detail::ProductShape shape = polyp::detail::shape_of(pa, pb);
        const auto product_by = [&](polyp::detail::Path path) {
            polyp::detail::NewList product;
            polyp::detail::mult_by(path, pa, pb, shape, product);
            return terms_of(product.hand_over());
        };
        const Terms expected = product_by(polyp::detail::Path::definition);
        check(same_terms(terms_of(result_p), expected),
              "the list product gives its definition's cells and bits");
        for (polyp::detail::Path path : polyp::detail::paths)
            check(same_terms(product_by(path), expected),
                  "every list path gives the definition's cells and bits");
    }
}

using T = polyt::Polynome;
using L = polyp::Polynome;

// Terms of the array's or the list's, without zeros and non-finite values, which the forms
// treat apart (a list's zero cell is a term, an array's zero slot is none).
bool plain(polyp::Polynome P) { return !has(P, is_zero) && !has(P, not_finite); }
bool composition_comparable(const Args &x) { return plain(x.pa) && plain(x.pb); }
bool division_comparable(const Args &x) { return !has(x.pb, is_zero) && plain(x.pa); }

const polyp::Cellule *leading_cell(polyp::Polynome P) {
    while (P != nullptr && P->element.coeff == 0.0f)
        P = P->lien;
    return P;
}

// Operations whose cost the fuzzer bounds, as it bounds the product's: a division leaves a step
// for each degree from P1's top down to the divisor's leading one, unless the divisor is one
// cell; a power or a composition by more than one cell holds about as many cells as its degree.
bool too_costly(const char *name, polyp::Polynome pa, polyp::Polynome pb, int deg) {
    const auto is = [name](const char *what) {
        return std::strncmp(name, what, std::strlen(what)) == 0;
    };
    if (is("multbas"))
        return length(pa) * length(pb) > max_product_work;
    if (is("divise")) {
        const polyp::Cellule *lead = leading_cell(pb);
        return pa != nullptr && lead != nullptr && lead->lien != nullptr &&
               std::int64_t{pa->element.degre} - lead->element.degre > max_evaluated_degree;
    }
    if (is("puissance"))
        return length(pa) > 1 && std::int64_t{polyp::degre(pa)} * deg > max_evaluated_degree;
    if (is("compose"))
        return length(pb) > 1 &&
               std::int64_t{polyp::degre(pa)} * polyp::degre(pb) > max_evaluated_degree;
    return false;
}

// The division's output, quotient or remainder, by the definition and by every path.
void check_division_definitions(polyp::Polynome pa, polyp::Polynome pb, polyp::Polynome result,
                                bool quotient) {
    const polyp::Cellule *lead = leading_cell(pb);
    if (pa == nullptr || lead == nullptr)
        return;
    const polyp::detail::DivisionShape shape = polyp::detail::division_shape(pa, lead);
    const auto divided_by = [&](polyp::detail::DivisionPath path) {
        polyp::detail::NewList Q, R;
        polyp::detail::divise_by(path, pa, shape, Q, R);
        return terms_of(quotient ? Q.hand_over() : R.hand_over());
    };
    const Terms expected = divided_by(polyp::detail::DivisionPath::definition);
    check(same_terms(terms_of(result), expected),
          "the list division gives its long division's cells and bits");
    // The dense path holds the whole span, which the dispatch bounds and this need not.
    for (polyp::detail::DivisionPath path : polyp::detail::division_paths)
        if (path != polyp::detail::DivisionPath::dense || shape.span() <= max_dense_span)
            check(same_terms(divided_by(path), expected),
                  "every list division path gives the long division's cells and bits");
}

// The low product against the product's cells or slots below n.
void check_low_product(const Args &x, const polyt::Polynome &result_t, polyp::Polynome result_p,
                       bool refused_t, bool refused_p) {
    if (!refused_t && x.ta.degre + x.tb.degre < polyt::capacite) {
        polyt::Polynome full;
        polyt::mult(x.ta, x.tb, &full);
        Terms low;
        for (const Term &term : terms_of(full))
            if (term.deg < x.deg)
                low.push_back(term);
        check(same_terms(terms_of(result_t), low), "the array's low product is mult's low slots");
    }
    if (!refused_p) {
        polyp::Polynome full;
        polyp::mult(x.pa, x.pb, &full);
        Terms low;
        for (const Term &term : terms_of(full))
            if (term.deg < x.deg)
                low.push_back(term);
        check(same_terms(terms_of(result_p), low), "the list's low product is mult's low cells");
        polyp::libere(&full);
    }
}

// A run of plus in decreasing degree from `top`, the order in which plus goes straight to the
// tail: up to six degrees, all on the same side of the array's capacity, so that the array form
// refuses either every term or none.
std::vector<int> run_degrees(int top) {
    std::vector<int> degrees{top};
    const int lowest = top >= polyt::capacite ? polyt::capacite : 0;
    for (int k = 1; k < 6 && top >= lowest + k; ++k)
        degrees.push_back(top - k);
    return degrees;
}

bool is_plus(const char *name) { return std::strncmp(name, "plus", 4) == 0; }
bool is_run(const char *name) { return std::strcmp(name, "plus_run") == 0; }

// What plus must give: its definition, the walk from the head, for what it accepts.
void plus_by_definition(L *P, float coeff, int deg) {
    if (deg >= 0 && coeff != 0.0f)
        polyp::detail::plus_walk(P, coeff, deg);
}

const Operation operations[] = {
    {"zero", Kind::producer, [](const Args &, T *R) { polyt::zero(R); },
     [](const Args &, L *R) { polyp::zero(R); }, always},
    {"plus", Kind::in_place, [](const Args &x, T *P) { polyt::plus(P, x.coeff, x.deg); },
     [](const Args &x, L *P) { polyp::plus(P, x.coeff, x.deg); }, always},
    {"add", Kind::producer, [](const Args &x, T *R) { polyt::add(x.ta, x.tb, R); },
     [](const Args &x, L *R) { polyp::add(x.pa, x.pb, R); }, always},
    {"soust", Kind::producer, [](const Args &x, T *R) { polyt::soust(x.ta, x.tb, R); },
     [](const Args &x, L *R) { polyp::soust(x.pa, x.pb, R); }, always},
    {"mult", Kind::producer, [](const Args &x, T *R) { polyt::mult(x.ta, x.tb, R); },
     [](const Args &x, L *R) { polyp::mult(x.pa, x.pb, R); }, product_comparable},
    {"multr", Kind::in_place, [](const Args &x, T *P) { polyt::multr(P, x.coeff); },
     [](const Args &x, L *P) { polyp::multr(P, x.coeff); }, scaling_comparable},
    {"multm", Kind::in_place, [](const Args &x, T *P) { polyt::multm(P, x.coeff, x.deg); },
     [](const Args &x, L *P) { polyp::multm(P, x.coeff, x.deg); }, scaling_comparable},
    {"deriv", Kind::producer, [](const Args &x, T *R) { polyt::deriv(x.ta, R); },
     [](const Args &x, L *R) { polyp::deriv(x.pa, R); }, always},
    {"copie", Kind::producer, [](const Args &x, T *R) { polyt::copie(x.ta, R); },
     [](const Args &x, L *R) { polyp::copie(x.pa, R); }, always},
    {"nul", Kind::query,
     [](const Args &x, T *) {
         const polyt::Bool n = polyt::nul(x.ta);
         check(n == True || n == False, "nul answers True or False");
     },
     [](const Args &x, L *) {
         check((polyp::nul(x.pa) == True) == (x.pa == nullptr), "only null is null");
     },
     always},
    {"degre", Kind::query,
     [](const Args &x, T *) { check(polyt::degre(x.ta) == x.ta.degre, "array degre"); },
     [](const Args &x, L *) {
         check(polyp::degre(x.pa) == (x.pa == nullptr ? -1 : x.pa->element.degre), "list degre");
     },
     always},
    {"coef", Kind::query,
     [](const Args &x, T *) {
         const float c = polyt::coef(x.ta, x.deg);
         const bool inside = x.deg >= 0 && x.deg <= x.ta.degre;
         check(inside ? same_bits(c, x.ta.coeff[x.deg]) : c == -1.0f, "array coef");
     },
     [](const Args &x, L *) {
         const float c = polyp::coef(x.pa, x.deg);
         if (x.deg < 0 || x.deg > polyp::degre(x.pa))
             check(c == -1.0f, "list coef outside the degree is -1");
     },
     always},
    {"poly", Kind::query, [](const Args &x, T *) { (void)polyt::poly(x.ta, x.coeff); },
     [](const Args &x, L *) {
         const int degree = polyp::degre(x.pa);
         if (degree > max_evaluated_degree)
             return;
         // Zeros of either sign may stand for an absent power, so values compare as numbers.
         const float v = polyp::poly(x.pa, x.coeff), u = polyt::poly(x.ta, x.coeff);
         if (x.in_step && degree < polyt::capacite)
             check(u == v || !std::isfinite(u) || !std::isfinite(v), "the forms agree on a value");
         // Runs of absent powers skipped, and next to +-1 stepped in the integers: the walk's
         // bits, at the point and at a point next to +-1 drawn from its bits.
         std::uint32_t bits;
         std::memcpy(&bits, &x.coeff, sizeof bits);
         const float near_one =
             (bits & 1 ? -1.0f : 1.0f) * (bits & 2 ? 1.0f + (bits >> 2 & 1023) * 0x1p-23f
                                                   : 1.0f - (bits >> 2 & 2047) * 0x1p-24f);
         for (const float at : {x.coeff, near_one}) {
             const float by_runs = polyp::poly(x.pa, at),
                         walked = polyp::detail::poly_walk(x.pa, at);
             check(same_bits(by_runs, walked) || (std::isnan(by_runs) && std::isnan(walked)),
                   "poly gives the walk's bits");
         }
     },
     always},
    {"affpol", Kind::query, [](const Args &x, T *) { polyt::affpol(x.ta); },
     [](const Args &x, L *) { polyp::affpol(x.pa); }, always},
    {"libere", Kind::in_place, [](const Args &, T *P) { polyt::libere(P); },
     [](const Args &, L *P) { polyp::libere(P); }, always},
    {"divise_q", Kind::producer,
     [](const Args &x, T *R) {
         T r;
         polyt::divise(x.ta, x.tb, R, &r);
     },
     [](const Args &x, L *R) {
         L r = nullptr;
         polyp::divise(x.pa, x.pb, R, &r);
         polyp::libere(&r);
     },
     division_comparable},
    {"divise_r", Kind::producer,
     [](const Args &x, T *R) {
         T q;
         polyt::divise(x.ta, x.tb, &q, R);
     },
     [](const Args &x, L *R) {
         L q = nullptr;
         polyp::divise(x.pa, x.pb, &q, R);
         polyp::libere(&q);
     },
     division_comparable},
    {"primitive", Kind::producer, [](const Args &x, T *R) { polyt::primitive(x.ta, R); },
     [](const Args &x, L *R) { polyp::primitive(x.pa, R); }, always},
    {"compose", Kind::producer, [](const Args &x, T *R) { polyt::compose(x.ta, x.tb, R); },
     [](const Args &x, L *R) { polyp::compose(x.pa, x.pb, R); }, composition_comparable},
    {"puissance", Kind::producer, [](const Args &x, T *R) { polyt::puissance(x.ta, x.deg, R); },
     [](const Args &x, L *R) { polyp::puissance(x.pa, x.deg, R); }, composition_comparable},
    {"multbas", Kind::producer, [](const Args &x, T *R) { polyt::multbas(x.ta, x.tb, x.deg, R); },
     [](const Args &x, L *R) { polyp::multbas(x.pa, x.pb, x.deg, R); }, product_comparable},
    {"plus_run", Kind::in_place,
     [](const Args &x, T *P) {
         for (int deg : run_degrees(x.deg))
             polyt::plus(P, x.coeff, deg);
     },
     [](const Args &x, L *P) {
         for (int deg : run_degrees(x.deg))
             polyp::plus(P, x.coeff, deg);
     },
     always},
};
constexpr int operation_count = sizeof operations / sizeof operations[0];

const polyp::Polynome garbage_handle = reinterpret_cast<polyp::Polynome>(std::uintptr_t{0x10});

// ---- the value interface against the operations

bool same_value(const polyt::Polynome &a, const polyt::Polynome &b) { return same_record(a, b); }
bool same_value(polyp::Polynome a, polyp::Polynome b) {
    return same_terms(terms_of(a), terms_of(b));
}

std::size_t terms_in(const polyt::Polynome &P) { return static_cast<std::size_t>(P.degre) + 1; }
std::size_t terms_in(polyp::Polynome P) { return length(P); }

// The operations the value interface wraps beyond the fourteen, under one set of names.
template <class Form> struct More;
template <> struct More<ArrayForm> {
    static constexpr auto divise = polyt::divise;
    static constexpr auto primitive = polyt::primitive;
    static constexpr auto compose = polyt::compose;
    static constexpr auto puissance = polyt::puissance;
    static constexpr auto multbas = polyt::multbas;
};
template <> struct More<ListForm> {
    static constexpr auto divise = polyp::divise;
    static constexpr auto primitive = polyp::primitive;
    static constexpr auto compose = polyp::compose;
    static constexpr auto puissance = polyp::puissance;
    static constexpr auto multbas = polyp::multbas;
};

// Whether the refusal matches: the interface threw (true) where the operation wrote its message.
template <class Call> bool throws_logic_error(Call call) {
    try {
        call();
    } catch (const std::logic_error &) {
        return true;
    }
    return false;
}

// Division, primitive, composition, powers and the low product: the interface's results and
// refusals against the operations', within bounds of work.
template <class Form, class Polynomial>
void check_more(const typename Form::Polynome &A, const typename Form::Polynome &B,
                const Polynomial &a, const Polynomial &b, const Args &x) {
    using P = typename Form::Polynome;
    using M = More<Form>;
    const long long da = std::max(Form::degre(A), 0), db = std::max(Form::degre(B), 0);
    const int n = x.deg < 0 ? x.deg : x.deg % 6; // powers: the refusal below 0, small ones else
    const bool small = terms_in(A) <= 64 && terms_in(B) <= 64;
    long long lead = -1; // the divisor's leading term: its first cell or highest slot not 0
    for (const polynomes::term t : b.terms())
        if (t.coefficient != 0.0f) {
            lead = t.degree;
            break;
        }
    const bool divide = small && (lead < 0 || da - lead <= 4096);
    const bool power = small && (n < 0 || da * n <= 512 || da * n > Polynomial::max_degree);
    const bool composition = small && (da * db <= 512 || da * db > Polynomial::max_degree);
    const bool low_product = terms_in(A) * terms_in(B) <= max_product_work;

    start_capture();
    Polynomial q, r, integral, composed, powered, low;
    const bool refused_division =
        divide && throws_logic_error([&] { std::tie(q, r) = divmod(a, b); });
    const bool refused_primitive = throws_logic_error([&] { integral = a.primitive(); });
    const bool refused_composition =
        composition && throws_logic_error([&] { composed = compose(a, b); });
    const bool refused_power = power && throws_logic_error([&] { powered = pow(a, n); });
    const bool refused_low = low_product && throws_logic_error([&] { low = mullow(a, b, x.deg); });
    check(captured().empty(), "the value interface writes nothing");

    P R, S;
    const auto refuses = [](auto operation) {
        start_capture();
        operation();
        return is_refusal(captured());
    };
    if (divide) {
        check(refuses([&] { M::divise(A, B, &R, &S); }) == refused_division,
              "divmod throws where divise refuses");
        if (!refused_division)
            check(same_value(q.form(), R) && same_value(r.form(), S), "divmod is divise");
    }
    check(refuses([&] { M::primitive(A, &R); }) == refused_primitive,
          "primitive throws where the operation refuses");
    if (!refused_primitive)
        check(same_value(integral.form(), R), "primitive() is primitive");
    if (composition) {
        check(refuses([&] { M::compose(A, B, &R); }) == refused_composition,
              "compose throws where the operation refuses");
        if (!refused_composition)
            check(same_value(composed.form(), R), "compose is compose");
    }
    if (power) {
        check(refuses([&] { M::puissance(A, n, &R); }) == refused_power,
              "pow throws where puissance refuses");
        if (!refused_power)
            check(same_value(powered.form(), R), "pow is puissance");
    }
    if (low_product) {
        check(refuses([&] { M::multbas(A, B, x.deg, &R); }) == refused_low,
              "mullow throws where multbas refuses");
        if (!refused_low)
            check(same_value(low.form(), R), "mullow is multbas");
    }
}

// The evaluations besides poly, under one set of names.
template <class Form> struct Evaluations;
template <> struct Evaluations<ArrayForm> {
    static constexpr auto polys = polyt::polys;
    static constexpr auto polytermes = polyt::polytermes;
    static constexpr auto polyprecis = polyt::polyprecis;
};
template <> struct Evaluations<ListForm> {
    static constexpr auto polys = polyp::polys;
    static constexpr auto polytermes = polyp::polytermes;
    static constexpr auto polyprecis = polyp::polyprecis;
};

// The interface's results on copies of A and B, each against the operation's on A and B. The
// interface is called with standard output captured, and must have written nothing.
template <class Form, class Polynomial>
void check_interface(const typename Form::Polynome &A, const typename Form::Polynome &B,
                     const Args &x) {
    using P = typename Form::Polynome;
    const float r = x.coeff;
    const int deg = x.deg;
    const bool multiply = terms_in(A) * terms_in(B) <= max_product_work;
    const bool evaluate = Form::degre(A) <= max_evaluated_degree;

    start_capture();
    const Polynomial a = Polynomial::from_form(A), b = Polynomial::from_form(B);
    const Polynomial sum = a + b, difference = a - b, scaled = a * r, negated = -a,
                     derivative = a.derivative();
    Polynomial product, monomial;
    bool product_refused = false, monomial_refused = false, coefficient_refused = false;
    if (multiply) {
        try {
            product = a * b;
        } catch (const std::length_error &) {
            product_refused = true;
        }
    }
    try {
        monomial = Polynomial::monomial(r, deg);
    } catch (const std::invalid_argument &) {
        monomial_refused = deg < 0;
        check(monomial_refused, "monomial throws std::invalid_argument for a degree below 0");
    } catch (const std::length_error &) {
        monomial_refused = deg > Polynomial::max_degree;
        check(monomial_refused, "monomial throws std::length_error past the capacity");
    }
    float coefficient = 0.0f;
    try {
        coefficient = a.coefficient(deg);
    } catch (const std::invalid_argument &) {
        coefficient_refused = true;
    }
    const float value = evaluate ? a(r) : 0.0f;
    const float points[] = {r, 0.5f, -2.0f};
    std::vector<float> values;
    if (evaluate)
        values = a(points);
    const float by_terms = a.by_terms(r);
    const polynomes::bounded_value bounded = a.with_bound(r);
    const bool reads_back = Polynomial::parse(to_string(a)) == a;
    check(captured().empty(), "the value interface writes nothing");

    check(a == Polynomial::from_form(A) && same_value(a.form(), A), "from_form copies the bits");
    check(reads_back, "parse(to_string(p)) == p");
    P R;
    Form::add(A, B, &R);
    check(same_value(sum.form(), R), "a + b is add");
    Form::soust(A, B, &R);
    check(same_value(difference.form(), R), "a - b is soust");
    Form::copie(A, &R);
    Form::multr(&R, r);
    check(same_value(scaled.form(), R), "a * r is multr");
    Form::copie(A, &R);
    Form::multr(&R, -1.0f);
    check(same_value(negated.form(), R), "-a is multr by -1");
    Form::deriv(A, &R);
    check(same_value(derivative.form(), R), "derivative is deriv");
    if (multiply) {
        start_capture();
        Form::mult(A, B, &R);
        const bool refused = is_refusal(captured());
        check(refused == product_refused, "a * b throws where mult refuses");
        if (!refused)
            check(same_value(product.form(), R), "a * b is mult");
    }
    Form::zero(&R);
    start_capture();
    Form::plus(&R, r, deg);
    check(is_refusal(captured()) == monomial_refused, "monomial throws where plus refuses");
    if (!monomial_refused)
        check(same_value(monomial.form(), R), "monomial is plus into the null polynomial");
    check(coefficient_refused == (deg < 0), "coefficient throws below X^0 alone");
    if (deg >= 0 && deg <= Form::degre(A))
        check(same_bits(coefficient, Form::coef(A, deg)), "coefficient is coef");
    else if (deg >= 0)
        check(coefficient == 0.0f && !std::signbit(coefficient), "coefficient above is +0");
    if (evaluate) {
        check(same_bits(value, Form::poly(A, r)), "p(x) is poly");
        float expected[3];
        Evaluations<Form>::polys(A, points, expected, 3);
        check(std::memcmp(values.data(), expected, sizeof expected) == 0, "p(points) is polys");
    }
    check(same_bits(by_terms, Evaluations<Form>::polytermes(A, r)), "by_terms is polytermes");
    float bound;
    const float precise = Evaluations<Form>::polyprecis(A, r, &bound);
    check(same_bits(bounded.value, precise) && same_bits(bounded.bound, bound),
          "with_bound is polyprecis");
    check_more<Form>(A, B, a, b, x);
}

void check_all_valid(const State &s) {
    for (int v = 0; v < variables; ++v) {
        check(check_invariants(s.t[v]).empty(), "array records keep degree 0..69, 0.0 above");
        check(check_invariants(s.p[v]).empty(), "lists keep strictly decreasing degrees >= 0");
    }
}

// The n-th cell the list operation takes fails: it throws, and nothing changes.
void failing_step(State &s, const Operation &op, const Args &x, long n) {
    const int changed = op.kind == Kind::in_place ? x.a : x.out;
    const polyp::Polynome pa = x.pa, pb = x.pb;
    const Snapshot before_a = snapshot(pa), before_b = snapshot(pb);
    const polyp::Polynome old = s.p[changed];
    const Snapshot old_shot = snapshot(old);
    const std::size_t in_use = polyp::store::cells_in_use();
    polyp::store::fail_after(n);
    bool threw = false;
    try {
        op.list(x, &s.p[changed]);
    } catch (const std::bad_alloc &) {
        threw = true;
    }
    polyp::store::fail_after(-1);
    if (threw) {
        check(s.p[changed] == old && same(snapshot(s.p[changed]), old_shot),
              "a list operation out of cells leaves its output as it was");
        check(polyp::store::cells_in_use() == in_use, "a failed operation gives back its cells");
    }
    if (op.kind != Kind::in_place) {
        check(same(snapshot(pa), before_a), "the first operand is unchanged");
        check(same(snapshot(pb), before_b), "the second operand is unchanged");
    }
    s.in_step[changed] = agree(s.t[changed], s.p[changed]);
}

void step(State &s, Input &in) {
    const std::uint8_t code = in.byte();
    const Operation &op = operations[code % operation_count];
    const bool failing = code >= 240; // one step in sixteen runs out of cells in the list form
    Args x;
    x.a = in.slot();
    x.b = in.slot();
    x.out = in.slot();
    const bool garbage = in.byte() & 1;
    x.coeff = in.coeff();
    x.deg = in.degree();
    x.ta = s.t[x.a];
    x.tb = s.t[x.b];
    x.pa = s.p[x.a];
    x.pb = s.p[x.b];
    x.in_step = s.in_step[x.a];
    trace += " " + std::string(op.name) + "(" + std::to_string(x.a) + "," + std::to_string(x.b) +
             "->" + std::to_string(x.out) + (garbage ? "!" : "") + ")";

    if (op.kind == Kind::producer && std::strcmp(op.name, "mult") == 0 &&
        length(s.p[x.a]) * length(s.p[x.b]) > max_product_work)
        return;
    if (too_costly(op.name, s.p[x.a], s.p[x.b], x.deg))
        return;
    if (failing && op.kind != Kind::query && !is_run(op.name)) { // a run is several operations
        failing_step(s, op, x, in.byte() % 32);
        check_all_valid(s);
        return;
    }

    const polyt::Polynome &ta = x.ta, &tb = x.tb;
    const polyp::Polynome pa = x.pa, pb = x.pb;
    const Snapshot before_a = snapshot(pa), before_b = snapshot(pb);
    const bool operands_in_step = s.in_step[x.a] && s.in_step[x.b];
    bool comparable = op.comparable(x);
    const int changed = op.kind == Kind::in_place ? x.a : op.kind == Kind::producer ? x.out : -1;

    // What a refusal must leave in the changed variable: its value before, garbage included.
    polyt::Polynome before_t, old_t;
    polyp::Polynome before_p = nullptr, old_p = nullptr;
    Snapshot before_p_shot;
    if (changed >= 0) {
        old_t = s.t[changed];
        old_p = s.p[changed];
        if (op.kind == Kind::producer && garbage) {
            std::memset(&s.t[changed], 0xA5, sizeof s.t[changed]);
            s.p[changed] = garbage_handle;
        }
        before_t = s.t[changed];
        before_p = s.p[changed];
        if (op.kind == Kind::in_place)
            before_p_shot = snapshot(before_p);
    }

    polyp::Polynome by_definition = nullptr;
    if (is_plus(op.name)) {
        polyp::copie(before_p, &by_definition);
        for (int deg : is_run(op.name) ? run_degrees(x.deg) : std::vector<int>{x.deg})
            plus_by_definition(&by_definition, x.coeff, deg);
    }

    polyt::Polynome unused_t;
    polyp::Polynome unused_p;
    start_capture();
    op.array(x, changed >= 0 ? &s.t[changed] : &unused_t);
    const std::string written_t = captured();
    op.list(x, changed >= 0 ? &s.p[changed] : &unused_p);
    const std::string written_p = captured();
    const bool refused_t = is_refusal(written_t), refused_p = is_refusal(written_p);

    if (changed >= 0) {
        if (refused_t) {
            check(std::memcmp(&s.t[changed], &before_t, sizeof before_t) == 0,
                  "a refused array operation changes nothing");
            s.t[changed] = old_t; // garbage gives way to the variable's former value
        }
        if (refused_p) {
            check(s.p[changed] == before_p, "a refused list operation changes nothing");
            if (op.kind == Kind::in_place)
                check(same(snapshot(s.p[changed]), before_p_shot),
                      "a refused list operation changes no cell");
            s.p[changed] = old_p;
        }
    }
    check_all_valid(s);

    if (op.kind != Kind::in_place) {
        check(same(snapshot(pa), before_a), "the first operand is unchanged");
        check(same(snapshot(pb), before_b), "the second operand is unchanged");
    }
    if (op.kind == Kind::producer && !refused_p && std::strcmp(op.name, "zero") != 0) {
        check(!shares_a_cell(s.p[changed], pa), "a result shares no cell with P1");
        check(!shares_a_cell(s.p[changed], pb), "a result shares no cell with P2");
    }
    if (is_plus(op.name))
        check(same_terms(terms_of(s.p[changed]), terms_of(by_definition)),
              "plus gives the cells of the walk from the head");
    if (std::strcmp(op.name, "mult") == 0)
        check_product_definitions(ta, tb, s.t[changed], pa, pb, s.p[changed], refused_t, refused_p);
    if (std::strncmp(op.name, "divise", 6) == 0 && !refused_p)
        check_division_definitions(pa, pb, s.p[changed], op.name[7] == 'q');
    if (std::strcmp(op.name, "multbas") == 0)
        check_low_product(x, s.t[changed], s.p[changed], refused_t, refused_p);

    // A power or a composition that overflows on the way multiplies its infinities by a list's
    // cancelled cells, terms, where the array's empty slots are none.
    const bool built_of_products =
        std::strcmp(op.name, "compose") == 0 || std::strcmp(op.name, "puissance") == 0;
    if (built_of_products && !refused_p && has(s.p[changed], not_finite))
        comparable = false;
    if (changed >= 0) {
        const bool same_now = agree(s.t[changed], s.p[changed]);
        const bool was_same = op.kind == Kind::in_place ? s.in_step[x.a] : operands_in_step;
        if (was_same && comparable && !refused_t && !refused_p && !same_now) {
            std::fprintf(stderr, "operands: %s / %s\n", check_invariants(pa).c_str(),
                         check_invariants(pb).c_str());
            fail("the forms computed the same polynomial");
        }
        s.in_step[changed] = same_now;
    }
    check_interface<ArrayForm, polynomes::array_polynomial>(s.t[x.a], s.t[x.b], x);
    check_interface<ListForm, polynomes::list_polynomial>(s.p[x.a], s.p[x.b], x);
}

// The lists go back from a thread that took none of their cells, while this one takes cells for
// copies (from its own free cells, the pool or new blocks, never from a cell still in a list).
void give_back_in_another_thread(State &s) {
    polyp::Polynome copies[variables], again[variables];
    for (int v = 0; v < variables; ++v)
        polyp::copie(s.p[v], &copies[v]);
    std::thread giver([&s] {
        for (polyp::Polynome &P : s.p)
            polyp::libere(&P);
    });
    for (int v = 0; v < variables; ++v)
        polyp::copie(copies[v], &again[v]);
    giver.join();
    for (int v = 0; v < variables; ++v) {
        check(same_terms(terms_of(again[v]), terms_of(copies[v])),
              "a copy made while another thread gives back is its original");
        polyp::libere(&copies[v]);
        polyp::libere(&again[v]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    open_scratch_output();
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
    trace.clear();
    for (int n = 0; n < max_steps && !in.empty(); ++n)
        step(s, in);
    give_back_in_another_thread(s);
    polyp::store::release_all(); // the lists of this input are never used again
    return 0;
}
