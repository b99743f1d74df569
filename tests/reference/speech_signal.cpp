/*
 * Synthesises test signals from options alone. MakeTimeline first lays out phrases, syllables and
 * pauses as per-sample envelopes and vowel indices; MakeSpeechSignal then runs a harmonic source
 * through the resonators, shapes it with those envelopes, scales it and adds background. One
 * Random serves both stages in turn, so adding, dropping or reordering a draw changes what follows
 * it. The synthesis takes its pitch from SpeechPitchAt, so a pitch track can be checked against
 * the very curve that was used. HarmonicTone stands apart and draws no random numbers.
 */
#include "speech_signal.h"

#include <algorithm>
#include <cmath>

namespace kivrel::reference {

namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: the same numbers on every platform and library.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The shift keeps 53 bits, which a double holds exactly, so rounding cannot lift the result to
  // 1.
  double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double Gaussian() {
    // Uniform() can return 0 but not 1; taking it from 1 keeps the logarithm away from 0.
    const double u = 1.0 - Uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * Uniform());
  }

 private:
  uint64_t m_state;
};

// A two-pole resonator with unit gain at 0 Hz; its coefficients may move from
// sample to sample.
class Resonator {
 public:
  double Step(double x, double freqHz, double bandwidthHz, int sampleRate) {
    const double r = std::exp(-kPi * bandwidthHz / sampleRate);
    const double b = 2 * r * std::cos(2 * kPi * freqHz / sampleRate);
    const double c = -r * r;
    const double y = (1 - b - c) * x + b * m_y1 + c * m_y2;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
  }

 private:
  double m_y1 = 0, m_y2 = 0;
};

struct Vowel {
  double f1, f2, f3;
};
// The first entry is also where the formants start and what they drift towards in pauses, since
// the timeline's vowel index is 0 there.
constexpr Vowel kVowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480}, {300, 870, 2240},
                             {660, 1720, 2410}, {490, 1350, 1690}, {640, 1190, 2390}, {440, 1020, 2240}};

// Where the signal speaks: 0 in pauses, a syllable-shaped level in phrases.
struct Timeline {
  std::vector<float> voiced;     // voiced amplitude envelope
  std::vector<float> fricative;  // fricative burst envelope
  std::vector<uint8_t> vowel;    // vowel target per sample
};

Timeline MakeTimeline(const SpeechSignalOptions& o, Random& random) {
  const int n = o.samples, rate = o.sampleRate;
  Timeline line;
  line.voiced.assign(size_t(n), 0.f);
  line.fricative.assign(size_t(n), 0.f);
  line.vowel.assign(size_t(n), 0);
  int pos = int(random.Between(0.05, 0.15) * rate);  // a short lead-in pause
  while (pos < n) {
    const int phraseEnd = std::min(n, pos + int(random.Between(1.0, 2.2) * rate));
    while (pos < phraseEnd) {
      // The last syllable of a phrase is cut to what is left of it, so it can be far shorter than
      // 0.15 s.
      const int length = std::min(phraseEnd - pos, int(random.Between(0.15, 0.3) * rate));
      const uint8_t vowel = uint8_t(random.Next() % (sizeof(kVowels) / sizeof(kVowels[0])));
      const bool fricative = random.Uniform() < 0.3;
      const int burst = fricative ? int(random.Between(0.04, 0.08) * rate) : 0;
      const double loudness = random.Between(0.5, 1.0);
      for (int i = 0; i < length; ++i) {
        const double x = double(i) / length;
        // Voicing swells after the burst and dips between syllables.
        const double onset = burst > 0 ? std::clamp((i - 0.6 * burst) / (0.4 * burst), 0.0, 1.0) : 1.0;
        // The sine term runs from 0.12 at the syllable's edges to 1 in the middle. With a burst of
        // 2000 samples, onset holds voicing at 0 up to sample 1200 and reaches 1 at sample 2000.
        line.voiced[size_t(pos + i)] = float(loudness * onset * (0.12 + 0.88 * std::sin(kPi * x)));
        if (i < burst) line.fricative[size_t(pos + i)] = float(0.25 * std::sin(kPi * i / burst));
        line.vowel[size_t(pos + i)] = vowel;
      }
      pos += length;
    }
    // Fade the phrase out so the resonators do not ring into the pause.
    const int fade = std::min(pos, int(0.02 * rate));
    // At 44100 Hz this covers the last 882 samples, and may reach back past a short final
    // syllable. The factor starts at 1 and ends at 1/882, not 0, so faded samples do not count as
    // a pause later.
    for (int i = 0; i < fade; ++i) line.voiced[size_t(pos - fade + i)] *= float(1.0 - double(i) / fade);
    pos += int(random.Between(0.2, 0.45) * rate);
  }
  return line;
}

}  // namespace

