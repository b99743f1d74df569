/*
 * Works out the timing of a take and handles its file, its memo note and its analysis.
 * PlanRecording turns the mode, span, rate and speed into waits, a recording length and a cursor.
 * TakePath turns a checked name into a path, which SaveTake fills through a temporary file and
 * LoadRecordingPair reads back with the model's analysis settings. The functions keep no state
 * between calls; failures come back as false or an empty path.
 */
#include "sound/recording_model.h"

#include "analysis/analysis_setup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "memos/content_tags.h"
#include "platform/trash.h"
#include "sound/sound_messages.h"

namespace kivrel {

namespace fs = std::filesystem;

RecordingPlan PlanRecording(int mode, PlayRange range, int sampleRate, double speed) {
  RecordingPlan plan;
  plan.mode = (mode == kRepeating || mode == kShadowing) ? PracticeMode(mode) : kOverlapping;
  // Times follow the length as heard, while cursor positions stay in samples of the unslowed span,
  // since the panel shows that span.
  const long long heard = SlowedLength(range.length, speed);
  plan.seconds = sampleRate > 0 ? int(heard / sampleRate) : 0;
  // The take is the model's length plus one second: a model of 4.75 s
  // records for 5.75 s, not for its whole seconds plus one.
  plan.recordSeconds = sampleRate > 0 ? double(heard + sampleRate) / sampleRate : 0.0;
  const int modelMs = RangeDurationMs(heard, sampleRate);
  PlayCursor& c = plan.cursor;
  c.active = true;
  c.limitEnd = range.end();
  if (plan.mode == kRepeating) {
    // The cursor waits one model length off the panel, then runs over the
    // span while the learner repeats it.
    c.remainingMs = 2 * modelMs;
    // With start 0, 88200 samples and a model of 2000 ms, the cursor starts at -88200, reaches 0
    // after 2000 ms and the end of the span after 4000 ms. The wait timer is set to 2300 ms.
    c.cursor = range.start - range.length;
    c.step = CursorStep(range.length, modelMs);
    plan.waitTimerMs = modelMs + kRecordLagMs;
  } else {
    c.remainingMs = modelMs;
    c.cursor = range.start;
    c.step = CursorStep(range.length, modelMs);
    // Overlapping leaves both waits at 0, so its recording starts directly after the model has
    // been started.
    if (plan.mode == kShadowing) plan.waitBeforeMs = kRecordLagMs;
  }
  return plan;
}

// Backslashes are refused as well as slashes. A NUL is refused because a C file call would end the
// path there and reach a different file.
bool IsPlainTakeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// In the pattern a 9 stands for any digit and the other characters must match exactly. Only the
// 19-character shape is checked, not whether the date exists: 20240307-090502.wav fits,
// 20240307-090502-2.wav does not.
bool IsTakeFileName(const std::string& name) {
  static const char kForm[] = "99999999-999999.wav";
  if (name.size() != sizeof kForm - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kForm[i] == '9' ? !digit : name[i] != kForm[i]) return false;
  }
  return true;
}

// An empty result makes SaveTake return false before it touches a file.
std::string TakePath(const std::string& basePath, const std::string& name) {
  if (!IsPlainTakeName(name)) return std::string();
  return MemoSideFilePath(basePath, name);
}

bool SaveTake(const std::string& recordPath, const std::string& takePath) {
  if (recordPath.empty() || takePath.empty()) return false;
  std::error_code error;
  if (!fs::is_regular_file(recordPath, error)) return false;
  // The partial file lies in the take's own folder, so the rename stays within one file system and
  // replaces the old take in one step. The process id keeps two running programs from writing the
  // same partial file.
  const std::string part = takePath + ".part" + std::to_string(::getpid());
  if (!fs::copy_file(recordPath, part, fs::copy_options::overwrite_existing, error)) {
    // A copy that broke off, for example on a full disk, must not leave its partial file behind.
    fs::remove(part, error);
    return false;
  }
  fs::rename(part, takePath, error);
  if (error) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return false;
  }
  return true;
}

