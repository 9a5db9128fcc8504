// The list product by a heap of cursors (Johnson's method): one cursor per cell of the shorter
// operand, each walking the longer one, so that the products come out in decreasing degree and
// each result cell is made once, at the tail. On one degree the cursors leave in the order of
// P2's cells, whichever operand the cursors walk.
//
// The heap is a tournament (loser) tree rather than a binary heap: only the cursor at the head
// ever changes, and replaying its path from leaf to root compares it with the loser stored at
// each node, on a path known in advance. A binary heap's sift-down picks its path as it goes,
// each step waiting for the loads its comparison chose, and with random keys every one of its
// branches is a coin toss.
#include "polyp_kernels.h"
#include "polyp_scratch.h"
#include "polyp_split.h"

#include <algorithm>
#include <memory_resource>

#include <vector>

namespace polyp::detail {

namespace {

// A cursor's key: its product's degree above, and below a rank among the cursors that breaks
// ties in the order of P2's cells. Cursors on P2's cells rank by their cell, the first highest;
// cursors on P1's cells that meet on one degree stand on P2's cells in the reverse order of
// their own (both lists' degrees decrease), so the last ranks highest. The rank also tells the
// cursor, and is never 0, so that a finished cursor's key 0 is below every real key; the top
// bit is always clear.
struct Keys {
    bool cursors_on_p2;

    std::uint64_t key(int degree, std::uint32_t cursor) const {
        const std::uint32_t rank = cursors_on_p2 ? ~cursor : cursor + 1;
        return std::uint64_t(static_cast<std::uint32_t>(degree)) << 32 | rank;
    }
    std::uint32_t cursor(std::uint64_t key) const {
        const auto rank = static_cast<std::uint32_t>(key);
        return cursors_on_p2 ? ~rank : rank - 1;
    }
    static int degree(std::uint64_t key) { return static_cast<int>(key >> 32); }
};

// Leaves 0..k-1 hold the cursors' keys. Node x in 1..k-1 holds the loser of the match below it,
// node 0 the winner: the largest key. A node is its key alone, 8 bytes, and a replay keeps one
// key in registers: two of them on i386.
class Tournament {
  public:
    Tournament(const std::pmr::vector<std::uint64_t> &keys, std::pmr::memory_resource *memory)
        : k(static_cast<std::uint32_t>(keys.size())), nodes(keys.size(), memory) {
        std::pmr::vector<std::uint64_t> winners(2 * keys.size(), memory);
        for (std::uint32_t leaf = 0; leaf < k; ++leaf)
            winners[k + leaf] = keys[leaf];
        for (std::uint32_t x = k - 1; x >= 1; --x) {
            const std::uint64_t a = winners[2 * x], b = winners[2 * x + 1];
            winners[x] = a > b ? a : b;
            nodes[x] = a > b ? b : a;
        }
        nodes[0] = winners[1];
    }

    std::uint64_t winner() const { return nodes[0]; }

    // The winner, at `leaf`, takes a new key, lower than before, and the matches on its path
    // are played again. The exchanges are masks rather than branches, which random keys would
    // make a coin toss each; with both keys below 2^63 the sign of their difference is the mask.
    void replay(std::uint32_t leaf, std::uint64_t key) {
        nodes[0] = play_up(nodes.data(), (leaf + k) >> 1, key);
    }

  private:
#if defined(__i386__)
    // Six registers hold the key's two halves, the node index, the tree, the mask and one half
    // of a node; compiled, the loop kept only four and went through memory on every match. The
    // compiled loop, pinned under Wine, takes 1.25x the time of the heap path's 26 x 26 sparse
    // terms, 1.38x 100 x 100, 1.21x 1000 x 1000 over [0, 10^8) (bench/README.md, "Inline
    // assembly against plain C++").
    __attribute__((noinline)) static std::uint64_t play_up(std::uint64_t *tree, std::uint32_t x,
                                                           std::uint64_t key) {
        auto low = static_cast<std::uint32_t>(key), high = static_cast<std::uint32_t>(key >> 32);
        std::uint32_t half, mask;
        asm("test %[x], %[x]\n\t"
            "jz 2f\n"
            "1:\n\t"
            "mov %[low], %[half]\n\t"
            "sub (%[tree],%[x],8), %[half]\n\t"
            "mov %[high], %[mask]\n\t"
            "sbb 4(%[tree],%[x],8), %[mask]\n\t"
            "sar $31, %[mask]\n\t"
            "mov (%[tree],%[x],8), %[half]\n\t"
            "xor %[low], %[half]\n\t"
            "and %[mask], %[half]\n\t"
            "xor %[half], %[low]\n\t"
            "xor %[half], (%[tree],%[x],8)\n\t"
            "mov 4(%[tree],%[x],8), %[half]\n\t"
            "xor %[high], %[half]\n\t"
            "and %[mask], %[half]\n\t"
            "xor %[half], %[high]\n\t"
            "xor %[half], 4(%[tree],%[x],8)\n\t"
            "shr %[x]\n\t"
            "jnz 1b\n"
            "2:"
            :
            [low] "+r"(low), [high] "+r"(high), [x] "+r"(x), [half] "=&r"(half), [mask] "=&r"(mask)
            : [tree] "r"(tree)
            : "cc", "memory");
        return std::uint64_t{high} << 32 | low;
    }
#else
    static std::uint64_t play_up(std::uint64_t *tree, std::uint32_t x, std::uint64_t key) {
        for (; x > 0; x >>= 1) {
            std::uint64_t &node = tree[x];
            const auto swap =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(key - node) >> 63);
            const std::uint64_t change = (node ^ key) & swap;
            node ^= change;
            key ^= change;
        }
        return key;
    }
#endif

