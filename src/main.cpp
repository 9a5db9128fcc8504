// Chebyshev polynomials T0 to T12, each reported with its values at 1 and -1, its derivative,
// and its sum, difference and product with that derivative. Written only against the
// polynomial operations, so that it builds against either form.
#include <cstdio>
#include <new>

#if defined(POLY_FORM_LIST)
#include "polyp.h"
using namespace polyp;
#else
#include "polyt.h"
using namespace polyt;
#endif

namespace {

const int MAX = 12;

// Waits for one key press; at the end of input it returns at once.
void wait_for_key() {
    std::fflush(stdout); // the report must be visible before the wait, even through a pipe
    std::getchar();
}

void afficher(Polynome tn) {
    Polynome tnp, d, multi;
    zero(&tnp);
    zero(&d);
    zero(&multi);

    std::printf("polynome\n");
    affpol(tn);
    std::printf("\n\n");
    std::printf("tn(1) = %f\n", static_cast<double>(poly(tn, 1.0f)));
    std::printf("tn(-1) = %f\n\n", static_cast<double>(poly(tn, -1.0f)));

    std::printf("polynome derive de");
    affpol(tn);
    std::printf(" = ");
    deriv(tn, &tnp);
    affpol(tnp);
    std::printf("\n\n");

    std::printf("addition\n");
    affpol(tn);
    std::printf(" et ");
    affpol(tnp);
    std::printf(" = ");
    add(tn, tnp, &d);
    affpol(d);
    std::printf("\n\n");

    std::printf("soustraction\n");
    affpol(tn);
    std::printf(" et ");
    affpol(tnp);
    std::printf(" = ");
    soust(tn, tnp, &d);
    affpol(d);
    std::printf("\n\n");

    mult(tn, tnp, &multi);
    std::printf("multiplication\n");
    std::printf("POLY 1=");
    affpol(tn);
    std::printf("\n * \n");
    std::printf("POLY 2=");
    affpol(tnp);
    std::printf("\n");
    affpol(multi);
    std::printf("\n\n");
    std::printf("______________________________________________________________\n");
    wait_for_key();
}

void demonstration() {
    Polynome tn, tn1, tn2, t0, t1;
    zero(&tn);
    zero(&tn1);
    zero(&tn2);
    zero(&t0);
    plus(&t0, 1.0f, 0);
    zero(&t1);
    plus(&t1, 1.0f, 1);
    afficher(t0);
    afficher(t1);
    copie(t0, &tn2);
    copie(t1, &tn1);

    for (int i = 2; i <= MAX; ++i) {
        copie(tn2, &t0);
        copie(tn1, &t1);
        std::printf("Copie de t0=");
        affpol(t0);
        multm(&t1, 2.0f, 1);
        multr(&t0, 1.0f);
        soust(t1, t0, &tn);
        std::printf("n=%i\n", i);
        afficher(tn);
        copie(tn1, &tn2);
        copie(tn, &tn1);
    }
    wait_for_key();
}

} // namespace

int main() {
    try {
        demonstration();
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("ERREUR : memoire epuisee\n", stderr);
        return 1;
    }
    return 0;
}