double SpeechPitchAt(const SpeechSignalOptions& o, int i) {
  const double t = double(i) / o.sampleRate;
  // Seeds that differ by a multiple of 1000 share the same pitch curve.
  const double phase = double(o.seed % 1000) * 0.01;
  return 195 + 105 * std::sin(2 * kPi * 0.45 * t + 0.8 * std::sin(2 * kPi * 0.13 * t) + phase);
}

std::vector<double> MakeSpeechSignal(const SpeechSignalOptions& o) {
  const int n = std::max(0, o.samples), rate = o.sampleRate;
  Random random(o.seed);
  const Timeline line = MakeTimeline(o, random);

  std::vector<double> voice(size_t(n), 0.0);
  Resonator formant[3], hiss;
  double phi = 0;
  double f1 = kVowels[0].f1, f2 = kVowels[0].f2, f3 = kVowels[0].f3;
  const double glide = 1 - std::exp(-1.0 / (0.03 * rate));  // formants move with a 30 ms lag
  constexpr int kMaxHarmonic = 64;
  for (int i = 0; i < n; ++i) {
    const double f0 = SpeechPitchAt(o, i);
    // Phase is summed step by step because f0 changes with each sample; computing it as f0 times
    // time would make the pitch wrong as it glides.
    phi += 2 * kPi * f0 / rate;
    if (phi > 2 * kPi) phi -= 2 * kPi;
    // Harmonics falling as 1/k, tapered off between 4 and 5.5 kHz.
    double source = 0, sPrev = 0, sCur = std::sin(phi);
    // sin((k+1)phi) = 2cos(phi)sin(k phi) - sin((k-1)phi), so one sine and one cosine give all
    // harmonics of the sample.
    const double twoCos = 2 * std::cos(phi);
    // At the lowest pitch, 90 Hz, the 5500 Hz limit stops the loop after k = 61, before the cap of
    // 64.
    for (int k = 1; k <= kMaxHarmonic && k * f0 < 5500; ++k) {
      const double taper = std::clamp((5500 - k * f0) / 1500, 0.0, 1.0);
      source += taper * sCur / k;
      const double next = twoCos * sCur - sPrev;
      sPrev = sCur;
      sCur = next;
    }
    const Vowel& v = kVowels[line.vowel[size_t(i)]];
    f1 += glide * (v.f1 - f1);
    f2 += glide * (v.f2 - f2);
    f3 += glide * (v.f3 - f3);
    double y = formant[0].Step(source, f1, 90, rate);
    y = formant[1].Step(y, f2, 120, rate);
    y = formant[2].Step(y, f3, 180, rate);
    // Fricatives: white noise through a broad resonance high in the band.
    const double noise = random.Gaussian();
    // The resonator passes 0 Hz unchanged, so subtracting its output cancels the lowest part of
    // the noise. The centre follows the rate when that is low: 4800 Hz at 16000.
    const double h = noise - hiss.Step(noise, std::min(6500.0, 0.3 * rate), 3000, rate);
    voice[size_t(i)] = line.voiced[size_t(i)] * y + line.fricative[size_t(i)] * h;
  }

  double largest = 0;
  for (double x : voice) largest = std::max(largest, std::fabs(x));
  // The scale is taken before background is added, so peak applies to the speech alone. An
  // all-zero voice gets scale 0 instead of a division by zero.
  const double scale = largest > 0 ? o.peak / largest : 0;
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    // Relies on exact zeros: pause samples keep the 0 that MakeTimeline filled in.
    const bool pause = line.voiced[size_t(i)] == 0 && line.fricative[size_t(i)] == 0;
    double background;
    if (pause && o.silentPauses)
      background = double(int(random.Next() % 5) - 2);
    else
      background = o.noiseRms * random.Gaussian();
    out[size_t(i)] = std::clamp(std::nearbyint(voice[size_t(i)] * scale + background), -32768.0, 32767.0);
  }
  return out;
}

// f0 must be above 0, as the harmonic loop ends only once k * f0 passes maxHz. With 440 and 4000
// it adds 9 harmonics; with f0 above maxHz it adds none and the tone is all zeros.
std::vector<double> HarmonicTone(double f0, int sampleRate, int samples, double peak, double maxHz) {
  std::vector<double> tone(static_cast<size_t>(std::max(0, samples)), 0.0);
  for (size_t i = 0; i < tone.size(); ++i)
    for (int k = 1; k * f0 <= maxHz; ++k) tone[i] += std::sin(2 * kPi * k * f0 * double(i) / sampleRate) / k;
  double largest = 0;
  for (double x : tone) largest = std::max(largest, std::fabs(x));
  for (double& x : tone) x = std::nearbyint(largest > 0 ? x * peak / largest : 0);
  return tone;
}

}  // namespace kivrel::reference
