// kivrel-cli analyze: the window's full calculation and pitch track, headless.
#include <unistd.h>

#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/analysis_setup.h"
#include "analysis/calculation.h"
#include "analysis/parameter_block.h"
#include "analysis/pitch.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "cli_options.h"
#include "commands.h"

using namespace kivrel;
using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli analyze SOUND.wav [--start SAMPLE] [--offset SAMPLES] [--ssft N] [--hop H]\n"
    "                          [--frames F] [--mode normal|fine] [--noise NU] [--view restored|standard]\n"
    "                          [--pitch-csv OUT.csv] [--dump OUT.bin] [--threads N]"
    " [--png OUT.png [--width W] [--height H]]"
    "\n"
    "       kivrel-cli analyze SOUND.wav --all [--pitch-csv OUT.csv] [options]\n\n"
    "Analyses the execution block that starts at --start (default 0, at most 441000 samples long)\n"
    "with the standard and the restored method, as the window's time-frequency display does, and\n"
    "extracts the pitch track of the chosen view. Defaults are the window's: N 2048 below 22050 Hz\n"
    "else 4096, hop 512, as many frames as fit, normal mode, noise 0.0005. --all walks every block\n"
    "of the sound and writes one continuous pitch track. --threads: at most N threads (default one\n"
    "per core). Options take --opt VALUE or --opt=VALUE; an output named - is standard output.\n";

struct Options {
  std::string sound;
  long start = 0, offset = 0;
  // For ssft and frames, -1 means not given: AnalyseBlock then picks the frame size from the
  // sample rate and the count from the block length. The command line cannot produce -1, because
  // the parsers accept only positive values for both.
  long ssft = -1, hop = 512, frames = -1;
  int mode = kSenseNormal;
  double noise = 5e-4;
  bool restoredView = true;
  std::string pitchCsv, dump, png;
  long width = 1000, height = 400;
  bool widthGiven = false, heightGiven = false;
  bool all = false;
  long threads = 0;  // 0: one per core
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
  // The reason is filled in before parsing, so every refusal has its text ready. On failure *out
  // keeps its old value, here the default.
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
  // The range is tested as a double, before any conversion: converting a double beyond the float
  // range to float is undefined behaviour.
  if (!ParseReal(text, &value) || value < 0 || value > double(FLT_MAX)) return false;
  // For example 1e-50 is positive as a double but 0 as a float, so it is refused, while a plain 0
  // is accepted.
  if (value > 0 && float(value) == 0.0f) return false;
  *out = value;
  return true;
}

bool TakeFrameSize(const char* text, long* out, std::string* why) {
  *why = "one of 256 512 1024 2048 4096 8192 16384 32768";
  long value = 0;
  // The sizes in the message are written out by hand while IsValidFrameSize decides, so a change
  // to one needs a change to the other.
  if (!ParseLong(text, &value) || !IsValidFrameSize(value)) return false;
  *out = value;
  return true;
}

