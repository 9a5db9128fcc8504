#ifndef BENCH_LIST_PRODUCT_SCALING_H
#define BENCH_LIST_PRODUCT_SCALING_H

// Registers the list product's cases at scale, with FLINT and Boost beside it.
void register_list_product_scaling();

#endif
