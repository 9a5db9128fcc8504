// Built by the user with g++ -fPIC -shared and the flags pkg-config gives for both forms.
#include "own_library.h"

#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <cmath>
#include <initializer_list>
#include <utility>

extern "C" float own_t5(float x) {
    polyt::Polynome A;
    polyt::zero(&A);
    polyp::Polynome L;
    polyp::zero(&L);
    for (const auto [coeff, deg] : {std::pair{16.0f, 5}, {-20.0f, 3}, {5.0f, 1}}) {
        polyt::plus(&A, coeff, deg);
        polyp::plus(&L, coeff, deg);
    }
    const float array = polyt::poly(A, x);
    const float list = polyp::poly(L, x);
    return array == list ? array : std::nanf("");
}
