// GUI tests run the real window in-process: the toolkit is started once, each
// test creates its own MyFrame, drives it with events and pumps the queue.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/my_app.h"

// The application object of the tests: prepares the toolkit like Kivrel but
// opens no window of its own.
class GuiTestApp : public kivrel::MyApp {
 public:
  bool OnInit() override {
    PrepareToolkit();
    return true;
  }
};

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Deleted takes go to the trash, settings, the log and takes being
  // recorded to the learner's folders: the tests' own, never the user's. Set
  // before the toolkit starts, as GLib reads them once.
  std::string dataHome = (std::filesystem::temp_directory_path() / "kivrel-gui-data-XXXXXX").string();
  if (!::mkdtemp(dataHome.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    ::setenv(name, (dataHome + "/" + name).c_str(), 1);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "cannot start the toolkit (no display? run under xvfb-run)\n");
    return 1;
  }
  if (!wxTheApp->CallOnInit()) return 1;
  // Lines logged outside a window go to stderr rather than into a dialog
  // that nobody would close.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  // Like a running program, the tests always have an active event loop; the
  // progress dialog would otherwise make a temporary one of its own and take
  // it away again while a test yields through it.
  wxEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  const int result = RUN_ALL_TESTS();
  wxEventLoopBase::SetActive(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  std::error_code ignored;
  std::filesystem::remove_all(dataHome, ignored);
  return result;
}
