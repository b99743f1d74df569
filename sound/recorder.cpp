/*
 * Runs one take from the command to the saved file. StartRecording plans the take, starts the
 * model and opens the sound file; the input then starts at once, after a short sleep, or from the
 * wait timer when repeating. From there a polling timer watches the sound file and, once it has
 * stopped, copies, lists, loads and notes the take. m_soundFile marks a take in progress and the
 * host's recording flag keeps a second one from starting, so both have to be reset when a take
 * ends.
 */
#include "sound/recorder.h"

#include "analysis/wav_para.h"
#include "sound/playback.h"
#include "sound/sound_messages.h"

namespace kivrel {

Recorder::Recorder(RecordingHost& host, Playback& playback, TimerPort& timers, LogSink log,
                   SoundFileContext context)
    : m_host(host), m_playback(playback), m_timers(timers), m_log(std::move(log)), m_context(std::move(context)) {
  if (!m_context.log) m_context.log = m_log;
  if (!m_context.system) m_context.system = playback.Context().system;
  std::function<void(const std::string&, const std::string&)> show = m_context.deviceError;
  if (!show) show = playback.Context().deviceError;
  // One command, one box: when the model's play has just shown it, the
  // recording stream does not show it again.
  m_context.deviceError = [this, show](const std::string& caption, const std::string& message) {
    // m_boxShown is read when the error occurs, not when this callback is made, so each
    // StartRecording decides anew.
    if (!m_boxShown && show) show(caption, message);
  };
}

// The sound file goes first, while m_boxShown, which the deviceError callback reads through this,
// still exists.
Recorder::~Recorder() { m_soundFile.reset(); }

void Recorder::StartRecording() {
  if (m_host.RecordingFlag()) return;
  const PlayRange range = m_host.SelectWholeSpan();
  const CWavPara* wave = m_host.SoundWave();
  if (range.length <= 0 || !wave || !wave->IsLoaded()) {
    LogLine(m_log, sound_messages::kDataTooShort);
    return;
  }
  const int rate = wave->m_sampleRate;
  m_plan = PlanRecording(m_host.PracticeModeChoice(), range, rate, m_playback.ModelSpeed());
  m_host.ShowModelOnRecordingPanel();
  // The count is compared around the play: 2 before and 3 after means this play showed a box,
  // while 2 and 2 clears a mark left by an earlier take.
  const int boxesBefore = m_playback.DeviceErrorsShown();
  m_playback.PlayModelForRecording();
  m_boxShown = m_playback.DeviceErrorsShown() != boxesBefore;
  // The failure returns below have to clear the flag again, because StartRecording does nothing
  // while it is set.
  m_host.SetRecordingFlag(true);

  if (m_soundFile || m_playback.ContinuousPlayRunning()) {
    LogLine(m_log, sound_messages::kStreamAlreadyExists);
    m_host.SetRecordingFlag(false);
    return;
  }
  m_soundFile = OpenSoundFileForRecord(rate, wave->m_bitsPerSample, m_context);
  if (!m_soundFile) {
    LogLine(m_log, sound_messages::kRecordStreamFailed);
    m_host.SetRecordingFlag(false);
    return;
  }

  // Repeating returns here and records later from OnWaitRecTimer. The cursor starts now because
  // its run includes the wait: for a 2000 ms model it runs 4000 ms and the timer is set to 2300
  // ms.
  if (m_plan.mode == kRepeating) {
    m_timers.StopTimer(SoundTimer::kWaitRec);
    m_playback.StartCursor(WavePanel::kRecording, m_plan.cursor);
    m_timers.StartTimer(SoundTimer::kWaitRec, m_plan.waitTimerMs);
    return;
  }
  // Only shadowing has a pause here. The cursor starts after it, so that it moves together with
  // the recording.
  if (m_plan.waitBeforeMs > 0) {
    const Clock& clock = m_context.clock ? *m_context.clock : SystemClock();
    clock.SleepMs(m_plan.waitBeforeMs);
  }
  m_playback.StartCursor(WavePanel::kRecording, m_plan.cursor);
  BeginRecording();
}

// Needs an open m_soundFile. The polling timer is started before the input, and Abandon stops it
// again if the input fails.
void Recorder::BeginRecording() {
  m_timers.StartTimer(SoundTimer::kRecordStream, kRecordPollMs);
  if (!m_soundFile->Record(m_plan.recordSeconds)) {
    // The input device refused: there is no take to save.
    Abandon(sound_messages::kRecordStreamFailed);
    return;
  }
  LogLine(m_log, sound_messages::kStartRecording);
}

// Both timers are stopped because a take can get here straight from StartRecording or through the
// wait timer.
void Recorder::Abandon(const char* message) {
  LogLine(m_log, message);
  m_soundFile.reset();
  m_timers.StopTimer(SoundTimer::kRecordStream);
  m_timers.StopTimer(SoundTimer::kWaitRec);
  m_playback.StopCursor(WavePanel::kRecording);
  m_host.SetRecordingFlag(false);
}

// The timer would fire again and start the same take twice, so it is stopped first.
void Recorder::OnWaitRecTimer() {
  m_timers.StopTimer(SoundTimer::kWaitRec);
  if (!m_soundFile) return;
  BeginRecording();
}

// Until the sound file has stopped, a tick changes nothing. With ticks every 1050 ms, the end of a
// 5.75 s take is noticed at about 6.3 s.
void Recorder::OnRecordStreamTimer() {
  if (!m_soundFile) {
    m_timers.StopTimer(SoundTimer::kRecordStream);
    return;
  }
  if (!m_soundFile->IsStopped()) return;

  // A shorter take must not pass for a whole one without a word.
  if (m_soundFile->DeviceFailed()) LogLine(m_log, sound_messages::kRecordDeviceLost);
  // The name and the recording file's path come from the sound file, so both are used before it is
  // reset.
  const std::string name = m_soundFile->GetRecordName();
  const std::string takePath = TakePath(m_host.BasePath(), name);
  if (!SaveTake(m_soundFile->GetRecordPath(), takePath)) LogLine(m_log, sound_messages::kTakeSaveFailed);
  m_soundFile.reset();
  LogLine(m_log, sound_messages::kRecordingStopped);
  m_timers.StopTimer(SoundTimer::kRecordStream);
  LogLine(m_log, sound_messages::kRecordTimerStopped);

  m_host.AddTakeToChoice(name);
  LogLine(m_log, name + sound_messages::kSelectedSuffix);
  m_host.LoadRecording(takePath);

  const SoundMemoNote note = MakeSoundMemoNote(name, m_host.MemoShown());
  LogLine(m_log, note.logLine);
  m_host.NoteTakeInMemo(note);
  m_host.SaveMemoFile();
  // Cleared last, so the take is listed, loaded and noted before another recording can start.
  m_host.SetRecordingFlag(false);
}

void Recorder::OnRecordedChoice(const std::string& name) {
  LogLine(m_log, name + sound_messages::kSelectedSuffix);
  m_playback.OnStop();
  // A name with a folder part (from a damaged or foreign memo file) gives no
  // path, and the load fails like that of a missing take.
  const std::string path = TakePath(m_host.BasePath(), name);
  m_host.LoadRecording(path);
}

}  // namespace kivrel
