// Truth values shared by both polynomial forms, in the project's namespace; each form's
// namespace brings them in. Other headers (Xlib's among them) define Bool, True and False as
// macros: every public header of this library sets such macros aside while it declares its
// names and restores them at its end, so that the program's own meaning of them is unchanged.
#ifndef POLYNOMES_BOOLEENS_H
#define POLYNOMES_BOOLEENS_H

#pragma push_macro("Bool")
#pragma push_macro("True")
#pragma push_macro("False")
#undef Bool
#undef True
#undef False

namespace polynomes {

enum Bool { False = 0, True = 1 };

} // namespace polynomes

#pragma pop_macro("False")
#pragma pop_macro("True")
#pragma pop_macro("Bool")

#endif
