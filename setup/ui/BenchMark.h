#pragma once
// Timing marks read by the benchmark (tools/bench). Only the benchmark's own
// build of the program defines NV_BENCH_MARKS; in the shipped program a mark
// is nothing at all.

#ifdef NV_BENCH_MARKS
#include <windows.h>
#define NV_BENCH_MARK(name) OutputDebugStringA("nvbench " name)
#else
#define NV_BENCH_MARK(name) ((void)0)
#endif
