#include "wav_para.h"

#include "platform/file_util.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kivrel {

namespace {

// File reads go through a chunk this large; the documented window read is
// m_readBufferBytes, but nothing needs it in one piece.
constexpr size_t kChunkBytes = 1 << 20;
// The window is read in pieces of this many frames (two megabytes of one
// channel: one huge page), and at most kWindowPiecesKept pieces are held.
constexpr int kWindowPieceFrames = 1 << 20;
constexpr int kWindowPiecesKept = 6;
constexpr size_t kHugePage = size_t(2) << 20;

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

// Running extremes over interleaved values, eight lanes at a time (n a
// multiple of 8): lane k of lanesLo/lanesHi covers values k, k + 8, ...
void UpdateExtremes(const int16_t* values, size_t n, int16_t* lanesLo, int16_t* lanesHi) {
  typedef int16_t Lanes __attribute__((vector_size(16)));
  Lanes lo, hi;
  std::memcpy(&lo, lanesLo, sizeof lo);
  std::memcpy(&hi, lanesHi, sizeof hi);
  for (size_t i = 0; i < n; i += 8) {
    Lanes v;
    std::memcpy(&v, values + i, sizeof v);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  std::memcpy(lanesLo, &lo, sizeof lo);
  std::memcpy(lanesHi, &hi, sizeof hi);
}

}  // namespace

void FreeDeleter::operator()(void* p) const { std::free(p); }

SampleArray AllocateSampleArray(size_t count) {
  // The window is written a piece of a huge page at a time; with ordinary
  // pages most of that time would go into page faults. Pieces that are given
  // back return their huge page to the system.
  const size_t bytes = std::max<size_t>(count * 2, 1);
  if (bytes < kHugePage) return SampleArray(static_cast<int16_t*>(std::malloc(bytes)));
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return SampleArray(static_cast<int16_t*>(p));
}

std::vector<std::string> LoadFailureMessages(int loadResult, const std::string& reason) {
  std::vector<std::string> lines;
  if (loadResult == kResultOk) return lines;
  lines.push_back("ファイルの読み込みに失敗しました。");
  if (loadResult == kResultChannels)
    lines.push_back("wavファイルのチャンネル数は1か2になるようにしてください。");
  else if (loadResult == kResultBitDepth)
    lines.push_back("wavファイルの量子化数は16になるようにしてください。");
  if (!reason.empty()) lines.push_back(reason);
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
    m_windowLeft = AllocateSampleArray(frames);
    if (m_channelCount == 2) m_windowRight = AllocateSampleArray(frames);
    if (!m_windowLeft || (m_channelCount == 2 && !m_windowRight)) throw std::bad_alloc();
    m_windowPieceRead.assign((frames + kWindowPieceFrames - 1) / kWindowPieceFrames, 0);
    m_windowPiecesHeld = 0;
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
  m_windowPieceRead.clear();
  m_windowPiecesHeld = 0;
  m_windowSamples = nullptr;
  m_overviewSamples = nullptr;
}

namespace {

// The GUID tail shared by the standard sub-formats of the extensible header.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::string FormatTagName(int tag) {
  switch (tag) {
    case 1: return "PCM";
    case 2: return "Microsoft ADPCM";
    case 3: return "浮動小数点 (IEEE float)";
    case 6: return "A-law";
    case 7: return "μ-law";
    case 0x11: return "IMA ADPCM";
    case 0x55: return "MP3";
    default: return "形式タグ " + std::to_string(tag);
  }
}

// Reads up to n bytes at an offset; returns how many it got.
using ReadAt = size_t (*)(void* source, long long offset, uint8_t* dest, size_t n);

WavLayout WalkChunks(void* source, ReadAt readAt, long long fileSize) {
  WavLayout out;
  uint8_t head[12];
  const size_t got = fileSize > 0 ? readAt(source, 0, head, size_t(std::min<long long>(fileSize, 12))) : 0;
  if (std::memcmp(head, "RIFF", std::min<size_t>(got, 4)) != 0 ||
      (got > 8 && std::memcmp(head + 8, "WAVE", got - 8) != 0) || got == 0) {
    out.problem = "RIFF WAVE 形式のファイルではありません。";
    return out;
  }
  if (got < 12) {
    out.problem = "wavファイルのヘッダーが途中で切れています。";
    return out;
  }
  bool haveFmt = false, haveData = false;
  uint8_t fmt[40] = {};
  uint32_t fmtLength = 0;
  // Every chunk: 4-byte id, 4-byte size, the body, a pad byte after an odd
  // body. Each step moves at least 8 bytes and stops at the end of the file.
  for (long long pos = 12; pos + 8 <= fileSize && !(haveFmt && haveData);) {
    uint8_t chunk[8];
    if (readAt(source, pos, chunk, 8) != 8) break;
    const uint32_t size = ReadLe32(chunk + 4);
    const long long body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt) {
      fmtLength = size;
      const size_t want = std::min<size_t>(size, sizeof fmt);
      if (size < 16 || readAt(source, body, fmt, want) != want) {
        out.problem = "wavファイルの fmt チャンクが短すぎます。";
        return out;
      }
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      out.dataOffset = body;
      // A converter writing to a pipe cannot go back for the size and leaves
      // 0xFFFFFFFF: the samples then run to the end of the file.
      out.dataBytes = size != 0xFFFFFFFFu ? size : uint32_t(std::min<long long>(fileSize - body, 0xFFFFFFFEll));
      haveData = true;
    }
    pos = body + (long long)size + (size & 1);
  }
  if (!haveFmt) {
    out.problem = "wavファイルに fmt チャンクがありません。";
    return out;
  }
  int tag = ReadLe16(fmt) & 0xFFFF;
  if (tag == 0xFFFE) {
    // The extensible header: the real format is the sub-format GUID.
    if (fmtLength < 40) {
      out.problem = "wavファイルの拡張 fmt チャンクが短すぎます。";
      return out;
    }
    tag = std::memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) == 0 ? (ReadLe16(fmt + 24) & 0xFFFF) : -1;
  }
  out.formatTag = tag;
  out.channels = ReadLe16(fmt + 2);
  const uint32_t rate = ReadLe32(fmt + 4);
  out.bitsPerSample = ReadLe16(fmt + 14);
  if (tag != 1) {
    out.result = kResultNotPcm;
    out.problem = "wavファイルの形式が PCM ではありません (" +
                  (tag < 0 ? std::string("未知の拡張形式") : FormatTagName(tag)) + ", " +
                  std::to_string(out.bitsPerSample) + " ビット)。";
    return out;
  }
  if (out.channels != 1 && out.channels != 2) {
    out.result = kResultChannels;
    out.problem = "このファイルのチャンネル数は " + std::to_string(out.channels) + " です。";
    return out;
  }
  if (rate == 0 || rate > uint32_t(std::numeric_limits<int>::max())) {
    out.problem = "wavファイルのサンプリング周波数 (" + std::to_string(rate) + " Hz) が正しくありません。";
    return out;
  }
  out.sampleRate = int(rate);
  if (out.bitsPerSample != 16) {
    out.result = kResultBitDepth;
    out.problem = "このファイルの量子化数は " + std::to_string(out.bitsPerSample) + " です。";
    return out;
  }
  if (!haveData) {
    out.problem = "wavファイルに data チャンクがありません。";
    return out;
  }
  out.result = kResultOk;
  return out;
}

