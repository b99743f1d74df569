// kivrel-cli analyze: the window's full calculation and pitch track, headless.
#include <unistd.h>

#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/analysis_setup.h"
#include "analysis/calculation.h"
#include "analysis/parameter_block.h"
#include "analysis/pitch.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "commands.h"
#ifdef KIVREL_HAVE_PNG
#include "analyze_png.h"
#endif

using namespace kivrel;

namespace {

const char kUsage[] =
    "usage: kivrel-cli analyze SOUND.wav [--start SAMPLE] [--offset SAMPLES] [--ssft N] [--hop H]\n"
    "                          [--frames F] [--mode normal|fine] [--noise NU] [--view restored|standard]\n"
    "                          [--pitch-csv OUT.csv] [--dump OUT.bin]"
#ifdef KIVREL_HAVE_PNG
    " [--png OUT.png [--width W] [--height H]]"
#endif
    "\n\n"
    "Analyses the execution block that starts at --start (default 0, at most 441000 samples long)\n"
    "with the standard and the restored method, as the window's time-frequency display does, and\n"
    "extracts the pitch track of the chosen view. Defaults are the window's: N 2048 below 22050 Hz\n"
    "else 4096, hop 512, as many frames as fit, normal mode, noise 0.0005.\n";

struct Options {
  std::string sound;
  long start = 0, offset = 0;
  long ssft = -1, hop = 512, frames = -1;
  int mode = kSenseNormal;
  double noise = 5e-4;
  bool restoredView = true;
  std::string pitchCsv, dump, png;
  long width = 1000, height = 400;
};

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli analyze: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// The longest execution block a sound is analysed in; no hop or frame count can exceed it.
constexpr long kLongestBlock = CWavPara::kDefaultMaxExecutionSize;
constexpr long kLargestSample = 0x7fffffffL;  // sample positions of a sound are 32-bit

// A whole decimal number within [low, high]; the range goes into *why otherwise.
bool TakeLong(const char* text, long low, long high, long* out, std::string* why) {
  *why = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  long value = 0;
  if (!ParseLong(text, &value) || value < low || value > high) return false;
  *out = value;
  return true;
}

// A noise parameter: a decimal number that a 32-bit float holds as it is
// given (not infinity, not a positive value that becomes 0).
bool TakeNoise(const char* text, double* out, std::string* why) {
  *why = "a decimal number from 0 to 3.4e38";
  double value = 0;
  if (!ParseReal(text, &value) || value < 0 || value > double(FLT_MAX)) return false;
  if (value > 0 && float(value) == 0.0f) return false;
  *out = value;
  return true;
}

bool TakeFrameSize(const char* text, long* out, std::string* why) {
  *why = "one of 256 512 1024 2048 4096 8192 16384 32768";
  long value = 0;
  if (!ParseLong(text, &value) || !IsValidFrameSize(value)) return false;
  *out = value;
  return true;
}

// Returns -1 when parsed, else the exit code. Every value is checked here,
// before anything is loaded: a value out of range is refused, never cut or wrapped.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.rfind("--", 0) != 0) {
      if (!o->sound.empty()) return UsageError("more than one sound given");
      o->sound = arg;
      continue;
    }
    if (i + 1 >= argc) return UsageError(arg + " needs a value");
    const char* value = argv[++i];
    bool ok = true;
    std::string why;
    if (arg == "--start") ok = TakeLong(value, 0, kLargestSample, &o->start, &why);
    else if (arg == "--offset") ok = TakeLong(value, 0, kLargestSample, &o->offset, &why);
    else if (arg == "--ssft") ok = TakeFrameSize(value, &o->ssft, &why);
    else if (arg == "--hop") ok = TakeLong(value, 1, kLongestBlock, &o->hop, &why);
    else if (arg == "--frames") ok = TakeLong(value, 1, kLongestBlock, &o->frames, &why);
    else if (arg == "--mode") {
      why = "normal or fine";
      if (!std::strcmp(value, "normal")) o->mode = kSenseNormal;
      else if (!std::strcmp(value, "fine")) o->mode = kSenseFine;
      else ok = false;
    } else if (arg == "--noise") ok = TakeNoise(value, &o->noise, &why);
    else if (arg == "--view") {
      why = "restored or standard";
      if (!std::strcmp(value, "restored")) o->restoredView = true;
      else if (!std::strcmp(value, "standard")) o->restoredView = false;
      else ok = false;
    } else if (arg == "--pitch-csv") o->pitchCsv = value;
    else if (arg == "--dump") o->dump = value;
#ifdef KIVREL_HAVE_PNG
    else if (arg == "--png") o->png = value;
    else if (arg == "--width") ok = TakeLong(value, 100, 20000, &o->width, &why);
    else if (arg == "--height") ok = TakeLong(value, 100, 20000, &o->height, &why);
#endif
    else return UsageError("unknown option " + arg);
    if (!ok) return UsageError("bad value for " + arg + ": " + value + " (" + why + ")");
  }
  if (o->sound.empty()) return UsageError("no sound given");
  return -1;
}

class ProgressBar {
 public:
  ProgressBar() : m_enabled(isatty(STDERR_FILENO)) {}
  void Show(int percent) {
    if (!m_enabled || percent == m_last) return;
    m_last = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", 40 - filled, "",
                 percent);
    std::fflush(stderr);
  }
  void Done() {
    if (m_enabled && m_last >= 0) std::fputs("\r\033[K", stderr);
  }

 private:
  bool m_enabled;
  int m_last = -1;
};

bool WriteAll(std::FILE* f, const void* data, size_t bytes) { return std::fwrite(data, 1, bytes, f) == bytes; }

