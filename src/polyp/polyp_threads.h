// How a product is shared among threads: the number it may use, where its degrees are split,
// and running the parts. A part sums every product of the degrees in its range, in the
// definition's order, so that the parts joined highest first are the definition's cells.
#ifndef POLYP_THREADS_H
#define POLYP_THREADS_H

#include <cstdint>
#include <functional>
#include <vector>

namespace polyp::detail {

// From this many products on, a product may be shared among threads; below it, starting and
// joining the threads costs more than they save (measured, see the benchmark).
constexpr std::int64_t threaded_min_products = std::int64_t{1} << 21;

// The number of threads a product may use: what `taches` set, else POLYNOMES_THREADS, read
// once, else 1.
int product_threads();
void set_product_threads(int n); // n >= 1

// Reads a setting of POLYNOMES_THREADS: a positive integer, or 0 for anything else (null
// included), which the caller reports.
int parse_threads(const char *text);

// Bounds of `parts` ranges of a product's degrees, highest first, with about as many products
// in each: bounds[0] = top + 1 > ... > bounds[parts] = lowest, non-increasing, part k summing
// the degrees d with bounds[k + 1] <= d < bounds[k] (some may be empty). The degrees of each
// operand are given in decreasing order.
std::vector<std::int64_t> split_degrees(const std::vector<int> &degrees1,
                                        const std::vector<int> &degrees2, int parts);

// Runs part(k) for every k in 0..parts-1, part 0 on the calling thread and each other on a
// thread of its own, and waits for all of them. If any threw, the first exception in order of
// k is thrown again once every part has ended.
void run_parts(int parts, const std::function<void(int)> &part);

} // namespace polyp::detail

#endif
