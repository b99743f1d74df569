#include "wav_para.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kivrel {

namespace {

// File reads go through a chunk this large; the documented window read is
// m_readBufferBytes, but nothing needs it in one piece.
constexpr size_t kChunkBytes = 1 << 20;

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t ReadLe16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }
void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool ReadExactly(std::FILE* f, void* dest, size_t n) { return std::fread(dest, 1, n, f) == n; }
bool SkipBytes(std::FILE* f, long n) { return std::fseek(f, n, SEEK_CUR) == 0; }

}  // namespace

std::vector<std::string> LoadFailureMessages(int loadResult) {
  std::vector<std::string> lines;
  if (loadResult == kResultOk) return lines;
  lines.push_back("ファイルの読み込みに失敗しました。");
  if (loadResult == kResultChannels)
    lines.push_back("wavファイルのチャンネル数は1か2になるようにしてください。");
  else if (loadResult == kResultBitDepth)
    lines.push_back("wavファイルの量子化数は16になるようにしてください。");
  return lines;
}

CWavPara::CWavPara() = default;
CWavPara::CWavPara(int maxExecutionSize) : m_maxExecutionSize(maxExecutionSize) {}
CWavPara::~CWavPara() {
  FreeBuffers();
  CloseFile();
}

void CWavPara::CloseFile() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

int CWavPara::WindowFrames() const { return std::min(m_windowCapacity, m_totalSamples); }

size_t CWavPara::ReadOrZero(uint8_t* dest, size_t bytes) {
  size_t got = m_file ? std::fread(dest, 1, bytes, m_file) : 0;
  if (got < bytes) std::memset(dest + got, 0, bytes - got);
  return got;
}

bool CWavPara::AllocateBuffers() {
  try {
    m_analysisInput.assign(size_t(m_executionSize), 0.0);
    m_playSamples.assign(size_t(m_executionSize), 0);
    m_overviewLeft.assign(size_t(m_overviewCount), 0);
    m_overviewRight.assign(m_channelCount == 2 ? size_t(m_overviewCount) : 0, 0);
    // The window never needs more frames than the file has; allocating the
    // full capacity for a short clip would only waste memory.
    const size_t frames = size_t(WindowFrames());
    m_windowLeft.reset(new int16_t[std::max<size_t>(frames, 1)]);
    if (m_channelCount == 2) m_windowRight.reset(new int16_t[std::max<size_t>(frames, 1)]);
  } catch (const std::bad_alloc&) {
    FreeBuffers();
    return false;
  }
  return true;
}

void CWavPara::FreeBuffers() {
  m_analysisInput = {};
  m_playSamples = {};
  m_overviewLeft = {};
  m_overviewRight = {};
  m_windowLeft.reset();
  m_windowRight.reset();
  m_windowSamples = nullptr;
  m_overviewSamples = nullptr;
}

