// Where a take meets the memos: the note of a new take, the save after it, and
// the delete-take button.
#include "app/my_frame.h"
#include "sound/recording_model.h"

namespace kivrel {

namespace {

// Where the note of a take is placed when it makes a memo of its own.
constexpr int kTakeNoteX = 10;
constexpr int kTakeNoteY = 10;

}  // namespace

// The take is still being finished (m_recording is set), which the memo
// operations take for a busy window; this one change is let through.
void MyFrame::NoteTakeInShownMemo(const SoundMemoNote& note) {
  const bool recording = m_recording;
  m_recording = false;
  if (note.newMemo)
    CreateMemo(note.item, kTakeNoteX, kTakeNoteY);
  else
    AddMemoItem(note.item, kTakeNoteX, kTakeNoteY);
  m_recording = recording;
}

void MyFrame::SaveMemosAfterTake() { SaveMemoFile(); }

void MyFrame::DeleteSelectedTake() { DeleteRecording(); }

}  // namespace kivrel
