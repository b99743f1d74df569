// The fast frame step behind FrameAnalyser: per-thread scratch, the cached
// transform plans, and the instruction-set variants of the frame kernel.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "restoration.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KIVREL_ENGINE_HAVE_AVX2 1
#endif

namespace kivrel {

// An uninitialised, 64-byte aligned block of doubles; pages are touched only
// when used, so the fixed capacities cost address space rather than memory.
class AlignedDoubles {
 public:
  AlignedDoubles() = default;
  explicit AlignedDoubles(size_t count);
  double* data() const { return m_data.get(); }
  size_t size() const { return m_size; }
  explicit operator bool() const { return m_data != nullptr; }

 private:
  struct Free {
    void operator()(double* p) const { std::free(p); }
  };
  std::unique_ptr<double[], Free> m_data;
  size_t m_size = 0;
};

// Twiddles of a radix-4 self-sorting forward transform of length m: for each
// pass of sub-length s (m, m/4, ...) and p < s/4 the factors W_s^p, W_s^2p,
// W_s^3p as (re, im) pairs, taken from the transform's sine table.
struct StockhamPlan {
  int length = 0;
  std::vector<double> twiddles;
};

// Everything that depends only on the frame size N.
struct FramePlan {
  int N = 0;
  std::vector<double> sine;     // the N-point sine table of the transform
  std::vector<double> hamming;  // the window, as ApplyWindow computes it
  StockhamPlan half;            // N/2 points: real frames packed two samples a point
  StockhamPlan full;            // N points: two re-analysis rows a transform
};

// The sine table of one band transform length.
struct BandPlan {
  int n = 0;
  std::vector<double> sine;
};

struct FrameAnalyser::Impl {
  Impl();

  // The fixed-capacity buffers: the band matrix (64 rows of the largest
  // frame) doubles as the arena of every per-frame array, the frame power
  // holds the whitening spectrum's power.
  AlignedDoubles bandMatrix;
  AlignedDoubles framePower;

  // Plans of the last few geometries (a calculation may alternate two).
  // Null when they cannot be allocated.
  const FramePlan* PlanFor(int N);
  const BandPlan* BandPlanFor(int n);

 private:
  std::vector<std::unique_ptr<FramePlan>> m_plans;
  std::vector<std::unique_ptr<BandPlan>> m_bandPlans;
};

// One frame's work for the kernel.
struct FrameJob {
  const double* samples = nullptr;  // N samples
  int N = 0;                        // frame size
  int n = 0;                        // band transform length
  int firstRow = 0, lastRow = 0;    // band rows summed
  bool fine = false;                // band phases (fine) or band real parts (normal)
  double noise = 0;                 // whitening noise parameter
  bool zeroStandardBin0 = true;     // the full calculation drops bin 0 of the standard power
  double* standard = nullptr;       // N/2 values: standard power (null: not wanted)
  double* restored = nullptr;       // restored power: bin 0 is 0, or -1 with the rest for silence
  int restoredCount = 0;            // N/2, or N for the restoration's full output
};

// Checks a job against the fixed capacities; false leaves its outputs alone.
bool FrameJobFits(const FrameJob& job);

// The frame step: standard power and restored power of job.samples. The
// analyser's plans must exist for job.N and job.n.
using FrameKernel = void (*)(FrameAnalyser::Impl& scratch, const FramePlan& plan, const BandPlan& band,
                             const FrameJob& job);

namespace engine_portable {
void RunFrame(FrameAnalyser::Impl& scratch, const FramePlan& plan, const BandPlan& band, const FrameJob& job);
void DbOf(const double* power, double* db, int count, double floorDb);
double LargestFrom0(const double* values, int count);
double ScaleAndFloor(double* values, int count, double divisor, bool positivesOnly);
double MapExpLargest(double* values, int count, double w, double u);
}  // namespace engine_portable
#ifdef KIVREL_ENGINE_HAVE_AVX2
namespace engine_avx2 {
void RunFrame(FrameAnalyser::Impl& scratch, const FramePlan& plan, const BandPlan& band, const FrameJob& job);
void DbOf(const double* power, double* db, int count, double floorDb);
double LargestFrom0(const double* values, int count);
double ScaleAndFloor(double* values, int count, double divisor, bool positivesOnly);
double MapExpLargest(double* values, int count, double w, double u);
}  // namespace engine_avx2
#endif
#ifdef KIVREL_ENGINE_HAVE_AVX2
namespace engine_avx512 {
void RunFrame(FrameAnalyser::Impl& scratch, const FramePlan& plan, const BandPlan& band, const FrameJob& job);
void DbOf(const double* power, double* db, int count, double floorDb);
double LargestFrom0(const double* values, int count);
double ScaleAndFloor(double* values, int count, double divisor, bool positivesOnly);
double MapExpLargest(double* values, int count, double w, double u);
}  // namespace engine_avx512
#endif

// The dB conversion's passes over whole results, with the selected kernel.
// Values are those of the plain loops (logarithms and exponentials within an
// ulp or two of std::log10 and std::exp).
struct DbPasses {
  // 20 log10 of each positive power; the others get floorDb.
  void (*dbOf)(const double* power, double* db, int count, double floorDb);
  // The largest value, starting from 0.
  double (*largestFrom0)(const double* values, int count);
  // values /= divisor (only positive ones if asked); returns the smallest
  // value above 0, starting from 1.
  double (*scaleAndFloor)(double* values, int count, double divisor, bool positivesOnly);
  // Positive r becomes w r / u and then, if still positive, its exponential;
  // returns the largest value afterwards, starting from 0.
  double (*mapExpLargest)(double* values, int count, double w, double u);
};
const DbPasses& ActiveDbPasses();

// Runs the job with the selected kernel; false (outputs untouched) when the
// job does not fit or the plans cannot be allocated.
bool RunFrameJob(FrameAnalyser::Impl& scratch, const FrameJob& job);

}  // namespace kivrel
