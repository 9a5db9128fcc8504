// The list product by a heap of cursors (Johnson's method): one cursor per cell of the shorter
// operand, each walking the longer one, so that the products come out in decreasing degree and
// each result cell is made once, at the tail. On one degree the cursors leave in the order of
// P2's cells: the key breaks ties by P2's position, whichever operand the cursors walk.
//
// The heap is a tournament (loser) tree rather than a binary heap: only the cursor at the head
// ever changes, and replaying its path from leaf to root compares it with the loser stored at
// each node, on a path known in advance. A binary heap's sift-down picks its path as it goes,
// each step waiting for the loads its comparison chose, and with random keys every one of its
// branches is a coin toss.
#include "polyp_mult.h"

#include <vector>

namespace polyp::detail {

namespace {

std::uint64_t key_of(int degree, std::uint32_t p2_position) {
    return std::uint64_t(static_cast<std::uint32_t>(degree)) << 32 | ~p2_position;
}

// Leaves 0..k-1 hold the cursors' keys; a finished cursor's key is 0, below every real key
// (~position is never 0). Node x in 1..k-1 holds the loser of the match below it, node 0 the
// winner: the largest key.
class Tournament {
  public:
    struct Entry {
        std::uint64_t key;
        std::uint32_t leaf;
    };

    explicit Tournament(const std::vector<std::uint64_t> &keys)
        : k(static_cast<std::uint32_t>(keys.size())), nodes(keys.size()) {
        std::vector<Entry> winners(2 * keys.size());
        for (std::uint32_t leaf = 0; leaf < k; ++leaf)
            winners[k + leaf] = Entry{keys[leaf], leaf};
        for (std::uint32_t x = k - 1; x >= 1; --x) {
            const Entry a = winners[2 * x], b = winners[2 * x + 1];
            winners[x] = a.key > b.key ? a : b;
            nodes[x] = a.key > b.key ? b : a;
        }
        nodes[0] = winners[1];
    }

    const Entry &winner() const { return nodes[0]; }

    // The winner's leaf takes a new key, lower than before, and the matches on its path are
    // played again. The exchanges are masks rather than branches, which random keys would make
    // a coin toss each.
    void replay(std::uint64_t key) {
        std::uint64_t win_key = key;
        std::uint32_t win_leaf = nodes[0].leaf;
        for (std::uint32_t x = (win_leaf + k) >> 1; x > 0; x >>= 1) {
            Entry &node = nodes[x];
            const std::uint64_t swap = std::uint64_t{0} - std::uint64_t{node.key > win_key};
            const std::uint64_t key_change = (node.key ^ win_key) & swap;
            const std::uint32_t leaf_change =
                (node.leaf ^ win_leaf) & static_cast<std::uint32_t>(swap);
            node.key ^= key_change;
            win_key ^= key_change;
            node.leaf ^= leaf_change;
            win_leaf ^= leaf_change;
        }
        nodes[0] = Entry{win_key, win_leaf};
    }

  private:
    std::uint32_t k;
    std::vector<Entry> nodes;
};

} // namespace

void mult_heap(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product) {
    // The cursors stand on the shorter operand's cells, whose terms are copied for quick access.
    const bool cursors_on_p2 = shape.n2 <= shape.n1;
    const Cellule *const longer = cursors_on_p2 ? P1 : P2;
    std::vector<Monome> fixed;
    fixed.reserve(static_cast<std::size_t>(cursors_on_p2 ? shape.n2 : shape.n1));
    for (const Cellule *cell = cursors_on_p2 ? P2 : P1; cell != nullptr; cell = cell->lien)
        fixed.push_back(cell->element);

    // Where each cursor stands in the longer operand, and that cell's index there.
    std::vector<const Cellule *> at(fixed.size(), longer);
    std::vector<std::uint32_t> walked(fixed.size(), 0);
    const auto key_at = [&](std::uint32_t cursor) {
        const int degree = fixed[cursor].degre + at[cursor]->element.degre;
        return key_of(degree, cursors_on_p2 ? cursor : walked[cursor]);
    };
    std::vector<std::uint64_t> keys(fixed.size());
    for (std::uint32_t cursor = 0; cursor < keys.size(); ++cursor)
        keys[cursor] = key_at(cursor);
    Tournament heap(keys);

    bool pending = false; // a sum is being formed for `degree`
    int degree = 0;
    float sum = 0.0f;
    for (Tournament::Entry head = heap.winner(); head.key != 0; head = heap.winner()) {
        const std::uint32_t cursor = head.leaf;
        const int d = static_cast<int>(head.key >> 32);
        const float a = cursors_on_p2 ? at[cursor]->element.coeff : fixed[cursor].coeff;
        const float b = cursors_on_p2 ? fixed[cursor].coeff : at[cursor]->element.coeff;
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
        ++walked[cursor];
        heap.replay(at[cursor] != nullptr ? key_at(cursor) : 0);
    }
    if (pending)
        product.append(sum, degree);
}

} // namespace polyp::detail