// Returns -1 when parsed, else the exit code. Every value is checked here,
// before anything is loaded: a value out of range is refused, never cut or wrapped.
int ParseOptions(int argc, char** argv, Options* o) {
  std::vector<Argument> args;
  std::string error;
  // The flag beside each name tells whether the option takes a value. A name added here also needs
  // a branch in the loop below: the chain has no final else, so an option without one would be
  // accepted and do nothing.
  if (!SplitArguments(argc, argv,
                      {{"--start", true}, {"--offset", true}, {"--ssft", true}, {"--hop", true},
                       {"--frames", true}, {"--mode", true}, {"--noise", true}, {"--view", true},
                       {"--pitch-csv", true}, {"--dump", true}, {"--all", false}, {"--threads", true},
                       {"--png", true}, {"--width", true}, {"--height", true}},
                      &args, &error))
    return UsageError(error);
  for (const Argument& a : args) {
    if (a.name == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!a.isOption) {
      if (!o->sound.empty()) return UsageError("more than one sound given");
      o->sound = a.value;
      continue;
    }
    const std::string& arg = a.name;
    const char* value = a.value.c_str();
    // A branch that can refuse its value sets both ok and the text in why; the single check at the
    // end of the loop turns them into the usage error.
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
    else if (arg == "--all") o->all = true;
    else if (arg == "--threads") ok = TakeLong(value, 1, 256, &o->threads, &why);
    else if (arg == "--png") o->png = value;
    else if (arg == "--width") ok = (o->widthGiven = true) && TakeLong(value, 100, 20000, &o->width, &why);
    else if (arg == "--height") ok = (o->heightGiven = true) && TakeLong(value, 100, 20000, &o->height, &why);
    if (!ok) return UsageError("bad value for " + arg + ": " + value + " (" + why + ")");
  }
  if (o->sound.empty()) return UsageError("no sound given");
  // The values are tested, not whether the option was typed, so --all --start 0 passes while --all
  // --start 1 is refused.
  if (o->all && (o->start || o->offset || !o->dump.empty() || !o->png.empty()))
    return UsageError("--all walks the whole sound: it takes no --start, --offset, --dump or --png");
  // The two flags record that the option was typed, so --width 1000 without --png is refused
  // although 1000 is the default.
  if (o->png.empty() && (o->widthGiven || o->heightGiven))
    return UsageError("--width and --height size the --png picture; there is no --png");
  // Each comparison adds 0 or 1. Two outputs on one stream would run into each other and neither
  // could be read back.
  int toStdout = IsStdout(o->pitchCsv) + IsStdout(o->dump) + IsStdout(o->png);
  if (toStdout > 1) return UsageError("only one output can go to standard output (-)");
  return -1;
}

// A one-line bar on stderr, drawn over itself with a carriage return. It has no locking of its
// own, so a caller that reports from several threads must serialise Show.
class ProgressBar {
 public:
  ProgressBar() : m_enabled(isatty(STDERR_FILENO)) {}
  void Show(int percent) {
    // Repeated percentages draw nothing, which keeps frequent callbacks cheap. The starting value
    // of -1 lets 0 be drawn, and under --all a new block's lower percentage differs from the last
    // one and is drawn again.
    if (!m_enabled || percent == m_last) return;
    m_last = percent;
    // The bar is 40 characters wide: 50 percent gives 20 marks and 20 blanks. The percentage has
    // to stay within 0 to 100, as the two widths must add up to 40.
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", 40 - filled, "",
                 percent);
    std::fflush(stderr);
  }
  void Done() {
    // Goes back to the start of the line and erases it, so the summary does not land behind the
    // bar. Nothing is sent when no bar was drawn.
    if (m_enabled && m_last >= 0) std::fputs("\r\033[K", stderr);
  }

 private:
  bool m_enabled;
  int m_last = -1;
};

bool WriteAll(std::FILE* f, const void* data, size_t bytes) { return std::fwrite(data, 1, bytes, f) == bytes; }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the dump is written as the host holds its values");

// The header and the arrays go out as they lie in memory (little-endian on
// every host we build for), each array in one write; the stream is unbuffered
// so that nothing is copied on the way.
bool WriteDump(const std::string& path, const CWorkMemory& work) {
  // The counts are copied into 32-bit integers so that each takes exactly the 4 bytes the header
  // reserves for it.
  const int32_t F = work.m_frameCount, B = work.BinCount();
  // Both factors are widened before multiplying, so the product is not limited to the range of
  // int. The check that follows keeps the writes below from reading past the end of the two large
  // arrays.
  const size_t values = size_t(F) * size_t(B);
  if (work.m_standardDb.size() < values || work.m_restoredDb.size() < values) return false;
  // Sixteen bytes: eight of signature, then the frame count at offset 8 and the bin count at
  // offset 12. With 100 frames and 1025 bins the two pictures take 1640000 bytes and the four
  // tracks 3200, so the whole dump is 1643216 bytes.
  char header[16] = "KVDUMP1\n";
  std::memcpy(header + 8, &F, 4);
  std::memcpy(header + 12, &B, 4);
  OutputFile out;
  if (!out.Open(path)) return false;
  std::FILE* f = out.Stream();
  // setvbuf has to come before the first write to the stream. Standard output is left out, since
  // it belongs to the whole process and keeps its own buffering.
  if (f != stdout) std::setvbuf(f, nullptr, _IONBF, 0);
  bool ok = WriteAll(f, header, sizeof header) && WriteAll(f, work.m_standardDb.data(), values * sizeof(double)) &&
            WriteAll(f, work.m_restoredDb.data(), values * sizeof(double));
  // The order of these tracks is part of the format: nothing in the dump names them, so a reader
  // can only tell them apart by position.
  for (const std::vector<double>* track : {&work.m_pitchHz, &work.m_pitchLevel, &work.m_frameLevel,
                                           &work.m_pitchHarmonicLevel})
    ok = ok && WriteAll(f, track->data(), size_t(F) * sizeof(double));
  if (!ok) return false;  // the temporary goes with `out`
  return out.Close();
}

