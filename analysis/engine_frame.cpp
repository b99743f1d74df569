/*
 * Runs one frame's analysis: RunFrameJob checks the job, fetches the tables for its two sizes and
 * calls the kernel variant in use. The tables sit in small caches inside the analyser, without a
 * lock, so threads working at the same time each need their own analyser. The variant is one
 * atomic for the whole process, read again at each job, so a switch takes effect from the next
 * one.
 */
#include "engine_frame.h"

#include <atomic>
#include <new>

#include "engine.h"
#include "engine_tables.h"
#include "work_memory.h"

namespace kivrel {

AlignedDoubles::AlignedDoubles(size_t count) {
  // aligned_alloc wants a size that is a multiple of the alignment: 9 doubles are 72 bytes,
  // rounded up to 128. A failed allocation does not throw but leaves the size at 0.
  const size_t bytes = (count * sizeof(double) + 63) / 64 * 64;
  m_data.reset(static_cast<double*>(std::aligned_alloc(64, bytes)));
  m_size = m_data ? count : 0;
}

FrameAnalyser::Impl::Impl()
    : bandMatrix(size_t(kMaxBandSize) * kMaxFrameSize), framePower(size_t(kMaxFrameSize)) {}

namespace {

// A calculation alternates at most two geometries on one analyser; a few more
// cover single-frame analyses in between without rebuilding.
constexpr size_t kPlansKept = 4;

StockhamPlan MakeStockhamPlan(int length) {
  StockhamPlan plan;
  plan.length = length;
  if (length < 4) return plan;
  const std::vector<double> T = SineTable(length);
  const int quarter = length / 4;
  // One set of twiddles per radix-4 pass. Length 16 has passes of 16 and 4, with 12 and 3 pairs;
  // length 8 has a single pass with 6, and the factor of 2 left over gets none.
  for (int n = length; n >= 4; n /= 4) {
    const int step = length / n;
    for (int p = 0; p < n / 4; ++p)
      for (int r = 1; r <= 3; ++r) {
        // The index stays below three quarters of the length, so the quarter added for the cosine
        // never runs past one period: at length 16 the largest is 9, read at 13.
        const int index = r * p * step;
        plan.twiddles.push_back(T[size_t(index + quarter)]);
        plan.twiddles.push_back(-T[size_t(index)]);
      }
  }
  return plan;
}

// The cache owns the plan. Entries are pointers, so reordering does not move a plan, and the
// result stays good until that plan is evicted.
template <class Plan, class Make>
const Plan* Cached(std::vector<std::unique_ptr<Plan>>& cache, int key, int Plan::*field, Make make) {
  for (size_t i = 0; i < cache.size(); ++i)
    if ((*cache[i]).*field == key) {
      // Most recently used first, so eviction drops the stalest.
      if (i != 0) std::swap(cache[0], cache[i]);
      return cache[0].get();
    }
  try {
    // Built before anything is dropped, so running out of memory here leaves the cache as it was.
    auto plan = std::make_unique<Plan>(make(key));
    if (cache.size() >= kPlansKept) cache.pop_back();
    cache.insert(cache.begin(), std::move(plan));
    return cache[0].get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

const FramePlan* FrameAnalyser::Impl::PlanFor(int N) {
  return Cached(m_plans, N, &FramePlan::N, [](int size) {
    FramePlan plan;
    plan.N = size;
    plan.sine = SineTable(size);
    plan.hamming.resize(size_t(size));
    for (int i = 0; i < size; ++i) plan.hamming[size_t(i)] = HammingValue(i, size);
    // The key is N alone, so transforms of both lengths are made whatever the job at hand asks
    // for.
    plan.half = MakeStockhamPlan(size / 2);
    plan.full = MakeStockhamPlan(size);
    return plan;
  });
}

const BandPlan* FrameAnalyser::Impl::BandPlanFor(int n) {
  return Cached(m_bandPlans, n, &BandPlan::n, [](int size) {
    BandPlan plan;
    plan.n = size;
    plan.sine = SineTable(size);
    return plan;
  });
}

FrameAnalyser::FrameAnalyser() : m_impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
FrameAnalyser::~FrameAnalyser() = default;

bool FrameJobFits(const FrameJob& job) {
  if (!job.samples || !job.restored) return false;
  // From 8 up, N / 2 is at least 4, the shortest length that MakeStockhamPlan fills. The upper
  // limits here and for n are those the scratch buffers are sized by.
  if (!IsPowerOfTwo(job.N) || job.N < 8 || job.N > kMaxFrameSize) return false;
  if (!IsPowerOfTwo(job.n) || job.n < 4 || job.n > kMaxBandSize || job.n > job.N) return false;
  // Both rows are inclusive, so a single row has firstRow equal to lastRow.
  if (job.firstRow < 0 || job.firstRow > job.lastRow || job.lastRow >= job.n) return false;
  return job.restoredCount == job.N / 2 || job.restoredCount == job.N;
}

namespace {

bool Supported(EngineKernel kernel) {
#ifdef KIVREL_ENGINE_HAVE_AVX2
  // The processor is asked once, on the first call; AVX-512 counts only where AVX2 and FMA are
  // there too.
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                             __builtin_cpu_supports("avx512vl");
  switch (kernel) {
    case EngineKernel::kPortable:
      return true;
    case EngineKernel::kAvx2:
      return avx2;
    case EngineKernel::kAvx512:
      return avx512;
  }
  return false;
#else
  return kernel == EngineKernel::kPortable;
#endif
}

// Does not test for support itself: it relies on the active slot holding only kernels that
// BestKernel or SelectEngineKernel has checked.
FrameKernel KernelOf(EngineKernel kernel) {
#ifdef KIVREL_ENGINE_HAVE_AVX2
  if (kernel == EngineKernel::kAvx512) return engine_avx512::RunFrame;
  if (kernel == EngineKernel::kAvx2) return engine_avx2::RunFrame;
#endif
  (void)kernel;
  return engine_portable::RunFrame;
}

EngineKernel BestKernel() {
  for (EngineKernel kernel : {EngineKernel::kAvx512, EngineKernel::kAvx2})
    if (Supported(kernel)) return kernel;
  return EngineKernel::kPortable;
}

std::atomic<EngineKernel>& ActiveKernelSlot() {
  // Chosen at first use, which C++ makes safe when several threads arrive together.
  static std::atomic<EngineKernel> active{BestKernel()};
  return active;
}

}  // namespace

bool EngineKernelAvailable(EngineKernel kernel) { return Supported(kernel); }

// Relaxed order is enough, as no other data is published through this value.
EngineKernel ActiveEngineKernel() { return ActiveKernelSlot().load(std::memory_order_relaxed); }

bool SelectEngineKernel(EngineKernel kernel) {
  if (!EngineKernelAvailable(kernel)) return false;
  ActiveKernelSlot().store(kernel, std::memory_order_relaxed);
  return true;
}

const char* EngineKernelName(EngineKernel kernel) {
  switch (kernel) {
    case EngineKernel::kAvx2:
      return "avx2";
    case EngineKernel::kAvx512:
      return "avx512";
    case EngineKernel::kPortable:
      break;
  }
  return "portable";
}

// The tables are static, so a reference stays valid after a switch, but a caller that keeps it
// stays on the old variant.
const DbPasses& ActiveDbPasses() {
  static const DbPasses portable{engine_portable::DbOf, engine_portable::LargestFrom0, engine_portable::ScaleAndFloor,
                                 engine_portable::MapExpLargest};
#ifdef KIVREL_ENGINE_HAVE_AVX2
  static const DbPasses avx2{engine_avx2::DbOf, engine_avx2::LargestFrom0, engine_avx2::ScaleAndFloor,
                             engine_avx2::MapExpLargest};
  static const DbPasses avx512{engine_avx512::DbOf, engine_avx512::LargestFrom0, engine_avx512::ScaleAndFloor,
                               engine_avx512::MapExpLargest};
  switch (ActiveEngineKernel()) {
    case EngineKernel::kAvx512:
      return avx512;
    case EngineKernel::kAvx2:
      return avx2;
    case EngineKernel::kPortable:
      break;
  }
#endif
  return portable;
}

bool RunFrameJob(FrameAnalyser::Impl& scratch, const FrameJob& job) {
  if (!FrameJobFits(job) || !scratch.bandMatrix || !scratch.framePower) return false;
  const FramePlan* plan = scratch.PlanFor(job.N);
  // Frame and band plans have separate caches, so fetching the second cannot evict the first while
  // it is in use. A null from either ends the job before the kernel runs.
  const BandPlan* band = plan ? scratch.BandPlanFor(job.n) : nullptr;
  if (!band) return false;
  KernelOf(ActiveEngineKernel())(scratch, *plan, *band, job);
  return true;
}

}  // namespace kivrel
