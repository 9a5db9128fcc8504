// Polynomials as C++ values over either form: polynomes::array_polynomial (the array form,
// degrees 0..69) and polynomes::list_polynomial (the list form, degrees 0..INT_MAX), one class
// template with the same members in both. Each operation is one of the form's operations (or a
// few of them), so that its result holds the cells and bits those give for the same inputs; it
// checks its arguments first and throws where the operation would write a message. Nothing here
// writes to standard output or standard error.
//
// Errors, the same in every function: a degree below 0 throws std::invalid_argument; a degree
// past the form's capacity (max_degree: 69, or INT_MAX for the list) throws std::length_error;
// an exhausted heap throws std::bad_alloc (the list form's cells, or a scratch vector); text that
// is not a polynomial throws polynomes::parse_error, a std::invalid_argument. In every case the
// operands and the target keep their values (strong guarantee). A function marked noexcept
// throws nothing; the others say what they throw.
//
// Threads: as for the forms, different polynomials may be used from different threads at once;
// one polynomial changed by one thread may not be used by another at the same time.
//
// Both forms' headers are included; a program links the library of each form it uses, and both
// for polynomes::messages or a conversion between the forms.
#ifndef POLYNOMES_POLYNOMIAL_H
#define POLYNOMES_POLYNOMIAL_H

#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#pragma push_macro("Bool")
#pragma push_macro("True")
#pragma push_macro("False")
#undef Bool
#undef True
#undef False
// Coefficients are compared with 0 exactly, as the operations compare them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"

namespace polynomes {

// coefficient·X^degree.
struct term {
    float coefficient;
    int degree;
};

// A value and a bound on its error: |value - exact| <= bound (polynomial::with_bound).
struct bounded_value {
    float value;
    float bound;
};

// The two forms, as the template argument of polynomial.
struct array_form {};
struct list_form {};

template <class Form> class polynomial;
using array_polynomial = polynomial<array_form>; // degrees 0..69, a record of 70 floats
using list_polynomial = polynomial<list_form>;   // degrees 0..INT_MAX, a list of cells

// Where both forms' operations write what they write on their own: their refusals, and the list
// form's plus its display of a polynomial it leaves unchanged. Standard output until the first
// call, so that programs written for the operations print what they printed; out afterwards, or
// nothing for nullptr. One setting for the whole process: every thread's operations follow it.
// affpol always writes to standard output. The interface below writes nothing either way.
// Throws nothing. polyt::messages and polyp::messages set one form's alone.
inline void messages(std::FILE *out) {
    polyt::messages(out);
    polyp::messages(out);
}

// What polynomial::parse throws: the text is not a polynomial. position() is the offset of the
// first character that cannot be read (the text's length when it ends too soon).
class parse_error : public std::invalid_argument {
  public:
    parse_error(const std::string &message, std::size_t position)
        : std::invalid_argument(message), at(position) {}
    std::size_t position() const noexcept { return at; }

