// One table from every menu item, button, key and canvas popup item to its
// command and handler. The guard (session/command_guard.h) is checked here
// and nowhere else; a refused command says why; menu items and buttons are
// greyed from the same table through the toolkit's update-UI events.
//
// Commands the window gives itself (the tour showing its memo, a finished take
// noting itself) call their handlers directly: they are not the learner's
// commands and are not checked again.
#pragma once

#include <wx/event.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "session/command_guard.h"

namespace kivrel {

class CommandRouter {
 public:
  // What the router asks of the window: what is running now, and how to tell
  // the learner that a command was refused.
  CommandRouter(std::function<unsigned()> busy, std::function<void(const std::string&)> sayRefusal);

  // `command` runs `handler` when given through any of `ids` (menu items and
  // buttons). `available`, when given, says whether the command makes sense
  // at all now (a sound is open, a memo is shown): it is greyed otherwise,
  // and its handler says what is missing if it is given all the same.
  void Add(WindowCommand command, std::vector<int> ids, std::function<void()> handler,
           std::function<bool()> available = nullptr);
  // A command given by a key, the canvas or a control's own event: the guard,
  // then `action`. False (and the refusal said) when the guard refuses.
  bool Run(WindowCommand command, const std::function<void()>& action);
  // The table's (first) handler of `command`.
  bool Run(WindowCommand command);
  // Whether the command would run now (guard and availability).
  bool Enabled(WindowCommand command) const;
  // Binds the table's ids on `window` (menu, button and update-UI events).
  void BindTo(wxEvtHandler& window);

 private:
  struct Entry {
    WindowCommand command;
    std::function<void()> handler;
    std::function<bool()> available;
  };
  const Entry* Find(WindowCommand command) const;
  void OnCommandEvent(wxCommandEvent& event);
  void OnUpdateUi(wxUpdateUIEvent& event);

  std::function<unsigned()> m_busy;
  std::function<void(const std::string&)> m_sayRefusal;
  // Entries in the order added; a command may have several (the step
  // buttons: one command, a handler per button).
  std::vector<Entry> m_entries;
  std::map<int, size_t> m_byId;
};

}  // namespace kivrel
