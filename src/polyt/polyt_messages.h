// The array form's refusal, in one place for every file of the form.
#ifndef POLYT_MESSAGES_H
#define POLYT_MESSAGES_H

#include <cstdio>

namespace polyt::detail {

inline void refuse_capacity() { std::fputs("ERREUR TROP ELEMENT", stdout); }

} // namespace polyt::detail

#endif
