// A timed transcript turned into what an alignment would have given: the
// script lines (one per sentence, the speaker's name in front when the
// transcript names one) and one memo per line at the cue's times, made as the
// transcript import makes memos, with a script piece covering the words.
#pragma once

#include <string>
#include <vector>

#include "feeds/transcript_cues.h"
#include "memos/memo_list.h"
#include "memos/transcript_import.h"
#include "platform/log_sink.h"

namespace kivrel {

// "Speaker: text", or the text alone.
std::vector<std::string> ScriptLinesForCues(const std::vector<TranscriptCue>& cues);

// One memo per cue that lies inside the sound, in the cues' order; the
// script piece of each covers the cue's words (not the speaker's name).
std::vector<Memo> MemosForCues(const std::vector<TranscriptCue>& cues, const TranscriptSound& sound,
                               const LogSink& log);

}  // namespace kivrel
