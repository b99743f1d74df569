// Recording a take against the model in one of the three practice modes: the
// model plays, the input device records the span plus one second into the
// recording file, the take is copied beside the sound under its time-stamp
// name, listed, loaded as the recording pair and noted in the memos. The
// window reaches this through RecordingHost, its timers through TimerPort.
#pragma once

#include <memory>
#include <string>

#include "platform/log_sink.h"
#include "sound/sound_file_stream.h"
#include "sound/play_image.h"
#include "sound/recording_model.h"
#include "sound/sound_timers.h"

namespace kivrel {

class CWavPara;
class Playback;

class RecordingHost {
 public:
  virtual ~RecordingHost() = default;

  // The window's recording flag: while it is set most commands do nothing.
  virtual bool RecordingFlag() = 0;
  virtual void SetRecordingFlag(bool recording) = 0;
  // Selects the whole span on the sound's waveform panel, redraws the
  // selection and returns it (start 0, the panel's full length).
  virtual PlayRange SelectWholeSpan() = 0;
  // The selection of "m_methodChoice" (0 overlapping, 1 repeating, 2 shadowing).
  virtual int PracticeModeChoice() = 0;
  virtual CWavPara* SoundWave() = 0;
  // The opened sound's path without its ".wav".
  virtual std::string BasePath() = 0;
  // Draws the span's samples on the recording panel, scaled by the model's
  // extremes.
  virtual void ShowModelOnRecordingPanel() = 0;
  // Appends the name to "m_recordedChoice" and selects it.
  virtual void AddTakeToChoice(const std::string& name) = 0;
  // Loads a take into the recording pair and shows it (LoadRecordingPair,
  // then the panels); false when it could not be loaded.
  virtual bool LoadRecording(const std::string& path) = 0;
  // A memo is shown on the canvas.
  virtual bool MemoShown() = 0;
  // Adds the note: a new memo titled kSoundMemoTitle holding it when
  // note.newMemo, else an item of the shown memo; refreshes the canvas. Called
  // while the recording flag is still set: it must not be refused for it.
  virtual void NoteTakeInMemo(const SoundMemoNote& note) = 0;
  // Saves the memo file (also while the recording flag is set).
  virtual void SaveMemoFile() = 0;
};

class Recorder {
 public:
  // `context` gives the clock, the folder of the recording file and the sound
  // system; a system or no-device box left unset is taken from playback.
  Recorder(RecordingHost& host, Playback& playback, TimerPort& timers, LogSink log, SoundFileContext context = {});
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // "&録音", the memo tour's record step and the canvas command.
  void StartRecording();
  void OnWaitRecTimer();
  void OnRecordStreamTimer();
  // A take chosen in "m_recordedChoice": stop playback and load it.
  void OnRecordedChoice(const std::string& name);

  bool StreamExists() const { return m_soundFile != nullptr; }
  MMBoardSoundFile* SoundFile() { return m_soundFile.get(); }
  const RecordingPlan& Plan() const { return m_plan; }

 private:
  void BeginRecording();
  void Abandon(const char* message);

  RecordingHost& m_host;
  Playback& m_playback;
  TimerPort& m_timers;
  LogSink m_log;
  SoundFileContext m_context;
  RecordingPlan m_plan;
  bool m_boxShown = false;  // the model's play already said there is no device
  std::unique_ptr<MMBoardSoundFile> m_soundFile;
};

}  // namespace kivrel
