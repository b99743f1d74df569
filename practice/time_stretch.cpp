#include "time_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace kivrel {

namespace {

constexpr size_t kBlock = 8192;  // frames handed to the stretcher at a time

bool CheckArguments(int channels, int sampleRate, double speed, std::string* error) {
  std::string why;
  if (!(speed >= kSlowestSpeed && speed <= kFastestSpeed))
    why = "speed must be from 0.5 to 1.5";
  else if (channels < 1 || channels > 8)
    why = "one to eight channels";
  else if (sampleRate < 1000 || sampleRate > 384000)
    why = "sample rate out of range";
  if (!why.empty() && error) *error = why;
  return why.empty();
}

short ToSample16(float value) { return short(std::clamp(std::lround(double(value) * 32768.0), -32768L, 32767L)); }

}  // namespace

std::vector<float> ChangeSpeed(const std::vector<float>& interleaved, int channels, int sampleRate, double speed,
                               std::string* error) {
  if (!CheckArguments(channels, sampleRate, speed, error)) return {};
  if (speed == 1.0) return interleaved;
  const size_t frames = interleaved.size() / size_t(channels);
  const size_t wanted = size_t(std::llround(double(frames) / speed));
  if (frames == 0) return {};

  const size_t channelCount = static_cast<size_t>(channels);
  using RubberBand::RubberBandStretcher;
  // Offline: the stretcher studies the whole stretch first, so that the
  // result has exactly the asked length and no start-up gap. Speech keeps
  // its onsets crisp and its voice smooth with these options.
  const RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessOffline |
                                               RubberBandStretcher::OptionTransientsMixed |
                                               RubberBandStretcher::OptionPhaseLaminar |
                                               RubberBandStretcher::OptionChannelsTogether;
  RubberBandStretcher stretcher(size_t(sampleRate), size_t(channels), options, 1.0 / speed, 1.0);
  stretcher.setExpectedInputDuration(frames);
  stretcher.setMaxProcessSize(kBlock);

  std::vector<std::vector<float>> planes(channelCount, std::vector<float>(kBlock));
  std::vector<float*> pointers(channelCount);
  for (int c = 0; c < channels; ++c) pointers[size_t(c)] = planes[size_t(c)].data();
  auto fill = [&](size_t at, size_t n) {
    for (int c = 0; c < channels; ++c)
      for (size_t i = 0; i < n; ++i) planes[size_t(c)][i] = interleaved[(at + i) * size_t(channels) + size_t(c)];
  };

  for (size_t at = 0; at < frames; at += kBlock) {
    const size_t n = std::min(kBlock, frames - at);
    fill(at, n);
    stretcher.study(pointers.data(), n, at + n >= frames);
  }

  std::vector<float> out;
  out.reserve(wanted * size_t(channels) + kBlock * size_t(channels));
  std::vector<std::vector<float>> got(channelCount, std::vector<float>(kBlock));
  std::vector<float*> gotPointers(channelCount);
  for (int c = 0; c < channels; ++c) gotPointers[size_t(c)] = got[size_t(c)].data();
  auto drain = [&]() {
    for (;;) {
      const int available = stretcher.available();
      if (available <= 0) return available;
      const size_t n = stretcher.retrieve(gotPointers.data(), std::min(size_t(available), kBlock));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) out.push_back(got[size_t(c)][i]);
    }
  };
  for (size_t at = 0; at < frames; at += kBlock) {
    const size_t n = std::min(kBlock, frames - at);
    fill(at, n);
    stretcher.process(pointers.data(), n, at + n >= frames);
    drain();
  }
  while (drain() >= 0) {
  }
  // The offline stretcher gives the asked length; pad or cut the last few
  // frames so that callers can rely on it exactly.
  out.resize(wanted * size_t(channels), 0.0f);
  return out;
}

