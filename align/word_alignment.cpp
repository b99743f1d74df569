#include "align/word_alignment.h"

#include <algorithm>
#include <cstdlib>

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

// The longest run of sounding frames in [from, to).
double LongestSound(const FrameEnergy& energy, double from_s, double to_s) {
  const long long frames = static_cast<long long>(energy.dB.size());
  const long long first = std::clamp(static_cast<long long>(from_s * kFramesPerSecond), 0LL, frames);
  const long long last = std::clamp(static_cast<long long>(to_s * kFramesPerSecond), first, frames);
  long long run = 0, longest = 0;
  for (long long f = first; f < last; ++f) {
    run = energy.dB[static_cast<size_t>(f)] >= energy.threshold ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return double(longest) / kFramesPerSecond;
}

// Placed lines with speech beside them that no line's words claim.
void MarkUnclaimedSpeech(const FrameEnergy& energy, WordTimes& times) {
  const TimedLine* before = nullptr;
  for (size_t i = 0; i < times.lines.size(); ++i) {
    TimedLine& line = times.lines[i];
    if (!line.placed) continue;
    const TimedLine* after = nullptr;
    for (size_t k = i + 1; k < times.lines.size() && !after; ++k)
      if (times.lines[k].placed) after = &times.lines[k];
    const double from = std::max(before ? before->end_s : 0.0, line.start_s - kNextToLine_s);
    const double to = std::min(after ? after->start_s : line.end_s + kNextToLine_s, line.end_s + kNextToLine_s);
    if (LongestSound(energy, from, line.start_s) >= kUnclaimedSpeech_s ||
        LongestSound(energy, line.end_s, to) >= kUnclaimedSpeech_s)
      line.uncertain = true;
    before = &line;
  }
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
