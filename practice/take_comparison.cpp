#include "take_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>

#include "analysis/fourier.h"

namespace kivrel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTargetRate = 8000;   // pitch and outline are taken from a band-limited copy near this rate
constexpr double kLowestPitch = 70, kHighestPitch = 500;
constexpr double kPitchWindowSeconds = 0.03;
constexpr int kOutlineFft = 256;
constexpr int kMelBands = 20;
constexpr double kSpeechFloorDb = -35;  // frames this far below the loudest are never speech
// A frame is active when it stands this far above the sound's own floor (the
// level of its quietest tenth): noise under or around the speech is not.
constexpr double kActivityOverFloorDb = 10;
constexpr double kActivityCeilingDb = -25;  // ... but a frame this loud always is
constexpr int kSpeechEdgeFrames = 12;  // unvoiced sounds kept around the voice (0.12 s)

// Low-pass filtered copy at rate / factor, factor = round(rate / 8 kHz).
std::vector<double> Decimate(const std::vector<float>& x, int rate, int* outRate) {
  const int factor = std::max(1, int(std::lround(rate / kTargetRate)));
  *outRate = rate / factor;
  if (factor == 1) return std::vector<double>(x.begin(), x.end());
  const int half = 12 * factor;
  const double cutoff = 0.45 / factor;  // cycles per input sample
  std::vector<double> taps(size_t(2 * half + 1));
  double sum = 0;
  for (int k = -half; k <= half; ++k) {
    const double sinc = k == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * k) / (M_PI * k);
    const double window = 0.54 + 0.46 * std::cos(M_PI * k / half);
    taps[size_t(k + half)] = sinc * window;
    sum += sinc * window;
  }
  for (double& t : taps) t /= sum;
  const long n = long(x.size());
  std::vector<double> y(size_t(n / factor));
  for (long o = 0; o < long(y.size()); ++o) {
    const long c = o * factor;
    double acc = 0;
    const long lo = std::max(-long(half), -c), hi = std::min(long(half), n - 1 - c);
    for (long k = lo; k <= hi; ++k) acc += taps[size_t(k + half)] * x[size_t(c + k)];
    y[size_t(o)] = acc;
  }
  return y;
}

// Pitch of the frame starting at t by the cumulative mean normalised
// difference; 0 when no period stands out.
double FramePitch(const std::vector<double>& x, long t, int window, int minLag, int maxLag,
                  std::vector<double>& d) {
  d.assign(size_t(maxLag + 2), 0.0);
  for (int lag = 1; lag <= maxLag + 1; ++lag) {
    double s = 0;
    const double* a = x.data() + t;
    const double* b = a + lag;
    for (int j = 0; j < window; ++j) {
      const double e = a[j] - b[j];
      s += e * e;
    }
    d[size_t(lag)] = s;
  }
  double running = 0;
  for (int lag = 1; lag <= maxLag + 1; ++lag) {
    running += d[size_t(lag)];
    d[size_t(lag)] = running > 0 ? d[size_t(lag)] * lag / running : 1;
  }
  int best = -1;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (d[size_t(lag)] < 0.15) {
      while (lag + 1 <= maxLag && d[size_t(lag + 1)] < d[size_t(lag)]) ++lag;
      best = lag;
      break;
    }
  }
  if (best < 0) {
    best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
      if (d[size_t(lag)] < d[size_t(best)]) best = lag;
    if (d[size_t(best)] > 0.3) return 0;
  }
  double shift = 0;
  const double l = d[size_t(best - 1)], c = d[size_t(best)], r = d[size_t(best + 1)];
  const double den = l - 2 * c + r;
  if (den > 0) shift = std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
  return 1.0 / (best + shift);  // cycles per sample; the caller scales by the rate
}

double Median(std::vector<double> v) {
  if (v.empty()) return kNaN;
  const size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + long(m), v.end());
  return v[m];
}

