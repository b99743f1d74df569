#include <gtest/gtest.h>

#include <cstdint>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"

using namespace kivrel;

TEST(WorkMemory, GeometryMustFitTheBlock) {
  CWorkMemory work;
  ASSERT_EQ(work.SetGeometry(2048, 441000, 0, 512, 858), 0);
  EXPECT_EQ(work.m_spanLength, 440832);
  EXPECT_EQ(work.m_standardDb.size(), 858u * 1024u);
  EXPECT_EQ(work.m_spanSamples.size(), 440832u);
  // One frame more does not fit; the old geometry stays.
  EXPECT_EQ(work.SetGeometry(2048, 441000, 0, 512, 859), 2);
  EXPECT_EQ(work.m_frameCount, 858);
  EXPECT_EQ(work.m_standardDb.size(), 858u * 1024u);
  // Geometries that cannot run are refused too.
  EXPECT_EQ(work.SetGeometry(3000, 441000, 0, 512, 10), 2);
  EXPECT_EQ(work.SetGeometry(2048, 441000, 0, 0, 10), 2);
  EXPECT_EQ(work.SetGeometry(2048, 441000, 0, 512, 0), 2);
}

TEST(WorkMemory, BandGeometryBySenseMode) {
  struct Case {
    int n, mode, size, first, last;
  } cases[] = {{256, 1, 32, 1, 15}, {512, 1, 64, 1, 31}, {4096, 1, 64, 1, 31}, {256, 0, 4, 0, 1}, {4096, 0, 4, 0, 1}};
  for (const Case& c : cases) {
    CWorkMemory work;
    ASSERT_EQ(work.SetGeometry(c.n, 441000, c.mode, 512, 10), 0);
    EXPECT_EQ(work.m_bandFftSize, c.size) << c.n << " mode " << c.mode;
    EXPECT_EQ(work.m_bandFirst, c.first);
    EXPECT_EQ(work.m_bandLast, c.last);
  }
}

TEST(WorkMemory, FitFrameCount) {
  int frames = 2000;
  EXPECT_EQ(FitFrameCount(4096, 441000, 512, frames), 0);
  EXPECT_EQ(frames, 853);
  frames = 100;  // fits already: unchanged
  EXPECT_EQ(FitFrameCount(4096, 441000, 512, frames), 0);
  EXPECT_EQ(frames, 100);
  frames = 2000;  // would become 9
  EXPECT_EQ(FitFrameCount(4096, 9000, 512, frames), 2);
  EXPECT_EQ(frames, 2000);
}

TEST(WorkMemory, SpanCopyReadsOutsideTheBlockAsZero) {
  CWorkMemory work;
  ASSERT_EQ(work.SetGeometry(256, 1000, 0, 100, 5), 0);  // span 656
  std::vector<double> block(1000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = double(i);
  work.CopySpan(block, 344);
  EXPECT_EQ(work.m_spanSamples.front(), 344);
  EXPECT_EQ(work.m_spanSamples.back(), 999);
  work.CopySpan(block, 400);
  EXPECT_EQ(work.m_spanSamples.back(), 0);
}

TEST(WorkMemory, AbsurdGeometryIsAnAllocationFailure) {
  CWorkMemory work;
  ASSERT_EQ(work.SetGeometry(4096, 441000, 0, 512, 853), 0);
  // 32768-point frames every sample: tens of gigabytes of results.
  EXPECT_EQ(work.SetGeometry(32768, 441000, 0, 1, 400000), 1);
  EXPECT_FALSE(work.HasArrays());
  EXPECT_EQ(work.m_frameCount, 0);
}

TEST(LargeArray, BlocksAroundTheMappingSizeHoldEveryValue) {
  // Below 2 MB from the heap, from 2 MB on a mapping of its own that starts on
  // a huge-page boundary: every element must be writable and keep its value.
  constexpr size_t kTwoMegabytes = size_t(2) << 20;
  for (size_t n : {size_t(1), kTwoMegabytes / 8 - 1, kTwoMegabytes / 8, kTwoMegabytes / 8 + 1, size_t(441000),
                   size_t(853) * 2048 + 3}) {
    LargeArray a(n, 1.5);
    ASSERT_EQ(a.size(), n);
    if (n * sizeof(double) >= kTwoMegabytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % kTwoMegabytes, 0u) << n;
    }
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], 1.5) << n << " at " << i;
    for (size_t i = 0; i < n; ++i) a[i] = double(i);
    a.resize(n + 1000);  // a new block: the values move with it
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], double(i)) << n << " at " << i;
    a.assign(n, 0.0);
    EXPECT_EQ(a.back(), 0.0);
  }
}
