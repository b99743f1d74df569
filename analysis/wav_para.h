// One opened WAV file: its format, a read window into the samples, a decimated
// overview of the whole file, the extreme sample values and the execution block
// that analysis and playback work on.
//
// Only the canonical layout is read: "RIFF" .. "WAVE" "fmt " with a 16-byte
// format chunk followed at once by "data", 16-bit PCM, one or two channels,
// samples from byte 44. Long files are never read whole: a window of at most
// m_windowCapacity frames is kept and re-read when the execution block leaves it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kivrel {

// Result codes shared by the analysis routines.
enum AnalysisResult : int {
  kResultOk = 0,
  kResultNoMemory = 1,
  kResultBadInput = 2,
  kResultNoSampleRate = 3,
  kResultChannels = 4,
  kResultBitDepth = 5,
};

// The log lines that go with a failed Load.
std::vector<std::string> LoadFailureMessages(int loadResult);

// Sample arrays large enough to matter are allocated on huge-page boundaries.
struct FreeDeleter {
  void operator()(void* p) const;
};
using SampleArray = std::unique_ptr<int16_t[], FreeDeleter>;
// Uninitialised array of count samples; null when it cannot be had.
SampleArray AllocateSampleArray(size_t count);

class CWavPara {
 public:
  static constexpr int kDefaultMaxExecutionSize = 441000;
  static constexpr int kWindowCapacity = 13230000;  // 300 s at 44.1 kHz
  static constexpr int kSliderSteps = 10000;
  static constexpr int kHeaderBytes = 44;

  CWavPara();
  explicit CWavPara(int maxExecutionSize);
  ~CWavPara();
  CWavPara(const CWavPara&) = delete;
  CWavPara& operator=(const CWavPara&) = delete;

  int Load(const char* path);
  void FillAnalysisInput();
  void FillPlaySamples();
  int SetDisplayRange(int freqLow, int freqHigh, double dbLow, double dbHigh);
  bool AllocateBuffers();
  void FreeBuffers();

  // Sets the span bookkeeping for a span of spanLength samples: m_maxSpanOffset
  // and m_sliderStepSamples.
  void SetSpanLength(int spanLength);
  // The sample index of the analysed span in the file.
  int SpanStartSample() const { return m_startPos + m_spanOffset; }
  bool IsLoaded() const { return m_file != nullptr; }

  // Fields, in the documented order. Arrays are owned; the raw pointers point into them.
  const int16_t* m_overviewSamples = nullptr;
  std::vector<double> m_analysisInput;
  std::vector<int16_t> m_playSamples;
  std::FILE* m_file = nullptr;
  std::vector<uint8_t> m_readBuffer;  // one chunk of interleaved file samples
  long long m_readBufferBytes = 0;     // bytes of one full window read
  const int16_t* m_windowSamples = nullptr;
  SampleArray m_windowLeft, m_windowRight;
  std::vector<int16_t> m_overviewLeft, m_overviewRight;
  int16_t m_maxSample = 0, m_minSample = 0;
  int16_t m_maxLeft = 0, m_minLeft = 0, m_maxRight = 0, m_minRight = 0;
  int m_fileNameLength = 0;
  std::string m_fileName;
  int m_maxExecutionSize = kDefaultMaxExecutionSize;
  int m_executionSize = 0;
  int m_windowCapacity = kWindowCapacity;
  int m_windowStart = 0;
  int m_overviewCount = 0;
  int m_overviewStep = 1;
  int m_startPos = 0;
  int m_totalSamples = 0;
  int m_spanOffset = 0;
  int m_maxSpanOffset = 0;
  int m_sliderSteps = kSliderSteps;
  double m_sliderStepSamples = 0;
  float m_noiseParameter = 1e-5f;
  int m_sampleRate = 0;
  int m_bitsPerSample = 0;
  int m_channelCount = 1;
  int m_freqLow = 0, m_freqHigh = 0;
  double m_dbLow = 0, m_dbHigh = 0;

  // Frames actually held in the window arrays (the window never holds more
  // than the file).
  int WindowFrames() const;

 private:
  void ScanWholeFile();
  void ScanFrames(const int16_t* values, int first, int count, void* extremes);
  void ZeroFrames(int first, void* extremes);
  void MoveWindowOverBlock();
  void ReadWindow();
  template <typename T, typename Convert>
  void CopyBlock(T* dest, Convert convert);
  void CloseFile();
  // Reads up to `bytes` bytes at the current file position; whatever the file
  // does not hold reads as zero. Returns the bytes that came from the file.
  size_t ReadOrZero(uint8_t* dest, size_t bytes);
};

// The canonical one-channel 16-bit layout: 44-byte header plus samples.
std::vector<uint8_t> BuildCanonicalWav(const int16_t* samples, size_t count, int sampleRate);
void FillCanonicalHeader(uint8_t* header44, uint32_t dataBytes, int sampleRate, int channels = 1);
// Writes the canonical layout to a file; false when the file cannot be written completely.
bool WriteCanonicalWav(const std::string& path, const int16_t* samples, size_t count, int sampleRate);

}  // namespace kivrel
