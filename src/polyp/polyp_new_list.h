// A list being built, cell by cell at its tail. Its chain is always well formed, so that if an
// exception leaves the operation before the list is handed over, every cell already taken goes
// back to the store and the caller's variable is never touched.
#ifndef POLYP_NEW_LIST_H
#define POLYP_NEW_LIST_H

#include "cell_store.h"
#include <polynomes/polyp.h>

#include <cassert>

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

    template <bool negated> void append_rest(const Cellule *cell);

    Cellule **head() { return &first; }

    class Appender;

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

// Appends the terms of the cells from `cell` on, negated if asked, through `cells` (a NewList's
// Appender): for append_rest. Inline, or the Appender it takes would be kept in memory.
template <bool negated, class Cells>
__attribute__((always_inline)) inline void append_terms_of(Cells &cells, const Cellule *cell) {
    for (; cell != nullptr; cell = cell->lien)
        cells.append_from([cell] {
            const Monome from = cell->element;
            return Monome{negated ? 0.0f - from.coeff : from.coeff, from.degre};
        });
}

// Appends to a NewList in a loop with the thread's cursor and the list's tail in locals. Through
// NewList::append, each cell's writes may change the cursor and the tail as the compiler sees
// them, so it stores and loads them again at every cell, and the next free cell's address waits
// on that store and load before the link it reads: here it waits on the link alone (a dense
// product of 100 x 100 terms, 199 cells, 1.36-1.45 -> 1.14-1.22 us on x86-64). While an Appender
// is in use nothing else takes cells from the thread's store, nor gives any back to it; finish()
// or hand_over() ends its use and puts the cursor back. Outside the test build it has no
// destructor, which would keep it in memory: the only exception, from the store's slow path,
// leaves with the cursor put back (the test build checks both).
#if defined(__i386__)
// On i386 its eight registers do not hold the cursor beside the loops' own values, which GCC
// then spills: the products of 100 x 100 terms took 8% longer so under Wine. There the cells
// are taken through the NewList, as by its own append.
class NewList::Appender {
  public:
    explicit Appender(NewList &list) : list_(list) {}
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    void append(float coeff, int deg) { list_.append(coeff, deg); }
    template <class Term> void append_from(Term term) { list_.append_from(term); }
    template <bool negated> void append_rest(const Cellule *cell) {
        append_terms_of<negated>(*this, cell);
    }
    void finish() {}
    Cellule *hand_over() { return list_.hand_over(); }

  private:
    NewList &list_;
};
#else
class NewList::Appender {
  public:
    explicit Appender(NewList &list)
        : list_(list), cursor_(list.thread.cursor), tail_(list.tail)
#ifndef NDEBUG
          ,
          entered_(list.thread.cursor)
#endif
    {
    }
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;
#ifndef NDEBUG
    ~Appender() { assert(put_back_ && "an Appender ended without finish() or hand_over()"); }
#endif

    void append(float coeff, int deg) {
        append_from([=] { return Monome{coeff, deg}; });
    }

    // As NewList::append_from: term() is called once, once the cell is taken.
    template <class Term> void append_from(Term term) {
        Cellule *const cell = take();
        cell->element = term();
        cell->lien = nullptr;
        *tail_ = cell;
        tail_ = &cell->lien;
    }

    template <bool negated> void append_rest(const Cellule *cell) {
        append_terms_of<negated>(*this, cell);
    }

    // Puts the cursor and the tail back: the list goes on through NewList.
    void finish() { put_back(); }
    // The list, as NewList::hand_over gives it.
    Cellule *hand_over() {
        put_back();
        return list_.hand_over();
    }

  private:
    // store::take_cell on the copy of the cursor.
    Cellule *take() {
        if (cursor_.next_unused != cursor_.fast_end)
            return cursor_.next_unused++;
        if (cursor_.free_cells != nullptr && store::detail::taking_back_inline())
            return store::detail::pop_free_cell(cursor_);
        put_back(); // and the store's own state stands, should its slow path throw
        Cellule *const cell = store::detail::take_cell_slowly(list_.thread);
        cursor_ = list_.thread.cursor;
#ifndef NDEBUG
        entered_ = cursor_;
        put_back_ = false;
#endif
        return cell;
    }

    void put_back() {
#ifndef NDEBUG
        const store::detail::Cursor &now = list_.thread.cursor;
        assert(now.next_unused == entered_.next_unused && now.fast_end == entered_.fast_end &&
               now.free_cells == entered_.free_cells && now.range_end == entered_.range_end &&
               now.free_count == entered_.free_count && "cells taken beside an Appender");
#endif
        list_.thread.cursor = cursor_;
        list_.tail = tail_;
#ifndef NDEBUG
        entered_ = cursor_;
        put_back_ = true;
#endif
    }

    NewList &list_;
    store::detail::Cursor cursor_;
    Cellule **tail_;
#ifndef NDEBUG
    store::detail::Cursor entered_; // the thread's cursor as this Appender last left it
    bool put_back_ = false;         // the cursor is the store's own again
#endif
};

#endif

template <bool negated> void NewList::append_rest(const Cellule *cell) {
    Appender cells(*this);
    cells.append_rest<negated>(cell);
    cells.finish();
}

} // namespace polyp::detail

#endif
