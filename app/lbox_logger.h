// The log target of the window: every message the program logs becomes one
// time-stamped line at the end of the log list box, scrolled into view. When
// the environment variable KIVREL_LOG_FILE names a file (else kivrel.log in
// the learner's state folder), every line also goes there (UTF-8, one line
// each, with its date), so that a learner can send it with a question.
// The list box shows the latest lines only (a day of practice logs tens of
// thousands, a few hundred bytes of the toolkit's memory each); the file keeps
// the latest megabyte or two (platform/log_file.h).
#pragma once

#include <wx/log.h>

#include <cstdio>
#include <ctime>

#include "platform/log_file.h"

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
  void Mirror(std::time_t when, const wxString& message);

  wxListBox* m_listBox;
  wxLog* m_previousTarget;
  LogFile m_mirror;
};

}  // namespace kivrel
