// The application object: prepares the toolkit, opens the one window and hands
// it the sound named on the command line. It also holds the locks that span
// the whole program.
#pragma once

#include <wx/app.h>
#include <wx/thread.h>

#include "memos/memo_tour.h"

namespace kivrel {

class MyApp : public wxApp {
 public:
  bool OnInit() override;

  // What every run needs before a window exists: the locale (so that
  // non-ASCII paths survive), the PNG handler, and asserts that print instead
  // of opening a dialog nobody can answer on a headless run.
  static void PrepareToolkit();

  // Called before the toolkit starts. Kivrel draws nothing with OpenGL, but
  // the toolkit probes it when it opens the display, and on a machine whose GL
  // is the software renderer that probe maps some 50 MB of compiler libraries
  // into the process for good: it is turned off unless the user set GDK_GL.
  // Also sets how the allocator serves large arrays.
  static void PrepareEnvironment();

  // The application-wide GUI lock: held from the start of a calculation to its
  // end; the memo tour takes it between its steps so that a step waits for a
  // running calculation.
  wxCriticalSection& GuiLock() { return m_guiLock; }

  // Running memo-tour threads; the list guards itself. A window stops its
  // tours before it goes.
  TourThreadList m_tourThreads;

  // The running MyApp, or null when the toolkit runs another application object.
  static MyApp* Get();

 private:
  wxCriticalSection m_guiLock;
};

}  // namespace kivrel