bool RemoveTake(const std::string& takePath, std::vector<std::string>* logLines) {
  const TrashResult result = MoveToTrash(takePath);
  // A file that was unlinked because no trash took it counts as removed too; only kFailed gives
  // false. logLines may be null when the caller wants just the result.
  const bool removed = result.outcome != TrashOutcome::kFailed;
  if (!logLines) return removed;
  logLines->push_back(takePath + (removed ? sound_messages::kRemovedSuffix : sound_messages::kRemoveFailedSuffix));
  switch (result.outcome) {
    case TrashOutcome::kTrashed: logLines->push_back(takePath + sound_messages::kTrashedSuffix); break;
    case TrashOutcome::kRemoved: logLines->push_back(sound_messages::kNoTrash + result.detail); break;
    case TrashOutcome::kFailed:
      if (!result.detail.empty()) logLines->push_back(result.detail);
      break;
  }
  return removed;
}

// The memo choice and the wording of the log line both follow memoShown, so the log tells where
// the note goes.
SoundMemoNote MakeSoundMemoNote(const std::string& takeName, bool memoShown) {
  SoundMemoNote note;
  note.item = std::string(kSoundMemoTag) + takeName;
  note.newMemo = !memoShown;
  note.logLine = note.item + " : " + (memoShown ? sound_messages::kNoteAsItem : sound_messages::kNoteAsTitle);
  return note;
}

bool LoadRecordingPair(const std::string& path, const CWavPara* model, const CWorkMemory* modelWork,
                       RecordingPair* pair, const LogSink& log) {
  // Both objects are made before loading, so the pair holds no null pointers even when this
  // returns false. The model's size bound is passed on when it is positive.
  pair->wave = model && model->m_maxExecutionSize > 0 ? std::make_unique<CWavPara>(model->m_maxExecutionSize)
                                                      : std::make_unique<CWavPara>();
  pair->work = std::make_unique<CWorkMemory>();
  CWavPara& wave = *pair->wave;
  CWorkMemory& work = *pair->work;

  const int loaded = wave.Load(path.c_str());
  if (loaded != kResultOk) {
    for (const std::string& line : LoadFailureMessages(loaded, wave.m_loadProblem)) LogLine(log, line);
    return false;
  }
  wave.m_startPos = 0;
  wave.m_spanOffset = 0;
  // The take is analysed like the model it imitates, when there is one.
  const AnalysisDefaults d = DefaultsForRate(wave.m_sampleRate);
  int n = d.frameSize, hop = d.hop, frames = 0;
  // Frame size, hop and frame count are taken over together or not at all; a mix with the defaults
  // would not match the model's analysis. Without a usable model the frame count is worked out
  // from the take's own size.
  if (modelWork && modelWork->m_ssftSize > 0 && modelWork->m_interval > 0) {
    n = modelWork->m_ssftSize;
    hop = modelWork->m_interval;
    frames = modelWork->m_frameCount;
  } else {
    frames = int(DefaultFrameCount(wave.m_executionSize, n, hop));
  }
  // The noise parameter depends on the model's wave being loaded, independently of whether
  // modelWork supplied the frame settings.
  wave.m_noiseParameter = model && model->IsLoaded() ? model->m_noiseParameter : 5e-4f;

  // The span positions, the noise parameter and the frame settings have to be in place before the
  // set-up, which works on this wave.
  const PairSetUp setUp = SetUpPair(wave, work, n, hop, frames, 0);
  if (setUp.geometry != kResultOk) {
    LogLine(log, sound_messages::kNoMemoryForGeometry);
    return false;
  }
  if (!setUp.displayRange) {
    LogLine(log, sound_messages::kInconsistentParameters);
    return false;
  }
  return true;
}

}  // namespace kivrel