  private:
    std::size_t at;
};

namespace detail {

// The form's operations under one set of names.
template <class Form> struct operations;

#define POLYNOMES_FORM_OPERATIONS(ns)                                                              \
    using handle = ns::Polynome;                                                                   \
    static constexpr auto zero = ns::zero;                                                         \
    static constexpr auto plus = ns::plus;                                                         \
    static constexpr auto copie = ns::copie;                                                       \
    static constexpr auto add = ns::add;                                                           \
    static constexpr auto soust = ns::soust;                                                       \
    static constexpr auto mult = ns::mult;                                                         \
    static constexpr auto multr = ns::multr;                                                       \
    static constexpr auto deriv = ns::deriv;                                                       \
    static constexpr auto nul = ns::nul;                                                           \
    static constexpr auto coef = ns::coef;                                                         \
    static constexpr auto poly = ns::poly;                                                         \
    static constexpr auto divise = ns::divise;                                                     \
    static constexpr auto primitive = ns::primitive;                                               \
    static constexpr auto compose = ns::compose;                                                   \
    static constexpr auto puissance = ns::puissance;                                               \
    static constexpr auto multbas = ns::multbas;                                                   \
    static constexpr auto polys = ns::polys;                                                       \
    static constexpr auto polytermes = ns::polytermes;                                             \
    static constexpr auto polyprecis = ns::polyprecis;

template <> struct operations<array_form> {
    POLYNOMES_FORM_OPERATIONS(polyt)
    static constexpr int max_degree = polyt::capacite - 1;
    static constexpr const char *name = "array form";
};
template <> struct operations<list_form> {
    POLYNOMES_FORM_OPERATIONS(polyp)
    static constexpr int max_degree = INT_MAX;
    static constexpr const char *name = "list form";
};
#undef POLYNOMES_FORM_OPERATIONS

inline std::uint32_t bits_of(float x) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline float float_of(std::uint32_t bits) noexcept {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Same degree and the same bits: -0 differs from +0, a NaN equals only the same NaN.
inline bool same_term(const term &a, const term &b) noexcept {
    return a.degree == b.degree && bits_of(a.coefficient) == bits_of(b.coefficient);
}

[[noreturn]] inline void throw_below_zero(long long degree) {
    throw std::invalid_argument("polynomes: degree " + std::to_string(degree) + " below 0");
}

[[noreturn]] inline void throw_past(long long degree, const char *form, int max_degree) {
    throw std::length_error("polynomes: degree " + std::to_string(degree) + " past the " + form +
                            "'s " + std::to_string(max_degree));
}

template <class Form> void check_degree(long long degree) {
    if (degree < 0)
        throw_below_zero(degree);
    if (degree > operations<Form>::max_degree)
        throw_past(degree, operations<Form>::name, operations<Form>::max_degree);
}

// Gives a list's cells back when it goes, an exception on the way included.
struct list_holder {
    polyp::Polynome P = nullptr;

    list_holder() = default;
    list_holder(const list_holder &) = delete;
    list_holder &operator=(const list_holder &) = delete;
    ~list_holder() { polyp::libere(&P); }

    polyp::Polynome release() noexcept { return std::exchange(P, nullptr); }
};

// Terms in increasing degree, those of one degree in the order given, summed by plus: each one
// at or above the list's first cell, where plus adds it in one step, whatever other threads do
// meanwhile. A zero coefficient adds nothing, as in plus. With keep_zeros a degree whose terms
// are all zero keeps a cell of 0 (-0 if every one of them is -0), as cancellation leaves: such
// cells are built apart, plus then adding -1 to 1 (and multr by -1 for -0), and merged in by
// add, which copies as they are the cells of degrees the other operand lacks.
inline polyp::Polynome list_from_sorted(const std::vector<term> &sorted, bool keep_zeros) {
    list_holder sum;
    std::vector<int> zero_degrees[2]; // [1]: those of -0
    for (std::size_t i = 0, next; i < sorted.size(); i = next) {
        bool some_term = false, all_negative = true;
        for (next = i; next < sorted.size() && sorted[next].degree == sorted[i].degree; ++next) {
            const term &t = sorted[next];
            if (t.coefficient != 0.0f) {
                polyp::plus(&sum.P, t.coefficient, t.degree);
                some_term = true;
            }
            all_negative = all_negative && std::signbit(t.coefficient);
        }
        if (keep_zeros && !some_term)
            zero_degrees[all_negative].push_back(sorted[i].degree);
    }
    for (int negative = 0; negative < 2; ++negative) {
        if (zero_degrees[negative].empty())
            continue;
        list_holder zeros, merged;
        for (const int degree : zero_degrees[negative]) {
            polyp::plus(&zeros.P, 1.0f, degree);
            polyp::plus(&zeros.P, -1.0f, degree); // +0
        }
        if (negative)
            polyp::multr(&zeros.P, -1.0f);
        polyp::add(sum.P, zeros.P, &merged.P);
        std::swap(sum.P, merged.P);
    }
    return sum.release();
}

inline void sort_by_increasing_degree(std::vector<term> &terms) {
    std::stable_sort(terms.begin(), terms.end(),
                     [](const term &a, const term &b) { return a.degree < b.degree; });
}

// The text of a coefficient's magnitude (its sign bit clear), shortest where the library has
// std::to_chars for float, else nine significant digits: either reads back to the same float.
// A NaN other than the default one carries its payload: nan(0x1234).
#if defined(__cpp_lib_to_chars)
inline constexpr bool shortest_float_text = true;
#else
inline constexpr bool shortest_float_text = false;
#endif

inline void append_magnitude(std::string &text, float magnitude) {
    char digits[32];
    const std::uint32_t bits = bits_of(magnitude);
    const std::uint32_t payload = bits & 0x7fffffu;
    if (std::isnan(magnitude)) {
        if (payload == 0x400000u) {
            text += "nan";
            return;
        }
        std::snprintf(digits, sizeof digits, "nan(0x%lx)", static_cast<unsigned long>(payload));
        text += digits;
        return;
    }
    if (std::isinf(magnitude)) {
        text += "inf";
        return;
    }
#if defined(__cpp_lib_to_chars)
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, magnitude);
    text.append(digits, written.ptr);
#else
    std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(magnitude));
    text += digits;
#endif
}

// Reads the notation to_string writes, and what users type besides: x for X, X**2 for X^2, 2X
// or 2 X for 2*X, spaces anywhere between the parts of a term and between terms, and any run of
// signs between terms ("+ -" is "-"). Degrees above max_degree throw std::length_error.
class text_reader {
  public:
    text_reader(std::string_view written, int max_degree, const char *form)
        : text(written), highest(max_degree), form_name(form) {}

