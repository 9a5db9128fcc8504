// The two walks of the result list: the definition, once per cell of P2, and its mirror, once per
// cell of P1. Each goes through the result from its head for every cell of one operand, so
// neither is shared among threads; a range of degrees leaves out the others' products.
#include "polyp_kernels.h"
#include "polyp_plus.h"

#include <cstddef>
#include <vector>

namespace polyp::detail {

namespace {

// Whether a product of degree deg is left out, and whether every later one of the same walk is
// (along one operand's cells the degrees decrease).
template <bool ranged> struct Range {
    std::int64_t high_end, low;
    bool above(int deg) const { return ranged && deg >= high_end; }
    bool below(int deg) const { return ranged && deg < low; }
};

// For each cell of P2, the partial products with P1's cells fall in decreasing degree, so each
// one's place lies at or after the previous one's: one forward walk per cell of P2.
template <bool ranged>
void definition(Polynome P1, Polynome P2, Range<ranged> range, NewList &product) {
    store::Thread &thread = store::this_thread();
    for (const Cellule *b = P2; b != nullptr; b = b->lien) {
        Cellule **link = product.head();
        for (const Cellule *a = P1; a != nullptr; a = a->lien) {
            const int deg = a->element.degre + b->element.degre;
            if (range.above(deg))
                continue;
            if (range.below(deg))
                break;
            link = link_for(link, deg);
            add_term_at(thread, link, a->element.coeff * b->element.coeff, deg);
        }
    }
}

// The cells of P1 whose products meet on one degree stand on P2's cells in the reverse of their
// own order (both lists' degrees decrease). Walking from P1's last cell to its first therefore
// adds each degree's products in the order of P2's cells, as the definition does, and each
// degree's cell sees the same additions: the same cells and bits.
template <bool ranged>
void walk_p1(Polynome P1, Polynome P2, Range<ranged> range, NewList &product) {
    // P1's cells in an array, to be taken from the last: on the stack for the short P1s the
    // dispatch gives this path, since a scratch memory's set-up doubled the cost of a product
    // of 2 x 2 terms (22.7 against 50.1 ns).
    constexpr std::size_t on_stack = 32;
    const Cellule *few[on_stack];
    std::vector<const Cellule *> many;
    std::size_t n = 0;
    for (const Cellule *a = P1; a != nullptr; a = a->lien, ++n) {
        if (n < on_stack) {
            few[n] = a;
            continue;
        }
        if (many.empty())
            many.assign(few, few + on_stack);
        many.push_back(a);
    }
    const Cellule *const *cells = many.empty() ? few : many.data();
    store::Thread &thread = store::this_thread();
    while (n-- > 0) {
        const Monome factor = cells[n]->element;
        Cellule **link = product.head();
        for (const Cellule *b = P2; b != nullptr; b = b->lien) {
            const int deg = factor.degre + b->element.degre;
            if (range.above(deg))
                continue;
            if (range.below(deg))
                break;
            link = link_for(link, deg);
            add_term_at(thread, link, factor.coeff * b->element.coeff, deg);
        }
    }
}

class WalkKernel final : public Kernel {
  public:
    WalkKernel(Path path, Polynome P1, Polynome P2) : path_(path), P1_(P1), P2_(P2) {}

    void sum_range(std::int64_t high_end, std::int64_t low, NewList &list) const override {
        const Range<true> range{high_end, low};
        if (path_ == Path::definition)
            definition(P1_, P2_, range, list);
        else
            walk_p1(P1_, P2_, range, list);
    }
    Degrees degrees() const override { return {}; }

  private:
    Path path_;
    Polynome P1_, P2_;
};

} // namespace

void mult_definition(Polynome P1, Polynome P2, NewList &product) {
    definition(P1, P2, Range<false>{}, product);
}

void mult_walk_p1(Polynome P1, Polynome P2, NewList &product) {
    walk_p1(P1, P2, Range<false>{}, product);
}

void with_walk_kernel(Path path, Polynome P1, Polynome P2, KernelUse use) {
    use(WalkKernel(path, P1, P2));
}

} // namespace polyp::detail
