// Polynomials as values: the Chebyshev polynomial T5, by T(n) = 2X·T(n-1) - T(n-2), in both
// forms; its derivative, a value and its terms, a division, a value with a bound on its error; text
// that keeps every digit; errors caught as exceptions; and the forms' own messages turned off for a
// program that also calls the operations directly. Exits 1 if the forms differ.
#include <polynomes/polynomial.h>

#include <iostream>
#include <stdexcept>
#include <utility>

namespace {

template <class Polynomial> Polynomial chebyshev(int n) {
    Polynomial before{{1.0f, 0}}, current{{1.0f, 1}};
    const Polynomial two_x = Polynomial::monomial(2.0f, 1);
    for (int i = 2; i <= n; ++i)
        before = std::exchange(current, two_x * current - before);
    return n == 0 ? before : current;
}

} // namespace

int main() {
    using polynomes::array_polynomial;
    using polynomes::list_polynomial;

    const list_polynomial t5 = chebyshev<list_polynomial>(5);
    const array_polynomial a5 = chebyshev<array_polynomial>(5);
    const bool agree = list_polynomial(a5) == t5;
    std::cout << "T5 = " << t5 << "\nT5' = " << t5.derivative() << "\nT5(0.5) = " << t5(0.5f)
              << "\nthe forms agree: " << (agree ? "yes" : "no") << "\nterms:";
    for (const polynomes::term t : t5.terms())
        std::cout << ' ' << t.coefficient << "*X^" << t.degree;

    const auto [q, r] = divmod(t5, list_polynomial::parse("X^2 - 1"));
    std::cout << "\nT5 = (X^2 - 1)*(" << q << ") + " << r;
    const polynomes::bounded_value near = t5.with_bound(0.3f);
    std::cout << "\nT5(0.3) = " << near.value << " within " << near.bound << " of the exact value";

    const list_polynomial p = list_polynomial::parse("0.4*x + 2.5");
    std::cout << "\np = " << p << ", p / 3 = " << p / 3.0f << ", p^2 = " << p * p << '\n';

    try {
        const array_polynomial x40 = array_polynomial::monomial(1.0f, 40);
        std::cout << x40 * x40 << '\n';
    } catch (const std::length_error &error) {
        std::cout << "caught: " << error.what() << '\n';
    }
    try {
        list_polynomial::parse("2*X^2 + 3y");
    } catch (const polynomes::parse_error &error) {
        std::cout << "caught at position " << error.position() << ": " << error.what() << '\n';
    }

    polynomes::messages(nullptr); // the operations themselves now refuse silently
    polyt::Polynome raw;
    polyt::zero(&raw);
    polyt::plus(&raw, 1.0f, 70);
    std::cout << "a refused polyt::plus wrote nothing\n";
    return agree ? 0 : 1;
}
