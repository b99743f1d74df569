// Any bytes as a WAV file: loading and filling the block must not crash, hang
// or read outside the arrays.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/wav_para.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kivrel-fuzz-wav-" + std::to_string(getpid()) + ".wav";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CWavPara wave(4096);
  if (wave.Load(path.c_str()) == kResultOk) {
    wave.m_startPos = wave.m_totalSamples - wave.m_executionSize;
    wave.FillAnalysisInput();
    wave.m_startPos = 0;
    wave.FillPlaySamples();
    wave.SetDisplayRange(0, 8000, -160, 0);
  }
  return 0;
}
