// One opened WAV file: its format, a read window into the samples, a decimated
// overview of the whole file, the extreme sample values and the execution block
// that analysis and playback work on.
//
// Any RIFF WAVE file with 16-bit PCM samples in one or two channels is read,
// whatever other chunks (LIST, fact, cue, ...) stand around its "fmt " and
// "data" chunks, with a 16- or 18-byte format chunk or the extensible one.
// Kivrel itself writes only the canonical 44-byte layout. Long files are never
// read whole: a window of at most m_windowCapacity frames is kept and re-read
// from the data chunk when the execution block leaves it. The window's samples
// are read from the file as the blocks inside it need them, a piece at a
// time, so that its memory is only what the learner has visited.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "large_array.h"

namespace kivrel {

// Result codes shared by the analysis routines.
enum AnalysisResult : int {
  kResultOk = 0,
  kResultNoMemory = 1,
  kResultBadInput = 2,
  kResultNoSampleRate = 3,
  kResultChannels = 4,
  kResultBitDepth = 5,
  kResultNotPcm = 6,  // a WAV whose samples are not integer PCM (float, compressed)
};

// The log lines that go with a failed Load; `reason` (CWavPara::m_loadProblem)
// says what exactly is wrong with the file and follows the usual lines.
std::vector<std::string> LoadFailureMessages(int loadResult, const std::string& reason = std::string());

// Where the samples of a WAV file are and what they are, from walking its
// RIFF chunks. `result` is 0 or a Load result code, with `problem` saying why.
struct WavLayout {
  int result = 2;
  std::string problem;
  int formatTag = 0;  // 1 PCM, 3 float, ...; the sub-format for the extensible header
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  long long dataOffset = 0;  // file offset of the first sample
  uint32_t dataBytes = 0;    // as the data chunk states it
};
// Reads the layout from an open file (its position is left anywhere);
// `fileSize` bounds the chunk walk.
WavLayout ReadWavLayout(std::FILE* file, long long fileSize);
// The same over bytes in memory (the file's beginning, or all of it).
WavLayout ParseWavLayout(const uint8_t* bytes, size_t size, long long fileSize);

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
  static constexpr int kHeaderBytes = 44;  // the canonical header that Kivrel writes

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
  LargeArray m_analysisInput;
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
  // File offset of the first sample: 44 for the canonical layout, further on
  // when other chunks come first. Every read of samples seeks from here.
  long long m_dataOffset = kHeaderBytes;
  // Why the last Load failed, for the log (empty after success).
  std::string m_loadProblem;

  // Frames actually held in the window arrays (the window never holds more
  // than the file).
  int WindowFrames() const;

 private:
  void ScanWholeFile();
  void ScanFrames(const int16_t* values, int first, int count, void* extremes);
  void ZeroFrames(int first, void* extremes);
  void MoveWindowOverBlock();
  void ReadWindow();
  // Reads the window's pieces that frames [from, to) of the window lie in and
  // that are not read yet; drops the others when too many are held.
  void EnsureWindowFrames(long long from, long long to);
  void ReadWindowPiece(int piece);
  void DropWindowPiece(int piece);
  std::vector<uint8_t> m_windowPieceRead;  // per piece of the window: 1 once read
  int m_windowPiecesHeld = 0;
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
