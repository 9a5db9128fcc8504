// A program whose static objects read and build lists in their destructors, after every other
// static object of the program and of the libraries is gone: the cells must still be there.
// Under AddressSanitizer or valgrind, a store that freed its blocks at exit fails it.
#include "support/terms.h"
#include <polynomes/polyp.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Plain data, so that it is never destroyed.
constexpr Term expected[] = {{3, 4}, {-2, 2}, {1, 0}};

bool as_expected(polyp::Polynome P) {
    for (const Term &term : expected) {
        if (P == nullptr || P->element.coeff != term.coeff || P->element.degre != term.deg)
            return false;
        P = P->lien;
    }
    return P == nullptr;
}

// A product whose scratch outgrows the stack buffer, so that it takes blocks the thread keeps:
// (1 + X + ... + X^999)^2, whose coefficient of X^d is the number of ways to make d.
polyp::Polynome ones_squared() {
    polyp::Polynome ones, square;
    polyp::zero(&ones);
    for (int d = 999; d >= 0; --d)
        polyp::plus(&ones, 1.0f, d);
    polyp::mult(ones, ones, &square);
    polyp::libere(&ones);
    return square;
}

bool is_ones_squared(polyp::Polynome P) {
    for (int d = 1998; d >= 0; --d, P = P->lien)
        if (P == nullptr || P->element.degre != d ||
            P->element.coeff != static_cast<float>(d < 1000 ? d + 1 : 1999 - d))
            return false;
    return P == nullptr;
}

struct ReadsAtExit {
    polyp::Polynome built_here = nullptr;
    polyp::Polynome built_by_a_thread = nullptr;

    ReadsAtExit() = default;
    ReadsAtExit(const ReadsAtExit &) = delete;
    ReadsAtExit &operator=(const ReadsAtExit &) = delete;
    ~ReadsAtExit() {
        polyp::Polynome copy;
        polyp::copie(built_by_a_thread, &copy); // takes cells after the store's own clean-up
        // Scratch again once the thread's kept blocks are gone, as main's product left some.
        polyp::Polynome square = ones_squared();
        if (!as_expected(built_here) || !as_expected(copy) || !is_ones_squared(square)) {
            std::fputs("a list read in a static destructor changed\n", stderr);
            std::_Exit(1);
        }
    }
};

// Constructed before, so destroyed after, every static object of default priority.
__attribute__((init_priority(101))) ReadsAtExit at_exit;

polyp::Polynome built() {
    polyp::Polynome P;
    polyp::zero(&P);
    for (const Term &term : expected)
        polyp::plus(&P, term.coeff, term.deg);
    return P;
}

} // namespace

int main() {
    at_exit.built_here = built();
    polyp::Polynome square = ones_squared();
    if (!is_ones_squared(square))
        return 1;
    std::thread([] { at_exit.built_by_a_thread = built(); }).join();
    return 0;
}