// Short voiced runs are dropped, octave slips folded back towards the
// speaker's median, and the track median-filtered over five frames.
void CleanPitch(std::vector<double>& hz) {
  const int n = int(hz.size());
  for (int i = 0; i < n;) {
    if (hz[size_t(i)] <= 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && hz[size_t(j)] > 0) ++j;
    if (j - i < 4)
      for (int k = i; k < j; ++k) hz[size_t(k)] = 0;
    i = j;
  }
  std::vector<double> voiced;
  for (double f : hz)
    if (f > 0) voiced.push_back(f);
  const double median = Median(voiced);
  if (!(median > 0)) return;
  for (double& f : hz) {
    if (f <= 0) continue;
    double st = 12 * std::log2(f / median);
    while (st > 9) st -= 12;
    while (st < -12) st += 12;
    f = median * std::exp2(st / 12);
  }
  std::vector<double> out = hz;
  for (int i = 0; i < n; ++i) {
    if (hz[size_t(i)] <= 0) continue;
    std::vector<double> around;
    for (int k = std::max(0, i - 2); k <= std::min(n - 1, i + 2); ++k)
      if (hz[size_t(k)] > 0) around.push_back(hz[size_t(k)]);
    out[size_t(i)] = Median(around);
  }
  hz.swap(out);
}

// The level above which a frame counts as active: relative to the sound's
// own floor, so that silence, hiss or a room under the speech all fall below
// it, but never so high that quiet speech does, nor below the speech floor.
double ActivityThresholdDb(const std::vector<double>& levelDb) {
  if (levelDb.empty()) return kSpeechFloorDb;
  std::vector<double> sorted = levelDb;
  const size_t tenth = sorted.size() / 20;
  std::nth_element(sorted.begin(), sorted.begin() + long(tenth), sorted.end());
  return std::clamp(sorted[tenth] + kActivityOverFloorDb, kSpeechFloorDb, kActivityCeilingDb);
}

// From the first to the last voiced frame, widened over the active frames
// next to them (a "s" or "t" before the first vowel), at most 0.2 s each way.
// Where the sound starts or ends, and what silence or noise lies beyond the
// speech, does not move it.
std::pair<int, int> SpokenStretch(const std::vector<double>& hz, const std::vector<double>& levelDb,
                                  double thresholdDb) {
  const int n = int(hz.size());
  int a = 0, b = n - 1;
  while (a < n && hz[size_t(a)] <= 0) ++a;
  while (b >= 0 && hz[size_t(b)] <= 0) --b;
  if (a > b) return {-1, -1};
  for (int k = 0; k < kSpeechEdgeFrames && a > 0 && levelDb[size_t(a - 1)] >= thresholdDb; ++k) --a;
  for (int k = 0; k < kSpeechEdgeFrames && b + 1 < n && levelDb[size_t(b + 1)] >= thresholdDb; ++k) ++b;
  return {a, b};
}

double HzToMel(double f) { return 2595 * std::log10(1 + f / 700); }
double MelToHz(double m) { return 700 * (std::pow(10.0, m / 2595) - 1); }

}  // namespace

