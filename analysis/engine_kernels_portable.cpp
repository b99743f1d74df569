// The frame kernel for any processor: two-lane vectors (SSE2 on x86-64).
#define KIVREL_ENGINE_ISA engine_portable
#define KIVREL_ENGINE_LANES 2
#include "engine_kernels.inc"
