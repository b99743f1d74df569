// Where a take meets the memos: the note of a new take, the save after it, and
// the delete-take button.
#include "app/my_frame.h"
#include "memos/content_tags.h"
#include "sound/recording_model.h"

namespace kivrel {

namespace {

// Where the note of a take is placed when it makes a memo of its own.
constexpr int kTakeNoteX = 10;
constexpr int kTakeNoteY = 10;

}  // namespace

// The take is still being finished and a tour in record mode may be running:
// this is the window's own step, not a command, so it is not refused for
// either. A take never becomes a title: with no memo shown it gets a memo of
// its own, titled for it, and is that memo's first item.
void MyFrame::NoteTakeInShownMemo(const SoundMemoNote& note) {
  if (note.newMemo) CreateMemo(kSoundMemoTitle, kTakeNoteX, kTakeNoteY);
  AddMemoItem(note.item, kTakeNoteX, kTakeNoteY);
}

void MyFrame::SaveMemosAfterTake() { SaveMemoFile(); }


}  // namespace kivrel
