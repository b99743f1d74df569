#include "app/lbox_logger.h"

#include <wx/listbox.h>
#include <wx/thread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/xdg_paths.h"

namespace kivrel {

LboxLogger::LboxLogger(wxListBox* listBox, wxLog* previousTarget)
    : m_listBox(listBox), m_previousTarget(previousTarget) {
  // The log also goes to a file: the one named by KIVREL_LOG_FILE, else
  // kivrel.log in the learner's state folder.
  std::string path;
  if (const char* chosen = std::getenv("KIVREL_LOG_FILE"); chosen && *chosen)
    path = chosen;
  else if (std::optional<std::string> folder = KivrelFolder(XdgKind::kState))
    path = *folder + "/kivrel.log";
  if (!path.empty() && !m_mirror.Open(path))
    std::fprintf(stderr, "kivrel: %s: cannot write the log file: %s\n", path.c_str(), std::strerror(errno));
}

LboxLogger::~LboxLogger() {
  if (wxLog::GetActiveTarget() == this) wxLog::SetActiveTarget(m_previousTarget);
}

wxString LboxLogger::FormatLine(std::time_t when, const wxString& message) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  if (std::strftime(stamp, sizeof stamp, "%X", &local) == 0) stamp[0] = '\0';
  return wxString(stamp) + ": " + message;
}

void LboxLogger::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
  const std::time_t when = info.timestampMS ? std::time_t(info.timestampMS / 1000) : std::time(nullptr);
  switch (level) {
    case wxLOG_Trace:
      if (m_previousTarget) m_previousTarget->LogRecord(level, msg, info);
      return;
    case wxLOG_Debug:
      return;
    case wxLOG_FatalError:
      Emit(when, "Fatal error: " + msg);
      Emit(when, "Program aborted.");
      Flush();
      std::abort();
    case wxLOG_Error:
      Emit(when, "Error: " + msg);
      return;
    case wxLOG_Warning:
      Emit(when, "Warning: " + msg);
      return;
    default:
      Emit(when, msg);
      return;
  }
}

void LboxLogger::DoLogText(const wxString& msg) { Emit(std::time(nullptr), msg); }

void LboxLogger::Emit(std::time_t when, const wxString& message) {
  // The toolkit hands lines logged on other threads to the main thread before
  // they get here; a list box must never be touched from anywhere else.
  wxASSERT(wxThread::IsMain());
  const wxString line = FormatLine(when, message);
  Mirror(when, message);
  if (!m_listBox) return;
  if (m_listBox->GetCount() >= kLinesShown + kLinesDropped) {
    m_listBox->Freeze();
    for (unsigned i = 0; i < kLinesDropped; ++i) m_listBox->Delete(0);
    m_listBox->Thaw();
  }
  const int index = m_listBox->Append(line);
  m_listBox->SetFirstItem(index);
}

void LboxLogger::Mirror(std::time_t when, const wxString& message) {
  // The file carries the whole date: it outlives the day the list shows.
  m_mirror.Write(when, message.utf8_string());
}

}  // namespace kivrel
