/*
 * Puts each question through a modal toolkit dialog and turns the outcome into plain values. Text
 * crosses as UTF-8 in both directions, whatever the locale. Apart from the yes/no question, a
 * dialog left without OK gives nullopt, so callers can tell cancelling from an empty answer. The
 * file dialogs read openFolder but leave updating it to their callers.
 */
#include "app/window_prompter.h"

#include <wx/filename.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace kivrel {

PromptAnswer WxPrompter::AskYesNo(const std::string& caption, const std::string& message, bool withCancel) {
  // wxNO_DEFAULT puts the focus on No, so a stray Enter does not agree to anything.
  long style = wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION;
  if (withCancel) style |= wxCANCEL;
  switch (wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), style, nullptr)) {
    case wxYES: return PromptAnswer::kYes;
    case wxNO: return PromptAnswer::kNo;
    case wxCANCEL: return PromptAnswer::kCancel;
    default: return PromptAnswer::kOther;
  }
}

std::optional<std::string> WxPrompter::AskText(const std::string& caption, const std::string& message,
                                               const std::string& initial) {
  wxTextEntryDialog dialog(m_parent, wxString::FromUTF8(message), wxString::FromUTF8(caption),
                           wxString::FromUTF8(initial), wxOK | wxCANCEL | wxCENTRE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // OK on an emptied field returns "", which is not the nullopt of a cancel.
  return std::string(dialog.GetValue().utf8_str());
}

std::optional<std::string> WxPrompter::AskOpenFile(const std::string& message, const std::string& wildcard) {
  wxFileDialog dialog(m_parent, wxString::FromUTF8(message), wxString::FromUTF8(openFolder), "",
                      wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                      "filedlg");
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return std::string(dialog.GetPath().utf8_str());
}

std::optional<std::string> WxPrompter::AskSaveFile(const std::string& message, const std::string& wildcard,
                                                   const std::string& defaultName) {
  wxFileDialog dialog(m_parent, wxString::FromUTF8(message), wxString::FromUTF8(openFolder),
                      wxString::FromUTF8(defaultName), wxString::FromUTF8(wildcard),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "savedlg");
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return std::string(dialog.GetPath().utf8_str());
}

std::optional<std::string> WxPrompter::AskFolder(const std::string& message, const std::string& initial) {
  // The toolkit's dialog shows its recent files for a folder that is not
  // there yet: it opens at the nearest folder that is.
  wxString start = wxString::FromUTF8(initial);
  // With /home/a/Podcasts/New missing and only /home/a present, start steps to /home/a/Podcasts,
  // then /home/a, and stops there. An empty `initial` skips the loop, and a relative name with no
  // existing folder ends as an empty start.
  while (!start.empty() && !wxFileName::DirExists(start)) {
    const wxString parent = wxFileName(start).GetPath();
    // The root is its own parent; without this break a root that fails the test would loop
    // forever.
    if (parent == start) break;
    start = parent;
  }
  wxDirDialog dialog(m_parent, wxString::FromUTF8(message), start, wxDD_DEFAULT_STYLE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return std::string(dialog.GetPath().utf8_str());
}

void WxPrompter::ShowMessage(const std::string& caption, const std::string& message) {
  wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), wxOK | wxICON_ERROR, m_parent);
}

}  // namespace kivrel
