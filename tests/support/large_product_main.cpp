// A program of a user's: one product large enough to be shared among threads, summarised as
// its cell count and a hash of every cell's degree and coefficient bits. In its environment,
// PRODUCTS=n makes the same product n times and TACHES=n calls taches(n) before the first.
#include <polynomes/polyp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    polyp::Polynome A, B, R;
    polyp::zero(&A);
    polyp::zero(&B);
    std::uint32_t state = 1;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int k = 0; k < 400; ++k) {
        polyp::plus(&A, static_cast<float>(next() % 19) - 9.0f, static_cast<int>(next() % 1000000));
        polyp::plus(&B, static_cast<float>(next() % 19) - 9.5f, static_cast<int>(next() % 1000000));
    }
    if (const char *taches = std::getenv("TACHES"))
        polyp::taches(std::atoi(taches));
    const char *products = std::getenv("PRODUCTS");
    for (int k = products != nullptr ? std::atoi(products) : 1; k > 0; --k)
        polyp::mult(A, B, &R);
    std::uint64_t cells = 0, hash = 14695981039346656037u;
    for (const polyp::Cellule *c = R; c != nullptr; c = c->lien, ++cells) {
        std::uint32_t bits;
        std::memcpy(&bits, &c->element.coeff, sizeof bits);
        hash =
            (hash ^ bits ^ (std::uint64_t(std::uint32_t(c->element.degre)) << 32)) * 1099511628211u;
    }
    std::printf("%llu cells, hash %016llx\n", static_cast<unsigned long long>(cells),
                static_cast<unsigned long long>(hash));
    return 0;
}
