#include "feeds/cue_memos.h"

#include <algorithm>

#include "align/alignment_memos.h"
#include "memos/content_tags.h"
#include "platform/encoding.h"

namespace kivrel {

std::vector<std::string> ScriptLinesForCues(const std::vector<TranscriptCue>& cues) {
  std::vector<std::string> lines;
  lines.reserve(cues.size());
  for (const TranscriptCue& cue : cues) lines.push_back(cue.speaker.empty() ? cue.text : cue.speaker + ": " + cue.text);
  return lines;
}

std::vector<Memo> MemosForCues(const std::vector<TranscriptCue>& cues, const TranscriptSound& sound,
                               const LogSink& log) {
  const std::vector<std::string> lines = ScriptLinesForCues(cues);
  // The cues are an alignment that needed no aligner.
  Alignment alignment;
  alignment.ok = true;
  // Only cues the memos can hold (as the alignment's memos keep them), so that
  // memo k belongs to kept[k].
  const double soundSeconds = sound.sampleRate > 0 ? double(sound.totalSamples) / sound.sampleRate : 0;
  const double lastEnd = soundSeconds - 2.0 / std::max(1, sound.sampleRate) - 0.001;
  std::vector<size_t> kept;
  for (size_t i = 0; i < cues.size(); ++i) {
    if (!(std::min(cues[i].end_s, lastEnd) > cues[i].start_s)) continue;
    kept.push_back(i);
    AlignedLine line;
    line.line = int(i);
    line.placed = true;
    line.start_s = cues[i].start_s;
    line.end_s = cues[i].end_s;
    alignment.lines.push_back(line);
  }
  std::vector<Memo> memos = MemosForAlignment(alignment, lines, sound, log);
  // The script piece starts after "Speaker: ", so that dictation asks for the
  // words only.
  for (size_t k = 0; k < memos.size() && k < kept.size(); ++k) {
    const size_t i = kept[k];
    Memo& memo = memos[k];
    if (cues[i].speaker.empty() || memo.m_items.size() < 2) continue;
    const size_t before = Utf8ToCp932(cues[i].speaker + ": ").size();
    const size_t length = Utf8ToCp932(cues[i].text).size();
    memo.m_items[1].m_content = std::string(kEslScriptTag) + std::to_string(i + 1) + " " +
                                    std::to_string(before + 1) + " " + std::to_string(before + length);
  }
  return memos;
}

}  // namespace kivrel