template <typename T>
void AppendLe(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the hosts we build for are little-endian
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

bool WriteDump(const std::string& path, const CWorkMemory& work) {
  const int F = work.m_frameCount, B = work.BinCount();
  std::vector<uint8_t> out;
  out.reserve(16 + (size_t(F) * B * 2 + size_t(F) * 4) * 8);
  const char magic[] = "KVDUMP1\n";
  out.insert(out.end(), magic, magic + 8);
  AppendLe<int32_t>(out, F);
  AppendLe<int32_t>(out, B);
  for (double v : work.m_standardDb) AppendLe(out, v);
  for (double v : work.m_restoredDb) AppendLe(out, v);
  for (const std::vector<double>* track : {&work.m_pitchHz, &work.m_pitchLevel, &work.m_frameLevel,
                                           &work.m_pitchHarmonicLevel})
    for (double v : *track) AppendLe(out, v);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = WriteAll(f, out.data(), out.size());
  return std::fclose(f) == 0 && ok;
}

bool WritePitchCsv(const std::string& path, const CWavPara& wave, const CWorkMemory& work) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = std::fprintf(f, "time_s,pitch_hz,pitch_level,frame_level,harmonic_level\n") > 0;
  for (int i = 0; i < work.m_frameCount && ok; ++i) {
    const double t = double(wave.SpanStartSample() + (long long)i * work.m_interval) / wave.m_sampleRate;
    ok = std::fprintf(f, "%.6f,%.3f,%.6f,%.6f,%.6f\n", t, work.m_pitchHz[i], work.m_pitchLevel[i],
                      work.m_frameLevel[i], work.m_pitchHarmonicLevel[i]) > 0;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int RunAnalyzeCommand(int argc, char** argv) {
  Options o;
  const int parsed = ParseOptions(argc, argv, &o);
  if (parsed >= 0) return parsed;

  CWavPara wave;
  const int loaded = wave.Load(o.sound.c_str());
  if (loaded != kResultOk) {
    for (const std::string& line : LoadFailureMessages(loaded)) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  if (wave.m_sampleRate < 16000) std::fprintf(stderr, "too low SamplFreq to play sound.\n");
  if (o.start + wave.m_executionSize > wave.m_totalSamples)
    return UsageError("--start " + std::to_string(o.start) + " leaves less than one block before the end (" +
                      std::to_string(wave.m_totalSamples) + " samples)");

  const AnalysisDefaults defaults = DefaultsForRate(wave.m_sampleRate);
  wave.m_startPos = int(o.start);
  wave.m_spanOffset = 0;
  wave.m_noiseParameter = float(o.noise);
  if (wave.SetDisplayRange(defaults.freqLow, defaults.freqHigh, defaults.dbLow, defaults.dbHigh) != kResultOk) {
    std::fprintf(stderr, "パラメータに不整合がありました。\n");
    return 1;
  }
  const long ssft = o.ssft > 0 ? o.ssft : defaults.frameSize;
  const long frames = o.frames > 0 ? o.frames : DefaultFrameCount(wave.m_executionSize, ssft, o.hop);

  CWorkMemory work;
  const int geometry =
      frames < 1 || frames > 0x7fffffffL ? int(kResultBadInput)
                                         : work.SetGeometry(int(ssft), wave.m_executionSize, o.mode, int(o.hop),
                                                            int(frames));
  if (geometry == kResultNoMemory) {
    std::fprintf(stderr, "記憶領域の確保に失敗しました。\n");
    return 1;
  }
  if (geometry != kResultOk) {
    std::fprintf(stderr, "パラメータに不整合がありました。\n");
    std::fprintf(stderr, "(%ld frames of %ld samples every %ld do not fit into the %d-sample block)\n", frames, ssft,
                 o.hop, wave.m_executionSize);
    return 1;
  }
  wave.SetSpanLength(work.m_spanLength);
  if (o.offset > wave.m_maxSpanOffset)
    return UsageError("--offset must be at most " + std::to_string(wave.m_maxSpanOffset));
  wave.m_spanOffset = int(o.offset);
  wave.FillAnalysisInput();
  work.CopySpan(wave.m_analysisInput, wave.m_spanOffset);

  const auto began = std::chrono::steady_clock::now();
  ProgressBar bar;
  std::mutex barLock;
  CalculationCallbacks callbacks;
  callbacks.progress = [&](int percent) {
    std::lock_guard<std::mutex> hold(barLock);
    bar.Show(percent);
  };
  RunCalculationFrames({&wave, &work}, {}, callbacks);
  FinishCalculation(work);
  ExtractPitch(work, wave.m_sampleRate, o.restoredView);
  bar.Done();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  if (!o.dump.empty() && !WriteDump(o.dump, work)) {
    std::fprintf(stderr, "cannot write %s\n", o.dump.c_str());
    return 1;
  }
  if (!o.pitchCsv.empty() && !WritePitchCsv(o.pitchCsv, wave, work)) {
    std::fprintf(stderr, "cannot write %s\n", o.pitchCsv.c_str());
    return 1;
  }
#ifdef KIVREL_HAVE_PNG
  if (!o.png.empty()) {
    std::string error;
    if (RenderAnalysisPng(work, wave, o.restoredView, o.png, int(o.width), int(o.height), &error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
#endif
  int voiced = 0;
  for (double hz : work.m_pitchHz) voiced += hz > 0;
  std::printf("%s: %d frames x %d bins (N %d, hop %d, %s mode) from %.3f s to %.3f s in %.2f s; pitch in %d frames\n",
              o.sound.c_str(), work.m_frameCount, work.BinCount(), work.m_ssftSize, work.m_interval,
              work.m_senseMode ? "fine" : "normal", double(wave.SpanStartSample()) / wave.m_sampleRate,
              double(wave.SpanStartSample() + work.m_spanLength) / wave.m_sampleRate, seconds, voiced);
  return 0;
}