struct MemorySource {
  const uint8_t* bytes;
  size_t size;
};

}  // namespace

WavLayout ReadWavLayout(std::FILE* file, long long fileSize) {
  return WalkChunks(file,
                    [](void* source, long long offset, uint8_t* dest, size_t n) -> size_t {
                      std::FILE* f = static_cast<std::FILE*>(source);
                      if (fseeko(f, off_t(offset), SEEK_SET) != 0) return 0;
                      return std::fread(dest, 1, n, f);
                    },
                    fileSize);
}

WavLayout ParseWavLayout(const uint8_t* bytes, size_t size, long long fileSize) {
  MemorySource memory{bytes, size};
  return WalkChunks(&memory,
                    [](void* source, long long offset, uint8_t* dest, size_t n) -> size_t {
                      const MemorySource& m = *static_cast<const MemorySource*>(source);
                      if (offset < 0 || size_t(offset) >= m.size) return 0;
                      const size_t got = std::min(n, m.size - size_t(offset));
                      std::memcpy(dest, m.bytes + offset, got);
                      return got;
                    },
                    fileSize);
}

int CWavPara::Load(const char* path) {
  CloseFile();
  m_loadProblem.clear();
  if (!path) return kResultBadInput;
  // A FIFO or a device would block the open or the reads: only regular files,
  // checked on the file opened, not on the name.
  m_file = FopenRegularForReading(path);
  if (!m_file) {
    m_loadProblem = errno == EINVAL ? std::string("通常のファイルではありません。")
                                    : std::string("ファイルを開けません: ") + std::strerror(errno);
    return kResultBadInput;
  }
  struct stat st;
  long long fileSize = -1;
  if (::fstat(fileno(m_file), &st) == 0 && S_ISREG(st.st_mode)) fileSize = (long long)st.st_size;
  if (fileSize < 0) {
    m_loadProblem = "通常のファイルではありません。";
    return kResultBadInput;
  }
  const WavLayout layout = ReadWavLayout(m_file, fileSize);
  if (layout.channels == 1 || layout.channels == 2) m_channelCount = layout.channels;
  if (layout.result != kResultOk) {
    m_loadProblem = layout.problem;
    return layout.result;
  }
  const int channels = layout.channels;
  m_sampleRate = layout.sampleRate;
  m_bitsPerSample = layout.bitsPerSample;
  m_dataOffset = layout.dataOffset;
  const uint32_t dataBytes = layout.dataBytes;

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

  ScanWholeFile();

  m_windowSamples = m_windowLeft.get();
  m_overviewSamples = m_overviewLeft.data();
  m_fileName = path;
  m_fileNameLength = int(m_fileName.size()) + 1;
  return kResultOk;
}

