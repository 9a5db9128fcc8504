// The array form's callers again, compiled with the project's memcpy strategy
// (bench/CMakeLists.txt).
#define BENCH_CALLERS callers_copy_strategy
#include "record_passing_floor.cpp"
