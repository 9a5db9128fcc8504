// The list product's four ways of forming the same cells, the cut-offs that choose one and the
// number of threads, and the entries that run a product (polyp_product.cpp). Each path gives
// exactly the definition's cells, in its order, with its bits: on each degree the products are
// added in the order of P2's cells, and the first one becomes the cell as it is.
#ifndef POLYP_MULT_H
#define POLYP_MULT_H

#include "polyp_new_list.h"
#include "polyp_split.h"
#include <polynomes/polyp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace polyp::detail {

// `mixed` sums each range of the result's degrees by dense or heap, as choose_ranges says.
enum class Path { definition, walk_p1, dense, heap, mixed };
constexpr Path paths[] = {Path::definition, Path::walk_p1, Path::dense, Path::heap, Path::mixed};
constexpr const char *path_name(Path path) {
    return path == Path::definition ? "definition"
           : path == Path::walk_p1  ? "walk_p1"
           : path == Path::dense    ? "dense"
           : path == Path::heap     ? "heap"
                                    : "mixed";
}
// The two paths that walk the result list, too slow to share among threads.
constexpr bool walks(Path path) { return path == Path::definition || path == Path::walk_p1; }

// What the dispatch knows of two non-null operands.
struct ProductShape {
    std::int64_t n1, n2; // cells
    int top, lowest;     // the highest and the lowest degree of a product
    constexpr std::int64_t span() const { return std::int64_t{top} - lowest + 1; }
};

// The shape of two non-null operands whose top degrees add up to at most INT_MAX.
ProductShape shape_of(Polynome P1, Polynome P2);

// The definition walks the result once per cell of P2, from its head: about n2 * n1 * n2 / 2
// steps on sparse terms. walk_p1 walks it once per cell of P1, from P1's last: at most
// n1 * n1 * n2 / 2 steps, and about a third of that on random degrees, as each walk stops at
// a higher degree than the one before. Up to walk_max_steps on the shorter operand's side the
// other paths' set-up costs more, whatever the terms (bench/README.md, "The 64-bit run in
// full", the rows walk_limit/144 to walk_limit/225; "Cut-offs measured apart", walk_max_steps).
constexpr std::int64_t walk_max_steps = 2048;
// On sparse terms the walks keep ahead of the heap further, up to this many steps: walk_p1
// whatever its shape, the definition while P2 has at most this few cells, as each of its walks
// goes about the whole result (bench/README.md, the rows walk_limit/400 to walk_limit/441 and
// walk_side/*; "Cut-offs measured apart", walk_sparse_max_steps).
constexpr std::int64_t walk_sparse_max_steps = 8192;
constexpr std::int64_t definition_sparse_max_walks = 10;

// A dense accumulator costs about one step per degree of the span and one per product; a heap
// costs about log2(min(n1, n2)) steps per product. Dense wins while the span is at most this
// many degrees per product (bench/README.md, the rows dense_limit/32, /100 and /300, at 5, 9,
// 11 and 20 tenths of the widest span the dispatch sums densely).
constexpr std::int64_t dense_max_span_per_product = 6;

// A product too sparse on the whole of its span for the dense path may still have ranges of
// degrees dense enough for it, such as a block of consecutive terms with a far sparse tail:
// from this many products on, the product is summed range by range (Path::mixed), each range of
// its degrees by the path choose_ranges gives it. The profile of its degrees (a convolution of
// two histograms of 256 buckets) and the index of cells for the ranges cost a fixed amount:
// at 2^18 and 2^20 products a few percent at most of the heap's time on sparse operands, which
// have no dense range, and up to several times it on the smallest products (bench/README.md,
// "Cut-offs measured apart", mixed_min_products; the mixed column of the rows walk_limit/*).
constexpr std::int64_t mixed_min_products = std::int64_t{1} << 18;

// The walks go over the shorter operand's cells: 40 x 6 and 6 x 40 terms both walk the result
// 6 times (bench/README.md, the rows walk_side/40x6 and walk_side/6x40). The comparisons
// divide, since n2 * n1 * n2 and span / products may pass 2^63 (each list is under 2^31 cells).
constexpr Path choose_path(const ProductShape &shape) {
    const std::int64_t products = shape.n1 * shape.n2;
    const Path walk = shape.n1 <= shape.n2 ? Path::walk_p1 : Path::definition;
    const std::int64_t shorter = std::min(shape.n1, shape.n2); // the walks
    if (products <= walk_max_steps / shorter)
        return walk;
    if ((shape.span() - 1) / dense_max_span_per_product < products)
        return Path::dense;
    if (products <= walk_sparse_max_steps / shorter &&
        (walk == Path::walk_p1 || shorter <= definition_sparse_max_walks))
        return walk;
    return products < mixed_min_products ? Path::heap : Path::mixed;
}

