#ifndef BENCH_LIST_CONSTRUCTION_H
#define BENCH_LIST_CONSTRUCTION_H

// Registers the list's construction by plus, and the churn of a long recurrence.
void register_list_construction();

#endif
