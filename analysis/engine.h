// Which variant of the fast frame kernel runs. The variants give the same
// values within rounding; tests and benchmarks switch between them.
#pragma once

namespace kivrel {

enum class EngineKernel {
  kPortable,  // baseline x86-64 / any compiler: two-lane vectors
  kAvx2,      // AVX2 + FMA: four-lane vectors
  kAvx512,    // AVX-512 F/DQ/VL: eight-lane vectors
};

// Every kernel, from the most portable to the widest.
constexpr EngineKernel kEngineKernels[] = {EngineKernel::kPortable, EngineKernel::kAvx2, EngineKernel::kAvx512};

bool EngineKernelAvailable(EngineKernel kernel);
EngineKernel ActiveEngineKernel();
// Uses `kernel` from now on when this processor has it; returns whether it does.
bool SelectEngineKernel(EngineKernel kernel);
const char* EngineKernelName(EngineKernel kernel);

}  // namespace kivrel