namespace {

// Extremes of a stretch of interleaved samples, per lane of UpdateExtremes.
struct Extremes {
  int16_t lo[8], hi[8];
  bool seeded = false;
  void Seed(int16_t left, int16_t right) {
    for (int k = 0; k < 8; ++k) lo[k] = hi[k] = k % 2 ? right : left;
    seeded = true;
  }
  void Merge(const Extremes& other) {
    if (!other.seeded) return;
    if (!seeded) {
      *this = other;
      return;
    }
    for (int k = 0; k < 8; ++k) {
      lo[k] = std::min(lo[k], other.lo[k]);
      hi[k] = std::max(hi[k], other.hi[k]);
    }
  }
};

}  // namespace

// Overview and extremes for frames [first, first + count) whose interleaved
// samples are `values`.
void CWavPara::ScanFrames(const int16_t* values, int first, int count, void* extremesOut) {
  Extremes& ex = *static_cast<Extremes*>(extremesOut);
  const int channels = m_channelCount;
  if (count <= 0) return;
  if (!ex.seeded) ex.Seed(values[0], values[channels - 1]);
  // Lane parity is the channel for two-channel files because every stretch
  // starts on a frame boundary (an even value index).
  const size_t n = size_t(count) * size_t(channels);
  const size_t whole = n / 8 * 8;
  UpdateExtremes(values, whole, ex.lo, ex.hi);
  for (size_t i = whole; i < n; ++i) {
    const int k = int(i % 8);
    ex.lo[k] = std::min(ex.lo[k], values[i]);
    ex.hi[k] = std::max(ex.hi[k], values[i]);
  }
  const int step = m_overviewStep;
  for (long long j = (first + step - 1) / step * (long long)step; j < (long long)first + count; j += step) {
    const long long at = j / step;
    if (at >= m_overviewCount) break;
    const size_t i = size_t(j - first) * size_t(channels);
    m_overviewLeft[size_t(at)] = values[i];
    if (channels == 2) m_overviewRight[size_t(at)] = values[i + 1];
  }
}

// Frames [first, m_totalSamples) that the file does not hold: they read as 0.
void CWavPara::ZeroFrames(int first, void* extremesOut) {
  Extremes& ex = *static_cast<Extremes*>(extremesOut);
  if (first >= m_totalSamples) return;
  if (!ex.seeded) ex.Seed(0, 0);
  for (int k = 0; k < 8; ++k) {
    ex.lo[k] = std::min<int16_t>(ex.lo[k], 0);
    ex.hi[k] = std::max<int16_t>(ex.hi[k], 0);
  }
  const size_t from = std::min<size_t>(size_t((first + (long long)m_overviewStep - 1) / m_overviewStep),
                                       size_t(m_overviewCount));
  std::fill(m_overviewLeft.begin() + long(from), m_overviewLeft.end(), int16_t(0));
  if (!m_overviewRight.empty()) std::fill(m_overviewRight.begin() + long(from), m_overviewRight.end(), int16_t(0));
}

void CWavPara::ScanWholeFile() {
  const size_t frameBytes = size_t(m_channelCount) * 2;
  Extremes total;
  const int framesPerChunk = int(kChunkBytes / frameBytes);
  const int16_t* chunk = reinterpret_cast<const int16_t*>(m_readBuffer.data());
  fseeko(m_file, off_t(m_dataOffset), SEEK_SET);
  for (int j = 0; j < m_totalSamples;) {
    const int n = std::min(framesPerChunk, m_totalSamples - j);
    const size_t bytes = size_t(n) * frameBytes;
    const size_t got = ReadOrZero(m_readBuffer.data(), bytes);
    ScanFrames(chunk, j, n, &total);
    j += n;
    if (got < bytes) {
      // The data chunk is shorter than it says: the rest reads as silence.
      ZeroFrames(j, &total);
      break;
    }
  }
  if (!total.seeded) return;
  int16_t minL = total.lo[0], maxL = total.hi[0], minR = total.lo[1], maxR = total.hi[1];
  for (int k = 0; k < 8; ++k) {
    if (m_channelCount == 1 || k % 2 == 0) {
      minL = std::min(minL, total.lo[k]);
      maxL = std::max(maxL, total.hi[k]);
    } else {
      minR = std::min(minR, total.lo[k]);
      maxR = std::max(maxR, total.hi[k]);
    }
  }
  m_maxSample = maxL;
  m_minSample = minL;
  if (m_channelCount == 2) {
    m_maxLeft = maxL;
    m_minLeft = minL;
    m_maxRight = maxR;
    m_minRight = minR;
  }
}

