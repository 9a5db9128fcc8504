// The list product summed range by range of its degrees, each range by the dense or the heap
// path as choose_ranges says from the profile of the operands' degrees. Each path gives a range
// the definition's cells of its degrees, in order, so ranges joined highest first are the
// definition's product.
#include "polyp_kernels.h"
#include "polyp_split.h"
#include "polyp_walk.h"

#include <algorithm>

namespace polyp::detail {

PathRanges choose_ranges(const DegreeProfile &profile) {
    const auto path_of = [&](double products) {
        return static_cast<double>((profile.width - 1) / dense_max_span_per_product) < products
                   ? Path::dense
                   : Path::heap;
    };
    Path above = Path::heap;
    for (const double products : profile.products)
        if (products > 0) {
            above = path_of(products);
            break;
        }
    PathRanges ranges{{profile.top + 1}, {}};
    for (std::size_t k = 0; k < profile.products.size() && ranges.bounds.back() > profile.lowest;
         ++k) {
        const std::int64_t low = std::max(
            profile.lowest, profile.top + 1 - static_cast<std::int64_t>(k + 1) * profile.width);
        const Path path = profile.products[k] > 0 ? path_of(profile.products[k]) : above;
        if (!ranges.paths.empty() && ranges.paths.back() == path) {
            ranges.bounds.back() = low;
        } else {
            ranges.paths.push_back(path);
            ranges.bounds.push_back(low);
        }
        above = path;
    }
    if (ranges.paths.empty()) {
        ranges.paths.push_back(above);
        ranges.bounds.push_back(profile.lowest);
    }
    ranges.bounds.back() = profile.lowest; // the last range reaches the lowest degree
    return ranges;
}

namespace {

class MixedKernel final : public Kernel {
  public:
    // dense: null where no product of the operands' cells falls in a dense range.
    MixedKernel(const PathRanges &ranges, const Kernel *dense, const Kernel &heap)
        : ranges_(ranges), dense_(dense), heap_(heap) {}

    void sum_range(std::int64_t high_end, std::int64_t low, NewList &list) const override {
        for (std::size_t k = 0; k < ranges_.paths.size(); ++k) {
            const std::int64_t from = std::min(high_end, ranges_.bounds[k]);
            const std::int64_t to = std::max(low, ranges_.bounds[k + 1]);
            if (to < from)
                (ranges_.paths[k] == Path::dense && dense_ != nullptr ? *dense_ : heap_)
                    .sum_range(from, to, list);
        }
    }
    Degrees degrees() const override { return heap_.degrees(); }

  private:
    const PathRanges &ranges_;
    const Kernel *dense_;
    const Kernel &heap_;
};

int lowest_degree(const Cellule *cell) {
    while (cell->lien != nullptr)
        cell = next_cell(cell);
    return cell->element.degre;
}

// The cells of P from the first of degree at most `most` on (null if none): a list's degrees
// decrease, so these are every cell of P of such degrees.
Polynome from_degree(Polynome P, std::int64_t most) {
    while (P != nullptr && P->element.degre > most)
        P = P->lien;
    return P;
}

} // namespace

// The dense ranges are summed from the cells that have products in them only: every product
// below the highest dense range's top comes from cells of P1 of degree at most that top less
// P2's lowest degree, and the same for P2; the cells above, a far sparse tail, are the heap's.
// A block of consecutive terms below such a tail is then consecutive to the dense kernel, which
// sums it a vector at a time. The cells kept are the ends of the lists, in their order, and
// give each degree its products in the same order.
void with_mixed_kernel(Polynome P1, Polynome P2, const ProductShape &shape, int lanes,
                       KernelUse use) {
    with_heap_kernel(P1, P2, shape, true, [&](const Kernel &heap) {
        const Kernel::Degrees d = heap.degrees();
        const PathRanges ranges = choose_ranges(profile_degrees(d.d1, d.n1, d.d2, d.n2));
        const auto dense = std::find(ranges.paths.begin(), ranges.paths.end(), Path::dense);
        if (dense == ranges.paths.end()) {
            use(heap);
            return;
        }
        const std::int64_t dense_top = ranges.bounds[dense - ranges.paths.begin()] - 1;
        const Polynome Q1 = from_degree(P1, dense_top - lowest_degree(P2));
        const Polynome Q2 = from_degree(P2, dense_top - lowest_degree(P1));
        if (Q1 == nullptr || Q2 == nullptr) {
            use(MixedKernel(ranges, nullptr, heap));
            return;
        }
        with_dense_kernel(Q1, Q2, shape_of(Q1, Q2), lanes, [&](const Kernel &dense_kernel) {
            use(MixedKernel(ranges, &dense_kernel, heap));
        });
    });
}

} // namespace polyp::detail