const char kPitchCsvHeader[] = "time_s,pitch_hz,pitch_level,frame_level,harmonic_level";

bool WritePitchCsvRow(std::FILE* f, const CWavPara& wave, const CWorkMemory& work, int i) {
  // The frame's sample position divided by the rate: with the span at sample 0, hop 512 and 44100
  // Hz, frame 100 is at 51200 / 44100 = 1.160998 s. The product is formed in long long so that a
  // late frame does not overflow int.
  const double t = double(wave.SpanStartSample() + (long long)i * work.m_interval) / wave.m_sampleRate;
  return std::fprintf(f, "%.6f,%.3f,%.6f,%.6f,%.6f\n", t, work.m_pitchHz[i], work.m_pitchLevel[i],
                      work.m_frameLevel[i], work.m_pitchHarmonicLevel[i]) > 0;
}

bool WritePitchCsv(const std::string& path, const CWavPara& wave, const CWorkMemory& work) {
  OutputFile out;
  if (!out.Open(path)) return false;
  std::FILE* f = out.Stream();
  bool ok = std::fprintf(f, "%s\n", kPitchCsvHeader) > 0;
  // Stops at the first row that fails, and Close is then not called, so a partly written track is
  // never reported as done.
  for (int i = 0; i < work.m_frameCount && ok; ++i) ok = WritePitchCsvRow(f, wave, work, i);
  return ok && out.Close();
}