    // Every term, as written. lone_zero: the text is the single term 0, the null polynomial.
    std::vector<term> terms(bool &lone_zero) {
        std::vector<term> read;
        bool bare_constant = false;
        skip_spaces();
        for (bool first = true;; first = false) {
            const bool negative = signs(!first);
            term t = one_term(bare_constant);
            if (negative)
                t.coefficient = float_of(bits_of(t.coefficient) ^ 0x80000000u);
            read.push_back(t);
            skip_spaces();
            if (at == text.size())
                break;
            if (text[at] != '+' && text[at] != '-')
                fail("'+', '-' or the end");
        }
        lone_zero = read.size() == 1 && bare_constant && bits_of(read[0].coefficient) == 0;
        return read;
    }

  private:
    std::string_view text;
    int highest;
    const char *form_name;
    std::size_t at = 0;

    [[noreturn]] void fail(const char *expected) const {
        std::string what = "polynomes: parse: expected ";
        what += expected;
        what += " at position " + std::to_string(at) + " of \"";
        what.append(text.data(), text.size());
        what += '"';
        throw parse_error(what, at);
    }

    bool at_char(char c) const { return at < text.size() && text[at] == c; }
    bool at_x() const { return at_char('X') || at_char('x'); }
    bool at_digit() const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }
    void skip_spaces() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    }
    bool starts_with_nan() const {
        if (text.size() - at < 3)
            return false;
        for (std::size_t k = 0; k < 3; ++k)
            if ((text[at + k] | 0x20) != "nan"[k])
                return false;
        return true;
    }

    // The signs before a term, at least one between terms; true for an odd number of '-'.
    bool signs(bool needed) {
        bool negative = false, some = false;
        while (at_char('+') || at_char('-')) {
            negative ^= text[at] == '-';
            some = true;
            ++at;
            skip_spaces();
        }
        if (needed && !some)
            fail("'+' or '-'");
        return negative;
    }

    term one_term(bool &bare_constant) {
        bare_constant = false;
        float coefficient = 1.0f;
        if (!at_x()) {
            coefficient = number();
            skip_spaces();
            if (at_char('*') && !(at + 1 < text.size() && text[at + 1] == '*')) {
                ++at;
                skip_spaces();
                if (!at_x())
                    fail("X");
            }
            if (!at_x()) {
                bare_constant = true;
                return {coefficient, 0};
            }
        }
        ++at; // X
        const std::size_t after_x = at;
        skip_spaces();
        if (at_char('^'))
            at += 1;
        else if (at_char('*') && at + 1 < text.size() && text[at + 1] == '*')
            at += 2;
        else {
            at = after_x;
            return {coefficient, 1};
        }
        skip_spaces();
        return {coefficient, power()};
    }

    int power() {
        if (!at_digit())
            fail("a power from 0 up");
        const std::size_t start = at;
        long long value = 0;
        for (; at_digit(); ++at)
            if (value <= INT_MAX)
                value = value * 10 + (text[at] - '0');
        if (value > highest) {
            throw std::length_error("polynomes: parse: the power at position " +
                                    std::to_string(start) + " is past the " + form_name + "'s " +
                                    std::to_string(highest));
        }
        return static_cast<int>(value);
    }

    float number() {
        if (starts_with_nan())
            return nan();
        const char *const first = text.data() + at, *const last = text.data() + text.size();
        float value = 0.0f;
        std::size_t length = 0;
#if defined(__cpp_lib_to_chars)
        const std::from_chars_result read =
            std::from_chars(first, last, value, std::chars_format::general);
        length = static_cast<std::size_t>(read.ptr - first);
        if (read.ec == std::errc::result_out_of_range)
            fail("a number within float's range");
        if (read.ec != std::errc())
            length = 0;
#else
        // strtof reads the decimal point of the C locale.
        std::size_t span = 0;
        while (at + span < text.size() &&
               std::strchr("0123456789.eE+-infINFtyTY", text[at + span]) != nullptr)
            ++span;
        const std::string token(first, span);
        char *end = nullptr;
        errno = 0;
        value = std::strtof(token.c_str(), &end);
        length = static_cast<std::size_t>(end - token.c_str());
        if (length > 0 && (token[0] == '+' || token[0] == '-'))
            length = 0;
        if (length > 0 && errno == ERANGE && std::isinf(value))
            fail("a number within float's range");
#endif
        (void)last;
        if (length == 0)
            fail("a coefficient or X");
        at += length;
        return value;
    }

    // nan, or nan(0x...) with a payload from 1 to 0x7fffff.
    float nan() {
        at += 3;
        if (!at_char('('))
            return float_of(0x7fc00000u);
        const std::size_t open = at;
        at += 1;
        if (!(at_char('0') && at + 1 < text.size() && (text[at + 1] | 0x20) == 'x')) {
            at = open + 1;
            fail("0x and a payload");
        }
        at += 2;
        std::uint32_t payload = 0;
        const std::size_t digits = at;
        for (; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); ++at) {
            const char c = static_cast<char>(text[at] | 0x20);
            payload = payload * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            if (payload > 0x7fffffu) {
                at = digits;
                fail("a payload from 0x1 to 0x7fffff");
            }
        }
        if (payload == 0) {
            at = digits;
            fail("a payload from 0x1 to 0x7fffff");
        }
        if (!at_char(')'))
            fail("')'");
        at += 1;
        return float_of(0x7f800000u | payload);
    }
};

