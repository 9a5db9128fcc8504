// Building a list term by term with plus, in decreasing degree (the list's own order), in
// increasing degree and in random order, alone, beside another list built in turn, alone after
// rounds of lists built in turn, and with a temporary given back between terms; the value
// interface's construction from terms in random order (a sort, then plus); small products given
// back, on one thread and on six at once; and a long computation that gives back what it drops:
// Chebyshev's T0..Tn by the recurrence, two polynomials kept, every other one given back, with
// its peak memory (the allocation counter) against the cells alive at once.
#include "allocation_counter.h"
#include "cases.h"
#include "fresh_process.h"
#include <polynomes/polynomial.h>
#include <polynomes/polyp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace {

std::vector<int> degrees_in(const std::string &order, int n) {
    std::vector<int> degrees(static_cast<std::size_t>(n));
    std::iota(degrees.begin(), degrees.end(), 0);
    if (order == "decreasing")
        std::reverse(degrees.begin(), degrees.end());
    else if (order == "random")
        std::shuffle(degrees.begin(), degrees.end(), std::mt19937(15));
    return degrees;
}

void time_construction(Loop &loop, const std::vector<int> &degrees) {
    loop.each([&] {
        polyp::Polynome P;
        polyp::zero(&P);
        for (int deg : degrees)
            polyp::plus(&P, 1.0f, deg);
        keep(P);
        loop.pause();
        polyp::libere(&P); // the next list takes these cells again, as a program's next one
        loop.resume();
    });
    loop.per_item("ns_per_term", static_cast<double>(degrees.size()));
}

void time_terms_construction(Loop &loop, const std::vector<int> &degrees) {
    std::vector<polynomes::term> terms;
    for (int deg : degrees)
        terms.push_back({1.0f, deg});
    loop.each([&] {
        {
            const polynomes::list_polynomial P(terms);
            keep(P.form());
            loop.pause();
        } // its cells go back outside the timing
        loop.resume();
    });
    loop.per_item("ns_per_term", static_cast<double>(degrees.size()));
}

// Two lists of these degrees, built a term of each in turn.
void build_two_in_turn(const std::vector<int> &degrees, polyp::Polynome *P, polyp::Polynome *Q) {
    polyp::zero(P);
    polyp::zero(Q);
    for (int deg : degrees) {
        polyp::plus(P, 1.0f, deg);
        polyp::plus(Q, 2.0f, deg);
    }
    keep(*P);
    keep(*Q);
}

// Two lists built in turn, a term of each in turn: ns a term of either.
void time_two_in_turn(Loop &loop, const std::vector<int> &degrees) {
    loop.each([&] {
        polyp::Polynome P, Q;
        build_two_in_turn(degrees, &P, &Q);
        loop.pause();
        polyp::libere(&P);
        polyp::libere(&Q);
        loop.resume();
    });
    loop.per_item("ns_per_term", 2.0 * static_cast<double>(degrees.size()));
}

// One list built alone, as a long-running program builds it after many lists were built in turn
// and given back: 12 rounds of two lists in turn, untimed, then time_construction. Cells reused
// in the order they came back would scatter the list over every block by then.
void time_after_rounds_in_turn(Loop &loop, const std::vector<int> &degrees) {
    for (int round = 0; round < 12; ++round) {
        polyp::Polynome P, Q;
        build_two_in_turn(degrees, &P, &Q);
        polyp::libere(&P);
        polyp::libere(&Q);
    }
    time_construction(loop, degrees);
}

// One list, with a temporary of one term built and given back between two terms, as a
// computation that makes each term from scratch does.
void time_given_back_between(Loop &loop, const std::vector<int> &degrees) {
    loop.each([&] {
        polyp::Polynome P;
        polyp::zero(&P);
        for (int deg : degrees) {
            polyp::plus(&P, 1.0f, deg);
            polyp::Polynome temporary;
            polyp::zero(&temporary);
            polyp::plus(&temporary, 1.0f, deg);
            polyp::libere(&temporary);
        }
        keep(P);
        loop.pause();
        polyp::libere(&P);
        loop.resume();
    });
    loop.per_item("ns_per_term", static_cast<double>(degrees.size()));
}

