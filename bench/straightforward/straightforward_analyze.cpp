// The straightforward analysis of tests/reference as a whole program, the
// yardstick of bench_process: loads a sound as `kivrel-cli analyze` does,
// analyses its first block with the window's defaults one frame after another
// on one thread, extracts the pitch track of the restored view and writes
// the same dump as `kivrel-cli analyze --dump`. Not installed.
//
//     straightforward_analyze SOUND.wav OUT.kvdump [normal|fine]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_setup.h"
#include "analysis/parameter_block.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "reference_engine.h"

using namespace kivrel;

namespace {

bool WriteDump(const char* path, const CWorkMemory& work) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const int32_t F = work.m_frameCount, B = work.BinCount();
  bool ok = std::fwrite("KVDUMP1\n", 1, 8, f) == 8 && std::fwrite(&F, 4, 1, f) == 1 && std::fwrite(&B, 4, 1, f) == 1;
  const size_t values = size_t(F) * size_t(B);
  ok = ok && std::fwrite(work.m_standardDb.data(), sizeof(double), values, f) == values;
  ok = ok && std::fwrite(work.m_restoredDb.data(), sizeof(double), values, f) == values;
  for (const std::vector<double>* track : {&work.m_pitchHz, &work.m_pitchLevel, &work.m_frameLevel,
                                           &work.m_pitchHarmonicLevel})
    ok = ok && std::fwrite(track->data(), sizeof(double), size_t(F), f) == size_t(F);
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "normal") && std::strcmp(argv[3], "fine"))) {
    std::fputs("usage: straightforward_analyze SOUND.wav OUT.kvdump [normal|fine]\n", stderr);
    return 2;
  }
  const int mode = argc == 4 && !std::strcmp(argv[3], "fine") ? kSenseFine : kSenseNormal;
  CWavPara wave;
  if (wave.Load(argv[1]) != kResultOk) {
    std::fprintf(stderr, "straightforward_analyze: %s: cannot load (%s)\n", argv[1], wave.m_loadProblem.c_str());
    return 1;
  }
  const AnalysisDefaults defaults = DefaultsForRate(wave.m_sampleRate);
  wave.m_startPos = 0;
  wave.m_spanOffset = 0;
  wave.m_noiseParameter = 5e-4f;
  CWorkMemory work;
  const long frames = DefaultFrameCount(wave.m_executionSize, defaults.frameSize, defaults.hop);
  if (wave.SetDisplayRange(defaults.freqLow, defaults.freqHigh, defaults.dbLow, defaults.dbHigh) != kResultOk ||
      frames < 1 ||
      work.SetGeometry(defaults.frameSize, wave.m_executionSize, mode, defaults.hop, int(frames)) != kResultOk) {
    std::fprintf(stderr, "straightforward_analyze: %s: the block cannot be analysed\n", argv[1]);
    return 1;
  }
  wave.SetSpanLength(work.m_spanLength);
  wave.FillAnalysisInput();
  work.CopySpan(wave.m_analysisInput, 0);
  reference::AnalyseFrames(work, wave, 0, work.m_frameCount);
  reference::FinishResults(work);
  reference::ExtractPitch(work, wave.m_sampleRate, true);
  if (!WriteDump(argv[2], work)) {
    std::fprintf(stderr, "straightforward_analyze: %s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