// The terms of a list, every cell, in decreasing degree.
class list_term_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = term;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = term;

    list_term_iterator() noexcept = default;
    explicit list_term_iterator(const polyp::Cellule *first) noexcept : cell(first) {}

    term operator*() const noexcept { return {cell->element.coeff, cell->element.degre}; }
    list_term_iterator &operator++() noexcept {
        cell = cell->lien;
        return *this;
    }
    list_term_iterator operator++(int) noexcept {
        list_term_iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(list_term_iterator a, list_term_iterator b) noexcept {
        return a.cell == b.cell;
    }
    friend bool operator!=(list_term_iterator a, list_term_iterator b) noexcept {
        return a.cell != b.cell;
    }

  private:
    const polyp::Cellule *cell = nullptr;
};

// The terms of a record, in decreasing degree: each slot from the degree down that is not 0.0,
// the slots mult reads as terms.
class array_term_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = term;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = term;

    array_term_iterator() noexcept = default;
    array_term_iterator(const polyt::Polynome *record, int from) noexcept : P(record), slot(from) {
        settle();
    }

    term operator*() const noexcept { return {P->coeff[slot], slot}; }
    array_term_iterator &operator++() noexcept {
        --slot;
        settle();
        return *this;
    }
    array_term_iterator operator++(int) noexcept {
        array_term_iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(array_term_iterator a, array_term_iterator b) noexcept {
        return a.slot == b.slot;
    }
    friend bool operator!=(array_term_iterator a, array_term_iterator b) noexcept {
        return a.slot != b.slot;
    }

  private:
    const polyt::Polynome *P = nullptr;
    int slot = -1; // -1 at the end

    void settle() noexcept {
        while (slot >= 0 && P->coeff[slot] == 0.0f)
            --slot;
    }
};

template <class Range> using term_iterator_of = decltype(std::begin(std::declval<const Range &>()));

template <class Iterator>
using if_terms = std::enable_if_t<
    std::is_convertible_v<typename std::iterator_traits<Iterator>::reference, term>>;

template <class Iterator>
using if_coefficients = std::enable_if_t<
    std::is_arithmetic_v<std::decay_t<typename std::iterator_traits<Iterator>::reference>>>;

template <class Points>
using if_contiguous_floats = std::enable_if_t<std::is_same_v<
    std::remove_cv_t<std::remove_pointer_t<decltype(std::data(std::declval<const Points &>()))>>,
    float>>;

} // namespace detail

