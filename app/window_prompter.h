// The questions the window asks: those of the model (yes/no, text entry) plus
// the open-file dialog. The window answers with its dialogs; tests install a
// scripted version.
#pragma once

#include <optional>
#include <string>

#include "platform/prompter.h"

class wxWindow;

namespace kivrel {

class WindowPrompter : public Prompter {
 public:
  // The open-file dialog; the chosen full path, nothing when cancelled.
  virtual std::optional<std::string> AskOpenFile(const std::string& message, const std::string& wildcard) = 0;
  // The save-file dialog (it asks before replacing a file); the chosen full
  // path, nothing when cancelled.
  virtual std::optional<std::string> AskSaveFile(const std::string& message, const std::string& wildcard,
                                                 const std::string& defaultName) = 0;
  // The folder dialog, starting at `initial`; nothing when cancelled.
  virtual std::optional<std::string> AskFolder(const std::string& message, const std::string& initial) = 0;
  // Where the open dialog starts (the folder of the last file opened).
  std::string openFolder;
  // A message box with OK alone (errors the learner must see even with the
  // log hidden, such as a missing sound device).
  virtual void ShowMessage(const std::string& caption, const std::string& message) = 0;
};

// Answers through the toolkit's dialogs, parented to the window.
class WxPrompter : public WindowPrompter {
 public:
  explicit WxPrompter(wxWindow* parent) : m_parent(parent) {}
  PromptAnswer AskYesNo(const std::string& caption, const std::string& message, bool withCancel) override;
  std::optional<std::string> AskText(const std::string& caption, const std::string& message,
                                     const std::string& initial) override;
  std::optional<std::string> AskOpenFile(const std::string& message, const std::string& wildcard) override;
  std::optional<std::string> AskSaveFile(const std::string& message, const std::string& wildcard,
                                         const std::string& defaultName) override;
  std::optional<std::string> AskFolder(const std::string& message, const std::string& initial) override;
  void ShowMessage(const std::string& caption, const std::string& message) override;

 private:
  wxWindow* m_parent;
};

}  // namespace kivrel
