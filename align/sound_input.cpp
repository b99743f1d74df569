#include "align/sound_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "platform/file_util.h"

namespace kivrel {

std::vector<int16_t> ResampleTo16k(const std::vector<float>& samples, int rate_Hz) {
  std::vector<int16_t> out;
  if (rate_Hz <= 0 || samples.empty()) return out;
  const double step = static_cast<double>(rate_Hz) / kAlignRate_Hz;  // input samples per output sample
  const size_t count = static_cast<size_t>(static_cast<double>(samples.size()) / step);
  out.resize(count);
  // Cut-off a little below the lower Nyquist frequency; 8 zero crossings each side.
  const double cutoff = 0.92 * std::min(1.0, 1.0 / step);  // in cycles per input sample * 2
  const int half = static_cast<int>(std::ceil(8.0 / cutoff));
  const double kPi = 3.14159265358979323846;
  // Kernel tabulated finely once; looked up with linear interpolation.
  const int kTable = 512;
  std::vector<double> table(static_cast<size_t>(half) * kTable + 2);
  for (size_t k = 0; k < table.size(); ++k) {
    const double x = static_cast<double>(k) / kTable;  // distance in input samples
    const double sinc = x == 0 ? 1.0 : std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
    const double r = x / half;
    const double window = r >= 1 ? 0.0 : 0.42 + 0.5 * std::cos(kPi * r) + 0.08 * std::cos(2 * kPi * r);  // Blackman
    table[k] = cutoff * sinc * window;
  }
  auto kernel = [&](double x) {
    x = std::fabs(x) * kTable;
    const size_t k = static_cast<size_t>(x);
    if (k + 1 >= table.size()) return 0.0;
    const double f = x - static_cast<double>(k);
    return table[k] * (1 - f) + table[k + 1] * f;
  };
  const long long n = static_cast<long long>(samples.size());
  for (size_t j = 0; j < count; ++j) {
    const double centre = static_cast<double>(j) * step;
    const long long first = std::max(0LL, static_cast<long long>(std::floor(centre)) - half + 1);
    const long long last = std::min(n - 1, static_cast<long long>(std::floor(centre)) + half);
    double sum = 0;
    for (long long i = first; i <= last; ++i) sum += samples[static_cast<size_t>(i)] * kernel(centre - static_cast<double>(i));
    out[j] = static_cast<int16_t>(std::clamp(std::lround(sum * 32767.0), -32768L, 32767L));
  }
  return out;
}

AlignSound ReadSoundForAlignment(const std::string& path, double maxSeconds) {
  AlignSound sound;
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) {
    sound.error = "cannot open " + path;
    return sound;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, 1);
  if (!file) {
    sound.error = std::string("not a sound file Kivrel can read: ") + sf_strerror(nullptr);
    return sound;
  }
  if (info.samplerate < 8000 || info.channels < 1 || info.channels > 8 ||
      static_cast<double>(info.frames) / info.samplerate > maxSeconds) {
    sf_close(file);
    sound.error = "sound rate, channels or length out of range";
    return sound;
  }
  std::vector<float> mono(static_cast<size_t>(info.frames));
  std::vector<float> chunk(static_cast<size_t>(65536) * info.channels);
  size_t done = 0;
  while (done < mono.size()) {
    const sf_count_t got = sf_readf_float(file, chunk.data(), 65536);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got && done < mono.size(); ++f, ++done) {
      float sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += chunk[static_cast<size_t>(f) * info.channels + c];
      mono[done] = sum / static_cast<float>(info.channels);
    }
  }
  sf_close(file);
  mono.resize(done);
  sound.seconds = static_cast<double>(done) / info.samplerate;
  sound.samples = info.samplerate == kAlignRate_Hz ? std::vector<int16_t>() : ResampleTo16k(mono, info.samplerate);
  if (info.samplerate == kAlignRate_Hz) {
    sound.samples.resize(mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
      sound.samples[i] = static_cast<int16_t>(std::clamp(std::lround(mono[i] * 32767.0f), -32768L, 32767L));
  }
  sound.ok = true;
  return sound;
}

}  // namespace kivrel
