// What the window remembers between runs (the practice choices, the last
// folder, its size and place, the recent files), and the ways a file reaches
// it besides "&読込": a recent file, a file dropped on the window.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <algorithm>
#include <optional>

#include "app/frame_ids.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "canvas/my_canvas_panel.h"
#include "platform/xdg_paths.h"

namespace kivrel {

namespace {

// Files dropped on the window: one is opened, as if chosen in the dialog.
class FileDrop : public wxFileDropTarget {
 public:
  explicit FileDrop(MyFrame& frame) : m_frame(frame) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (files.size() != 1) {
      LogLine("ファイルは 1 つずつドロップしてください。");
      return false;
    }
    // Opening may ask questions (unsaved memos); not from inside the drop.
    const std::string path = Utf8(files[0]);
    m_frame.CallAfter([frame = &m_frame, path] { frame->OpenPath(path); });
    return true;
  }

 private:
  MyFrame& m_frame;
};

void RestoreChoice(wxConfigBase& config, const char* key, wxChoice* choice) {
  long value = 0;
  if (config.Read(key, &value) && value >= 0 && value < long(choice->GetCount())) choice->SetSelection(int(value));
}

void RestoreCheck(wxConfigBase& config, const char* key, wxCheckBox* box) {
  bool value = false;
  if (config.Read(key, &value)) box->SetValue(value);
}

}  // namespace

std::unique_ptr<wxFileConfig> MyFrame::OpenSettings() const {
  const std::optional<std::string> folder = KivrelFolder(XdgKind::kConfig);
  if (!folder) return nullptr;
  // wxFileConfig writes through a temporary file and a rename: a failed
  // write never leaves the settings half written.
  return std::make_unique<wxFileConfig>("kivrel", "", U(*folder + "/kivrel.conf"), "", wxCONFIG_USE_LOCAL_FILE);
}

void MyFrame::LoadSettings() {
  m_fileHistory = std::make_unique<wxFileHistory>(kIdRecentLast - kIdRecentFirst + 1, kIdRecentFirst);
  m_fileHistory->UseMenu(m_recentMenu);
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    const size_t index = size_t(event.GetId() - kIdRecentFirst);
    if (index >= m_fileHistory->GetCount()) return;
    const std::string path = Utf8(m_fileHistory->GetHistoryFile(index));
    if (!wxFileName::FileExists(U(path))) {
      LogLine(path + " が見つかりません。最近使ったファイルから外します。");
      m_fileHistory->RemoveFileFromHistory(index);
      return;
    }
    OpenPath(path);
  }, kIdRecentFirst, kIdRecentLast);
  // A file dropped anywhere on the window; GTK asks each widget, so the
  // panel and the large pictures all take drops.
  for (wxWindow* target : std::initializer_list<wxWindow*>{m_panel, m_canvasPanel, m_canvasPanelUp, m_rec_canvasPanel,
                                                           m_rec_canvasPanelUp, m_canvasPanelSub, m_canvasPanelSub2})
    target->SetDropTarget(new FileDrop(*this));

  std::unique_ptr<wxFileConfig> config = OpenSettings();
  if (!config) return;
  RestoreChoice(*config, "/Practice/Method", m_methodChoice);
  RestoreChoice(*config, "/Practice/PriorityFilter", m_priorlimit);
  RestoreChoice(*config, "/Practice/TourMode", m_memoTourMode);
  RestoreCheck(*config, "/Practice/TourWithImage", m_containSsft);
  RestoreCheck(*config, "/Play/Mute", m_playMute);
  RestoreCheck(*config, "/Play/EvenVolume", m_playNormalVol);
  RestoreCheck(*config, "/Play/HideScript", m_nonDispScript);
  RestoreCheck(*config, "/Play/NoSpectrum", m_playNoSpect);
  double speed = 1.0;
  if (config->Read("/Play/Speed", &speed)) SetPlaySpeed(speed);
  wxString folder;
  if (config->Read("/Files/LastFolder", &folder)) m_lastFolder = Utf8(folder);
  config->SetPath("/RecentFiles");
  m_fileHistory->Load(*config);
  config->SetPath("/");

  long x = 0, y = 0, w = 0, h = 0;
  if (config->Read("/Window/Width", &w) && config->Read("/Window/Height", &h) && w > 0 && h > 0) {
    const wxSize minimum = GetMinSize();
    SetSize(std::max(int(w), minimum.x), std::max(int(h), minimum.y));
  }
  // A place on a screen that is no longer there is not restored.
  if (config->Read("/Window/X", &x) && config->Read("/Window/Y", &y) &&
      wxDisplay::GetFromPoint(wxPoint(int(x) + 40, int(y) + 40)) != wxNOT_FOUND)
    Move(int(x), int(y));
  bool maximized = false;
  if (config->Read("/Window/Maximized", &maximized) && maximized) Maximize(true);
}

void MyFrame::SaveSettings() {
  std::unique_ptr<wxFileConfig> config = OpenSettings();
  if (!config) {
    LogLine("設定フォルダに書き込めないため、設定を保存できません。");
    return;
  }
  config->Write("/Practice/Method", long(std::max(m_methodChoice->GetSelection(), 0)));
  config->Write("/Practice/PriorityFilter", long(std::max(m_priorlimit->GetSelection(), 0)));
  config->Write("/Practice/TourMode", long(std::max(m_memoTourMode->GetSelection(), 0)));
  config->Write("/Practice/TourWithImage", m_containSsft->GetValue());
  config->Write("/Play/Mute", m_playMute->GetValue());
  config->Write("/Play/EvenVolume", m_playNormalVol->GetValue());
  config->Write("/Play/HideScript", m_nonDispScript->GetValue());
  config->Write("/Play/NoSpectrum", m_playNoSpect->GetValue());
  config->Write("/Play/Speed", PlaySpeed());
  config->Write("/Files/LastFolder", U(m_lastFolder));
  config->DeleteGroup("/RecentFiles");
  config->SetPath("/RecentFiles");
  m_fileHistory->Save(*config);
  config->SetPath("/");
  config->Write("/Window/Maximized", IsMaximized());
  if (!IsMaximized() && !IsIconized()) {
    const wxRect rect = GetRect();
    config->Write("/Window/X", long(rect.x));
    config->Write("/Window/Y", long(rect.y));
    config->Write("/Window/Width", long(rect.width));
    config->Write("/Window/Height", long(rect.height));
  }
  if (!config->Flush()) LogLine("設定を保存できませんでした。");
}

void MyFrame::RememberOpenedFile(const std::string& path) {
  if (!m_fileHistory) return;
  wxFileName name(U(path));
  name.MakeAbsolute();
  m_fileHistory->AddFileToHistory(name.GetFullPath());
  m_lastFolder = Utf8(name.GetPath());
  SaveSettings();
}

void MyFrame::OpenPath(const std::string& path) {
  Give(WindowCommand::kOpen, [this, &path] {
    StopPlayback();
    if (!SettleUnsavedMemos()) return;
    m_filePath = path;
    m_fileName = Utf8(wxFileName(U(path)).GetFullName());
    OpenCurrentFile();
  });
}

}  // namespace kivrel
