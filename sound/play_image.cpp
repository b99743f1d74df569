/*
 * Copies 16-bit samples from a wave's play block into a byte image behind a WAV header, and
 * records how many samples each part takes. Both builders fit the range to the block and the
 * capacity first, then size the buffer, then write header and samples. AppendQuiet and
 * SlowFirstPart change a built image's size, so they write its header again. Playback times its
 * cursors by the recorded lengths, which therefore have to match the bytes.
 */
#include "sound/play_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "practice/time_stretch.h"

namespace kivrel {

namespace {

// The samples of a range as the block holds them: where they begin in
// m_playSamples and how many of the wanted ones exist.
struct BlockSlice {
  size_t first = 0;
  int length = 0;
  bool cut = false;
};

// Fits a range to the block, then to the capacity. With 10000 samples held, a span offset of 2000
// and a range of 6000 from 3000, the slice starts at 5000, has 5000 samples and is marked cut. An
// empty range gives an empty slice that is not cut.
BlockSlice SliceOf(const CWavPara& wave, PlayRange range, int capacity) {
  BlockSlice slice;
  if (range.length <= 0) return slice;
  // Reached in a pair when the model's part has used up the image: the take is dropped whole and
  // reported as cut.
  if (capacity <= 0) {
    slice.cut = true;
    return slice;
  }
  const long long first = static_cast<long long>(wave.m_spanOffset) + range.start;
  const long long held = static_cast<long long>(wave.m_playSamples.size());
  if (first < 0 || first >= held) {
    slice.cut = true;
    return slice;
  }
  long long length = std::min<long long>(range.length, held - first);
  slice.cut = length < range.length;
  if (length > capacity) {
    length = capacity;
    slice.cut = true;
  }
  slice.first = size_t(first);
  slice.length = int(length);
  return slice;
}

// The caller must have sized `out` for two bytes per sample of the slice; nothing is checked here.
void AppendScaled(const CWavPara& wave, const BlockSlice& slice, double gain, uint8_t* out) {
  const int16_t* in = wave.m_playSamples.data() + slice.first;
  for (int i = 0; i < slice.length; ++i) {
    int16_t v = in[i];
    if (gain != 1.0) {
      // Truncation toward zero, as the conversion does; the clamp only guards
      // against a peak that the file's extremes did not see.
      const double scaled = std::trunc(in[i] * gain);
      // The clamp has to precede the cast, because converting a double outside the range of
      // int16_t is undefined.
      v = int16_t(std::clamp(scaled, -32768.0, 32767.0));
    }
    // WAV stores the low byte first: -2 is 0xFFFE and is written as FE, FF.
    out[2 * i] = uint8_t(uint16_t(v));
    out[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
  }
}

}  // namespace

double PlayGain(const CWavPara& wave, bool normalVolume) {
  if (!normalVolume) return 1.0;
  // Widened to int before abs, since 32768, the magnitude of the lowest sample, does not fit in 16
  // bits. A peak of 15565 gives gain 2; a peak above kFullLevel gives a gain below 1.
  const int peak = std::max<int>(wave.m_maxSample, std::abs(int(wave.m_minSample)));
  return peak > 0 ? kFullLevel / peak : 1.0;
}

bool BuildPlayImage(CWavPara& wave, PlayRange range, bool normalVolume, PlayImage* image) {
  *image = PlayImage();
  if (range.length <= 0) return false;
  // Must come before SliceOf, which measures the range against the size of m_playSamples.
  wave.FillPlaySamples();
  const BlockSlice slice = SliceOf(wave, range, kPlayImage1Samples);
  if (slice.length <= 0) return false;
  const uint32_t dataBytes = uint32_t(slice.length) * 2;
  image->bytes.resize(CWavPara::kHeaderBytes + dataBytes);
  FillCanonicalHeader(image->bytes.data(), dataBytes, wave.m_sampleRate);
  AppendScaled(wave, slice, PlayGain(wave, normalVolume), image->bytes.data() + CWavPara::kHeaderBytes);
  image->firstLength = slice.length;
  image->firstPlayedLength = slice.length;
  image->clipped = slice.cut;
  return true;
}

bool BuildPairPlayImage(CWavPara& model, PlayRange modelRange, CWavPara& take, PlayRange takeRange,
                        bool normalVolume, PlayImage* image) {
  *image = PlayImage();
  if (modelRange.length > 0) model.FillPlaySamples();
  if (takeRange.length > 0) take.FillPlaySamples();
  const BlockSlice first = SliceOf(model, modelRange, kPlayImage2Samples);
  // The model is sliced first because its actual length, not the requested one, decides the room
  // left for the take.
  const BlockSlice second = SliceOf(take, takeRange, kPlayImage2Samples - first.length);
  const uint32_t dataBytes = uint32_t(first.length + second.length) * 2;
  // Either part may be empty; one sample in all is enough for an image.
  if (dataBytes < 2) return false;
  image->bytes.resize(CWavPara::kHeaderBytes + dataBytes);
  FillCanonicalHeader(image->bytes.data(), dataBytes, model.m_sampleRate);
  uint8_t* out = image->bytes.data() + CWavPara::kHeaderBytes;
  AppendScaled(model, first, PlayGain(model, normalVolume), out);
  AppendScaled(take, second, PlayGain(take, normalVolume), out + 2 * size_t(first.length));
  image->firstLength = first.length;
  image->firstPlayedLength = first.length;
  image->secondLength = second.length;
  image->clipped = first.cut || second.cut;
  return true;
}

void AppendQuiet(PlayImage* image, int sampleRate, int samples) {
  if (samples <= 0 || image->bytes.size() < CWavPara::kHeaderBytes) return;
  // Zero bytes are silence in signed 16-bit PCM.
  image->bytes.resize(image->bytes.size() + 2 * size_t(samples), 0);
  FillCanonicalHeader(image->bytes.data(), uint32_t(image->bytes.size() - CWavPara::kHeaderBytes), sampleRate);
  image->quietLength += samples;
}

bool SlowFirstPart(PlayImage* image, int sampleRate, double speed) {
  // Normal speed succeeds without touching the image; any other speed needs a first part to work
  // on.
  if (speed == 1.0 || image->firstLength <= 0) return speed == 1.0;
  const size_t header = CWavPara::kHeaderBytes;
  if (image->bytes.size() < header + 2 * size_t(image->firstLength)) return false;
  std::vector<short> model(size_t(image->firstLength));
  const uint8_t* in = image->bytes.data() + header;
  for (size_t i = 0; i < model.size(); ++i) model[i] = short(uint16_t(in[2 * i] | (in[2 * i + 1] << 8)));
  const std::vector<short> slowed = ChangeSpeed16(model, 1, sampleRate, speed);
  // The result goes into a separate buffer, so giving up here leaves the image as it was.
  if (slowed.empty()) return false;
  // Everything behind the first part, be it a take or quiet, moves unchanged. With 1000 samples
  // slowed to 2000 and 500 following, rest is 1000 bytes and the new data 5000.
  const size_t rest = image->bytes.size() - header - 2 * model.size();
  std::vector<uint8_t> bytes(header + 2 * slowed.size() + rest);
  FillCanonicalHeader(bytes.data(), uint32_t(bytes.size() - header), sampleRate);
  uint8_t* out = bytes.data() + header;
  for (size_t i = 0; i < slowed.size(); ++i) {
    out[2 * i] = uint8_t(uint16_t(slowed[i]));
    out[2 * i + 1] = uint8_t(uint16_t(slowed[i]) >> 8);
  }
  std::copy(image->bytes.end() - long(rest), image->bytes.end(), out + 2 * slowed.size());
  image->bytes.swap(bytes);
  // firstLength keeps the count before slowing, because the cursor moves over the range's own
  // samples while this count gives their playing time.
  image->firstPlayedLength = int(slowed.size());
  return true;
}

}  // namespace kivrel
