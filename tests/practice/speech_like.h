// A speech-like test signal: a row of vowels, each a harmonic voice with its
// own two formants and its own pitch glide, parted by short near-silences.
#pragma once

#include <cmath>
#include <vector>

namespace kivrel_test {

struct Vowel {
  double seconds;
  double f1, f2;            // formants (Hz)
  double startHz, endHz;    // pitch glide
};

// The sentence the comparison tests speak: eight vowels of distinct colour.
inline std::vector<Vowel> Sentence(double pitchScale = 1.0, double lengthScale = 1.0) {
  const Vowel base[] = {{0.20, 300, 2300, 130, 140}, {0.25, 700, 1200, 150, 175}, {0.18, 500, 1900, 160, 145},
                        {0.30, 350, 800, 140, 120},  {0.22, 650, 1700, 130, 165}, {0.26, 450, 1000, 170, 150},
                        {0.20, 280, 2100, 145, 130}, {0.34, 600, 1400, 190, 100}};
  std::vector<Vowel> out;
  for (Vowel v : base) {
    v.seconds *= lengthScale;
    v.startHz *= pitchScale;
    v.endHz *= pitchScale;
    out.push_back(v);
  }
  return out;
}

inline double Resonance(double f, double centre, double width) {
  const double x = (f - centre) / width;
  return 1.0 / (1.0 + x * x);
}

// Mono samples at `rate`: 0.3 s of near-silence, the vowels with 60 ms gaps, 0.3 s more.
inline std::vector<float> Speak(const std::vector<Vowel>& vowels, int rate) {
  std::vector<float> out(size_t(0.3 * rate), 0.0f);
  unsigned noise = 12345;
  auto hiss = [&]() {
    noise = noise * 1103515245u + 12345u;
    return float(int((noise >> 16) & 0x7fff) - 16384) / 16384.0f * 1e-4f;
  };
  for (float& s : out) s = hiss();
  double phase = 0;
  for (const Vowel& v : vowels) {
    const int n = int(v.seconds * rate);
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / n;
      const double f0 = v.startHz + (v.endHz - v.startHz) * t;
      phase += 2 * M_PI * f0 / rate;
      double s = 0;
      for (int k = 1; k * f0 < 4000; ++k)
        s += (Resonance(k * f0, v.f1, 90) + 0.6 * Resonance(k * f0, v.f2, 140) + 0.02) * std::sin(k * phase);
      const double edge = std::min(1.0, std::min(i, n - i) / (0.02 * rate));
      out.push_back(float(0.1 * edge * s) + hiss());
    }
    for (int i = 0; i < int(0.06 * rate); ++i) out.push_back(hiss());
  }
  for (int i = 0; i < int(0.3 * rate); ++i) out.push_back(hiss());
  return out;
}

}  // namespace kivrel_test
