// Builds the Chebyshev polynomial T5 in both forms by T(n) = 2X·T(n-1) - T(n-2), compares them
// term by term and prints each form's display. Exits 1 if they differ.
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <cstdio>

namespace {

// The same recurrence, written once for either form's operations.
template <class Polynome, class Zero, class Plus, class Copie, class Multm, class Soust>
Polynome chebyshev(int n, Zero zero, Plus plus, Copie copie, Multm multm, Soust soust) {
    Polynome before, current, next;
    zero(&before);
    plus(&before, 1.0f, 0);
    zero(&current);
    plus(&current, 1.0f, 1);
    for (int i = 2; i <= n; ++i) {
        copie(current, &next);
        multm(&next, 2.0f, 1);
        soust(next, before, &next);
        copie(current, &before);
        copie(next, &current);
    }
    return n == 0 ? before : current;
}

} // namespace

int main() {
    const int n = 5;
    const polyt::Polynome array = chebyshev<polyt::Polynome>(
        n, polyt::zero, polyt::plus, polyt::copie, polyt::multm, polyt::soust);
    const polyp::Polynome list = chebyshev<polyp::Polynome>(
        n, polyp::zero, polyp::plus, polyp::copie, polyp::multm, polyp::soust);

    int differences = 0;
    for (int i = polyp::degre(list); i >= 0; --i) {
        const float a = polyt::coef(array, i), l = polyp::coef(list, i);
        std::printf("X^%d: array %g, list %g\n", i, static_cast<double>(a), static_cast<double>(l));
        differences += a != l;
    }
    std::printf("array form: ");
    polyt::affpol(array);
    std::printf("\nlist form: ");
    polyp::affpol(list);
    std::printf("\nT%d: %s\n", n, differences == 0 ? "both forms agree" : "the forms differ");
    return differences == 0 ? 0 : 1;
}
