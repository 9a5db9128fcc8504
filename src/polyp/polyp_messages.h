// The list form's refusal, in one place for every file of the form.
#ifndef POLYP_MESSAGES_H
#define POLYP_MESSAGES_H

#include <cstdio>

namespace polyp::detail {

inline void report_error() { std::fputs("ERREUR", stdout); }

} // namespace polyp::detail

#endif
