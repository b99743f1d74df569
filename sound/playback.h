// Playback: short plays of the selected range (of the sound, of the take, or
// of both one after the other) from play images in memory, the cursors that
// run over the waveform panels with the live spectrum at the cursor, and
// continuous play of the file block by block. The window owns the controls
// and timers and reaches this through PlaybackHost and TimerPort.
//
// Threads: everything here runs on the window's thread, the live spectrum and
// the block step included, so the work memory needs no lock against them; the
// one other writer, the calculation's worker, starts only after playback is
// stopped and while it runs the window refuses every play.
#pragma once

#include <memory>
#include <string>

#include "platform/log_sink.h"
#include "sound/block_model.h"
#include "sound/memory_sound.h"
#include "sound/sound_file_stream.h"
#include "sound/play_cursor.h"
#include "sound/play_image.h"
#include "sound/sound_timers.h"

namespace kivrel {

class CWavPara;
class CWorkMemory;

enum class WavePanel { kSound, kRecording };

// The check boxes of the play panel.
struct PlayOptions {
  bool mute = false;          // "消音"
  bool noSpectrum = false;    // "&周波数非表示"
  bool normalVolume = false;  // "&音量調整"
  double speed = 1.0;         // the model's plays at this pace, same pitch (1.0 .. 0.5)
  bool repeat = false;        // "くり返し": the range plays again until stopped
  bool pauseBetweenRepeats = false;  // repeating practice: a pause as long as the range after each play
};

// What playback needs from the window; everything runs on the window's thread.
class PlaybackHost {
 public:
  virtual ~PlaybackHost() = default;

  // The pairs as they are now: the opened sound's, and the recording pair
  // (null when no take is loaded).
  virtual CWavPara* SoundWave() = 0;
  virtual CWorkMemory* SoundWork() = 0;
  virtual CWavPara* TakeWave() = 0;
  virtual CWorkMemory* TakeWork() = 0;
  // The selected range of a waveform panel, in samples of its span.
  virtual PlayRange SelectedRange(WavePanel panel) = 0;
  // A take is selected in "m_recordedChoice".
  virtual bool TakeSelected() = 0;
  virtual PlayOptions Options() = 0;
  virtual bool MemoTourRunning() = 0;
  virtual bool RecordingRuns() = 0;
  // The canvas that goes with the panel shows the single-frame spectrum.
  virtual bool CanvasShowsSpectrum(WavePanel panel) = 0;

  // The waveform panels' play marks and the canvas cursor go.
  virtual void ClearPlayMarks() = 0;
  virtual void ClearMemoDrag() = 0;
  virtual void ShowPlayCursor(WavePanel panel, int sample) = 0;
  virtual void ClearPlayCursor(WavePanel panel) = 0;
  // The panel's pair has its single-frame spectrum at the cursor in
  // m_frameRestoredDb: hand it to the canvas with the bin and level ranges.
  virtual void ShowLiveSpectrum(WavePanel panel) = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual void ShowDeviceError(const std::string& caption, const std::string& message) = 0;

  // Continuous play. Before a block step: clear the panels and the
  // recorded-takes choice. After it: show the new span and mark the block.
  virtual void PrepareBlockMove() = 0;
  virtual void ShowMovedBlock(const BlockAdvance& advance) = 0;
  // The frames fill the block again: show the new parameter block, clear the
  // recorded-takes choice and the panels, redraw.
  virtual void ShowResetFrames(const SpanChange& change) = 0;
  // Parameter blocks: the one in force, the one written when the file was
  // opened, and applying one (it becomes the parameter text and is validated).
  virtual std::string CurrentParameterBlock() = 0;
  virtual std::string OpenedParameterBlock() = 0;
  virtual void ApplyParameterBlock(const std::string& block) = 0;
};

class Playback {
 public:
  // `context` names the sound system for continuous play and short plays;
  // its deviceError defaults to the host's.
  Playback(PlaybackHost& host, TimerPort& timers, LogSink log, SoundFileContext context = {});
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // "&再生": the selected range of the sound.
  void OnPlay();
  // The selected range, then the take's range when a take is loaded (after a
  // calculation and in the memo tour).
  void PlayModelAndRecording();
  // The selected range when recording starts.
  void PlayModelForRecording();
  // The take's range. The canvas command asks for a selected take first
  // (requireChoice); after a take-only calculation it does not.
  void PlayRecording(bool requireChoice);
  // "&停止": stops the short play, both cursors and continuous play.
  void OnStop();

  // "&連続再生" and "&連続再生停止".
  void StartContinuousPlay();
  void StopContinuousPlay();

  void OnPlayCursorTimer() { OnCursorTimer(WavePanel::kSound); }
  void OnRecordCursorTimer() { OnCursorTimer(WavePanel::kRecording); }
  void OnStreamPlayTimer();

  // A cursor of the recording (or sound) panel run by its timer; recording
  // starts its own cursor this way.
  void StartCursor(WavePanel panel, const PlayCursor& cursor);
  void StopCursor(WavePanel panel);
  const PlayCursor& Cursor(WavePanel panel) const { return m_cursors[Index(panel)]; }

  // The image builders with the sound object, as the commands use them.
  bool BuildPlayImage(MemorySound& sound, PlayRange range, CWavPara& wave);
  bool BuildPairPlayImage(MemorySound& sound, PlayRange modelRange, CWavPara& model, PlayRange takeRange,
                          CWavPara& take);

  // The sound system and the no-device box that plays use (recording takes
  // the same).
  const SoundFileContext& Context() const { return m_context; }
  bool ContinuousPlayRunning() const { return m_soundFile != nullptr; }
  // How often the no-device box was shown (one command shows it once).
  int DeviceErrorsShown() const { return m_deviceErrorsShown; }
  MMBoardFile* SoundFile() { return m_soundFile.get(); }
  MemorySound* Sound() { return m_sound.get(); }
  const PlayImage& LastImage() const { return m_image; }
  bool Repeating() const { return m_repeating; }
  const std::string& SavedParameterBlock() const { return m_savedBlock; }
  // The pace the model plays at now (the play panel's speed).
  double ModelSpeed() { return m_host.Options().speed; }

 private:
  enum class PlayKind { kSound, kSoundThenTake, kTake };
  static int Index(WavePanel panel) { return panel == WavePanel::kSound ? 0 : 1; }
  static SoundTimer TimerOf(WavePanel panel) {
    return panel == WavePanel::kSound ? SoundTimer::kPlayCursor : SoundTimer::kRecordCursor;
  }
  bool SoundPlayable(PlayRange range);
  void ShortPlay(PlayKind kind);
  void OnCursorTimer(WavePanel panel);
  void FinishCursor(WavePanel panel);
  void RestoreSavedBlock();
  SoundSystem& System();

  PlaybackHost& m_host;
  TimerPort& m_timers;
  LogSink m_log;
  SoundFileContext m_context;
  PlayOptions m_playOptions;  // as they were when the play began
  PlayCursor m_cursors[2];
  PlayImage m_image;
  double m_streamSpeed = 1.0;  // the pace of the continuous play running now
  double m_imageSpeed = 1.0;  // the pace the image being built gives its model part
  int m_imagePause = 0;       // samples of quiet the image being built ends with
  bool m_repeating = false;   // the range plays again when its cursor ends
  std::string m_savedBlock;
  int m_deviceErrorsShown = 0;
  std::unique_ptr<MemorySound> m_sound;
  std::unique_ptr<MMBoardFile> m_soundFile;
};

}  // namespace kivrel
