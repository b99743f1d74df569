/*
 * Turns the analysis settings into one editable text of "[Key]=value" items and applies such a
 * text back to the wave and work objects. ValidateParameters finds each item by its key, converts
 * it strictly and stops at the first one that fails, with messages for the log. A changed geometry
 * or noise value makes it set up the work memory again and copy the span from offset 0; otherwise
 * the existing span stays. Accepted text is then written afresh by WriteParameterBlock, so the
 * caller gets back the values in force and not the text as typed.
 */
#include "parameter_block.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "wav_para.h"
#include "work_memory.h"

namespace kivrel {

// Keys are searched for literally, equals sign included, so each must match the spelling
// WriteParameterBlock uses; changing one side alone makes the item unreadable.
const char* const kKeySenseMode = "[SenseMode(normal or fine)]=";
const char* const kKeySsftSize = "[SsftSize]=";
const char* const kKeyInterval = "[Interval]=";
const char* const kKeyRepeatTimes = "[RepeatTimes]=";
const char* const kKeyNoiseParameter = "[NoiseParameter]=";
const char* const kKeyFreqRange = "[FreqrRnage]=";
const char* const kKeyDbRange = "[dBRnage]=";

namespace {

const char* const kMemoLineBreak = "&#xD;";

std::string Format(const char* format, ...) {
  // Longer results are cut at 255 characters, so each call formats a single item.
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. An empty search text would never finish.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string WriteParameterBlock(const CWavPara& wave, const CWorkMemory& work, int senseMode) {
  // A rate of 0 or less counts as 1, which keeps the divisions for the times in seconds defined.
  const double rate = wave.m_sampleRate > 0 ? wave.m_sampleRate : 1;
  const long span = long(SpanLength(work.m_ssftSize, work.m_interval, work.m_frameCount));
  std::string block = "    ///// wave file parameter /////     \n";
  block += Format("[SampleFreq]=%ld ", long(wave.m_sampleRate));
  block += Format("[QuantBit]=%ld ", long(wave.m_bitsPerSample));
  block += Format("[ChannelCount]=%d ", wave.m_channelCount);
  block += Format("[TotalLength]=%ld ", long(wave.m_totalSamples));
  block += Format("[TotalSec]=%0.03lf[s] ", wave.m_totalSamples / rate);
  block += "\n     ///// execution parameter /////     \n";
  block += senseMode != kSenseNormal ? "[SenseMode(normal or fine)]= fine \n" : "[SenseMode(normal or fine)]= normal \n";
  block += Format("[SsftSize]=%ld ", long(work.m_ssftSize));
  block += Format("[SsftSec]=%0.03lf[s] ", work.m_ssftSize / rate);
  block += Format("[Interval]=%ld ", long(work.m_interval));
  block += Format("[RepeatTimes]=%ld ", long(work.m_frameCount));
  block += Format("[NoiseParameter]=%12.10lf ", double(wave.m_noiseParameter));
  block += Format("[ExcutionSize]=%ld ", span);
  block += Format("[ExcutionSec]=%0.03lf[s] ", span / rate);
  block += Format("[FreqrRnage]=[%ld,%ld] ", long(wave.m_freqLow), long(wave.m_freqHigh));
  block += Format("[dBRnage]=[%.1lf,%.1lf] ", wave.m_dbLow, wave.m_dbHigh);
  return block;
}

std::string PositionText(const CWavPara& wave) {
  // The offset is relative to the start position, so the two add up to a place in the file: 44100
  // + 22050 at a rate of 44100 reads "66150 - 1.500[s]".
  const long at = long(wave.m_startPos) + wave.m_spanOffset;
  const double rate = wave.m_sampleRate > 0 ? wave.m_sampleRate : 1;
  return Format(" %ld - %0.03lf[s] ", at, at / rate) + " ";
}

std::string BlockToMemoFileForm(const std::string& block) { return ReplaceAll(block, "\n", kMemoLineBreak); }
std::string BlockFromMemoFileForm(const std::string& stored) { return ReplaceAll(stored, kMemoLineBreak, "\n"); }

bool FindParameterValue(const std::string& block, const std::string& key, std::string* value) {
  const size_t at = block.find(key);
  if (at == std::string::npos) return false;
  const size_t from = at + key.size();
  // The next bracket ends the value even when it opens a unit: "[SsftSec]=0.046[s]" yields
  // "0.046". The last item runs to the end of the text. This is also why ranges, whose values
  // begin with a bracket, need FindParameterRange.
  const size_t to = block.find('[', from);
  *value = Trim(block.substr(from, to == std::string::npos ? std::string::npos : to - from));
  return true;
}

bool FindParameterRange(const std::string& block, const std::string& key, std::string* low, std::string* high) {
  const size_t at = block.find(key);
  if (at == std::string::npos) return false;
  const size_t from = at + key.size();
  const size_t close = block.find(']', from);
  if (close == std::string::npos) return false;
  // Cutting at the first closing bracket keeps the comma search from reaching into a later item. "
  // [100, 8000]" yields "100" and "8000"; without an opening bracket or comma the outputs stay
  // untouched.
  const std::string range = Trim(block.substr(from, close + 1 - from));
  const size_t open = range.find('[');
  const size_t comma = range.find(',', open == std::string::npos ? 0 : open);
  const size_t end = range.find(']', comma == std::string::npos ? 0 : comma);
  if (open == std::string::npos || comma == std::string::npos || end == std::string::npos) return false;
  *low = Trim(range.substr(open + 1, comma - open - 1));
  *high = Trim(range.substr(comma + 1, end - comma - 1));
  return true;
}

bool ParseLong(const std::string& text, long* value) {
  // strtol would skip leading white space, so it is refused here. The end check below refuses
  // trailing text such as "12abc", and errno catches numbers too large for a long.
  if (text.empty() || IsSpace(text[0])) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  *value = v;
  return true;
}

bool ParseReal(const std::string& text, double* value) {
  if (text.empty() || IsSpace(text[0])) return false;
  // Decimal numbers only: no hexadecimal floats, infinities or NaNs.
  for (char c : text)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

namespace {

// Reads an int-sized item; false when it is missing or not a number.
bool ReadInt(const std::string& block, const char* key, int* out) {
  std::string text;
  long v = 0;
  if (!FindParameterValue(block, key, &text) || !ParseLong(text, &v)) return false;
  // Checked before narrowing to int, so an oversized number is refused instead of wrapping. The
  // limits are symmetric, which also excludes -2147483648.
  if (v < -2147483647L || v > 2147483647L) return false;
  *out = int(v);
  return true;
}

}  // namespace

ValidationOutcome ValidateParameters(const std::string& text, const std::string& previousBlock, CWavPara& wave,
                                     CWorkMemory& work) {
  ValidationOutcome out;
  // Puts the caller's previous text back in place of the edited one. Items read before the failure
  // remain in values, which therefore mean nothing after a rejection.
  auto reject = [&](std::initializer_list<const char*> lines) {
    for (const char* line : lines) out.messages.push_back(line);
    out.kind = ValidationOutcome::kRejected;
    out.block = previousBlock;
    return out;
  };
  ParameterValues& v = out.values;
  out.messages.push_back("パラメータを確認します。");

  std::string mode;
  // Only this item may be missing, and then counts as normal. A mode that is present must be
  // exactly "normal" or "fine"; "Fine" is rejected.
  if (!FindParameterValue(text, kKeySenseMode, &mode)) {
    out.messages.push_back("not exist [SenseMode(normal or fine)].");
    out.messages.push_back("it seems old version parameter list. normal sense mode asume");
    v.senseMode = kSenseNormal;
  } else if (mode == "normal") {
    v.senseMode = kSenseNormal;
  } else if (mode == "fine") {
    v.senseMode = kSenseFine;
  } else {
    return reject({"[SenseMode]に誤りがあるようです。パラメータを戻します。"});
  }

  if (!ReadInt(text, kKeySsftSize, &v.ssftSize))
    return reject({"[Ssftsize]に誤りがあるようです。パラメータを戻します。"});
  if (!IsValidFrameSize(v.ssftSize))
    return reject({"[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 ",
                   " 8192 16384 32768 のいずれかにしてください。パラメータを戻します。"});
  // A hop or frame count below 1 would give no frames (or a division by zero
  // when fitting them): they are as wrong as text that is not a number.
  if (!ReadInt(text, kKeyInterval, &v.interval) || v.interval < 1)
    return reject({"[Interval]に誤りがあるようです。パラメータを戻します。"});
  if (!ReadInt(text, kKeyRepeatTimes, &v.repeatTimes) || v.repeatTimes < 1)
    return reject({"[RepeatTimes]に誤りがあるようです。パラメータを戻します。"});
  std::string noiseText;
  if (!FindParameterValue(text, kKeyNoiseParameter, &noiseText) || !ParseReal(noiseText, &v.noise))
    return reject({"[NoiseParameter]に誤りがあるようです。パラメータを戻します。"});

  std::string low, high;
  const bool haveFreq = FindParameterRange(text, kKeyFreqRange, &low, &high);
  long freqLow = 0, freqHigh = 0;
  // A missing range is reported as a wrong lower bound. Both bounds must be converted before the
  // dB range is looked up, because that reuses low and high.
  if (!haveFreq || !ParseLong(low, &freqLow) || freqLow < -2147483647L || freqLow > 2147483647L)
    return reject({"[FreqrRnage]の下限値に誤りがあるようです。パラメータを戻します。"});
  if (!ParseLong(high, &freqHigh) || freqHigh < -2147483647L || freqHigh > 2147483647L)
    return reject({"[FreqrRnage]の上限値に誤りがあるようです。パラメータを戻します。"});
  const bool haveDb = FindParameterRange(text, kKeyDbRange, &low, &high);
  if (!haveDb || !ParseReal(low, &v.dbLow))
    return reject({"[dBRnage]の下限値に誤りがあるようです。パラメータを戻します。"});
  if (!ParseReal(high, &v.dbHigh))
    return reject({"[dBRnage]の上限値に誤りがあるようです。パラメータを戻します。"});

  // SetDisplayRange works on wave itself, so the old bounds are kept to undo a refused change and,
  // later, to detect an accepted one.
  const int oldFreqLow = wave.m_freqLow, oldFreqHigh = wave.m_freqHigh;
  const double oldDbLow = wave.m_dbLow, oldDbHigh = wave.m_dbHigh;
  if (wave.SetDisplayRange(int(freqLow), int(freqHigh), v.dbLow, v.dbHigh) != kResultOk) {
    wave.m_freqLow = oldFreqLow;
    wave.m_freqHigh = oldFreqHigh;
    wave.m_dbLow = oldDbLow;
    wave.m_dbHigh = oldDbHigh;
    return reject({"[FreqrRnage]か[dBRnage]に不整合がありました。パラメータを戻します。"});
  }
  out.messages.push_back("パラメータを確認しました。");
  v.freqLow = wave.m_freqLow;
  v.freqHigh = wave.m_freqHigh;
  v.dbLow = wave.m_dbLow;
  v.dbHigh = wave.m_dbHigh;
  out.rangesChanged = v.freqLow != oldFreqLow || v.freqHigh != oldFreqHigh || v.dbLow != oldDbLow ||
                      v.dbHigh != oldDbHigh;

  if (FitFrameCount(v.ssftSize, wave.m_executionSize, v.interval, v.repeatTimes) != kResultOk)
    return reject({"[ExcutionSize]が所定のサイズを超えました。パラメータを戻します。"});

  const float oldNoise = wave.m_noiseParameter;
  wave.m_noiseParameter = float(v.noise);
  // Compared after narrowing to float: the parsed double 0.1 differs from the float 0.1, so
  // comparing the double would report a change on unchanged text.
  const bool noiseChanged = wave.m_noiseParameter != oldNoise;
  const bool geometryChanged = (v.senseMode != 0) != (work.m_senseMode != 0) || v.ssftSize != work.m_ssftSize ||
                               v.interval != work.m_interval || v.repeatTimes != work.m_frameCount;

  if (geometryChanged || noiseChanged) {
    out.kind = ValidationOutcome::kAcceptedNewGeometry;
    // On failure the kind stays kAcceptedNewGeometry, so callers must test allocationFailed before
    // they analyse anything.
    if (work.SetGeometry(v.ssftSize, wave.m_executionSize, v.senseMode, v.interval, v.repeatTimes) != kResultOk) {
      out.messages.push_back("記憶領域の確保に失敗しました。");
      out.allocationFailed = true;
      out.block = previousBlock;
      return out;
    }
    // The length comes from work, so this has to follow SetGeometry. The offset is reset before
    // CopySpan uses it, and the span starts at the beginning of the input again.
    wave.SetSpanLength(work.m_spanLength);
    wave.m_spanOffset = 0;
    work.CopySpan(wave.m_analysisInput, wave.m_spanOffset);
    if (!noiseChanged) out.messages.push_back("need re-calculation memory " + PositionText(wave) + " moved.");
  } else {
    out.kind = ValidationOutcome::kAccepted;
    wave.SetSpanLength(work.m_spanLength);
  }
  out.block = WriteParameterBlock(wave, work, v.senseMode);
  return out;
}

}  // namespace kivrel
