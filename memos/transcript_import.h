// Transcripts (base path + ".trn"): numbered time ranges of the sound, each
// followed by lines of text. Importing one makes a memo per range, titled by
// its first text line, with a parameter block that analyses the range.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "memos/memo_list.h"
#include "memos/memo_positions.h"
#include "platform/log_sink.h"

namespace kivrel {

class CWavPara;

// What the import needs to know about the loaded sound.
struct TranscriptSound {
  int sampleRate = 0;
  int bitsPerSample = 0;
  int channelCount = 0;
  int totalSamples = 0;      // T
  int maxExecutionSize = 0;  // Mx
  int freqHigh = 0;          // upper displayed frequency, kept in the parameter record

  static TranscriptSound From(const CWavPara& wave);
};

// The default parameter block of a memo for samples a to b (memory form, with
// line breaks). Logs "expand range size." when the range holds fewer than 10
// frames.
std::string TranscriptParameterBlock(const TranscriptSound& sound, long long a, long long b, const LogSink& log);

// A line of text as a transcript holds it, UTF-8 made only of characters
// CP932 holds, which the import reads back as `text`: what CP932 cannot hold,
// controls, runs of blanks and full-width spaces (which the import would
// fold into one space) are written as character references "&#xHEX;" as in
// memo files, an '&' that would read as one as "&#x26;", the first character
// of a line that would read as a label too, and a line starting with "%" (a
// comment) gets a space before it. An older reader shows the references
// as they are and loses no line.
std::string TranscriptBodyText(std::string_view text);

// Turns a transcript's bytes (CP932) into memos appended to `list` and their
// markers appended to `markers` (for a strip of `strip` size). `trnPath` names
// the file in the log. False when a label reaches past the end of the sound
// (the memos made before it stay) and when the file makes no memo at all.
bool ParseTranscript(std::string_view bytes, const TranscriptSound& sound, CanvasSize strip,
                     const std::string& trnPath, MemoList& list, std::vector<MarkerPlacement>& markers,
                     const LogSink& log);

// A label of a transcript with the text lines under it (UTF-8), read by the
// import's rules but without a sound: times as written.
struct TranscriptLabel {
  double start_s = 0, end_s = 0;
  std::string label;              // the text after the range
  std::vector<std::string> body;  // the lines up to the next label
};
std::vector<TranscriptLabel> TranscriptLabels(std::string_view bytes);

struct TranscriptImportResult {
  bool completed = false;  // the file was read to its end and made at least one memo
  std::string path;        // the transcript
  std::vector<MarkerPlacement> markers;
};

// Replaces `list` by the memos of the transcript beside the sound (its base
// path + ".trn"). The sound must be loaded. With an empty sound path nothing
// happens; otherwise the list is emptied first.
TranscriptImportResult ImportTranscript(const std::string& soundPath, const CWavPara& wave, CanvasSize strip,
                                        MemoList& list, const LogSink& log);

}  // namespace kivrel
