// The calculation's progress dialog, modal to the whole application.
#pragma once

#include <wx/string.h>

class wxProgressDialog;
class wxWindow;

namespace kivrel {

// A progress dialog over `parent` that takes all of the application's input
// while it is up (`style` without wxPD_APP_MODAL, which this adds in its own
// way). The toolkit's own application-modal dialog disables every other window
// and enables it again at the end; on GTK that greys and redraws the whole main
// window twice for each calculation, several times the calculation itself for
// a short block. There the dialog is made modal as GTK's own modal dialogs are:
// other windows keep their look but get no mouse or key input and cannot be
// closed until the dialog is gone.
wxProgressDialog* NewApplicationModalProgress(const wxString& title, const wxString& message, int maximum,
                                              wxWindow* parent, int style);

}  // namespace kivrel