// A polynomial in X with float coefficients, held in one of the two forms. A value: a copy has
// cells of its own, a move leaves its source null, the destructor gives a list's cells back.
template <class Form> class polynomial {
    using ops = detail::operations<Form>;
    using handle = typename ops::handle;
    static constexpr bool is_list = std::is_same_v<Form, list_form>;

  public:
    using form_type = Form;
    static constexpr int max_degree = ops::max_degree; // 69, or INT_MAX for the list

    // A read-only range over the terms, in decreasing degree: every cell of a list, cancelled
    // ones included; every slot of a record that holds a term (not 0.0), as mult reads them.
    // Valid while the polynomial lives unchanged.
    using term_iterator =
        std::conditional_t<is_list, detail::list_term_iterator, detail::array_term_iterator>;
    class terms_view {
      public:
        term_iterator begin() const noexcept { return first; }
        term_iterator end() const noexcept { return term_iterator(); }
        bool empty() const noexcept { return first == term_iterator(); }

      private:
        friend class polynomial;
        explicit terms_view(term_iterator from) noexcept : first(from) {}
        term_iterator first;
    };

    // Construction.

    // The null polynomial.
    polynomial() noexcept { make_null(); }

    // From terms in any order, those of one degree summed in the order given, as repeated plus
    // would sum them, with its bits: a zero coefficient adds nothing to the list and raises the
    // array's degree. O(n log n) in the list (a stable sort, then plus in increasing degree),
    // O(n) in the array. Throws std::invalid_argument or std::length_error for the first term
    // whose degree is out of range, std::bad_alloc.
    polynomial(std::initializer_list<term> terms) : polynomial(from_terms(terms)) {}
    template <class Range, class = detail::if_terms<detail::term_iterator_of<Range>>>
    explicit polynomial(const Range &terms) : polynomial(from_terms(terms)) {}

    // c[0] + c[1]·X + c[2]·X^2 + ..., as plus of each term in turn would give. Throws
    // std::length_error for more coefficients than the form holds, std::bad_alloc.
    template <class Range, class = detail::if_coefficients<detail::term_iterator_of<Range>>>
    static polynomial from_coefficients(const Range &coefficients) {
        std::vector<term> terms;
        long long degree = 0;
        for (const auto &c : coefficients) {
            if (degree > max_degree)
                detail::throw_past(degree, ops::name, max_degree);
            terms.push_back({static_cast<float>(c), static_cast<int>(degree++)});
        }
        return from_terms(terms);
    }
    static polynomial from_coefficients(std::initializer_list<float> coefficients) {
        return from_coefficients<std::initializer_list<float>>(coefficients);
    }

    // coefficient·X^degree, as plus would make it from the null polynomial. Throws
    // std::invalid_argument, std::length_error, std::bad_alloc.
    static polynomial monomial(float coefficient, int degree) {
        return polynomial{term{coefficient, degree}};
    }

    // A copy of a value of the form itself: the same record, or new cells with the same
    // degrees and bits as P's (P stays the caller's). P must be valid. Throws std::bad_alloc.
    static polynomial from_form(const handle &P) {
        polynomial copy;
        if constexpr (is_list)
            polyp::copie(P, &copy.rep);
        else
            copy.rep = P;
        return copy;
    }

    // The other form's polynomial. From a list, plus of every cell (cancelled ones raise the
    // degree); from a record, a cell for each term and, when the top slot holds none, a cell of
    // that zero, so the degree stays. Throws std::length_error from a list past degree 69,
    // std::bad_alloc.
    template <class Other, class = std::enable_if_t<!std::is_same_v<Other, Form>>>
    explicit polynomial(const polynomial<Other> &other) : polynomial(convert(other)) {}

    // Value semantics. Copying a list throws std::bad_alloc.
    polynomial(const polynomial &other) {
        if constexpr (is_list)
            polyp::copie(other.rep, &rep);
        else
            rep = other.rep;
    }
    polynomial(polynomial &&other) noexcept : rep(other.rep) { other.make_null(); }
    polynomial &operator=(const polynomial &other) {
        polynomial(other).swap(*this);
        return *this;
    }
    polynomial &operator=(polynomial &&other) noexcept {
        polynomial(std::move(other)).swap(*this);
        return *this;
    }
    ~polynomial() {
        if constexpr (is_list)
            polyp::libere(&rep);
    }
    void swap(polynomial &other) noexcept { std::swap(rep, other.rep); }
    friend void swap(polynomial &a, polynomial &b) noexcept { a.swap(b); }

    // Arithmetic, each by the form's operation, with its bits. A list's result is made of new
    // cells: every one of these but the in-place scalings throws std::bad_alloc in the list.

    friend polynomial operator+(const polynomial &a, const polynomial &b) { // add
        return produce([&](handle *R) { ops::add(a.rep, b.rep, R); });
    }
    friend polynomial operator-(const polynomial &a, const polynomial &b) { // soust
        return produce([&](handle *R) { ops::soust(a.rep, b.rep, R); });
    }
    // mult; throws std::length_error when neither is null and the degrees add past max_degree.
    friend polynomial operator*(const polynomial &a, const polynomial &b) {
        if (!a.is_null() && !b.is_null() && a.rep_degree() > max_degree - b.rep_degree())
            detail::throw_past(static_cast<long long>(a.rep_degree()) + b.rep_degree(), ops::name,
                               max_degree);
        return produce([&](handle *R) { ops::mult(a.rep, b.rep, R); });
    }
    polynomial &operator+=(const polynomial &b) { return *this = *this + b; }
    polynomial &operator-=(const polynomial &b) { return *this = *this - b; }
    polynomial &operator*=(const polynomial &b) { return *this = *this * b; }

    // multr: r == 0 gives the null polynomial. In place, throws nothing.
    polynomial &operator*=(float r) noexcept {
        if constexpr (is_list) {
            if (r == 0.0f) {
                polyp::libere(&rep);
                return *this;
            }
        }
        ops::multr(&rep, r);
        return *this;
    }
    friend polynomial operator*(const polynomial &a, float r) {
        if (r == 0.0f)
            return polynomial();
        polynomial product(a);
        return product *= r;
    }
    friend polynomial operator*(float r, const polynomial &a) { return a * r; }
    // -a is a multiplied by -1 (multr): +0 becomes -0.
    friend polynomial operator-(const polynomial &a) { return a * -1.0f; }

    // Every term's coefficient divided by r, rounded once; the degree stays, r == 0 gives
    // infinities and NaNs as the division does. In the array form, as in multr, the slots that
    // hold no term stay 0.0 where dividing them would give NaN (r zero or NaN). In place, throws
    // nothing.
    polynomial &operator/=(float r) noexcept {
        if constexpr (is_list) {
            for (polyp::Cellule *cell = rep; cell != nullptr; cell = cell->lien)
                cell->element.coeff /= r;
        } else {
            const bool terms_only = r == 0.0f || std::isnan(r);
            for (int i = 0; i <= rep.degre; ++i)
                if (!terms_only || rep.coeff[i] != 0.0f)
                    rep.coeff[i] /= r;
        }
        return *this;
    }
    friend polynomial operator/(const polynomial &a, float r) {
        polynomial quotient(a);
        return quotient /= r;
    }

    // The same degree and the same terms (terms()), bit for bit: -0 differs from +0, a NaN
    // equals only the same NaN.
    friend bool operator==(const polynomial &a, const polynomial &b) noexcept {
        if (a.degree() != b.degree())
            return false;
        const terms_view ta = a.terms(), tb = b.terms();
        term_iterator i = ta.begin(), j = tb.begin();
        for (; i != ta.end() && j != tb.end(); ++i, ++j)
            if (!detail::same_term(*i, *j))
                return false;
        return i == ta.end() && j == tb.end();
    }
    friend bool operator!=(const polynomial &a, const polynomial &b) noexcept { return !(a == b); }

    // Division and the operations built on the product, each by the form's own (divise,
    // primitive, compose, puissance, multbas), with its cells and bits; in the list form each
    // throws std::bad_alloc besides what it says. divmod, compose, pow and mullow are found by
    // argument-dependent lookup, as swap is.

    // divise: a = q·b + r, q and r as divise gives them. Throws std::invalid_argument when b
    // holds no term (null, or only cells or slots of 0).
    friend std::pair<polynomial, polynomial> divmod(const polynomial &a, const polynomial &b) {
        if (!b.has_a_term())
            throw std::invalid_argument("polynomes: division by a polynomial with no term");
        polynomial q, r;
        ops::divise(a.rep, b.rep, &q.rep, &r.rep);
        return {std::move(q), std::move(r)};
    }
    friend polynomial operator/(const polynomial &a, const polynomial &b) {
        return divmod(a, b).first;
    }
    friend polynomial operator%(const polynomial &a, const polynomial &b) {
        return divmod(a, b).second;
    }
    polynomial &operator/=(const polynomial &b) { return *this = *this / b; }
    polynomial &operator%=(const polynomial &b) { return *this = *this % b; }

    // primitive: each term c·X^k becomes c/(k + 1)·X^(k + 1), constant 0. Throws
    // std::length_error when the degree is max_degree (the null polynomial's primitive is null).
    polynomial primitive() const {
        if (rep_degree() == max_degree)
            detail::throw_past(rep_degree() + 1LL, ops::name, max_degree);
        return produce([&](handle *R) { ops::primitive(rep, R); });
    }

    // compose: a(b), by Horner over a's terms. Throws std::length_error when the degree of a's
    // highest term times b's degree passes max_degree.
    friend polynomial compose(const polynomial &a, const polynomial &b) {
        const long long top = a.top_term_degree(), inner = std::max(b.rep_degree(), 0);
        if (top > 0 && top * inner > max_degree)
            detail::throw_past(top * inner, ops::name, max_degree);
        return produce([&](handle *R) { ops::compose(a.rep, b.rep, R); });
    }

    // puissance: a^n, a^0 = 1, by squares from n's highest bit. Throws std::invalid_argument
    // for n < 0, std::length_error when a is not null and its degree times n passes max_degree.
    friend polynomial pow(const polynomial &a, int n) {
        if (n < 0)
            throw std::invalid_argument("polynomes: power " + std::to_string(n) + " below 0");
        if (!a.is_null() && static_cast<long long>(a.rep_degree()) * n > max_degree)
            detail::throw_past(static_cast<long long>(a.rep_degree()) * n, ops::name, max_degree);
        return produce([&](handle *R) { ops::puissance(a.rep, n, R); });
    }

    // multbas: the terms of a·b of degree below n, as the product gives them (null for
    // n <= 0). Throws std::length_error where a * b does in the list form, and in the array
    // form when the degree kept, min(deg a + deg b, n - 1), passes 69.
    friend polynomial mullow(const polynomial &a, const polynomial &b, int n) {
        if (n > 0 && !a.is_null() && !b.is_null()) {
            const long long degree = static_cast<long long>(a.rep_degree()) + b.rep_degree();
            const long long kept = is_list ? degree : std::min<long long>(degree, n - 1LL);
            if (kept > max_degree)
                detail::throw_past(kept, ops::name, max_degree);
        }
        return produce([&](handle *R) { ops::multbas(a.rep, b.rep, n, R); });
    }

    // Evaluation besides p(x).

    // polys: p(x) at every point, poly's bits, vectorised across points (and shared among
    // threads for the list as its products are). x and y may be the same array.
    void evaluate(const float *x, float *y, std::size_t n) const noexcept {
        for (std::size_t done = 0; done < n;) {
            const int part = static_cast<int>(std::min<std::size_t>(n - done, INT_MAX));
            ops::polys(rep, x + done, y + done, part);
            done += static_cast<std::size_t>(part);
        }
    }
    // The values at the points of any contiguous range of floats (a std::vector<float>, a
    // std::array, a span), in their order. Throws std::bad_alloc.
    template <class Points, class = detail::if_contiguous_floats<Points>>
    std::vector<float> operator()(const Points &points) const {
        std::vector<float> values(std::size(points));
        evaluate(std::data(points), values.data(), values.size());
        return values;
    }
    // polytermes: the sum of the terms c·x^k in double, each power by squaring, rounded once;
    // not poly's bits, but its cost follows the terms, not the degree.
    float by_terms(float x) const noexcept { return ops::polytermes(rep, x); }
    // polyprecis: Horner in double, rounded once, with a bound on its error: |value - exact|
    // <= bound, the rounding included; bound is +inf where value is not finite.
    bounded_value with_bound(float x) const noexcept {
        bounded_value v;
        v.value = ops::polyprecis(rep, x, &v.bound);
        return v;
    }

    // Queries.

    float operator()(float x) const noexcept { return ops::poly(rep, x); } // poly
    int degree() const noexcept { return is_null() ? -1 : rep_degree(); }  // -1 for null
    bool is_null() const noexcept { return ops::nul(rep) == True; }        // nul
    // The coefficient of X^i, 0 for a power absent at any i >= 0. Throws std::invalid_argument
    // for i < 0.
    float coefficient(int i) const {
        if (i < 0)
            detail::throw_below_zero(i);
        return i > rep_degree() ? 0.0f : ops::coef(rep, i);
    }
    polynomial derivative() const { // deriv; throws std::bad_alloc
        return produce([&](handle *R) { ops::deriv(rep, R); });
    }
    terms_view terms() const noexcept {
        if constexpr (is_list)
            return terms_view(term_iterator(rep));
        else
            return terms_view(term_iterator(&rep, rep.degre));
    }
    // The form's own value, for the operations' inputs (polyt::affpol(p.form()) and the like).
    const handle &form() const noexcept { return rep; }

    // Text.

    // Reads what to_string writes, so that parse(to_string(p)) == p, non-finite coefficients
    // included, and what users type besides: x for X, X**2, 2X, spaces, "+ -". The terms of one
    // degree are summed in the order written; a degree written is kept even where its sum is 0
    // (a cell of 0 in the list, the degree in the array); the text "0" alone is the null
    // polynomial. Throws polynomes::parse_error (a std::invalid_argument) with the position of
    // the first character it cannot read, std::length_error for a power past max_degree,
    // std::bad_alloc.
    static polynomial parse(std::string_view text) {
        bool lone_zero = false;
        std::vector<term> terms = detail::text_reader(text, max_degree, ops::name).terms(lone_zero);
        if (lone_zero)
            return polynomial();
        if constexpr (is_list) {
            detail::sort_by_increasing_degree(terms);
            return adopt(detail::list_from_sorted(terms, true));
        } else {
            return from_terms(terms);
        }
    }

  private:
    template <class> friend class polynomial;

    handle rep;

    void make_null() noexcept {
        if constexpr (is_list)
            rep = nullptr;
        else
            polyt::zero(&rep);
    }

    // The form's own degree: 0 for the array's null polynomial, -1 for the list's.
    int rep_degree() const noexcept {
        if constexpr (is_list)
            return polyp::degre(rep);
        else
            return rep.degre;
    }

    // Whether a cell or a slot up to the degree holds a coefficient other than 0: what divise
    // divides by.
    bool has_a_term() const noexcept {
        for (const term t : terms())
            if (t.coefficient != 0.0f)
                return true;
        return false;
    }

    // The degree of the highest term (a slot other than 0) in the array form, or -1 when there
    // is none: compose's Horner starts there. In the list form, the first cell's.
    int top_term_degree() const noexcept {
        if constexpr (is_list) {
            return polyp::degre(rep);
        } else {
            const terms_view all = terms();
            return all.empty() ? -1 : (*all.begin()).degree;
        }
    }

    static polynomial adopt(handle P) noexcept {
        polynomial p;
        p.rep = P;
        return p;
    }

    // A new polynomial that the operation writes; if it throws, there is nothing to give back.
    template <class Operation> static polynomial produce(Operation operation) {
        polynomial result;
        operation(&result.rep);
        return result;
    }

    template <class Range> static polynomial from_terms(const Range &terms) {
        if constexpr (is_list) {
            std::vector<term> kept;
            for (const term t : terms) {
                detail::check_degree<Form>(t.degree);
                if (t.coefficient != 0.0f)
                    kept.push_back(t);
            }
            detail::sort_by_increasing_degree(kept);
            return adopt(detail::list_from_sorted(kept, false));
        } else {
            polynomial result;
            for (const term t : terms) {
                detail::check_degree<Form>(t.degree);
                polyt::plus(&result.rep, t.coefficient, t.degree);
            }
            return result;
        }
    }

    template <class Other> static polynomial convert(const polynomial<Other> &other) {
        if constexpr (is_list) {
            std::vector<term> terms;
            const polyt::Polynome &record = other.rep;
            if (record.degre > 0 && record.coeff[record.degre] == 0.0f)
                terms.push_back({record.coeff[record.degre], record.degre});
            terms.insert(terms.end(), other.terms().begin(), other.terms().end());
            std::reverse(terms.begin(), terms.end());
            return adopt(detail::list_from_sorted(terms, true));
        } else {
            return from_terms(other.terms());
        }
    }
};

