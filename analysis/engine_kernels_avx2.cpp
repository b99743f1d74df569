// The frame kernel for processors with AVX2 and FMA: four-lane vectors. The
// target is switched on for this file's own functions only; the library
// headers come first so their inline functions keep the baseline target.
#include "engine_frame.h"
#include "work_memory.h"

#ifdef KIVREL_ENGINE_HAVE_AVX2

#include <algorithm>
#include <cmath>
#include <cstddef>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#define KIVREL_ENGINE_ISA engine_avx2
#define KIVREL_ENGINE_LANES 4
#include "engine_kernels.inc"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#pragma GCC diagnostic pop

#endif
