#include "calculation.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "restoration.h"
#include "wav_para.h"
#include "work_memory.h"

namespace kivrel {

bool RunCalculationFrames(AnalysisPair first, AnalysisPair second, const CalculationCallbacks& callbacks,
                          int threads) {
  if (!first.valid() || !first.work->HasArrays()) return false;
  const bool both = second.valid() && second.work->HasArrays();
  const int frames = first.work->m_frameCount;
  if (callbacks.cancelled && callbacks.cancelled()) return false;
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::max(1, std::min(threads, frames));

  // Frames are handed out in order under one lock, so progress is reported in
  // frame order whichever thread takes the frame.
  std::mutex claimLock;
  int nextFrame = 0;
  std::atomic<bool> stop{false};
  auto worker = [&]() {
    FrameAnalyser scratch;
    for (;;) {
      int f;
      {
        std::lock_guard<std::mutex> hold(claimLock);
        if (stop.load() || nextFrame >= frames) return;
        f = nextFrame++;
        if (callbacks.progress) callbacks.progress(int((100LL * f) / frames));
      }
      AnalyseFrame(*first.work, *first.wave, f, scratch);
      if (both && f < second.work->m_frameCount) AnalyseFrame(*second.work, *second.wave, f, scratch);
      if (callbacks.cancelled && callbacks.cancelled()) stop.store(true);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  // Frames of the second pair beyond the first's are not analysed: they are
  // empty (no power) rather than whatever the arrays held.
  if (both && !stop.load() && second.work->m_frameCount > frames) {
    CWorkMemory& work = *second.work;
    const size_t from = size_t(frames) * size_t(work.BinCount());
    std::fill(work.m_standardDb.begin() + from, work.m_standardDb.end(), 0.0);
    std::fill(work.m_restoredDb.begin() + from, work.m_restoredDb.end(), 0.0);
  }
  return !stop.load();
}

void FinishCalculation(CWorkMemory& work, int threads) {
  if (!work.HasArrays()) return;
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  const int count = work.m_frameCount * work.BinCount();
  // The rows hold the frames' powers: converted where they are.
  ResultsToDb(work.m_standardDb.data(), work.m_standardDb.data(), work.m_restoredDb.data(), work.m_restoredDb.data(),
              count, threads);
  AlignRestoredLevels(work.m_standardDb.data(), work.m_restoredDb.data(), work.m_frameCount, work.BinCount(),
                      work.m_senseMode != 0, threads);
}

}  // namespace kivrel
