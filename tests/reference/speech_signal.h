// A deterministic speech-like test signal: a harmonic source whose pitch glides
// between 90 and 300 Hz, shaped by three moving formant resonators, cut into
// syllables and phrases with pauses, with fricative bursts and a little
// background noise. Samples are whole 16-bit values held as doubles, as the
// analysis receives them from a WAV file.
#pragma once

#include <cstdint>
#include <vector>

namespace kivrel::reference {

struct SpeechSignalOptions {
  int sampleRate = 44100;
  int samples = 441000;
  uint64_t seed = 1;
  double peak = 14000;         // largest |sample|
  double noiseRms = 3;         // background noise, in sample units
  bool silentPauses = false;   // pauses hold values within +-2 (silent frames) instead of noise
};

std::vector<double> MakeSpeechSignal(const SpeechSignalOptions& options = {});

// The pitch of the source at sample i (Hz), for checking a pitch track.
double SpeechPitchAt(const SpeechSignalOptions& options, int i);

// A steady tone: harmonics of f0 Hz up to maxHz with amplitudes 1/k, scaled
// to peak and rounded to whole sample values.
std::vector<double> HarmonicTone(double f0, int sampleRate, int samples, double peak = 12000,
                                 double maxHz = 4000);

}  // namespace kivrel::reference
