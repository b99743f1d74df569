// Which variant of the fast frame kernel runs. The variants give the same
// values within rounding; tests and benchmarks switch between them.
#pragma once

namespace kivrel {

enum class EngineKernel {
  kPortable,  // baseline x86-64 / any compiler: two-lane vectors
  kAvx2,      // AVX2 + FMA: four-lane vectors
};

bool EngineKernelAvailable(EngineKernel kernel);
EngineKernel ActiveEngineKernel();
// Uses `kernel` from now on when this processor has it; returns whether it does.
bool SelectEngineKernel(EngineKernel kernel);
const char* EngineKernelName(EngineKernel kernel);

}  // namespace kivrel
