// The sound as the aligner hears it: the whole file mixed to one channel and
// resampled to 16 kHz, the rate of the acoustic model. The file is read and
// resampled in pieces, so only the 16 kHz result is held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kivrel {

inline constexpr int kAlignRate_Hz = 16000;

// Linear-phase low-pass resampling (windowed sinc) of one channel, fed piece
// by piece: the output is the same however the input is cut up.
class Resampler16k {
 public:
  explicit Resampler16k(int rate_Hz);
  // Appends what the samples so far complete to `out`.
  void Feed(const float* samples, size_t count, std::vector<int16_t>& out);
  // Appends the rest, as though the sound were followed by silence.
  void Finish(std::vector<int16_t>& out);

 private:
  void Produce(bool final, std::vector<int16_t>& out);
  double Kernel(double x) const;
  double m_step = 1;                // input samples per output sample
  int m_half = 0;                   // kernel half-width, in input samples
  std::vector<double> m_table;      // the kernel, tabulated finely
  std::vector<float> m_pending;     // input not yet used up
  long long m_pendingStart = 0;     // input index of m_pending[0]
  long long m_inputCount = 0;       // input samples fed so far
  unsigned long long m_next = 0;    // next output sample
};

// The whole of one channel at once.
std::vector<int16_t> ResampleTo16k(const std::vector<float>& samples, int rate_Hz);

struct AlignSound {
  bool ok = false;
  std::string error;             // why the file could not be read, in English
  std::vector<int16_t> samples;  // 16 kHz, mono
  double seconds = 0;            // length of the original
};

// Fraction of the file read (0..1), after every piece of about a second and
// a half; false stops the reading (the result then says "cancelled").
using ReadProgress = std::function<bool(double fraction)>;

// Reads a sound file (WAV and the other formats libsndfile knows) of at most
// `maxSeconds`.
AlignSound ReadSoundForAlignment(const std::string& path, double maxSeconds = 4 * 3600.0,
                                 const ReadProgress& progress = {});

}  // namespace kivrel