// The window's analysis of the block that starts at `start`, with its pitch
// track. Returns -1 when done, else the exit code (the message is printed).
int AnalyseBlock(const Options& o, long start, CWavPara& wave, CWorkMemory& work, ProgressBar& bar) {
  // The wave and work objects are reused from block to block under --all, so the start, offset and
  // noise are set anew on every call. The offset is zero until the span length is known and the
  // requested one can be checked.
  const AnalysisDefaults defaults = DefaultsForRate(wave.m_sampleRate);
  wave.m_startPos = int(start);
  wave.m_spanOffset = 0;
  wave.m_noiseParameter = float(o.noise);
  if (wave.SetDisplayRange(defaults.freqLow, defaults.freqHigh, defaults.dbLow, defaults.dbHigh) != kResultOk) {
    FileError(o.sound, "パラメータに不整合がありました。");
    return 1;
  }
  const long ssft = o.ssft > 0 ? o.ssft : defaults.frameSize;
  // A frame count that was not given depends on the frame size and hop, so it can only be worked
  // out now that the block length is known.
  const long frames = o.frames > 0 ? o.frames : DefaultFrameCount(wave.m_executionSize, ssft, o.hop);
  const int geometry =
      frames < 1 || frames > 0x7fffffffL ? int(kResultBadInput)
                                         : work.SetGeometry(int(ssft), wave.m_executionSize, o.mode, int(o.hop),
                                                            int(frames));
  // Running out of memory is told apart from a bad geometry, because only the latter can be cured
  // by other options; its message below lists the numbers that did not fit.
  if (geometry == kResultNoMemory) {
    FileError(o.sound, "記憶領域の確保に失敗しました。");
    return 1;
  }
  if (geometry != kResultOk) {
    FileError(o.sound, "パラメータに不整合がありました。",
              std::to_string(frames) + " frames of " + std::to_string(ssft) + " samples every " +
                  std::to_string(o.hop) + " do not fit into the " + std::to_string(wave.m_executionSize) +
                  "-sample block");
    return 1;
  }
  // SetGeometry has to come first, since it yields the span length, and the largest permitted
  // offset is only read after that length is handed to the wave.
  wave.SetSpanLength(work.m_spanLength);
  if (o.offset > wave.m_maxSpanOffset)
    return UsageError("--offset must be at most " + std::to_string(wave.m_maxSpanOffset));
  wave.m_spanOffset = int(o.offset);
  // The offset must be in place before this: the input is filled from the block, and CopySpan then
  // takes the part that starts at the offset into the work memory.
  wave.FillAnalysisInput();
  work.CopySpan(wave.m_analysisInput, wave.m_spanOffset);

  std::mutex barLock;
  CalculationCallbacks callbacks;
  callbacks.progress = [&](int percent) {
    // Held while drawing, so that callbacks arriving from different threads neither race on the
    // last percentage nor mix their output.
    std::lock_guard<std::mutex> hold(barLock);
    bar.Show(percent);
  };
  // The order matters: the frames are calculated, then finished as a whole, and only then is the
  // pitch taken from the chosen view. A thread count of 0 asks for one per core.
  RunCalculationFrames({&wave, &work}, {}, callbacks, int(o.threads));
  FinishCalculation(work);
  ExtractPitch(work, wave.m_sampleRate, o.restoredView);
  return -1;
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

int RunAnalyze(int argc, char** argv, AnalysisPngRenderer renderer) {
  Options o;
  const int parsed = ParseOptions(argc, argv, &o);
  // ParseOptions gives -1 to go on; 0 and above is an exit code, so --help ends here with 0.
  if (parsed >= 0) return parsed;
  // Tested before the sound is loaded, so a caller that passed no renderer gets this code back
  // without waiting for an analysis.
  if (!o.png.empty() && !renderer) return kAnalyzeNeedsRenderer;

  const InputPath input(o.sound, ".wav");
  if (input.Path().empty()) {
    FileError("-", "cannot read the sound", input.Error());
    return 1;
  }
  for (const std::string* out : {&o.pitchCsv, &o.dump, &o.png})
    if (!out->empty() && !IsStdout(*out)) RemoveStaleTemporariesBeside(*out);
  CWavPara wave;
  const int loaded = wave.Load(input.Path().c_str());
  if (loaded != kResultOk) {
    std::string what;
    for (const std::string& line : LoadFailureMessages(loaded)) what += (what.empty() ? "" : " ") + line;
    FileError(o.sound, what, wave.m_loadProblem);
    return 1;
  }
  // The block must fit completely: with 500000 samples and a block of 441000 the last accepted
  // start is 59000. Under --all the start is 0, so this also guarantees that the last start
  // computed below is not negative.
  if (o.start + wave.m_executionSize > wave.m_totalSamples)
    return UsageError("--start " + std::to_string(o.start) + " leaves less than one block before the end (" +
                      std::to_string(wave.m_totalSamples) + " samples)");
  // The summary is for people: on stderr when the data itself goes to stdout.
  std::FILE* summary = IsStdout(o.pitchCsv) || IsStdout(o.dump) || IsStdout(o.png) ? stderr : stdout;

  const auto began = std::chrono::steady_clock::now();
  ProgressBar bar;
  CWorkMemory work;
  if (o.all) {
    // Block after block, each starting where the frames of the one before
    // ended, so that the pitch track runs on without a gap or a repeat; the
    // last block ends at the end of the sound.
    OutputFile csvFile;
    std::FILE* csv = nullptr;
    if (!o.pitchCsv.empty()) {
      // Opened before the first block, so a path that cannot be written is reported before any
      // calculation.
      if (!csvFile.Open(o.pitchCsv)) {
        FileError(o.pitchCsv, "cannot write", ErrnoText());
        return 1;
      }
      csv = csvFile.Stream();
    }
    bool ok = !csv || std::fprintf(csv, "%s\n", kPitchCsvHeader) > 0;
    const long lastStart = long(wave.m_totalSamples) - wave.m_executionSize;
    long next = 0, written = 0;  // next block's start; first sample not yet written
    int blocks = 0, frames = 0, voiced = 0;
    for (;;) {
      // The last block is moved back to end with the sound, so it may overlap the one before. With
      // 600000 samples, blocks of 441000 and 800 frames at hop 512, the second would start at
      // 409600 but is moved to 159000.
      const long start = std::min(next, lastStart);
      const int status = AnalyseBlock(o, start, wave, work, bar);
      if (status >= 0) return status;
      ++blocks;
      for (int i = 0; i < work.m_frameCount; ++i) {
        const long sample = wave.SpanStartSample() + long(i) * work.m_interval;
        // Drops the frames that an earlier block already covered. In the example above the first
        // block's last frame is at 408704 + 384 = 409088, so the second block's frames 0 to 488
        // are skipped and frame 489, at 409368, is the next one written.
        if (sample < written) continue;
        written = sample + 1;
        ++frames;
        voiced += work.m_pitchHz[i] > 0;
        if (csv && ok) ok = WritePitchCsvRow(csv, wave, work, i);
      }
      // The loop ends because each block has at least one frame and the hop is at least 1, so the
      // next start always moves forward until it reaches the last one. A sound of exactly one
      // block is done in a single pass.
      if (start >= lastStart) break;
      next = start + long(work.m_frameCount) * work.m_interval;
    }
    bar.Done();
    // Close is called only when every row went out, and its own failure counts as a write error
    // too.
    if (csv && !(ok && csvFile.Close())) {
      FileError(o.pitchCsv, "cannot write", ErrnoText());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(summary, "%s: %d block%s, %d frames (N %d, hop %d, %s mode) over %.3f s in %.2f s; pitch in %d frames\n",
                 o.sound.c_str(), blocks, blocks == 1 ? "" : "s", frames, work.m_ssftSize, work.m_interval,
                 work.m_senseMode ? "fine" : "normal", double(wave.m_totalSamples) / wave.m_sampleRate, seconds,
                 voiced);
    return 0;
  }

  const int status = AnalyseBlock(o, o.start, wave, work, bar);
  if (status >= 0) return status;
  bar.Done();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  // The outputs are written one after the other, and the first failure ends the command; those
  // already finished stay.
  if (!o.dump.empty() && !WriteDump(o.dump, work)) {
    FileError(o.dump, "cannot write", ErrnoText());
    return 1;
  }
  if (!o.pitchCsv.empty() && !WritePitchCsv(o.pitchCsv, wave, work)) {
    FileError(o.pitchCsv, "cannot write", ErrnoText());
    return 1;
  }
  if (!o.png.empty()) {
    std::string error;
    if (renderer(work, wave, o.restoredView, o.png, int(o.width), int(o.height), &error) != 0) {
      FileError(o.png, error);
      return 1;
    }
  }
  int voiced = 0;
  // A pitch of 0 marks a frame without one, so only positive values are counted.
  for (double hz : work.m_pitchHz) voiced += hz > 0;
  std::fprintf(summary,
               "%s: %d frames x %d bins (N %d, hop %d, %s mode) from %.3f s to %.3f s in %.2f s; pitch in %d frames\n",
               o.sound.c_str(), work.m_frameCount, work.BinCount(), work.m_ssftSize, work.m_interval,
               work.m_senseMode ? "fine" : "normal", double(wave.SpanStartSample()) / wave.m_sampleRate,
               double(wave.SpanStartSample() + work.m_spanLength) / wave.m_sampleRate, seconds, voiced);
  return 0;
}
