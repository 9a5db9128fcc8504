// The array form's refusal, in one place for every file of the form, and where it goes.
#ifndef POLYT_MESSAGES_H
#define POLYT_MESSAGES_H

#include "common/message_sink.h"

namespace polyt::detail {

extern polynomes::detail::MessageSink message_sink; // in polyt.cpp

inline void refuse_capacity() { message_sink.write("ERREUR TROP ELEMENT"); }

} // namespace polyt::detail

#endif
