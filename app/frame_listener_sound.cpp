// Commands of the canvases that belong to playback and recording: the window
// passes them on to its sound commands.
#include "app/my_frame.h"

namespace kivrel {

void MyFrame::Stop() { StopPlayback(); }
void MyFrame::Play() { PlayShownRange(); }
void MyFrame::PlayRecording() { PlayTake(); }
void MyFrame::SetRange() { SetRangeToSelection(); }
void MyFrame::ClearRange() { ReleaseRange(); }
void MyFrame::ShowRecordingTimeFrequency() { ShowTakeTimeFrequency(); }
void MyFrame::ShowRecordingPitch() { ShowTakePitch(); }

void MyFrame::StartRecording() {
  if (m_memoTourRunning) return;
  RecordTake();
}

}  // namespace kivrel
