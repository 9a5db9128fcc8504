// Linked into a test build of the list program: POLY_FAIL_AFTER_CELLS=n makes the store's
// (n+1)-th cell fail, as an exhausted heap would.
#include "store_seams.h"

#include <cstdlib>

namespace {

const bool planned = [] {
    if (const char *cells = std::getenv("POLY_FAIL_AFTER_CELLS"))
        polyp::store::fail_after(std::atol(cells));
    return true;
}();

} // namespace
