// The window's side of playback and recording: it owns Playback and Recorder,
// answers their questions from the window's controls and analysis pairs, and
// runs their timers on the window's wxTimers.
#pragma once

#include <string>

#include "sound/playback.h"
#include "sound/recorder.h"
#include "sound/sound_timers.h"

namespace kivrel {

class MyFrame;
}  // namespace kivrel
class wxTimer;
namespace kivrel {
class myCanvasPanel;

class FrameSound : public PlaybackHost, public RecordingHost, public TimerPort {
 public:
  // `context` is for tests (a sound system or record folder of their own);
  // the window passes the default.
  FrameSound(MyFrame& frame, SoundFileContext context);
  ~FrameSound() override;

  Playback& Play() { return m_playback; }
  Recorder& Record() { return m_recorder; }

  // Stops every timer this subsystem runs; the window calls it before it goes.
  void StopAllTimers();

  // PlaybackHost
  CWavPara* SoundWave() override;
  CWorkMemory* SoundWork() override;
  CWavPara* TakeWave() override;
  CWorkMemory* TakeWork() override;
  PlayRange SelectedRange(WavePanel panel) override;
  bool TakeSelected() override;
  PlayOptions Options() override;
  bool MemoTourRunning() override;
  bool RecordingRuns() override;
  bool CanvasShowsSpectrum(WavePanel panel) override;
  void ClearPlayMarks() override;
  void ClearMemoDrag() override;
  void ShowPlayCursor(WavePanel panel, int sample) override;
  void ClearPlayCursor(WavePanel panel) override;
  void ShowLiveSpectrum(WavePanel panel) override;
  void SetBusy(bool busy) override;
  void ShowDeviceError(const std::string& caption, const std::string& message) override;
  void PrepareBlockMove() override;
  void ShowMovedBlock(const BlockAdvance& advance) override;
  void ShowResetFrames(const SpanChange& change) override;
  std::string CurrentParameterBlock() override;
  std::string OpenedParameterBlock() override;
  void ApplyParameterBlock(const std::string& block) override;

  // RecordingHost
  bool RecordingFlag() override;
  void SetRecordingFlag(bool recording) override;
  PlayRange SelectWholeSpan() override;
  int PracticeModeChoice() override;
  std::string BasePath() override;
  void ShowModelOnRecordingPanel() override;
  void AddTakeToChoice(const std::string& name) override;
  bool LoadRecording(const std::string& path) override;
  bool MemoShown() override;
  void NoteTakeInMemo(const SoundMemoNote& note) override;
  void SaveMemoFile() override;

  // TimerPort
  void StartTimer(SoundTimer timer, int intervalMs) override;
  void StopTimer(SoundTimer timer) override;

 private:
  static wxTimer& TimerOf(MyFrame& frame, SoundTimer timer);
  myCanvasPanel* WavePanelOf(WavePanel panel);
  myCanvasPanel* CanvasOf(WavePanel panel);
  void ClearRecordingPanels();

  MyFrame& m_frame;
  int m_busyDepth = 0;
  bool m_deviceMissingSaid = false;
  // Declared last: they call back into the members above while they go.
  Playback m_playback;
  Recorder m_recorder;
};

}  // namespace kivrel
