// The arithmetic and file handling of a take: when each practice mode starts
// recording and for how long, where the take is saved, how it becomes the
// recording pair, and the memo note that refers to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "sound/play_cursor.h"
#include "sound/play_image.h"

namespace kivrel {

class CWavPara;
class CWorkMemory;

// The items of "m_methodChoice", by index.
enum PracticeMode : int { kOverlapping = 0, kRepeating = 1, kShadowing = 2 };

// Shadowing starts recording this long after the model; repeating this long
// after the model has ended.
constexpr int kRecordLagMs = 300;
// How often the end of a recording is looked for.
constexpr int kRecordPollMs = 1050;

struct RecordingPlan {
  PracticeMode mode = kOverlapping;
  int seconds = 0;            // span length / rate, whole seconds
  double recordSeconds = 0;   // the model as heard plus one second, to the sample
  int waitBeforeMs = 0;   // shadowing: a pause before recording starts at once
  int waitTimerMs = 0;    // repeating: the wait timer's interval (model duration + 300)
  PlayCursor cursor;      // the recording panel's cursor
};

// The plan for recording against `range` (the whole span: start 0) at the
// model's sample rate. A mode outside 0..2 counts as overlapping.
// With the model slowed to `speed`, the timings follow the slowed model.
RecordingPlan PlanRecording(int mode, PlayRange range, int sampleRate, double speed = 1.0);

// A take name is a plain file name (no folder part, not "." or ".."): names
// come from memo files, and a take's file is opened and deleted by its name.
bool IsPlainTakeName(const std::string& name);
// A name Kivrel gives its takes, "YYYYMMDD-HHMMSS.wav": the only names whose
// files it ever deletes (a memo file may name any file beside the sound).
bool IsTakeFileName(const std::string& name);
// base path + "-" + name; empty for a name that is not plain.
std::string TakePath(const std::string& basePath, const std::string& name);

// Copies the recording file to the take's path, replacing what is there, so
// that at every moment the take's path holds either the old or the complete new
// file. False when the copy cannot be made.
bool SaveTake(const std::string& recordPath, const std::string& takePath);

// Removes a take's file: into the desktop's trash, or, where there is no
// trash for it, unlinked. The first log line is the take's path followed by
// " removed." or " remove failed."; a second one says where it went (or why
// it could not go).
bool RemoveTake(const std::string& takePath, std::vector<std::string>* logLines);

// The note of a new take in the memos: the item text, the log line, and
// whether a new memo (titled kSoundMemoTitle) has to be made for it because
// no memo is shown.
struct SoundMemoNote {
  std::string item;
  std::string logLine;
  bool newMemo = false;
};
SoundMemoNote MakeSoundMemoNote(const std::string& takeName, bool memoShown);

// Loads a take into a new recording pair: the bound, frame size, hop, frame
// count and noise parameter follow the model's pair when there is one;
// otherwise the frame size follows the take's rate (2048 below 22050 Hz, else
// 4096), hop 512 and the frames fill the block. Normal sense mode, the
// display ranges by rate, span at 0, first frame analysed. On failure the log
// gets the loader's lines and the result is false; the pair then holds
// whatever was made of it (the caller clears its panels).
struct RecordingPair {
  std::unique_ptr<CWavPara> wave;
  std::unique_ptr<CWorkMemory> work;
};
bool LoadRecordingPair(const std::string& path, const CWavPara* model, const CWorkMemory* modelWork,
                       RecordingPair* pair, const LogSink& log);

// Short plays refuse sample rates at or below this.
constexpr int kLowestPlayableRateExclusive = 15999;
inline bool RateTooLowToPlay(int sampleRate) { return sampleRate <= kLowestPlayableRateExclusive; }

}  // namespace kivrel
