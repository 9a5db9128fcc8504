// FLINT's polynomials in one variable with integer coefficients, as the benchmark's peers:
// one context for every case, and a polynomial made from the benchmark's terms.
#ifndef BENCH_FLINT_TERMS_H
#define BENCH_FLINT_TERMS_H

#include "support/terms.h"

#include <flint/fmpz_mpoly.h>

namespace bench {

struct FlintContext {
    fmpz_mpoly_ctx_t ctx;
    FlintContext() { fmpz_mpoly_ctx_init(ctx, 1, ORD_LEX); }
    ~FlintContext() { fmpz_mpoly_ctx_clear(ctx); }
};
inline FlintContext &flint() {
    static FlintContext context;
    return context;
}

class FlintMpoly {
  public:
    explicit FlintMpoly(const Terms &terms) {
        fmpz_mpoly_init(p, flint().ctx);
        for (const Term &t : terms) {
            const ulong e = static_cast<ulong>(t.deg);
            fmpz_mpoly_push_term_si_ui(p, static_cast<slong>(t.coeff), &e, flint().ctx);
        }
        fmpz_mpoly_sort_terms(p, flint().ctx);
        fmpz_mpoly_combine_like_terms(p, flint().ctx);
    }
    FlintMpoly() { fmpz_mpoly_init(p, flint().ctx); }
    ~FlintMpoly() { fmpz_mpoly_clear(p, flint().ctx); }
    FlintMpoly(const FlintMpoly &) = delete;
    FlintMpoly &operator=(const FlintMpoly &) = delete;

    // The terms whose coefficient is not zero, in decreasing degree.
    Terms terms() const {
        Terms out;
        for (slong i = 0; i < fmpz_mpoly_length(p, flint().ctx); ++i) {
            ulong e;
            fmpz_mpoly_get_term_exp_ui(&e, p, i, flint().ctx);
            out.push_back({static_cast<float>(fmpz_mpoly_get_term_coeff_si(p, i, flint().ctx)),
                           static_cast<int>(e)});
        }
        return out;
    }

    fmpz_mpoly_t p;
};

} // namespace bench

#endif