SpeechTrack AnalyseSpeech(const std::vector<float>& mono, int sampleRate) {
  SpeechTrack track;
  if (sampleRate < 8000 || mono.empty()) return track;
  int rate = 0;
  const std::vector<double> x = Decimate(mono, sampleRate, &rate);
  const double hop = rate * track.frameSeconds;
  const int window = int(std::lround(rate * kPitchWindowSeconds));
  const int minLag = std::max(2, int(std::floor(rate / kHighestPitch)));
  const int maxLag = int(std::ceil(rate / kLowestPitch));
  const long n = long(x.size());
  const int frames = int(std::floor(double(n) / hop));
  // The pitch window runs past both ends of the sound into silence, so that a
  // sound cut right at its speech keeps the pitch of its first and last words.
  const long pad = window + maxLag + 2;
  std::vector<double> padded(size_t(n + 2 * pad), 0.0);
  std::copy(x.begin(), x.end(), padded.begin() + pad);
  track.hz.assign(size_t(frames), 0.0);
  track.levelDb.assign(size_t(frames), -200.0);
  track.outline.assign(size_t(frames) * kOutlineSize, 0.0f);

  // Mel filter bank over the outline transform's bins.
  const double fftRate = rate;
  const double melLo = HzToMel(100), melHi = HzToMel(std::min(0.45 * fftRate, 4000.0));
  std::vector<double> edges(kMelBands + 2);
  for (int b = 0; b < kMelBands + 2; ++b)
    edges[size_t(b)] = MelToHz(melLo + (melHi - melLo) * b / (kMelBands + 1)) * kOutlineFft / fftRate;
  std::vector<double> re(kOutlineFft), im(kOutlineFft), hann(kOutlineFft), bands(kMelBands);
  for (int i = 0; i < kOutlineFft; ++i) hann[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / kOutlineFft);

  std::vector<double> scratch;
  double loudest = 0;
  std::vector<double> energy(size_t(frames), 0.0);
  for (int f = 0; f < frames; ++f) {
    const long centre = long(std::lround((f + 0.5) * hop));
    // Level over the pitch window around the centre.
    const long t = centre - window / 2;
    double e = 0;
    for (long k = std::max(0L, t); k < std::min(n, t + window); ++k) e += x[size_t(k)] * x[size_t(k)];
    energy[size_t(f)] = e / window;
    loudest = std::max(loudest, energy[size_t(f)]);
    const double cycles = FramePitch(padded, t + pad, window, minLag, maxLag, scratch);
    if (cycles > 0) track.hz[size_t(f)] = cycles * rate;
    // Outline: log mel energies turned into cepstral coefficients.
    for (int i = 0; i < kOutlineFft; ++i) {
      const long k = centre - kOutlineFft / 2 + i;
      re[size_t(i)] = k >= 0 && k < n ? x[size_t(k)] * hann[size_t(i)] : 0.0;
      im[size_t(i)] = 0;
    }
    Fft(re.data(), im.data(), kOutlineFft, 0);
    for (int b = 0; b < kMelBands; ++b) {
      double s = 0;
      const double lo = edges[size_t(b)], mid = edges[size_t(b + 1)], hi = edges[size_t(b + 2)];
      for (int k = std::max(1, int(std::ceil(lo))); k <= std::min(kOutlineFft / 2, int(std::floor(hi))); ++k) {
        const double w = k <= mid ? (k - lo) / (mid - lo) : (hi - k) / (hi - mid);
        s += w * (re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)]);
      }
      bands[size_t(b)] = std::log(s + 1e-12);
    }
    for (int c = 0; c < kOutlineSize; ++c) {
      double s = 0;
      for (int b = 0; b < kMelBands; ++b) s += bands[size_t(b)] * std::cos(M_PI * (c + 1) * (b + 0.5) / kMelBands);
      track.outline[size_t(f) * kOutlineSize + size_t(c)] = float(s);
    }
  }
  for (int f = 0; f < frames; ++f) {
    track.levelDb[size_t(f)] =
        loudest > 0 && energy[size_t(f)] > 0 ? 10 * std::log10(energy[size_t(f)] / loudest) : -200.0;
    if (track.levelDb[size_t(f)] < kSpeechFloorDb) track.hz[size_t(f)] = 0;
  }
  CleanPitch(track.hz);
  const double activeDb = ActivityThresholdDb(track.levelDb);
  std::tie(track.speechFirst, track.speechLast) = SpokenStretch(track.hz, track.levelDb, activeDb);

  // Each coefficient to zero mean and unit spread over the active frames of
  // the speech, so that two voices and two microphones meet on common ground.
  for (int c = 0; c < kOutlineSize && track.speechFirst >= 0; ++c) {
    double sum = 0, sum2 = 0;
    int count = 0;
    for (int f = track.speechFirst; f <= track.speechLast; ++f) {
      if (track.levelDb[size_t(f)] < activeDb) continue;
      const double v = track.outline[size_t(f) * kOutlineSize + size_t(c)];
      sum += v;
      sum2 += v * v;
      ++count;
    }
    if (count == 0) continue;
    const double mean = sum / count;
    const double spread = std::sqrt(std::max(sum2 / count - mean * mean, 1e-9));
    for (int f = 0; f < frames; ++f) {
      float& v = track.outline[size_t(f) * kOutlineSize + size_t(c)];
      v = float((v - mean) / spread);
    }
  }
  return track;
}

std::vector<double> SemitonesAboutMedian(const std::vector<double>& hz) {
  std::vector<double> voiced;
  for (double f : hz)
    if (f > 0) voiced.push_back(f);
  const double median = Median(voiced);
  std::vector<double> st(hz.size(), kNaN);
  if (!(median > 0)) return st;
  for (size_t i = 0; i < hz.size(); ++i)
    if (hz[i] > 0) st[i] = 12 * std::log2(hz[i] / median);
  return st;
}

