// A list being built, cell by cell at its tail. Its chain is always well formed, so that if an
// exception leaves the operation before the list is handed over, every cell already taken goes
// back to the store and the caller's variable is never touched.
#ifndef POLYP_NEW_LIST_H
#define POLYP_NEW_LIST_H

#include "cell_store.h"
#include <polynomes/polyp.h>

namespace polyp::detail {

class NewList {
  public:
    NewList() = default;
    NewList(const NewList &) = delete;
    NewList &operator=(const NewList &) = delete;
    ~NewList() {
        if (first != nullptr) // handed over, as it nearly always is: no call
            store::give_back(first);
    }

    void append(float coeff, int deg) {
        append_from([=] { return Monome{coeff, deg}; });
    }

    // Appends the term that term() gives, called once, as soon as the cell is taken: what goes
    // in the cell is read after any call to the store's slow path, so that it need not wait
    // for it on the stack (i386 has eight registers, and the call keeps none of its vectors'),
    // and before the cell is linked.
    template <class Term> void append_from(Term term) {
        Cellule *cell = store::take_cell(thread);
        cell->element = term();
        cell->lien = nullptr;
        *tail = cell;
        tail = &cell->lien;
    }

    template <bool negated> void append_rest(const Cellule *cell) {
        for (; cell != nullptr; cell = cell->lien)
            append_from([cell] {
                const Monome from = cell->element;
                return Monome{negated ? 0.0f - from.coeff : from.coeff, from.degre};
            });
    }

    Cellule **head() { return &first; }

    Cellule *hand_over() {
        Cellule *list = first;
        first = nullptr;
        return list;
    }

    // A finished chain of cells, from any thread's store, and the link of its last cell.
    struct Chain {
        Cellule *first = nullptr;
        Cellule **end = nullptr;
    };
    Chain hand_over_chain() {
        const Chain chain{first, tail};
        first = nullptr;
        tail = &first;
        return chain;
    }
    void append_chain(const Chain &chain) {
        if (chain.first == nullptr)
            return;
        *tail = chain.first;
        tail = chain.end;
    }

  private:
    store::Thread &thread = store::this_thread(); // a list is built in one thread
    Cellule *first = nullptr;
    Cellule **tail = &first;
};

} // namespace polyp::detail

#endif
