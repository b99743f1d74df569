// Commands of the canvases and menus that belong to playback and recording:
// each passes the window's command guard, then the window's sound commands
// do the work (the tour and the memo display call those directly).
#include "app/command_guard.h"
#include "app/my_frame.h"

namespace kivrel {

void MyFrame::Stop() {
  if (Allowed(WindowCommand::kStop)) StopPlayback();
}
void MyFrame::Play() {
  if (Allowed(WindowCommand::kPlay)) PlayShownRange();
}
void MyFrame::PlayRecording() {
  if (Allowed(WindowCommand::kPlayTake)) PlayTake();
}
void MyFrame::SetRange() {
  if (Allowed(WindowCommand::kSetRange)) SetRangeToSelection();
}
void MyFrame::ClearRange() {
  if (Allowed(WindowCommand::kClearRange)) ReleaseRange();
}
void MyFrame::ShowRecordingTimeFrequency() {
  if (Allowed(WindowCommand::kTakeTimeFrequency)) ShowTakeTimeFrequency();
}
void MyFrame::ShowRecordingPitch() {
  if (Allowed(WindowCommand::kTakePitch)) ShowTakePitch();
}
void MyFrame::StartRecording() {
  if (Allowed(WindowCommand::kRecord)) RecordTake();
}

}  // namespace kivrel
