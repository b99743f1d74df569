// Play images: the selected range of a sound (or the model's range followed by
// the take's) as a canonical one-channel WAV image in memory, scaled to full
// level when the learner asks for it.
#pragma once

#include <cstdint>
#include <vector>

namespace kivrel {

class CWavPara;

// A range of a waveform panel: start and length in samples of the analysed span.
struct PlayRange {
  int start = 0;
  int length = 0;
  int end() const { return start + length; }
  bool operator==(const PlayRange& o) const { return start == o.start && length == o.length; }
};

// Full level for "&音量調整": the loudest sample of the file becomes this.
constexpr double kFullLevel = 31130;

// 1, or kFullLevel / the file's peak (max of m_maxSample and |m_minSample|)
// when normalVolume. A silent file keeps gain 1.
double PlayGain(const CWavPara& wave, bool normalVolume);

struct PlayImage {
  std::vector<uint8_t> bytes;  // header and samples
  int firstLength = 0;         // samples of the (model's) range in the image
  int firstPlayedLength = 0;   // samples its sound takes in the image (more when slowed)
  int quietLength = 0;         // samples of quiet at the end (a pause before a repeat)
  int secondLength = 0;        // samples of the take's range (pair image)
  bool clipped = false;        // a range did not fit and was cut short
};

// Image 1: the range of the pair's execution block at its span offset, each
// sample multiplied by the gain and truncated toward zero. A range longer than
// the image's capacity plays its first kPlayImage1Samples samples; a range
// reaching beyond the block is cut at the block's end. False when nothing is left
// to play.
bool BuildPlayImage(CWavPara& wave, PlayRange range, bool normalVolume, PlayImage* image);

// Image 2: the model's range followed directly by the take's, each with the
// gain of its own file, under the model's header (its sample rate). The two
// together hold at most kPlayImage2Samples samples: the model's range first,
// the take's up to what is left. False when the image would hold no sample.
bool BuildPairPlayImage(CWavPara& model, PlayRange modelRange, CWavPara& take, PlayRange takeRange,
                        bool normalVolume, PlayImage* image);

// Appends `samples` samples of quiet to a built image.
void AppendQuiet(PlayImage* image, int sampleRate, int samples);

// Slows the first part of a built image (the model's range) to `speed` of its
// pace with the pitch kept, leaving a take's part after it as it was. False
// (image unchanged) when slowing is not available or the speed is out of range.
bool SlowFirstPart(PlayImage* image, int sampleRate, double speed);

}  // namespace kivrel