// The temporaries of time_given_back_between alone: what that case costs beyond one list.
void time_temporaries_alone(Loop &loop, const std::vector<int> &degrees) {
    loop.each([&] {
        for (int deg : degrees) {
            polyp::Polynome temporary;
            polyp::zero(&temporary);
            polyp::plus(&temporary, 1.0f, deg);
            keep(temporary);
            polyp::libere(&temporary);
        }
    });
    loop.per_item("ns_per_term", static_cast<double>(degrees.size()));
}

// products_per_thread products of two 3-term lists, each given back at once, on each of
// `threads` threads together: what a server's threads doing small products meet. The threads
// start once, each with lists of its own, and wait for each call spinning; the time of a call
// over products_per_thread is the cost of a product on a thread, the slowest one's. With
// `own_time`, a call's time is the mean of each thread's own time for its products instead: what
// a product costs a thread, which any cost the threads share raises on every thread, without
// the wait for the one that the host held up longest.
constexpr int products_per_thread = 20000;
double small_products_given_back(polyp::Polynome a, polyp::Polynome b) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < products_per_thread; ++k) {
        polyp::Polynome c;
        polyp::mult(a, b, &c);
        keep(c);
        polyp::libere(&c);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
void time_small_products_given_back(Loop &loop, int threads, bool own_time) {
    // Each on a line of its own, away from the stack the products use.
    struct alignas(64) Flag {
        std::atomic<int> value{0};
        char rest[64 - sizeof(std::atomic<int>)];
    };
    struct alignas(64) Seconds {
        double value = 0;
    };
    const std::unique_ptr<Flag[]> flags(new Flag[2]);
    std::atomic<int> &round = flags[0].value, &done = flags[1].value;
    const std::unique_ptr<Seconds[]> took(new Seconds[static_cast<std::size_t>(threads)]);
    const auto with_operands = [](auto f) {
        polyp::Polynome a = nullptr, b = nullptr;
        for (int k = 2; k >= 0; --k) {
            polyp::plus(&a, 1.0f + static_cast<float>(k), 2 * k);
            polyp::plus(&b, 3.0f - static_cast<float>(k), 3 * k);
        }
        f(a, b);
        polyp::libere(&a);
        polyp::libere(&b);
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back([&, t] {
            with_operands([&](polyp::Polynome a, polyp::Polynome b) {
                for (int seen = 0;;) {
                    int now;
                    while ((now = round.load(std::memory_order_acquire)) == seen)
                        std::this_thread::yield();
                    if (now < 0)
                        return;
                    seen = now;
                    took[t].value = small_products_given_back(a, b);
                    done.fetch_add(1, std::memory_order_release);
                }
            });
        });
    with_operands([&](polyp::Polynome a, polyp::Polynome b) {
        const auto call = [&] {
            done.store(0, std::memory_order_relaxed);
            round.fetch_add(1, std::memory_order_release);
            took[0].value = small_products_given_back(a, b);
            while (done.load(std::memory_order_acquire) != threads - 1)
                std::this_thread::yield();
        };
        if (!own_time)
            return loop.each(call);
        loop.each_timed([&] {
            call();
            double sum = 0;
            for (int t = 0; t < threads; ++t)
                sum += took[t].value;
            return sum / threads;
        });
    });
    round.store(-1, std::memory_order_release);
    for (std::thread &other : others)
        other.join();
    loop.counter("threads", threads);
}

std::size_t cells_of(polyp::Polynome P) {
    std::size_t n = 0;
    for (; P != nullptr; P = P->lien)
        ++n;
    return n;
}

// T(k+1) = 2X·T(k) − T(k−1) up to Tn, every list given back at the end (outside the timing
// where the loop times it). Live cells: those of the four lists alive together (T(k−1), T(k),
// 2X·T(k) and T(k+1)), at their largest, in the last step.
struct Churn {
    std::size_t live = 0;
    std::vector<polyp::Polynome> kept; // every T(k) and 2X·T(k), when nothing is given back
    polyp::Polynome previous = nullptr, current = nullptr;

    void run(int n, bool give_back) {
        polyp::plus(&previous, 1, 0);
        polyp::plus(&current, 1, 1);
        for (int k = 1; k < n; ++k) {
            polyp::Polynome doubled, next;
            polyp::copie(current, &doubled);
            polyp::multm(&doubled, 2, 1);
            polyp::soust(doubled, previous, &next);
            if (k == n - 1) // the largest lists
                live = cells_of(previous) + 2 * cells_of(current) + cells_of(next);
            if (give_back) {
                polyp::libere(&doubled);
                polyp::libere(&previous);
            } else {
                kept.push_back(doubled);
                kept.push_back(previous);
            }
            previous = current;
            current = next;
        }
        keep(current);
    }
    void give_back() {
        for (polyp::Polynome &P : kept)
            polyp::libere(&P);
        kept.clear();
        polyp::libere(&previous);
        polyp::libere(&current);
    }
};

// Warm memory: each run takes the cells the one before gave back.
void time_churn(Loop &loop, int n, bool give_back) {
    loop.each([&] {
        Churn churn;
        churn.run(n, give_back);
        loop.pause();
        churn.give_back();
        loop.resume();
    });
}

// Fresh memory, in a program of its own (fresh_process.h), with its peak memory (the allocation
// counter) against the cells alive at once.
FreshRun fresh_churn(int n, bool give_back) {
    const std::size_t before = allocation_counter::reset_peak();
    const auto start = std::chrono::steady_clock::now();
    Churn churn;
    churn.run(n, give_back);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t peak = allocation_counter::peak() - before;
    const double live_bytes = static_cast<double>(churn.live * sizeof(polyp::Cellule));
    churn.give_back();
    return {seconds,
            {{"peak_bytes", static_cast<double>(peak)},
             {"live_cells", static_cast<double>(churn.live)},
             {"live_bytes", live_bytes},
             {"peak_per_live", static_cast<double>(peak) / live_bytes}}};
}

} // namespace

void register_list_construction() {
    for (const char *order : {"decreasing", "increasing", "random"})
        for (int n : {10000, 100000, 1000000}) {
            // A random order walks half the list a term: 10^6 terms would take an hour.
            if (std::string(order) == "random" && n > 100000)
                continue;
            const std::vector<int> degrees = degrees_in(order, n);
            const bool once = std::string(order) == "random" && n == 100000;
            add_case("plus_construction/" + std::string(order) + "/" + std::to_string(n),
                     Settings{Unit::ms, once},
                     [degrees](Loop &loop) { time_construction(loop, degrees); });
        }
    for (int n : {10000, 100000, 1000000})
        add_case("terms_construction/random/" + std::to_string(n), Settings{Unit::ms, false},
                 [degrees = degrees_in("random", n)](Loop &loop) {
                     time_terms_construction(loop, degrees);
                 });
    for (const char *order : {"decreasing", "increasing"}) {
        const std::vector<int> degrees = degrees_in(order, 100000);
        add_case("plus_construction/two_in_turn/" + std::string(order) + "/100000",
                 Settings{Unit::ms}, [degrees](Loop &loop) { time_two_in_turn(loop, degrees); });
        add_case("plus_construction/given_back_between/" + std::string(order) + "/100000",
                 Settings{Unit::ms},
                 [degrees](Loop &loop) { time_given_back_between(loop, degrees); });
    }
    add_case("plus_construction/after_rounds_in_turn/decreasing/1000000", Settings{Unit::ms},
             [degrees = degrees_in("decreasing", 1000000)](Loop &loop) {
                 time_after_rounds_in_turn(loop, degrees);
             });
    add_case("plus_construction/temporaries_alone/100000", Settings{Unit::ms},
             [degrees = degrees_in("decreasing", 100000)](Loop &loop) {
                 time_temporaries_alone(loop, degrees);
             });
    for (int threads : {1, 4, 6}) {
        const std::string name = "threads/small_products_given_back/3x3/" + std::to_string(threads);
        add_case(name, Settings{Unit::ms},
                 [threads](Loop &loop) { time_small_products_given_back(loop, threads, false); });
        Settings own_time{Unit::ms};
        own_time.manual_time = true;
        add_case(name + "/own_time", own_time,
                 [threads](Loop &loop) { time_small_products_given_back(loop, threads, true); });
    }
    for (int n : {200, 8000})
        for (bool give_back : {true, false}) {
            const std::string name =
                std::string(give_back ? "given_back" : "kept") + "/" + std::to_string(n);
            add_case("churn/" + name, Settings{Unit::ms, n == 8000},
                     [n, give_back](Loop &loop) { time_churn(loop, n, give_back); });
            add_fresh_case("churn_fresh/" + name, Settings{Unit::ms, true},
                           [n, give_back] { return fresh_churn(n, give_back); });
        }
}

} // namespace bench
