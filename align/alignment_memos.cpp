/*
 * Turns placed lines into memos by writing a transcript in memory, handing it to the transcript
 * import and then setting the titles. The list of placed lines, filled in step with the labels,
 * ties each memo back to its script line.
 */
#include "align/alignment_memos.h"

#include <cstdio>

#include "align/alignment_output.h"
#include "memos/content_tags.h"
#include "platform/encoding.h"

namespace kivrel {

std::string WholeLineScriptItem(const std::vector<std::string>& lines, int line) {
  if (line < 0 || static_cast<size_t>(line) >= lines.size()) return std::string();
  const std::string& text = lines[static_cast<size_t>(line)];
  const std::string trimmed = TrimmedLine(text);
  if (trimmed.empty()) return std::string();
  const size_t leading = Utf8ToCp932(text.substr(0, text.find(trimmed))).size();
  const size_t length = Utf8ToCp932(trimmed).size();
  return std::string(kEslScriptTag) + std::to_string(line + 1) + " " + std::to_string(leading + 1) + " " +
         std::to_string(leading + length);
}

std::vector<Memo> MemosForAlignment(const Alignment& alignment, const std::vector<std::string>& lines,
                                    const TranscriptSound& sound, const LogSink& log) {
  // A transcript with a label per placed line, read by the transcript import,
  // so that stretches and blocks are exactly those of an imported transcript.
  std::string transcript;
  std::vector<int> placedLines;
  const double soundSeconds = sound.sampleRate > 0 ? double(sound.totalSamples) / sound.sampleRate : 0;
  for (const AlignedLine& line : alignment.lines) {
    const std::string item = WholeLineScriptItem(lines, line.line);
    // The extra millisecond outweighs the rounding to three decimals below, which can raise the
    // end by half of one. The max keeps a zero sample rate from dividing by zero.
    const double end = std::min(line.end_s, soundSeconds - 2.0 / std::max(1, sound.sampleRate) - 0.001);
    if (!line.placed || item.empty() || !(end > line.start_s)) continue;
    char label[96];
    std::snprintf(label, sizeof label, "%zu %.3f-%.3f line\n", placedLines.size() + 1, line.start_s, end);
    transcript += std::string(label) + "title\n" + item + "\n";
    // Grows only with a label written, so entry i belongs to label i + 1. An index outside `lines`
    // gave an empty item and was skipped above.
    placedLines.push_back(line.line);
  }
  MemoList list;
  std::vector<MarkerPlacement> markers;
  if (placedLines.empty()) return {};
  ParseTranscript(Utf8ToCp932(transcript), sound, {1000, 100}, "script alignment", list, markers, log);
  std::vector<Memo> memos;
  for (size_t i = 0; i < list.Count() && i < placedLines.size(); ++i) {
    Memo memo = list.At(i);
    // The transcript carried the word "title" in this place; the line's own text goes in here
    // without passing through the import.
    if (CArchMemo* title = memo.Title()) title->m_content = TrimmedLine(lines[static_cast<size_t>(placedLines[i])]);
    memos.push_back(std::move(memo));
  }
  return memos;
}

}  // namespace kivrel
