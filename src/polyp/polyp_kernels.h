// What every path of the list product implements: a kernel prepared once from the operands,
// then asked for ranges of the result's degrees, from any number of threads at once. A product
// on one thread is the range of all its degrees.
#ifndef POLYP_KERNELS_H
#define POLYP_KERNELS_H

#include "common/function_ref.h"
#include "polyp_mult.h"
#include "polyp_new_list.h"

#include <cstddef>
#include <cstdint>

namespace polyp::detail {

class Kernel {
  public:
    // Appends to `list` a cell for every degree d, low <= d < high_end, that a product falls
    // on, highest first: the definition's cells of those degrees, with its bits. Cells come from
    // the calling thread's store; on std::bad_alloc, `list` holds what was appended.
    virtual void sum_range(std::int64_t high_end, std::int64_t low, NewList &list) const = 0;

    // Each operand's degrees, in decreasing or increasing order, as split_degrees takes them;
    // null for the walks, which hold no copy of the terms.
    struct Degrees {
        const int *d1 = nullptr;
        std::size_t n1 = 0;
        const int *d2 = nullptr;
        std::size_t n2 = 0;
    };
    virtual Degrees degrees() const = 0;

  protected:
    ~Kernel() = default;
};

using KernelUse = polynomes::detail::FunctionRef<void(const Kernel &)>;

// The walks, which keep no state: the whole product, and any range through the kernel.
void mult_definition(Polynome P1, Polynome P2, NewList &product);
void mult_walk_p1(Polynome P1, Polynome P2, NewList &product);
void with_walk_kernel(Path path, Polynome P1, Polynome P2, KernelUse use);

// The dense path adds runs of consecutive terms a vector at a time, `lanes` floats wide: 16
// where the processor has AVX-512F, 8 where it has AVX2 (widest_float_lanes), else 4; all give
// the same bits. At 8 and 16 lanes, where both operands' degrees follow one another for at
// least `skewed_from` outer cells, those cells take the skewed block (polyp_mult_skewed.h);
// tests ask for it on shorter runs, or never.
//
// skewed_min_run: the skewed block's ramps, where only some of its vectors have an outer cell,
// are stepped vector by vector; from 64 cells on it beats the blocks of runs at 100 x 100 terms
// (1.9-2.2 against 2.4-2.6 us) and every size above (bench/README.md, "The skewed block").
constexpr int skewed_min_run = 64;
void with_dense_kernel(Polynome P1, Polynome P2, const ProductShape &shape, int lanes,
                       KernelUse use, int skewed_from = skewed_min_run);

// The same kernel from copies of the operands' terms that the caller's walk made, in the lists'
// order, shape.n1 and shape.n2 of them: the same cells and bits, without walking the cells again.
// Each coefficient array has term_arrays_margin zeros before and after it, so that the kernel
// reads the coefficients where they are rather than copying them once more, wherever it takes
// them in the lists' order.
constexpr int term_arrays_margin = 128;
struct TermArrays {
    const float *coeff;
    const int *degree;
};
void with_dense_kernel(const TermArrays &t1, const TermArrays &t2, const ProductShape &shape,
                       int lanes, KernelUse use, int skewed_from = skewed_min_run);

// `in_ranges`: ranges short of the whole product will be asked, for which the kernel indexes
// the longer operand's cells.
void with_heap_kernel(Polynome P1, Polynome P2, const ProductShape &shape, bool in_ranges,
                      KernelUse use);

// Path::mixed: the ranges of choose_ranges, each by the dense kernel (`lanes` wide) or the heap
// kernel, both prepared once; only the heap's where no range is dense.
void with_mixed_kernel(Polynome P1, Polynome P2, const ProductShape &shape, int lanes,
                       KernelUse use);

} // namespace polyp::detail

#endif