std::vector<short> ChangeSpeed16(const std::vector<short>& interleaved, int channels, int sampleRate, double speed,
                                 std::string* error) {
  if (!CheckArguments(channels, sampleRate, speed, error)) return {};
  if (speed == 1.0) return interleaved;
  std::vector<float> in(interleaved.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(interleaved[i]) / 32768.0f;
  const std::vector<float> slowed = ChangeSpeed(in, channels, sampleRate, speed, error);
  std::vector<short> out(slowed.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = ToSample16(slowed[i]);
  return out;
}

struct StreamingSpeedChange::State {
  State(int channelCount, int sampleRate, double speed)
      : channels(size_t(channelCount)),
        // Real-time mode: the stretcher works from what it has been given so
        // far, so the play starts at once however long the episode is.
        stretcher(size_t(sampleRate), channels,
                  RubberBand::RubberBandStretcher::OptionProcessRealTime |
                      RubberBand::RubberBandStretcher::OptionTransientsMixed |
                      RubberBand::RubberBandStretcher::OptionPhaseLaminar |
                      RubberBand::RubberBandStretcher::OptionChannelsTogether,
                  1.0 / speed, 1.0),
        planes(channels, std::vector<float>(kBlock)),
        pointers(channels),
        input(kBlock * channels) {
    for (size_t c = 0; c < channels; ++c) pointers[c] = planes[c].data();
    stretcher.setMaxProcessSize(kBlock);
    // Silence in front lets the stretcher's first window start full; the
    // output it causes (the start delay) is thrown away, so the first frame
    // heard is the source's first.
    size_t pad = std::min(stretcher.getPreferredStartPad(), kBlock);
    for (auto& plane : planes) std::fill(plane.begin(), plane.end(), 0.0f);
    if (pad > 0) stretcher.process(pointers.data(), pad, false);
    toDrop = stretcher.getStartDelay();
  }

  // Hands the stretcher the next piece of the source; false at its end.
  void Feed(const Source& source) {
    size_t wanted = stretcher.getSamplesRequired();
    if (wanted == 0) wanted = 1024;
    wanted = std::min(wanted, kBlock);
    const size_t got = std::min(source(input.data(), wanted), wanted);
    for (size_t c = 0; c < channels; ++c)
      for (size_t i = 0; i < got; ++i) planes[c][i] = float(input[i * channels + c]) / 32768.0f;
    sourceEnded = got < wanted;
    stretcher.process(pointers.data(), got, sourceEnded);
  }

  size_t channels;
  RubberBand::RubberBandStretcher stretcher;
  std::vector<std::vector<float>> planes;
  std::vector<float*> pointers;
  std::vector<int16_t> input;
  size_t toDrop = 0;
  bool sourceEnded = false;
};

StreamingSpeedChange::StreamingSpeedChange(int channels, int sampleRate, double speed, std::string* error) {
  if (CheckArguments(channels, sampleRate, speed, error)) m_state = std::make_unique<State>(channels, sampleRate, speed);
}

StreamingSpeedChange::~StreamingSpeedChange() = default;

size_t StreamingSpeedChange::Pull(int16_t* out, size_t frames, const Source& source) {
  if (!m_state) return 0;
  State& s = *m_state;
  size_t done = 0;
  while (done < frames) {
    const int available = s.stretcher.available();
    if (available < 0) break;  // all of the source has come out
    if (available == 0) {
      // Real time: once told the source ended, the stretcher has given all
      // it will give.
      if (s.sourceEnded) break;
      s.Feed(source);
      continue;
    }
    const size_t n = std::min({size_t(available), frames - done, kBlock});
    const size_t got = s.stretcher.retrieve(s.pointers.data(), n);
    const size_t skip = std::min(s.toDrop, got);
    s.toDrop -= skip;
    for (size_t i = skip; i < got; ++i)
      for (size_t c = 0; c < s.channels; ++c) out[(done + i - skip) * s.channels + c] = ToSample16(s.planes[c][i]);
    done += got - skip;
  }
  return done;
}

}  // namespace kivrel
