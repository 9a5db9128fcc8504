// The list product by a heap of cursors (Johnson's method): one cursor per cell of the shorter
// operand, each walking the longer one, so that the products come out in decreasing degree and
// each result cell is made once, at the tail. Cursors enter the heap only when the one before
// them leaves the head of the longer operand, which keeps the heap as small as the products
// still to come need. On one degree the cursors leave in the order of P2's cells: the key breaks
// ties by P2's position, whichever operand the cursors walk.
#include "polyp_mult.h"

#include <utility>
#include <vector>

namespace polyp::detail {

namespace {

struct Cursor {
    std::uint64_t key;    // degree above, complement of P2's position below: the largest first
    const Cellule *walk;  // the cell of the longer operand this cursor is at
    std::uint32_t fixed;  // the index of its cell in the shorter operand
    std::uint32_t walked; // the index of `walk` in the longer operand
};

std::uint64_t key_of(int degree, std::uint32_t p2_position) {
    return std::uint64_t(static_cast<std::uint32_t>(degree)) << 32 | ~p2_position;
}

// A binary max-heap on the key, kept by hand so that the head is changed in place.
class Heap {
  public:
    explicit Heap(std::size_t capacity) { cursors.reserve(capacity); }
    bool empty() const { return cursors.empty(); }
    Cursor &head() { return cursors.front(); }

    void push(const Cursor &cursor) {
        std::size_t at = cursors.size();
        cursors.push_back(cursor);
        while (at > 0) {
            const std::size_t parent = (at - 1) / 2;
            if (cursors[parent].key >= cursor.key)
                break;
            cursors[at] = cursors[parent];
            at = parent;
        }
        cursors[at] = cursor;
    }

    // After the head's key went down, or to drop it.
    void sift_head() { sift_down(cursors.front()); }
    void pop_head() {
        const Cursor last = cursors.back();
        cursors.pop_back();
        if (!cursors.empty())
            sift_down(last);
    }

  private:
    void sift_down(const Cursor moving) {
        const std::size_t n = cursors.size();
        std::size_t at = 0;
        for (;;) {
            std::size_t child = 2 * at + 1;
            if (child >= n)
                break;
            if (child + 1 < n && cursors[child + 1].key > cursors[child].key)
                ++child;
            if (cursors[child].key <= moving.key)
                break;
            cursors[at] = cursors[child];
            at = child;
        }
        cursors[at] = moving;
    }

    std::vector<Cursor> cursors;
};

} // namespace

void mult_heap(Polynome P1, Polynome P2, const ProductShape &shape, NewList &product) {
    // The cursors stand on the shorter operand's cells, whose terms are copied for quick access.
    const bool cursors_on_p2 = shape.n2 <= shape.n1;
    const Cellule *const longer = cursors_on_p2 ? P1 : P2;
    std::vector<Monome> shorter;
    shorter.reserve(static_cast<std::size_t>(cursors_on_p2 ? shape.n2 : shape.n1));
    for (const Cellule *cell = cursors_on_p2 ? P2 : P1; cell != nullptr; cell = cell->lien)
        shorter.push_back(cell->element);
    const auto n_fixed = static_cast<std::uint32_t>(shorter.size());

    const auto cursor_at = [&](std::uint32_t fixed, const Cellule *walk, std::uint32_t walked) {
        const int degree = shorter[fixed].degre + walk->element.degre;
        return Cursor{key_of(degree, cursors_on_p2 ? fixed : walked), walk, fixed, walked};
    };

    Heap heap(shorter.size());
    heap.push(cursor_at(0, longer, 0));
    std::uint32_t entered = 1;
    bool pending = false; // a sum is being formed for `degree`
    int degree = 0;
    float sum = 0.0f;
    while (!heap.empty()) {
        Cursor &c = heap.head();
        const int d = static_cast<int>(c.key >> 32);
        const float a = cursors_on_p2 ? c.walk->element.coeff : shorter[c.fixed].coeff;
        const float b = cursors_on_p2 ? shorter[c.fixed].coeff : c.walk->element.coeff;
        if (pending && d == degree) {
            sum += a * b;
        } else {
            if (pending)
                product.append(sum, degree);
            pending = true;
            degree = d;
            sum = a * b;
        }
        const bool lets_next_in = c.walked == 0 && c.fixed + 1 == entered && entered < n_fixed;
        if (c.walk->lien != nullptr) {
            c = cursor_at(c.fixed, c.walk->lien, c.walked + 1);
            heap.sift_head();
        } else {
            heap.pop_head();
        }
        if (lets_next_in)
            heap.push(cursor_at(entered++, longer, 0));
    }
    if (pending)
        product.append(sum, degree);
}

} // namespace polyp::detail