int CWavPara::Load(const char* path) {
  CloseFile();
  if (!path) return kResultBadInput;
  m_file = std::fopen(path, "rb");
  if (!m_file) return kResultBadInput;

  uint8_t tag[4];
  uint8_t field[4];
  if (!ReadExactly(m_file, tag, 4) || std::memcmp(tag, "RIFF", 4) != 0) return kResultBadInput;
  if (!SkipBytes(m_file, 4)) return kResultBadInput;
  if (!ReadExactly(m_file, tag, 4) || std::memcmp(tag, "WAVE", 4) != 0) return kResultBadInput;
  if (!ReadExactly(m_file, tag, 4) || std::memcmp(tag, "fmt", 3) != 0) return kResultBadInput;
  if (!SkipBytes(m_file, 4 + 2)) return kResultBadInput;  // chunk length, format tag

  if (!ReadExactly(m_file, field, 2)) return kResultBadInput;
  const int channels = ReadLe16(field);
  if (channels != 1 && channels != 2) return kResultChannels;
  m_channelCount = channels;

  if (!ReadExactly(m_file, field, 4)) return kResultBadInput;
  m_sampleRate = int(ReadLe32(field));
  if (!SkipBytes(m_file, 4 + 2)) return kResultBadInput;  // byte rate, block align
  if (!ReadExactly(m_file, field, 2)) return kResultBadInput;
  m_bitsPerSample = ReadLe16(field);
  if (m_bitsPerSample != 16) return kResultBitDepth;

  if (!ReadExactly(m_file, tag, 4) || std::memcmp(tag, "data", 4) != 0) return kResultBadInput;
  if (!ReadExactly(m_file, field, 4)) return kResultBadInput;
  const uint32_t dataBytes = ReadLe32(field);

  m_readBufferBytes = (long long)channels * m_windowCapacity * 2;
  try {
    m_readBuffer.assign(kChunkBytes, 0);
  } catch (const std::bad_alloc&) {
    return kResultBadInput;
  }

  m_totalSamples = int((dataBytes / 2) / uint32_t(channels));
  m_executionSize = std::min(m_maxExecutionSize, m_totalSamples);
  m_overviewStep = std::max(1, int(m_totalSamples / (m_windowCapacity * 0.1) + 1));
  m_windowStart = 0;
  m_overviewCount = m_totalSamples / m_overviewStep;

  FreeBuffers();
  if (!AllocateBuffers()) return kResultNoMemory;

  // One pass over the whole file: window, overview and extremes.
  const size_t frameBytes = size_t(channels) * 2;
  const size_t framesPerChunk = kChunkBytes / frameBytes;
  const int windowFrames = WindowFrames();
  int overviewStored = 0;
  int16_t maxL = 0, minL = 0, maxR = 0, minR = 0;
  int16_t* left = m_windowLeft.get();
  int16_t* right = m_windowRight.get();
  int16_t* ovL = m_overviewLeft.data();
  int16_t* ovR = m_overviewRight.data();
  bool atEnd = false;
  for (int j = 0; j < m_totalSamples;) {
    const int n = int(std::min<long long>(framesPerChunk, (long long)m_totalSamples - j));
    const uint8_t* p = m_readBuffer.data();
    if (!atEnd) {
      const size_t want = size_t(n) * frameBytes;
      atEnd = ReadOrZero(m_readBuffer.data(), want) < want;
    } else if (j >= windowFrames) {
      // Past the end of a short data chunk every remaining sample is 0:
      // account for them without walking them one by one.
      maxL = std::max<int16_t>(maxL, 0); minL = std::min<int16_t>(minL, 0);
      maxR = std::max<int16_t>(maxR, 0); minR = std::min<int16_t>(minR, 0);
      std::fill(ovL + overviewStored, ovL + m_overviewCount, int16_t(0));
      if (ovR) std::fill(ovR + overviewStored, ovR + m_overviewCount, int16_t(0));
      overviewStored = m_overviewCount;
      break;
    } else {
      std::memset(m_readBuffer.data(), 0, size_t(n) * frameBytes);
    }
    if (j == 0 && n > 0) {
      maxL = minL = ReadLe16(p);
      if (channels == 2) maxR = minR = ReadLe16(p + 2);
    }
    if (channels == 1) {
      int16_t lo = minL, hi = maxL;
      const int16_t* s = reinterpret_cast<const int16_t*>(p);
      int16_t* w = j < windowFrames ? left + j : nullptr;
      const int inWindow = w ? std::min(n, windowFrames - j) : 0;
      for (int i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, s + i, 2);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      if (inWindow > 0) std::memcpy(w, p, size_t(inWindow) * 2);
      maxL = hi;
      minL = lo;
      int first = j % m_overviewStep ? m_overviewStep - j % m_overviewStep : 0;
      for (int i = first; i < n && overviewStored < m_overviewCount; i += m_overviewStep)
        ovL[overviewStored++] = ReadLe16(p + 2 * size_t(i));
    } else {
      const int inWindow = j < windowFrames ? std::min(n, windowFrames - j) : 0;
      int16_t loL = minL, hiL = maxL, loR = minR, hiR = maxR;
      for (int i = 0; i < n; ++i) {
        const int16_t l = ReadLe16(p + 4 * size_t(i));
        const int16_t r = ReadLe16(p + 4 * size_t(i) + 2);
        loL = std::min(loL, l); hiL = std::max(hiL, l);
        loR = std::min(loR, r); hiR = std::max(hiR, r);
        if (i < inWindow) {
          left[j + i] = l;
          right[j + i] = r;
        }
      }
      minL = loL; maxL = hiL; minR = loR; maxR = hiR;
      int first = j % m_overviewStep ? m_overviewStep - j % m_overviewStep : 0;
      for (int i = first; i < n && overviewStored < m_overviewCount; i += m_overviewStep) {
        ovL[overviewStored] = ReadLe16(p + 4 * size_t(i));
        ovR[overviewStored++] = ReadLe16(p + 4 * size_t(i) + 2);
      }
    }
    j += n;
  }
  if (channels == 1) {
    m_maxSample = maxL;
    m_minSample = minL;
  } else {
    m_maxLeft = maxL; m_minLeft = minL; m_maxRight = maxR; m_minRight = minR;
    m_maxSample = maxL;
    m_minSample = minL;
  }

  m_windowSamples = m_windowLeft.get();
  m_overviewSamples = m_overviewLeft.data();
  m_fileName = path;
  m_fileNameLength = int(m_fileName.size()) + 1;
  return kResultOk;
}

