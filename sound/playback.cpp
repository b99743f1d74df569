#include "sound/playback.h"

#include "analysis/restoration.h"
#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "platform/file_util.h"
#include "sound/recording_model.h"
#include "sound/sound_messages.h"

namespace kivrel {

Playback::Playback(PlaybackHost& host, TimerPort& timers, LogSink log, SoundFileContext context)
    : m_host(host), m_timers(timers), m_log(std::move(log)), m_context(std::move(context)) {
  std::function<void(const std::string&, const std::string&)> show = m_context.deviceError;
  if (!show)
    show = [this](const std::string& caption, const std::string& message) {
      m_host.ShowDeviceError(caption, message);
    };
  m_context.deviceError = [this, show](const std::string& caption, const std::string& message) {
    ++m_deviceErrorsShown;
    show(caption, message);
  };
  if (!m_context.log) m_context.log = m_log;
}

Playback::~Playback() {
  m_soundFile.reset();
  m_sound.reset();
}

SoundSystem& Playback::System() { return m_context.system ? *m_context.system : DefaultSoundSystem(); }

bool Playback::SoundPlayable(PlayRange range) {
  const CWavPara* wave = m_host.SoundWave();
  return range.length > 0 && wave && wave->IsLoaded() && !RateTooLowToPlay(wave->m_sampleRate);
}

void Playback::OnPlay() {
  if (m_host.RecordingRuns() || !SoundPlayable(m_host.SelectedRange(WavePanel::kSound))) return;
  ShortPlay(PlayKind::kSound);
}

void Playback::PlayModelForRecording() { OnPlay(); }

void Playback::PlayModelAndRecording() {
  if (m_host.RecordingRuns() || !SoundPlayable(m_host.SelectedRange(WavePanel::kSound))) return;
  const CWavPara* take = m_host.TakeWave();
  ShortPlay(take && take->IsLoaded() ? PlayKind::kSoundThenTake : PlayKind::kSound);
}

void Playback::PlayRecording(bool requireChoice) {
  if (m_host.RecordingRuns()) return;
  if (requireChoice && !m_host.TakeSelected()) {
    LogLine(m_log, sound_messages::kNoTakeSelected);
    return;
  }
  const CWavPara* take = m_host.TakeWave();
  if (!take || !take->IsLoaded() || m_host.SelectedRange(WavePanel::kRecording).length <= 0) {
    LogLine(m_log, sound_messages::kNoDataToPlay);
    return;
  }
  if (RateTooLowToPlay(take->m_sampleRate)) {
    LogLine(m_log, sound_messages::kBadRateToPlay);
    return;
  }
  ShortPlay(PlayKind::kTake);
}

void Playback::ShortPlay(PlayKind kind) {
  OnStop();
  const PlayOptions options = m_host.Options();
  // "くり返し" repeats a range of the model played on its own, not a pair,
  // a take, a tour's play or the model a recording runs against.
  m_repeating = options.repeat && kind == PlayKind::kSound && !m_host.MemoTourRunning() && !m_host.RecordingRuns();
  m_playOptions = options;
  m_host.ClearPlayMarks();
  if (options.mute) return;

  m_host.SetBusy(true);
  m_sound = std::make_unique<MemorySound>(System());
  const PlayRange soundRange = m_host.SelectedRange(WavePanel::kSound);
  const PlayRange takeRange = m_host.SelectedRange(WavePanel::kRecording);
  CWavPara* wave = kind == PlayKind::kTake ? m_host.TakeWave() : m_host.SoundWave();
  const int rate = wave->m_sampleRate;
  // The model is heard at the chosen pace; a take always at its own.
  const double speed = kind == PlayKind::kTake ? 1.0 : options.speed;
  m_imageSpeed = speed;
  m_imagePause = 0;
  if (m_repeating && options.pauseBetweenRepeats)
    m_imagePause = int(SlowedLength(soundRange.length, speed));
  bool built = false;
  if (kind == PlayKind::kSoundThenTake) {
    built = BuildPairPlayImage(*m_sound, soundRange, *wave, takeRange, *m_host.TakeWave());
  } else {
    built = BuildPlayImage(*m_sound, kind == PlayKind::kTake ? takeRange : soundRange, *wave);
  }
  m_imageSpeed = 1.0;
  const int pauseMs = RangeDurationMs(m_imagePause, rate);
  m_imagePause = 0;

  // The cursors run over what the image holds: a range cut at the image's
  // capacity shows its cursor over the part that plays.
  if (!built) {
    // Nothing to play, nothing to follow.
  } else if (kind == PlayKind::kTake) {
    StartCursor(WavePanel::kRecording, PlayCursor::ForRange({takeRange.start, m_image.firstLength}, rate));
  } else {
    const PlayRange played{soundRange.start, m_image.firstLength};
    PlayCursor model = PlayCursor::ForRange(played, rate, speed);
    model.remainingMs += pauseMs;  // runs on, unseen, through the pause before a repeat
    StartCursor(WavePanel::kSound, model);
    if (kind == PlayKind::kSoundThenTake && speed != 1.0) {
      // The take's cursor waits off the panel while the slowed model plays,
      // then runs over the take at the take's own pace.
      const int modelMs = RangeDurationMs(m_image.firstPlayedLength, rate);
      const int takeMs = RangeDurationMs(m_image.secondLength, rate);
      PlayCursor take;
      take.active = true;
      take.remainingMs = modelMs + takeMs;
      take.step = CursorStep(m_image.secondLength, takeMs);
      take.cursor = takeRange.start - take.step * (modelMs / kCursorStepMs + 1);
      take.limitEnd = takeRange.start + m_image.secondLength;
      StartCursor(WavePanel::kRecording, take);
    } else if (kind == PlayKind::kSoundThenTake) {
      // The take's cursor sets off one model length early, so that it reaches
      // the take's panel just as the take begins to sound.
      PlayCursor take;
      take.active = true;
      take.remainingMs = RangeDurationMs(static_cast<long long>(played.length) + m_image.secondLength, rate);
      take.cursor = played.start - played.length;
      take.step = model.step;
      take.limitEnd = takeRange.start + m_image.secondLength;
      StartCursor(WavePanel::kRecording, take);
    }
  }

  if (built && m_sound->IsOk() && !m_sound->Play()) {
    // Nothing sounds: no cursor pretends otherwise.
    StopCursor(WavePanel::kSound);
    StopCursor(WavePanel::kRecording);
    if (!System().HasOutput())
      m_context.deviceError(sound_messages::kNoDeviceCaption, sound_messages::kNoDeviceMessage);
  }
  m_host.SetBusy(false);
}

bool Playback::BuildPlayImage(MemorySound& sound, PlayRange range, CWavPara& wave) {
  const bool built = kivrel::BuildPlayImage(wave, range, m_playOptions.normalVolume, &m_image);
  if (!built) return false;
  if (m_imageSpeed != 1.0 && !SlowFirstPart(&m_image, wave.m_sampleRate, m_imageSpeed))
    LogLine(m_log, "cannot slow the play; playing at the normal speed");
  AppendQuiet(&m_image, wave.m_sampleRate, m_imagePause);
  return sound.Create(std::move(m_image.bytes));
}

bool Playback::BuildPairPlayImage(MemorySound& sound, PlayRange modelRange, CWavPara& model, PlayRange takeRange,
                                  CWavPara& take) {
  const bool built = kivrel::BuildPairPlayImage(model, modelRange, take, takeRange, m_playOptions.normalVolume,
                                                &m_image);
  if (!built) return false;
  if (m_imageSpeed != 1.0 && !SlowFirstPart(&m_image, model.m_sampleRate, m_imageSpeed))
    LogLine(m_log, "cannot slow the play; playing at the normal speed");
  return sound.Create(std::move(m_image.bytes));
}

void Playback::OnStop() {
  if (m_host.RecordingRuns()) return;
  m_repeating = false;
  m_host.ClearPlayMarks();
  m_host.ClearMemoDrag();
  StopCursor(WavePanel::kSound);
  StopCursor(WavePanel::kRecording);
  MemorySound::StopAll();
  StopContinuousPlay();
}

void Playback::StartCursor(WavePanel panel, const PlayCursor& cursor) {
  const SoundTimer timer = TimerOf(panel);
  m_timers.StopTimer(timer);
  m_cursors[Index(panel)] = cursor;
  if (cursor.active) m_timers.StartTimer(timer, kCursorTickMs);
}

void Playback::StopCursor(WavePanel panel) {
  m_timers.StopTimer(TimerOf(panel));
  m_host.ClearPlayCursor(panel);
  m_cursors[Index(panel)] = PlayCursor();
}

void Playback::OnCursorTimer(WavePanel panel) {
  PlayCursor& cursor = m_cursors[Index(panel)];
  if (!cursor.active) {
    m_timers.StopTimer(TimerOf(panel));
    return;
  }
  const int rangeEnd = cursor.limitEnd;
  const CursorTick tick = TickCursor(cursor);
  if (tick.show) m_host.ShowPlayCursor(panel, tick.position);

  CWavPara* wave = panel == WavePanel::kSound ? m_host.SoundWave() : m_host.TakeWave();
  CWorkMemory* work = panel == WavePanel::kSound ? m_host.SoundWork() : m_host.TakeWork();
  if (wave && work && wave->IsLoaded() &&
      LiveSpectrumWanted(m_playOptions.noSpectrum, m_host.CanvasShowsSpectrum(panel), *work, tick.position,
                         rangeEnd)) {
    // On the window's thread, like every other writer of the work memory but
    // the calculation, which stops playback before it starts.
    AnalyseSingleFrame(*work, *wave, tick.position, false);
    m_host.ShowLiveSpectrum(panel);
  }
  if (tick.finished) FinishCursor(panel);
}

void Playback::FinishCursor(WavePanel panel) {
  StopCursor(panel);
  // The range has played (and its pause passed): again, unless something
  // else has begun meanwhile.
  if (panel == WavePanel::kSound && m_repeating) {
    if (m_host.RecordingRuns() || m_host.MemoTourRunning() || !SoundPlayable(m_host.SelectedRange(WavePanel::kSound)))
      m_repeating = false;
    else
      ShortPlay(PlayKind::kSound);
  }
}

void Playback::StartContinuousPlay() {
  if (m_host.MemoTourRunning() || m_host.RecordingRuns()) return;
  const PlayRange range = m_host.SelectedRange(WavePanel::kSound);
  if (!SoundPlayable(range)) return;
  m_playOptions.noSpectrum = m_host.Options().noSpectrum;
  StopContinuousPlay();
  OnStop();

  CWavPara* wave = m_host.SoundWave();
  CWorkMemory* work = m_host.SoundWork();
  m_soundFile = OpenSoundFileForPlay(wave->m_fileName, m_context);
  if (!m_soundFile) {
    // The stream reads the file by its name: one deleted or moved since the
    // open would otherwise leave the button doing nothing without a word. A
    // missing device has had its box already.
    if (!CanOpenForReading(wave->m_fileName))
      for (const std::string& line : LoadFailureMessages(kResultBadInput)) LogLine(m_log, line);
    return;
  }
  const int rate = wave->m_sampleRate;
  m_soundFile->SetPosition(SoundTimeOfSample(wave->m_startPos, rate));
  // The stream keeps the pace it started with until it is played again.
  m_streamSpeed = m_host.Options().speed;
  if (!m_soundFile->SetPlaySpeed(m_streamSpeed)) m_streamSpeed = 1.0;

  m_timers.StopTimer(SoundTimer::kStreamPlay);
  if (work) {
    const SpanChange change = ResetFramesToBlock(*wave, *work);
    if (change.ok())
      m_host.ShowResetFrames(change);
    else
      LogLine(m_log, change.message);
  }
  const std::string opened = m_host.OpenedParameterBlock();
  if (!opened.empty()) {
    m_savedBlock = m_host.CurrentParameterBlock();
    m_host.ApplyParameterBlock(opened);
    LogLine(m_log, sound_messages::kParameterChanged);
  }
  // The bound may have come with the opened block; take it as it is now.
  wave = m_host.SoundWave();
  m_timers.StartTimer(SoundTimer::kStreamPlay, StreamTimerPeriodMs(wave->m_maxExecutionSize, rate, m_streamSpeed));

  if (!m_soundFile->Play()) {
    StopContinuousPlay();
    return;
  }
  LogLine(m_log, sound_messages::kStartContinuousPlay);
  StartCursor(WavePanel::kSound, PlayCursor::ForRange(range, rate, m_streamSpeed));
}

void Playback::RestoreSavedBlock() {
  if (m_savedBlock.empty()) return;
  const std::string saved = m_savedBlock;
  m_savedBlock.clear();
  m_host.ApplyParameterBlock(saved);
  LogLine(m_log, sound_messages::kParameterRestored);
}

void Playback::OnStreamPlayTimer() {
  if (!m_soundFile) {
    m_timers.StopTimer(SoundTimer::kStreamPlay);
    return;
  }
  if (m_soundFile->IsStopped()) {
    m_soundFile.reset();
    LogLine(m_log, sound_messages::kStreamDeleted);
    m_timers.StopTimer(SoundTimer::kStreamPlay);
    LogLine(m_log, sound_messages::kStreamTimerStopped);
    RestoreSavedBlock();
    StopCursor(WavePanel::kSound);
    return;
  }
  StopCursor(WavePanel::kSound);
  if (m_host.MemoTourRunning() || m_host.RecordingRuns()) return;
  CWavPara* wave = m_host.SoundWave();
  CWorkMemory* work = m_host.SoundWork();
  if (!wave || !work) return;
  const PlayRange range = m_host.SelectedRange(WavePanel::kSound);
  m_host.PrepareBlockMove();
  const BlockAdvance advance = AdvanceBlock(*wave, *work);
  if (!advance.moved) return;
  m_host.ShowMovedBlock(advance);
  const PlayCursor cursor = CursorAfterAdvance(range, advance.shortfall, wave->m_sampleRate, m_streamSpeed);
  if (cursor.active) StartCursor(WavePanel::kSound, cursor);
}

void Playback::StopContinuousPlay() {
  if (m_soundFile) {
    if (!m_soundFile->IsStopped()) m_soundFile->Stop();
    m_soundFile.reset();
    RestoreSavedBlock();
    LogLine(m_log, sound_messages::kStopContinuousPlay);
  }
  m_timers.StopTimer(SoundTimer::kStreamPlay);
  StopCursor(WavePanel::kSound);
}

}  // namespace kivrel