// The window now starts elsewhere: nothing of it is read yet.
void CWavPara::ReadWindow() {
  for (int piece = 0; piece < int(m_windowPieceRead.size()); ++piece) DropWindowPiece(piece);
  m_windowSamples = m_windowLeft.get();
}

void CWavPara::DropWindowPiece(int piece) {
  if (!m_windowPieceRead[size_t(piece)]) return;
  m_windowPieceRead[size_t(piece)] = 0;
  --m_windowPiecesHeld;
  // Whole huge pages of a mapped window go back to the system; the piece is
  // read again from the file when a block needs it.
  const size_t first = size_t(piece) * kWindowPieceFrames;
  const size_t count = std::min<size_t>(kWindowPieceFrames, size_t(WindowFrames()) - first);
  for (int16_t* base : {m_windowLeft.get(), m_windowRight.get()}) {
    if (!base || reinterpret_cast<uintptr_t>(base) % kHugePage != 0) continue;
    const size_t bytes = (count * 2 + kHugePage - 1) / kHugePage * kHugePage;
    madvise(base + first, bytes, MADV_DONTNEED);
  }
}

void CWavPara::ReadWindowPiece(int piece) {
  const size_t frameBytes = size_t(m_channelCount) * 2;
  const int first = piece * kWindowPieceFrames;
  const int frames = std::min(kWindowPieceFrames, WindowFrames() - first);
  m_windowPieceRead[size_t(piece)] = 1;
  ++m_windowPiecesHeld;
  if (!m_file ||
      fseeko(m_file, off_t(m_dataOffset + (long long)frameBytes * ((long long)m_windowStart + first)), SEEK_SET) != 0) {
    // Cannot reach the samples any more: the window reads as silence rather
    // than as the samples of another stretch.
    std::fill(m_windowLeft.get() + first, m_windowLeft.get() + first + frames, int16_t(0));
    if (m_windowRight) std::fill(m_windowRight.get() + first, m_windowRight.get() + first + frames, int16_t(0));
    return;
  }
  const size_t framesPerChunk = kChunkBytes / frameBytes;
  for (int j = 0; j < frames;) {
    const int n = int(std::min<long long>(framesPerChunk, (long long)frames - j));
    const uint8_t* p = m_readBuffer.data();
    // Whatever the file no longer holds (a data chunk shorter than it says)
    // reads as silence.
    ReadOrZero(m_readBuffer.data(), size_t(n) * frameBytes);
    if (m_channelCount == 1) {
      std::memcpy(m_windowLeft.get() + first + j, p, size_t(n) * 2);
    } else {
      for (int i = 0; i < n; ++i) {
        m_windowLeft[size_t(first + j + i)] = ReadLe16(p + 4 * size_t(i));
        m_windowRight[size_t(first + j + i)] = ReadLe16(p + 4 * size_t(i) + 2);
      }
    }
    j += n;
  }
}

void CWavPara::EnsureWindowFrames(long long from, long long to) {
  from = std::max<long long>(from, 0);
  to = std::min<long long>(to, WindowFrames());
  if (from >= to || m_windowPieceRead.empty()) return;
  const int firstPiece = int(from / kWindowPieceFrames), lastPiece = int((to - 1) / kWindowPieceFrames);
  int missing = 0;
  for (int piece = firstPiece; piece <= lastPiece; ++piece) missing += !m_windowPieceRead[size_t(piece)];
  if (missing == 0) return;
  if (m_windowPiecesHeld + missing > kWindowPiecesKept)
    for (int piece = 0; piece < int(m_windowPieceRead.size()); ++piece)
      if (piece < firstPiece || piece > lastPiece) DropWindowPiece(piece);
  for (int piece = firstPiece; piece <= lastPiece; ++piece)
    if (!m_windowPieceRead[size_t(piece)]) ReadWindowPiece(piece);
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
  EnsureWindowFrames((long long)m_startPos - m_windowStart, (long long)m_startPos - m_windowStart + m_executionSize);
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
