// A program whose own headers define Bool, True and False as macros, as Xlib's do, before it
// includes both forms' headers and the value interface's: the headers compile, the program's macros
// come out of them unchanged, and the forms' truth values are there wherever the program sets the
// macros aside.
#include <X11/Xlib.h>
#include <polynomes/polynomial.h>
#include <polynomes/polyp.h>
#include <polynomes/polyt.h>

#include <cstdio>
#include <type_traits>

static_assert(std::is_same_v<Bool, int> && True == 1 && False == 0, "Xlib's macros changed");

#pragma push_macro("Bool")
#pragma push_macro("True")
#pragma push_macro("False")
#undef Bool
#undef True
#undef False

static_assert(std::is_same_v<polyt::Bool, polynomes::Bool>);
static_assert(std::is_same_v<polyp::Bool, polynomes::Bool>);

// A program's own global names: a Bool, True or False of the library's in the global namespace
// would clash with them.
typedef char Bool;
constexpr Bool False = 'n', True = 'y';

namespace {

Bool forms_agree() {
    polyt::Polynome A;
    polyt::zero(&A);
    polyp::Polynome L;
    polyp::zero(&L);
    const bool null_both = polyt::nul(A) == polyt::True && polyp::nul(L) == polyp::True;
    polyt::plus(&A, 2.0f, 3);
    polyp::plus(&L, 2.0f, 3);
    const bool term_both = polyt::nul(A) == polyt::False && polyp::nul(L) == polyp::False;
    polyp::libere(&L);
    const bool values = !polynomes::list_polynomial::monomial(2.0f, 3).is_null();
    return null_both && term_both && values ? True : False;
}

} // namespace

#pragma pop_macro("False")
#pragma pop_macro("True")
#pragma pop_macro("Bool")

int main() {
    const Bool xlib_answer = forms_agree() == 'y' ? True : False;
    std::printf("Xlib's Bool and both forms' Bool side by side: %s\n",
                xlib_answer == True ? "fine" : "WRONG");
    return xlib_answer == True ? 0 : 1;
}
