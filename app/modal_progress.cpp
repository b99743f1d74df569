#include "app/modal_progress.h"

#include <wx/progdlg.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#if defined(__WXGTK3__)
#include <gtk/gtk.h>
#endif

namespace kivrel {

wxProgressDialog* NewApplicationModalProgress(const wxString& title, const wxString& message, int maximum,
                                              wxWindow* parent, int style) {
#if defined(__WXGTK3__)
  wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr;
  if (top && top->GetHandle()) {
    // Without a parent and without wxPD_APP_MODAL the dialog disables nothing;
    // it still goes over the active window, and is tied to `top` below.
    auto* dialog = new wxProgressDialog(title, message, maximum, nullptr, style & ~wxPD_APP_MODAL);
    GtkWindow* window = GTK_WINDOW(dialog->GetHandle());
    gtk_window_set_transient_for(window, GTK_WINDOW(top->GetHandle()));
    // A shown modal window takes GTK's grab: input meant for any other window
    // of the application goes nowhere.
    gtk_window_set_modal(window, TRUE);
    const wxRect over = top->GetScreenRect();
    const wxSize size = dialog->GetSize();
    dialog->Move(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
    return dialog;
  }
#endif
  return new wxProgressDialog(title, message, maximum, parent, style | wxPD_APP_MODAL);
}

}  // namespace kivrel