namespace {

// Moving average over voiced neighbours (five frames); NaN stays NaN.
std::vector<double> Smooth(const std::vector<double>& v) {
  std::vector<double> out(v.size(), kNaN);
  const int n = int(v.size());
  for (int i = 0; i < n; ++i) {
    if (std::isnan(v[size_t(i)])) continue;
    double s = 0;
    int c = 0;
    for (int k = std::max(0, i - 2); k <= std::min(n - 1, i + 2); ++k)
      if (!std::isnan(v[size_t(k)])) s += v[size_t(k)], ++c;
    out[size_t(i)] = s / c;
  }
  return out;
}

// Alignment path of take frames tb0..tb1 on model frames ma0..ma1: for each
// model frame, the first and last take frame it meets.
struct Path {
  std::vector<int> first, last;
};

Path Warp(const SpeechTrack& model, int ma0, int ma1, const SpeechTrack& take, int tb0, int tb1) {
  const int M = ma1 - ma0 + 1, T = tb1 - tb0 + 1;
  const int band = std::max(25, int(0.3 * std::max(M, T)));
  // Row i covers take columns [lo(i), lo(i) + width).
  const int width = 2 * band + 1;
  auto lo = [&](int i) { return int(std::lround(double(i) * (T - 1) / std::max(1, M - 1))) - band; };
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> cost(size_t(M) * size_t(width), inf);
  std::vector<uint8_t> step(size_t(M) * size_t(width), 0);
  auto at = [&](int i, int j) -> float {
    if (i < 0 || j < 0) return inf;
    const int k = j - lo(i);
    return k >= 0 && k < width ? cost[size_t(i) * size_t(width) + size_t(k)] : inf;
  };
  constexpr float kSideStep = 0.3f;  // extra cost of holding one side still, against wandering paths
  for (int i = 0; i < M; ++i) {
    const float* a = model.outline.data() + size_t(ma0 + i) * kOutlineSize;
    const int base = lo(i);
    for (int k = 0; k < width; ++k) {
      const int j = base + k;
      if (j < 0 || j >= T) continue;
      const float* b = take.outline.data() + size_t(tb0 + j) * kOutlineSize;
      float d = 0;
      for (int c = 0; c < kOutlineSize; ++c) d += (a[c] - b[c]) * (a[c] - b[c]);
      d = std::sqrt(d);
      float best;
      uint8_t how;
      if (i == 0 && j == 0) {
        best = 0, how = 0;
      } else {
        const float diag = at(i - 1, j - 1), up = at(i - 1, j) + kSideStep, left = at(i, j - 1) + kSideStep;
        best = diag, how = 0;
        if (up < best) best = up, how = 1;
        if (left < best) best = left, how = 2;
      }
      cost[size_t(i) * size_t(width) + size_t(k)] = best + d;
      step[size_t(i) * size_t(width) + size_t(k)] = how;
    }
  }
  Path path;
  path.first.assign(size_t(M), -1);
  path.last.assign(size_t(M), -1);
  int i = M - 1, j = T - 1;
  if (!std::isfinite(at(i, j))) return Path{};
  while (i >= 0 && j >= 0) {
    if (path.last[size_t(i)] < 0) path.last[size_t(i)] = j;
    path.first[size_t(i)] = j;
    if (i == 0 && j == 0) break;
    const uint8_t how = step[size_t(i) * size_t(width) + size_t(j - lo(i))];
    if (how == 0) --i, --j;
    else if (how == 1) --i;
    else --j;
  }
  return path;
}

}  // namespace

