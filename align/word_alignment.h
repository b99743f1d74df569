// Word times (memos/word_times.h) from the aligner: from an alignment of the
// whole script, or, for a transcript that already times its lines (cues), by
// aligning each cue's text within its own stretch of the sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "align/script_aligner.h"
#include "memos/word_times.h"
#include "platform/log_sink.h"

namespace kivrel {

// Every line the alignment reports, in script order, with its words. Word
// times are kept inside their line and in order. A placed line is marked
// uncertain where its fit looks weak: words of it not found, a pace no
// speaker keeps (more than 30 or fewer than 2 letters a second), or a word
// squeezed below 30 ms or drawn out beyond 2.5 s. Given the sound (16 kHz),
// also where speech no word claims sounds in the pause beside the line, for
// 0.2 s or more within a second of its edge, at a voice's level (within 3 dB
// of the median of the quieter of the two lines around the pause): the
// first or last words of one of them were likely given to garbage, or one
// sits on other speech. A bed of music or noise under the pauses is quieter.
WordTimes WordTimesFromAlignment(const Alignment& alignment, const std::vector<std::string>& lines,
                                 const std::vector<int16_t>* samples16k = nullptr);

// Whether a placed line's fit looks weak (the rules above).
bool WeakFit(const TimedLine& line);

// A timed line of a transcript.
struct Cue {
  int line = 0;  // script line (0-based)
  std::string text;
  double start_s = 0, end_s = 0;
};

// The cues of a transcript's bytes (CP932), read by the transcript import's
// rules for labels: "N START-END LABEL" with N counting from 1, then the
// text lines up to the next label. A label "#LINE" (as kivrel-cli align
// writes) names the script line; otherwise cues count the lines in order.
std::vector<Cue> CuesFromTranscript(const std::string& bytes);

// One cue's words timed within the cue (16 kHz samples of the whole episode).
// The line keeps the cue's times; when its words cannot be found there they
// stay without times and the line is marked uncertain.
TimedLine AlignCue(ScriptAligner& aligner, const Cue& cue, const std::vector<int16_t>& samples16k);

// Every cue, in order. False from `progress` stops early (the lines so far).
WordTimes WordTimesFromCues(ScriptAligner& aligner, const std::vector<Cue>& cues,
                            const std::vector<int16_t>& samples16k, const AlignProgress& progress = {});

// What the window's and kivrel-cli's alignments do once aligned: the word
// times written beside the sound (EPISODE.words.json); false, with a line in
// the log, when they could not be.
bool KeepWordTimes(const std::string& basePath, const Alignment& alignment, const std::vector<std::string>& lines,
                   const std::vector<int16_t>& samples16k, const LogSink& log);

}  // namespace kivrel
