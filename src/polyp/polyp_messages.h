// The list form's refusal, in one place for every file of the form, and where it goes.
#ifndef POLYP_MESSAGES_H
#define POLYP_MESSAGES_H

#include "common/message_sink.h"

namespace polyp::detail {

extern polynomes::detail::MessageSink message_sink; // in polyp.cpp

inline void report_error() { message_sink.write("ERREUR"); }

} // namespace polyp::detail

#endif
