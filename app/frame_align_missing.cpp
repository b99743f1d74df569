// Built without PocketSphinx: the command is not in the menu, and says why
// when it is reached some other way.
#include "app/my_frame.h"
#include "app/ui_text.h"

namespace kivrel {

void MyFrame::MemosFromScript() {
  LogLine("script alignment: this build of Kivrel has no aligner (libpocketsphinx-dev was missing)");
}

}  // namespace kivrel