    std::uint32_t k;
    std::pmr::vector<std::uint64_t> nodes;
};

// The cursors stand on the shorter operand's cells, whose terms are copied for quick access,
// and walk the longer one.
struct Cursors {
    Keys keys;
    const Cellule *longer;
    std::pmr::vector<Monome> fixed;

    Cursors(Polynome P1, Polynome P2, const ProductShape &shape, std::pmr::memory_resource *memory)
        : keys{shape.n2 <= shape.n1}, longer(keys.cursors_on_p2 ? P1 : P2), fixed(memory) {
        fixed.reserve(static_cast<std::size_t>(keys.cursors_on_p2 ? shape.n2 : shape.n1));
        for (const Cellule *cell = keys.cursors_on_p2 ? P2 : P1; cell != nullptr; cell = cell->lien)
            fixed.push_back(cell->element);
    }
};

// Every product from where the cursors stand (`at`, a cell of the longer operand each, or null)
// down to degree `low`, summed into `product`.
void sum_from(const Cursors &c, std::pmr::vector<const Cellule *> &at, std::int64_t low,
              NewList &product, std::pmr::memory_resource *memory) {
    const Keys keys = c.keys;
    const std::pmr::vector<Monome> &fixed = c.fixed;
    const auto key_at = [&](std::uint32_t cursor) {
        return keys.key(fixed[cursor].degre + at[cursor]->element.degre, cursor);
    };
    std::pmr::vector<std::uint64_t> first(fixed.size(), memory);
    for (std::uint32_t cursor = 0; cursor < first.size(); ++cursor)
        first[cursor] = at[cursor] != nullptr ? key_at(cursor) : 0;
    Tournament heap(first, memory);

    bool pending = false; // a sum is being formed for `degree`
    int degree = 0;
    float sum = 0.0f;
    for (std::uint64_t head = heap.winner(); head != 0; head = heap.winner()) {
        const std::uint32_t cursor = keys.cursor(head);
        const int d = Keys::degree(head);
        if (d < low)
            break;
        const float a = keys.cursors_on_p2 ? at[cursor]->element.coeff : fixed[cursor].coeff;
        const float b = keys.cursors_on_p2 ? fixed[cursor].coeff : at[cursor]->element.coeff;
        if (pending && d == degree) {
            sum += a * b;
        } else {
            if (pending)
                product.append(sum, degree);
            pending = true;
            degree = d;
            sum = a * b;
        }
        at[cursor] = at[cursor]->lien;
        heap.replay(cursor, at[cursor] != nullptr ? key_at(cursor) : 0);
    }
    if (pending)
        product.append(sum, degree);
}

class HeapKernel final : public Kernel {
  public:
    HeapKernel(Polynome P1, Polynome P2, const ProductShape &shape, bool in_ranges)
        : top_(shape.top), c_(P1, P2, shape, &scratch_.memory), cells_(&scratch_.memory),
          degrees_(&scratch_.memory), fixed_degrees_(&scratch_.memory) {
        if (!in_ranges)
            return;
        // The longer operand's cells by index, so that each range finds where its cursors start.
        for (const Cellule *cell = c_.longer; cell != nullptr; cell = cell->lien) {
            cells_.push_back(cell);
            degrees_.push_back(cell->element.degre);
        }
        fixed_degrees_.resize(c_.fixed.size());
        for (std::size_t k = 0; k < c_.fixed.size(); ++k)
            fixed_degrees_[k] = c_.fixed[k].degre;
    }

    void sum_range(std::int64_t high_end, std::int64_t low, NewList &list) const override {
        Scratch own; // of the range's thread
        std::pmr::vector<const Cellule *> at(c_.fixed.size(), c_.longer, &own.memory);
        if (high_end <= top_) {
            std::size_t i = 0;
            for (std::size_t cursor = 0; cursor < at.size(); ++cursor) {
                i = first_below(degrees_, degrees_.size(), i, c_.fixed[cursor].degre, high_end);
                at[cursor] = i < cells_.size() ? cells_[i] : nullptr;
            }
        }
        sum_from(c_, at, low, list, &own.memory);
    }
    Degrees degrees() const override {
        return {degrees_.data(), degrees_.size(), fixed_degrees_.data(), fixed_degrees_.size()};
    }

  private:
    Scratch scratch_;
    const int top_;
    const Cursors c_;
    std::pmr::vector<const Cellule *> cells_; // empty unless in_ranges
    std::pmr::vector<int> degrees_, fixed_degrees_;
};

} // namespace

void with_heap_kernel(Polynome P1, Polynome P2, const ProductShape &shape, bool in_ranges,
                      KernelUse use) {
    use(HeapKernel(P1, P2, shape, in_ranges));
}

} // namespace polyp::detail
