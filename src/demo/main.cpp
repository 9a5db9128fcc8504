// Chebyshev polynomials T0 to T12, each reported with its values at 1 and -1, its derivative,
// and its sum, difference and product with that derivative. Written only against the
// polynomial operations, so that it builds against either form.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

// The build names the form: POLY_FORM_ARRAY with the polyt library, POLY_FORM_LIST with polyp.
#if defined(POLY_FORM_ARRAY) && !defined(POLY_FORM_LIST)
#include <polynomes/polyt.h>
using namespace polyt;
#elif defined(POLY_FORM_LIST) && !defined(POLY_FORM_ARRAY)
#include <polynomes/polyp.h>
using namespace polyp;
#else
#error "Build the driver for one form: define POLY_FORM_ARRAY or POLY_FORM_LIST."
#endif

namespace {

const int MAX = 12;

// Thrown once standard output has lost something: the run cannot be reported as a success.
struct OutputLost {
    int error;
};

// The report must be visible before the wait, even through a pipe.
void flush_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw OutputLost{errno};
}

// Waits for one key press; at the end of input it returns at once.
void wait_for_key() {
    flush_output();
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

int write_failed(int error) {
    std::fprintf(stderr, "ERREUR : ecriture impossible (%s)\n", std::strerror(error));
    return 1;
}

} // namespace

int main() {
#ifdef SIGPIPE
    // A pipe whose reader left makes the write fail with EPIPE, reported as any lost output is,
    // rather than end the program silently: as on Windows, which has no such signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        demonstration();
    } catch (const std::bad_alloc &) {
        std::fflush(stdout); // what was printed comes before the message where both streams meet
        std::fputs("ERREUR : memoire epuisee\n", stderr);
        return 1;
    } catch (const OutputLost &lost) {
        return write_failed(lost.error);
    }
    if (std::fclose(stdout) != 0)
        return write_failed(errno);
    return 0;
}