// In decreasing powers, "2*X^2 - 1", a coefficient of 1 left out ("X^3 - X"), the null
// polynomial "0". Every cell of a list is written, cancelled ones as 0 ("X^2 + 0*X"), and an
// array's top slot even when it holds no term, so that the degree reads back. Each magnitude in
// the shortest digits that read back to the same float ("0.1", "1e+20", "inf", "nan", and
// "nan(0x1)" for another payload), a sign bit as '-' (-0 and -nan included). A list whose only
// cell is 0 at X^0 is written "0*X^0". Throws std::bad_alloc.
template <class Form> std::string to_string(const polynomial<Form> &p) {
    if (p.is_null())
        return "0";
    std::string text;
    const auto write = [&text](const term &t) {
        const bool negative = std::signbit(t.coefficient);
        if (text.empty())
            text += negative ? "-" : "";
        else
            text += negative ? " - " : " + ";
        const float magnitude = detail::float_of(detail::bits_of(t.coefficient) & 0x7fffffffu);
        if (t.degree == 0) {
            detail::append_magnitude(text, magnitude);
            return;
        }
        if (magnitude != 1.0f) {
            detail::append_magnitude(text, magnitude);
            text += '*';
        }
        text += 'X';
        if (t.degree > 1)
            text += '^' + std::to_string(t.degree);
    };
    if constexpr (std::is_same_v<Form, array_form>) {
        const polyt::Polynome &record = p.form();
        if (record.coeff[record.degre] == 0.0f)
            write(term{record.coeff[record.degre], record.degre});
    }
    for (const term t : p.terms())
        write(t);
    return text == "0" ? "0*X^0" : text;
}

// to_string(p), whatever the stream's flags and width. Throws what the stream throws.
template <class Form> std::ostream &operator<<(std::ostream &out, const polynomial<Form> &p) {
    return out << to_string(p);
}

} // namespace polynomes

#pragma GCC diagnostic pop
#pragma pop_macro("False")
#pragma pop_macro("True")
#pragma pop_macro("Bool")

#endif
