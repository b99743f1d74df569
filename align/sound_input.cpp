/*
 * Loads a sound file as 16 kHz mono 16-bit samples, and holds the streaming resampler that
 * converts it. Feed queues input in m_pending; Produce computes the output samples whose input has
 * arrived, then discards input no longer reached. Finish, called once after the last Feed, yields
 * the tail. ResampleTo16k runs this over a whole buffer, while ReadSoundForAlignment runs it piece
 * by piece, or converts directly when the file is already at 16 kHz.
 */
#include "align/sound_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "platform/file_util.h"

namespace kivrel {
namespace {
constexpr int kTable = 512;  // kernel entries per input sample
}

Resampler16k::Resampler16k(int rate_Hz) {
  if (rate_Hz <= 0) rate_Hz = kAlignRate_Hz;
  m_step = static_cast<double>(rate_Hz) / kAlignRate_Hz;
  // Cut-off a little below the lower Nyquist frequency; 8 zero crossings each side.
  const double cutoff = 0.92 * std::min(1.0, 1.0 / m_step);  // in cycles per input sample * 2
  // At 48000 Hz the step is 3, the cut-off 0.92 / 3 = 0.307 and the half-width 27 input samples;
  // at 8000 Hz the cut-off stays 0.92 and the half-width is 9.
  m_half = static_cast<int>(std::ceil(8.0 / cutoff));
  const double kPi = 3.14159265358979323846;
  // Only one side is stored, as the kernel is symmetric. The two extra entries give the
  // interpolation in Kernel a right-hand neighbour at the far edge.
  m_table.resize(static_cast<size_t>(m_half) * kTable + 2);
  for (size_t k = 0; k < m_table.size(); ++k) {
    const double x = static_cast<double>(k) / kTable;  // distance in input samples
    const double sinc = x == 0 ? 1.0 : std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
    const double r = x / m_half;
    const double window = r >= 1 ? 0.0 : 0.42 + 0.5 * std::cos(kPi * r) + 0.08 * std::cos(2 * kPi * r);  // Blackman
    m_table[k] = cutoff * sinc * window;
  }
}

double Resampler16k::Kernel(double x) const {
  x = std::fabs(x) * kTable;
  const size_t k = static_cast<size_t>(x);
  if (k + 1 >= m_table.size()) return 0.0;
  const double f = x - static_cast<double>(k);
  return m_table[k] * (1 - f) + m_table[k + 1] * f;
}

void Resampler16k::Feed(const float* samples, size_t count, std::vector<int16_t>& out) {
  m_pending.insert(m_pending.end(), samples, samples + count);
  m_inputCount += static_cast<long long>(count);
  Produce(false, out);
}

void Resampler16k::Finish(std::vector<int16_t>& out) { Produce(true, out); }

void Resampler16k::Produce(bool final, std::vector<int16_t>& out) {
  // As many output samples as the input holds whole, the last ones once the
  // input has ended.
  const unsigned long long total = static_cast<unsigned long long>(static_cast<double>(m_inputCount) / m_step);
  while (true) {
    if (final && m_next >= total) break;
    const double centre = static_cast<double>(m_next) * m_step;
    const long long base = static_cast<long long>(std::floor(centre));
    // Waits for the rightmost input under the kernel, so an output does not depend on where the
    // input was cut. With a half-width of 27 the first output needs 28 samples.
    if (!final && base + m_half >= m_inputCount) break;
    // Clipped to input that exists: what lies before the start or, on the final run, past the end
    // counts as silence.
    const long long first = std::max(0LL, base - m_half + 1);
    const long long last = std::min(m_inputCount - 1, base + m_half);
    double sum = 0;
    for (long long i = first; i <= last; ++i)
      sum += m_pending[static_cast<size_t>(i - m_pendingStart)] * Kernel(centre - static_cast<double>(i));
    // Filtering can overshoot full scale, so the value is clamped before it is narrowed to 16
    // bits.
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(sum * 32767.0), -32768L, 32767L)));
    ++m_next;
  }
  // Input no later output sample reaches back to.
  const long long keepFrom = static_cast<long long>(std::floor(static_cast<double>(m_next) * m_step)) - m_half + 1;
  if (keepFrom > m_pendingStart) {
    const long long drop = std::min<long long>(keepFrom - m_pendingStart, static_cast<long long>(m_pending.size()));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(drop));
    // Moves by exactly what was erased, which keeps the index i - m_pendingStart right in the sum
    // above.
    m_pendingStart += drop;
  }
}

std::vector<int16_t> ResampleTo16k(const std::vector<float>& samples, int rate_Hz) {
  std::vector<int16_t> out;
  if (rate_Hz <= 0 || samples.empty()) return out;
  Resampler16k resampler(rate_Hz);
  resampler.Feed(samples.data(), samples.size(), out);
  resampler.Finish(out);
  return out;
}

AlignSound ReadSoundForAlignment(const std::string& path, double maxSeconds, const ReadProgress& progress) {
  AlignSound sound;
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) {
    sound.error = "cannot open " + path;
    return sound;
  }
  SF_INFO info{};
  // The last argument hands the descriptor to libsndfile, so sf_close closes it too.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, 1);
  if (!file) {
    sound.error = std::string("not a sound file Kivrel can read: ") + sf_strerror(nullptr);
    return sound;
  }
  // The rate is tested first, so the division cannot be by zero. The length limit also bounds the
  // memory reserved below.
  if (info.samplerate < 8000 || info.channels < 1 || info.channels > 8 ||
      static_cast<double>(info.frames) / info.samplerate > maxSeconds) {
    sf_close(file);
    sound.error = "sound rate, channels or length out of range";
    return sound;
  }
  // Read, mixed to one channel and resampled a piece at a time.
  constexpr sf_count_t kPiece = 65536;
  const bool resample = info.samplerate != kAlignRate_Hz;
  Resampler16k resampler(info.samplerate);
  sound.samples.reserve(static_cast<size_t>(static_cast<double>(info.frames) * kAlignRate_Hz / info.samplerate) + 16);
  std::vector<float> chunk(static_cast<size_t>(kPiece) * static_cast<size_t>(info.channels));
  std::vector<float> mono(static_cast<size_t>(kPiece));
  long long done = 0;
  while (done < info.frames) {
    const sf_count_t got = sf_readf_float(file, chunk.data(), kPiece);
    // A file that ends before its stated frame count stops here without an error; the length
    // reported is then that of the frames read.
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      float sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += chunk[static_cast<size_t>(f) * info.channels + c];
      mono[static_cast<size_t>(f)] = sum / static_cast<float>(info.channels);
    }
    if (resample) {
      resampler.Feed(mono.data(), static_cast<size_t>(got), sound.samples);
    } else {
      for (sf_count_t f = 0; f < got; ++f)
        sound.samples.push_back(
            static_cast<int16_t>(std::clamp(std::lround(mono[static_cast<size_t>(f)] * 32767.0f), -32768L, 32767L)));
    }
    done += got;
    if (progress && !progress(static_cast<double>(done) / static_cast<double>(std::max<sf_count_t>(1, info.frames)))) {
      sf_close(file);
      sound.samples = {};
      sound.error = "cancelled";
      return sound;
    }
  }
  sf_close(file);
  // The last outputs are still waiting for input to their right; without this call the end of the
  // sound would be missing.
  if (resample) resampler.Finish(sound.samples);
  sound.seconds = static_cast<double>(done) / info.samplerate;
  sound.ok = true;
  return sound;
}

}  // namespace kivrel
