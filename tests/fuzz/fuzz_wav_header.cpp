// Any bytes as a WAV file: walking its chunks, loading and filling the block
// must not crash, hang or read outside the arrays, wherever the block lies in
// the file; the chunk walk over the bytes in memory finds what the one over the
// file finds, and an accepted layout lies inside the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/wav_para.h"

using namespace kivrel;

namespace {

// One scratch file per fuzzing process, removed when it ends; in memory where
// the machine allows, since every input is written and read back.
struct ScratchWav {
  const std::string path = Folder() + "/kivrel-fuzz-wav-" + std::to_string(getpid()) + ".wav";
  ~ScratchWav() { std::remove(path.c_str()); }
  static std::string Folder() {
    struct stat st;
    return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                                                  : "/tmp";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchWav scratch;
  std::FILE* f = std::fopen(scratch.path.c_str(), "wb");
  if (!f) __builtin_trap();  // a run that tests nothing must not pass
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const WavLayout inMemory = ParseWavLayout(data, size, (long long)size);
  CWavPara wave(4096);
  // A window of a few blocks instead of five minutes: a header that claims a
  // long file then moves the window over the file as a long episode does,
  // without zeroing 26 MB per input.
  wave.m_windowCapacity = 3 * 4096;
  const int loaded = wave.Load(scratch.path.c_str());
  if (loaded != inMemory.result || (loaded == kResultOk) != wave.m_loadProblem.empty()) __builtin_trap();
  if (loaded == kResultOk) {
    if (wave.m_dataOffset != inMemory.dataOffset || wave.m_dataOffset < 20 || wave.m_dataOffset > (long long)size ||
        wave.m_sampleRate <= 0 || wave.m_bitsPerSample != 16)
      __builtin_trap();
    const int last = wave.m_totalSamples - wave.m_executionSize;
    for (const int start : {last, 0, last / 2, last / 3}) {
      wave.m_startPos = start;
      wave.FillAnalysisInput();
      wave.FillPlaySamples();
    }
    wave.SetDisplayRange(0, 8000, -160, 0);
  }
  return 0;
}
