#include "app/my_app.h"

#include <gtk/gtk.h>

#include <wx/image.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

#include "app/my_frame.h"

namespace kivrel {

namespace {

void PrintAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "%s:%d: %s: assertion \"%s\" failed%s%s\n", static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               msg.empty() ? "" : ": ", static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

void MyApp::PrepareEnvironment() {
  ::setenv("GDK_GL", "disable", 0);
  // The large arrays (a long episode's window, the result arrays, the
  // analysis threads' scratch) come and go with every open and calculation.
  // The allocator would raise its mmap threshold after the first of them was
  // freed and serve the next ones from heaps that never shrink, the threads'
  // own included: with a fixed threshold they are mapped and returned whole.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

void MyApp::PrepareToolkit() {
  wxUILocale::UseDefault();
  // The toolkit's own words (progress dialogs, standard buttons) in the
  // desktop's language, from the wx3.2-i18n catalogues.
  if (!wxTranslations::Get()) {
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->AddStdCatalog();
  }
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxSetAssertHandler(PrintAssert);
  // F10 and F11 are the memo menu's previous and next memo; where GTK or the
  // window manager takes them (the menu bar, full screen), Ctrl+PgUp and
  // Ctrl+PgDn do the same (frame_layout.cpp).
}

MyApp* MyApp::Get() { return dynamic_cast<MyApp*>(wxTheApp); }

bool MyApp::OnInit() {
  PrepareToolkit();
  MyFrame* frame = new MyFrame("Kivrel");
  frame->Show(true);
  // main() hands over "--" and the one file (options were checked there).
  wxString path;
  if (argc == 3 && argv[1] == "--") path = argv[2];
  else if (argc == 2) path = argv[1];
  frame->StartWithFile(path);
  return true;
}

}  // namespace kivrel
