// Text crossing into the toolkit: our strings are UTF-8 whatever the locale,
// so they are converted explicitly rather than through the C library's locale.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <string>

namespace kivrel {

inline wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }
inline wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str(), utf8.size()); }
inline std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// One line in the log panel, at message level.
inline void LogLine(const std::string& text) { wxLogMessage("%s", U(text)); }

}  // namespace kivrel
