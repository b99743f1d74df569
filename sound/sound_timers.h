// The window's timers as playback and recording see them. The window starts
// and stops its own timers on request and calls the matching handler of
// Playback or Recorder when one fires; tests fire them by hand.
#pragma once

namespace kivrel {

enum class SoundTimer {
  kWaitRec,       // delay before recording in repeating mode -> Recorder::OnWaitRecTimer
  kPlayCursor,    // cursor of the sound's waveform panel -> Playback::OnPlayCursorTimer
  kRecordCursor,  // cursor of the recording's panel -> Playback::OnRecordCursorTimer
  kStreamPlay,    // block timer of continuous play -> Playback::OnStreamPlayTimer
  kRecordStream,  // end of a recording -> Recorder::OnRecordStreamTimer
};

class TimerPort {
 public:
  virtual ~TimerPort() = default;
  // Starts (or restarts) a repeating timer with this interval.
  virtual void StartTimer(SoundTimer timer, int intervalMs) = 0;
  virtual void StopTimer(SoundTimer timer) = 0;
};

}  // namespace kivrel