TakeComparison CompareTake(const SpeechTrack& model, const SpeechTrack& take) {
  TakeComparison r;
  const int ma0 = model.speechFirst, ma1 = model.speechLast;
  const int tb0 = take.speechFirst, tb1 = take.speechLast;
  if (ma0 < 0 || ma1 - ma0 < 10) {
    r.error = "the model has no speech to compare";
    return r;
  }
  if (tb0 < 0 || tb1 - tb0 < 10) {
    r.error = "the take has no speech to compare";
    return r;
  }
  const double dt = model.frameSeconds;
  if ((ma1 - ma0) * dt > kLongestComparedSeconds || (tb1 - tb0) * take.frameSeconds > kLongestComparedSeconds) {
    r.error = "too long to compare (at most 60 seconds of speech)";
    return r;
  }
  const std::vector<double> mSt = Smooth(SemitonesAboutMedian(model.hz));
  const std::vector<double> tSt = Smooth(SemitonesAboutMedian(take.hz));
  const Path path = Warp(model, ma0, ma1, take, tb0, tb1);
  if (path.first.empty()) {
    r.error = "the take cannot be aligned on the model";
    return r;
  }

  const int M = ma1 - ma0 + 1;
  std::vector<double> diff(size_t(M), kNaN);
  int modelVoiced = 0, compared = 0;
  // Timing: least-squares line of take time on model time along the path.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < M; ++i) {
    const int f = ma0 + i;
    AlignedPoint p;
    p.modelSeconds = (f + 0.5) * dt;
    p.modelSemitones = mSt[size_t(f)];
    const int j0 = path.first[size_t(i)], j1 = path.last[size_t(i)];
    const double jm = 0.5 * (j0 + j1);
    p.takeSeconds = (tb0 + jm + 0.5) * take.frameSeconds;
    double s = 0;
    int c = 0;
    for (int j = j0; j <= j1; ++j)
      if (!std::isnan(tSt[size_t(tb0 + j)])) s += tSt[size_t(tb0 + j)], ++c;
    p.takeSemitones = c ? s / c : kNaN;
    r.aligned.push_back(p);
    const double x = i * dt, y = jm * take.frameSeconds;
    sx += x, sy += y, sxx += x * x, sxy += x * y;
    if (std::isnan(p.modelSemitones)) continue;
    ++modelVoiced;
    if (std::isnan(p.takeSemitones)) continue;
    ++compared;
    diff[size_t(i)] = p.modelSemitones - p.takeSemitones;
  }
  r.modelVoicedSeconds = modelVoiced * dt;
  r.comparedSeconds = compared * dt;
  if (modelVoiced < 5) {
    r.error = "the model has no voiced speech to compare";
    return r;
  }

  // Intonation: spread of the melody difference about its mean, in
  // semitones; frames the model voices and the take does not count against.
  double offset = 0;
  for (double d : diff)
    if (!std::isnan(d)) offset += d;
  offset = compared ? offset / compared : 0;
  double sq = 0;
  for (double d : diff)
    if (!std::isnan(d)) sq += (d - offset) * (d - offset);
  r.melodyDistance = compared ? std::sqrt(sq / compared) : 0;
  const double coverage = double(compared) / modelVoiced;
  constexpr double kSemitoneScale = 2.0;  // RMS semitones at which the score falls to 61
  const double closeness = std::exp(-0.5 * std::pow(r.melodyDistance / kSemitoneScale, 2));
  r.intonation = 100 * closeness * std::min(1.0, coverage / 0.8);

  // Timing: how far the aligned take strays from the one even pace that fits
  // it best, in model seconds.
  const double n = M;
  const double den = n * sxx - sx * sx;
  const double slope = den > 0 ? (n * sxy - sx * sy) / den : 1;
  const double intercept = (sy - slope * sx) / n;
  r.paceRatio = slope;
  double rs = 0;
  for (int i = 0; i < M; ++i) {
    const double x = i * dt;
    const double y = 0.5 * (path.first[size_t(i)] + path.last[size_t(i)]) * take.frameSeconds;
    const double e = (y - (slope * x + intercept)) / std::max(slope, 0.25);
    rs += e * e;
  }
  r.rhythmDeviation = std::sqrt(rs / n);
  constexpr double kRhythmScale = 0.10;  // RMS seconds at which the score falls to 61
  r.timing = 100 * std::exp(-0.5 * std::pow(r.rhythmDeviation / kRhythmScale, 2));

  // Where the melodies part: at least 3 semitones apart for 80 ms or more,
  // gaps under 50 ms bridged.
  int runStart = -1, lastApart = -1;
  const int modelFirst = ma0;  // a lambda may not capture a structured binding
  auto close = [&]() {
    if (runStart >= 0 && (lastApart - runStart + 1) * dt >= 0.08)
      r.parted.emplace_back((modelFirst + runStart) * dt, (modelFirst + lastApart + 1) * dt);
    runStart = -1;
  };
  for (int i = 0; i < M; ++i) {
    const bool apart = !std::isnan(diff[size_t(i)]) && std::fabs(diff[size_t(i)] - offset) >= 3;
    if (!apart) continue;
    if (runStart >= 0 && (i - lastApart) * dt > 0.05) close();
    if (runStart < 0) runStart = i;
    lastApart = i;
  }
  close();
  r.ok = true;
  return r;
}

TakeComparison CompareTakeSamples(const std::vector<float>& model, int modelRate, const std::vector<float>& take,
                                  int takeRate) {
  if (modelRate < 8000 || takeRate < 8000) {
    TakeComparison r;
    r.error = "sample rates under 8000 Hz cannot be compared";
    return r;
  }
  return CompareTake(AnalyseSpeech(model, modelRate), AnalyseSpeech(take, takeRate));
}

}  // namespace kivrel