void CWavPara::ReadWindow() {
  const size_t frameBytes = size_t(m_channelCount) * 2;
  if (!m_file || std::fseek(m_file, long(kHeaderBytes + (long long)frameBytes * m_windowStart), SEEK_SET) != 0) {
    // Cannot reach the samples any more: the window reads as silence rather
    // than as the samples of another stretch.
    std::fill(m_windowLeft.get(), m_windowLeft.get() + WindowFrames(), int16_t(0));
    if (m_windowRight) std::fill(m_windowRight.get(), m_windowRight.get() + WindowFrames(), int16_t(0));
    return;
  }
  const int frames = WindowFrames();
  const size_t framesPerChunk = kChunkBytes / frameBytes;
  for (int j = 0; j < frames;) {
    const int n = int(std::min<long long>(framesPerChunk, (long long)frames - j));
    const uint8_t* p = m_readBuffer.data();
    ReadOrZero(m_readBuffer.data(), size_t(n) * frameBytes);
    if (m_channelCount == 1) {
      std::memcpy(m_windowLeft.get() + j, p, size_t(n) * 2);
    } else {
      for (int i = 0; i < n; ++i) {
        m_windowLeft[j + i] = ReadLe16(p + 4 * size_t(i));
        m_windowRight[j + i] = ReadLe16(p + 4 * size_t(i) + 2);
      }
    }
    j += n;
  }
  m_windowSamples = m_windowLeft.get();
}

void CWavPara::MoveWindowOverBlock() {
  if (m_windowCapacity >= m_totalSamples) return;
  const long long blockEnd = (long long)m_startPos + m_executionSize;
  if (m_startPos >= m_windowStart && blockEnd <= (long long)m_windowStart + m_windowCapacity) return;
  long long start = (long long)m_startPos - m_windowCapacity / 2;
  if (start < 0) start = 0;
  if (start + m_windowCapacity > m_totalSamples) start = (long long)m_totalSamples - m_windowCapacity;
  m_windowStart = int(start);
  ReadWindow();
}

template <typename T, typename Convert>
void CWavPara::CopyBlock(T* dest, Convert convert) {
  if (!dest || m_executionSize <= 0) return;
  MoveWindowOverBlock();
  const int16_t* window = m_windowSamples;
  const long long frames = WindowFrames();
  for (int i = 0; i < m_executionSize; ++i) {
    // Callers keep the block inside the file; anything outside the window
    // still reads as silence instead of memory beyond it.
    const long long w = (long long)m_startPos - m_windowStart + i;
    dest[i] = (window && w >= 0 && w < frames) ? convert(window[w]) : T(0);
  }
}

void CWavPara::FillAnalysisInput() {
  CopyBlock(m_analysisInput.data(), [](int16_t v) { return double(v); });
}

void CWavPara::FillPlaySamples() {
  CopyBlock(m_playSamples.data(), [](int16_t v) { return v; });
}

int CWavPara::SetDisplayRange(int freqLow, int freqHigh, double dbLow, double dbHigh) {
  if (m_sampleRate <= 0) return kResultNoSampleRate;
  const int nyquist = m_sampleRate / 2;
  if (freqLow < 0 || freqLow > nyquist) freqLow = 0;
  if (freqHigh < 0 || freqHigh > nyquist) freqHigh = nyquist;
  if (freqHigh < freqLow) freqLow = 0;
  if (dbHigh > 0) dbHigh = 0;
  if (dbLow > dbHigh) dbLow -= 200;
  m_freqLow = freqLow;
  m_freqHigh = freqHigh;
  m_dbLow = dbLow;
  m_dbHigh = dbHigh;
  return kResultOk;
}

void CWavPara::SetSpanLength(int spanLength) {
  m_maxSpanOffset = m_executionSize - spanLength;
  m_sliderStepSamples = double(m_maxSpanOffset) / m_sliderSteps;
}

void FillCanonicalHeader(uint8_t* h, uint32_t dataBytes, int sampleRate, int channels) {
  std::memcpy(h, "RIFF", 4);
  WriteLe32(h + 4, dataBytes + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  WriteLe32(h + 16, 16);
  WriteLe16(h + 20, 1);
  WriteLe16(h + 22, uint16_t(channels));
  WriteLe32(h + 24, uint32_t(sampleRate));
  WriteLe32(h + 28, uint32_t(sampleRate) * 2);
  WriteLe16(h + 32, 2);
  WriteLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  WriteLe32(h + 40, dataBytes);
}

std::vector<uint8_t> BuildCanonicalWav(const int16_t* samples, size_t count, int sampleRate) {
  std::vector<uint8_t> image(CWavPara::kHeaderBytes + count * 2);
  FillCanonicalHeader(image.data(), uint32_t(count * 2), sampleRate);
  uint8_t* p = image.data() + CWavPara::kHeaderBytes;
  for (size_t i = 0; i < count; ++i) WriteLe16(p + 2 * i, uint16_t(samples[i]));
  return image;
}

bool WriteCanonicalWav(const std::string& path, const int16_t* samples, size_t count, int sampleRate) {
  const std::vector<uint8_t> image = BuildCanonicalWav(samples, count, sampleRate);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace kivrel
