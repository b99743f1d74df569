// The log target of the window: every message the program logs becomes one
// time-stamped line at the end of the log list box, scrolled into view. When
// the environment variable KIVREL_LOG_FILE names a file, every line also goes
// there (UTF-8, one line each), so that a learner can send it with a question.
// The list box shows the latest lines only (a day of practice logs tens of
// thousands, a few hundred bytes of the toolkit's memory each); the file keeps
// them all.
#pragma once

#include <wx/log.h>

#include <cstdio>
#include <ctime>

class wxListBox;

namespace kivrel {

class LboxLogger : public wxLog {
 public:
  LboxLogger(wxListBox* listBox, wxLog* previousTarget);
  ~LboxLogger() override;

  // The list box is about to go: later lines reach only the file.
  void DetachListBox() { m_listBox = nullptr; }
  wxLog* PreviousTarget() const { return m_previousTarget; }

  // The list box keeps at most kLinesShown + kLinesDropped lines: past that,
  // the oldest kLinesDropped go at once.
  static constexpr unsigned kLinesShown = 10000;
  static constexpr unsigned kLinesDropped = 1000;

  // "%X: " (the locale's time) followed by the message.
  static wxString FormatLine(std::time_t when, const wxString& message);

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
  void DoLogText(const wxString& msg) override;

 private:
  void Emit(std::time_t when, const wxString& message);
  void Mirror(const wxString& line);

  wxListBox* m_listBox;
  wxLog* m_previousTarget;
  std::FILE* m_mirror = nullptr;
};

}  // namespace kivrel
