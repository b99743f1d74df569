// Episode transcripts as the podcast namespace publishes them: WebVTT, SRT
// and the podcast transcript JSON carry times (cues); HTML and plain text
// carry only the words (lines), which the aligner then places.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

struct TranscriptCue {
  double start_s = 0, end_s = 0;
  std::string speaker;  // empty when the transcript names nobody
  std::string text;     // UTF-8, markup taken out, on one line
};

enum class TranscriptFormat { kWebVtt, kSrt, kJson, kHtml, kText, kUnknown };

// From the feed's type ("text/vtt", "application/x-subrip", ...), else the
// address's extension, else the first bytes.
TranscriptFormat TranscriptFormatOf(const std::string& type, const std::string& url, std::string_view start);
bool CarriesTimes(TranscriptFormat format);

struct CueRead {
  bool ok = false;
  std::string error;  // why nothing could be read, in English
  std::vector<TranscriptCue> cues;
};

// Cues in the order of the file; cues without text or with an end not after
// their start are left out.
CueRead ReadWebVtt(std::string_view bytes);
CueRead ReadSrt(std::string_view bytes);
CueRead ReadTranscriptJson(std::string_view bytes);

// Captions cut sentences into pieces and JSON transcripts often hold one word
// per segment; a learner practises sentences. Consecutive cues of one speaker
// are joined until the text ends a sentence, a pause of more than
// `maxGap_s` comes, or the line would pass `maxSeconds`.
std::vector<TranscriptCue> JoinIntoSentences(const std::vector<TranscriptCue>& cues, double maxGap_s = 1.5,
                                             double maxSeconds = 20.0);

// The lines of a transcript without times: one per paragraph (HTML) or per
// non-empty line (text).
std::vector<std::string> TranscriptTextLines(std::string_view bytes, TranscriptFormat format);

}  // namespace kivrel