// Ranges of a product's degrees, highest first, each with the path that sums it (dense or
// heap): range k holds the degrees d with bounds[k + 1] <= d < bounds[k].
struct PathRanges {
    std::vector<std::int64_t> bounds;
    std::vector<Path> paths;
};

// The paths of a mixed product's ranges from the profile of its degrees: dense for a range that
// choose_path would sum densely on its own, its width against its products, heap for the others,
// neighbours of the same path joined. A range without products takes the path of the range
// above it (the first ones, of the first range with products), as either path passes over
// degrees without products at no cost.
PathRanges choose_ranges(const DegreeProfile &profile);

// The accumulator's window, in degrees: small enough for the caches closest to the processor,
// where scattered sums cost least (bench/README.md, "Cut-offs measured apart", dense_window).
// A sparser product takes wider windows, up to the widest, which bounds the scratch memory
// (320 KB with the flags) however wide the span.
constexpr int dense_window = 1 << 13;
constexpr int dense_widest_window = 1 << 16;

// From this many products on, a product may be shared among threads; below it, waking the
// workers and the parts' own set-up cost more than they save (bench/README.md, "Cut-offs
// measured apart", the threaded rows: the cases threads/cut_off/*). A shared product gives each
// thread at least the second count of its path (threads_for_products), though a part may have
// fewer: the heap path cuts 2^14 products on 2 threads into 8 parts of about 2^11. The dense
// path starts threads only where one thread would take a quarter of a millisecond (4096 x 4096
// terms), but then shares further: 10^8 products take up to 23 threads. The walks are never
// shared: they only take products far below these.
constexpr std::int64_t threaded_min_heap_products = std::int64_t{1} << 14;
constexpr std::int64_t heap_min_products_per_thread = threaded_min_heap_products / 2;
constexpr std::int64_t threaded_min_dense_products = std::int64_t{1} << 24;
constexpr std::int64_t dense_min_products_per_thread = std::int64_t{1} << 22;

// Parts a shared product is cut into, for each of its threads; a thread that is done takes the
// next part left. The heap path's parts cost unevenly for as many products (their runs of equal
// degrees and their cursors differ), and smaller parts even the threads out; a dense part costs
// a step per outer cell besides its products, which favours one part a thread.
constexpr int heap_parts_per_thread = 4;
constexpr int dense_parts_per_thread = 1;

// The path and the number of threads of a product: choose_path's, and one thread below the
// path's cut-off, else the setting (read only then, so that small products never look at it),
// at most the CPUs the process may run on and no more than give each thread its path's least share.
struct Plan {
    Path path;
    int threads;
};
Plan plan_product(const ProductShape &shape);
// The threads of a product of `path` that forms this many products: plan_product's count, which
// multbas gives for the products it keeps.
int threads_for_products(Path path, std::int64_t products);

// The number of threads a product may use: what `taches` set, else POLYNOMES_THREADS, read
// once, else 1.
constexpr int most_threads = 1024;
int product_threads();
void set_product_threads(int n); // n >= 1

// Reads a setting of POLYNOMES_THREADS: a positive integer, or 0 for anything else (null
// included), which the caller reports.
int parse_threads(const char *text);

// The product of two non-null operands by the path given, on one thread, or on up to `threads`
// (the walks take one whatever the number), cut into as many parts as the path's parts per
// thread say; mult takes plan_product's.
void mult_by(Path path, Polynome P1, Polynome P2, const ProductShape &shape, NewList &product);
void mult_by(Path path, Polynome P1, Polynome P2, const ProductShape &shape, int threads,
             NewList &product);

// The degrees d with bounds[k] > d >= bounds[k + 1] of the product by the path given (any of
// them), part k on one of up to `threads` threads, each in the same order, so the cells and bits
// are the same as on one thread; the parts are linked highest first at the end of `product`.
// bounds are non-increasing and need not reach the product's top or lowest degree: two bounds
// give one range of degrees, [bounds[1], bounds[0]). If any part fails, every cell of every
// part goes back, `product` is unchanged and the first failure is thrown again.
void mult_shared(Path path, Polynome P1, Polynome P2, const ProductShape &shape,
                 const std::vector<std::int64_t> &bounds, int threads, NewList &product);

} // namespace polyp::detail

#endif
