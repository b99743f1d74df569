#include "align/word_alignment.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "align/alignment_output.h"
#include "align/frame_energy.h"
#include "align/sound_input.h"
#include "memos/transcript_import.h"

namespace kivrel {

namespace {

constexpr double kFastest_lettersPerSecond = 30;
constexpr double kSlowest_lettersPerSecond = 2;
constexpr double kShortestWord_s = 0.03;
constexpr double kLongestWord_s = 2.5;
// Cue times are a person's or a program's guess: the words are looked for a
// little beyond them, then kept inside.
constexpr double kCueMargin_s = 0.2;

// Word times inside the line and in order, whatever the aligner's rounding.
void KeepWordsInLine(TimedLine& line) {
  double last = line.start_s;
  for (TimedWord& w : line.words) {
    if (!w.placed) continue;
    w.start_s = std::clamp(w.start_s, last, line.end_s);
    w.end_s = std::clamp(w.end_s, w.start_s, line.end_s);
    last = w.end_s;
  }
}

constexpr double kUnclaimedSpeech_s = 0.2;
constexpr double kNextToLine_s = 1.0;
constexpr int kFramesPerSecond = 100;

// Speech near a line's own level: a music bed or noise under the pauses
// (sounding, but well below the voice) is not speech left unclaimed.
constexpr float kBelowLine_dB = 3;

// Frames [first, last) of the span from `from_s` to `to_s`.
std::pair<size_t, size_t> Frames(const FrameEnergy& energy, double from_s, double to_s) {
  const long long frames = static_cast<long long>(energy.dB.size());
  const long long first = std::clamp(static_cast<long long>(from_s * kFramesPerSecond), 0LL, frames);
  const long long last = std::clamp(static_cast<long long>(to_s * kFramesPerSecond), first, frames);
  return {size_t(first), size_t(last)};
}

// The median level of the line's sounding frames (the threshold when none).
float LineLevel(const FrameEnergy& energy, const TimedLine& line) {
  const auto [first, last] = Frames(energy, line.start_s, line.end_s);
  std::vector<float> sounding;
  for (size_t f = first; f < last; ++f)
    if (energy.dB[f] >= energy.threshold) sounding.push_back(energy.dB[f]);
  if (sounding.empty()) return energy.threshold;
  std::nth_element(sounding.begin(), sounding.begin() + long(sounding.size() / 2), sounding.end());
  return sounding[sounding.size() / 2];
}

// The longest run of frames at least `level` loud in [from, to).
double LongestSound(const FrameEnergy& energy, float level, double from_s, double to_s) {
  const auto [first, last] = Frames(energy, from_s, to_s);
  size_t run = 0, longest = 0;
  for (size_t f = first; f < last; ++f) {
    run = energy.dB[f] >= level ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return double(longest) / kFramesPerSecond;
}

// Placed lines with speech beside them that no line's words claim: within a
// second of a line's edge, in the pause before the next placed line. Both
// lines beside such speech are in doubt: it is the end of one or the start
// of the other that the decoder gave to garbage.
void MarkUnclaimedSpeech(const FrameEnergy& energy, WordTimes& times) {
  TimedLine* before = nullptr;
  const auto check = [&energy](TimedLine* a, TimedLine* b) {
    const double from = a ? a->end_s : std::max(0.0, b->start_s - kNextToLine_s);
    const double to = b ? b->start_s : a->end_s + kNextToLine_s;
    // Either line's voice counts: two speakers may differ in level.
    float voice = std::numeric_limits<float>::max();
    for (const TimedLine* line : {a, b})
      if (line) voice = std::min(voice, LineLevel(energy, *line));
    const float level = std::max(energy.threshold, voice - kBelowLine_dB);
    if (LongestSound(energy, level, from, std::min(to, from + kNextToLine_s)) < kUnclaimedSpeech_s &&
        LongestSound(energy, level, std::max(from, to - kNextToLine_s), to) < kUnclaimedSpeech_s)
      return;
    for (TimedLine* line : {a, b})
      if (line) line->uncertain = true;
  };
  for (TimedLine& line : times.lines) {
    if (!line.placed) continue;
    check(before, &line);
    before = &line;
  }
  if (before) check(before, nullptr);
}

}  // namespace

bool WeakFit(const TimedLine& line) {
  if (!line.placed) return false;
  size_t letters = 0;
  for (const TimedWord& w : line.words) {
    if (!w.placed) return true;
    const double length = w.end_s - w.start_s;
    if (length < kShortestWord_s || length > kLongestWord_s) return true;
    letters += w.word.size();
  }
  const double seconds = line.end_s - line.start_s;
  if (letters == 0 || seconds <= 0) return letters != 0;
  const double pace = double(letters) / seconds;
  return pace > kFastest_lettersPerSecond || pace < kSlowest_lettersPerSecond;
}

WordTimes WordTimesFromAlignment(const Alignment& alignment, const std::vector<std::string>& lines,
                                 const std::vector<int16_t>* samples16k) {
  WordTimes times;
  std::vector<std::vector<const AlignedWord*>> byLine(lines.size());
  for (const AlignedWord& w : alignment.words)
    if (w.line >= 0 && static_cast<size_t>(w.line) < lines.size()) byLine[static_cast<size_t>(w.line)].push_back(&w);
  for (const AlignedLine& a : alignment.lines) {
    if (a.line < 0 || static_cast<size_t>(a.line) >= lines.size()) continue;
    if (!times.lines.empty() && times.lines.back().line >= a.line) continue;  // script order, once each
    TimedLine line;
    line.line = a.line;
    line.text = TrimmedLine(lines[static_cast<size_t>(a.line)]);
    line.placed = a.placed && a.end_s >= a.start_s;
    if (line.placed) {
      line.start_s = a.start_s;
      line.end_s = a.end_s;
    }
    for (const AlignedWord* w : byLine[static_cast<size_t>(a.line)]) {
      TimedWord word;
      word.word = w->word;
      word.placed = line.placed && w->placed;
      if (word.placed) {
        word.start_s = w->start_s;
        word.end_s = w->end_s;
      }
      line.words.push_back(std::move(word));
    }
    KeepWordsInLine(line);
    line.uncertain = WeakFit(line);
    times.lines.push_back(std::move(line));
  }
  if (samples16k) MarkUnclaimedSpeech(MeasureFrames(*samples16k), times);
  return times;
}

std::vector<Cue> CuesFromTranscript(const std::string& bytes) {
  std::vector<Cue> cues;
  for (const TranscriptLabel& label : TranscriptLabels(bytes)) {
    Cue cue;
    cue.line = cues.empty() ? 0 : cues.back().line + 1;
    if (label.label.size() > 1 && label.label[0] == '#') {
      char* end = nullptr;
      const long n = std::strtol(label.label.c_str() + 1, &end, 10);
      if (*end == '\0' && n >= 1 && n <= 10'000'000 && (cues.empty() || n - 1 > cues.back().line))
        cue.line = int(n - 1);
    }
    for (const std::string& body : label.body) {
      if (body.empty()) continue;
      cue.text += cue.text.empty() ? body : " " + body;
    }
    if (cue.text.empty() && label.label[0] != '#') cue.text = label.label;
    cue.start_s = label.start_s;
    cue.end_s = label.end_s;
    cues.push_back(std::move(cue));
  }
  return cues;
}

TimedLine AlignCue(ScriptAligner& aligner, const Cue& cue, const std::vector<int16_t>& samples16k) {
  TimedLine line;
  line.line = cue.line;
  line.text = cue.text;
  line.placed = true;
  line.start_s = cue.start_s;
  line.end_s = cue.end_s;
  const double total_s = double(samples16k.size()) / kAlignRate_Hz;
  const double from_s = std::clamp(cue.start_s - kCueMargin_s, 0.0, total_s);
  const double to_s = std::clamp(cue.end_s + kCueMargin_s, from_s, total_s);
  const auto first = samples16k.begin() + static_cast<long>(from_s * kAlignRate_Hz);
  const auto last = samples16k.begin() + static_cast<long>(to_s * kAlignRate_Hz);
  Alignment a;
  if (last > first) a = aligner.Align({cue.text}, std::vector<int16_t>(first, last));
  for (const AlignedWord& w : a.words) {
    TimedWord word;
    word.word = w.word;
    word.placed = w.placed;
    word.start_s = w.start_s + from_s;
    word.end_s = w.end_s + from_s;
    line.words.push_back(std::move(word));
  }
  if (!a.ok || a.lines.empty() || !a.lines[0].placed)
    for (TimedWord& w : line.words) w.placed = false;
  KeepWordsInLine(line);
  // A cue whose text has no words (a music note, a speaker's name alone) is
  // placed by its times and has nothing to doubt.
  line.uncertain = !line.words.empty() && WeakFit(line);
  return line;
}

WordTimes WordTimesFromCues(ScriptAligner& aligner, const std::vector<Cue>& cues,
                            const std::vector<int16_t>& samples16k, const AlignProgress& progress) {
  WordTimes times;
  for (size_t i = 0; i < cues.size(); ++i) {
    if (progress && !progress(double(i) / double(cues.size()))) break;
    times.lines.push_back(AlignCue(aligner, cues[i], samples16k));
  }
  return times;
}

bool KeepWordTimes(const std::string& basePath, const Alignment& alignment, const std::vector<std::string>& lines,
                   const std::vector<int16_t>& samples16k, const LogSink& log) {
  const std::string path = WordTimesPath(basePath);
  if (WriteWordTimesFile(path, WordTimesFromAlignment(alignment, lines, &samples16k))) return true;
  LogLine(log, "cannot write " + path);
  return false;
}

}  // namespace kivrel
