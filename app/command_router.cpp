/*
 * Turns menu, button and direct commands into guarded handler calls. Add fills the entries and an
 * id-to-index map, and BindTo then routes the events of the ids mapped so far, so Add has to come
 * first. Events find their entry by id, direct commands by command, and both pass through Run,
 * which asks for the busy flags afresh.
 */
#include "app/command_router.h"

#include <utility>

namespace kivrel {

CommandRouter::CommandRouter(std::function<unsigned()> busy, std::function<void(const std::string&)> sayRefusal)
    : m_busy(std::move(busy)), m_sayRefusal(std::move(sayRefusal)) {}

void CommandRouter::Add(WindowCommand command, std::vector<int> ids, std::function<void()> handler,
                        std::function<bool()> available) {
  m_entries.push_back(Entry{command, std::move(handler), std::move(available)});
  // Indices stay valid when the vector reallocates, as pointers would not. An id added again goes
  // to the newer entry.
  for (int id : ids) m_byId[id] = m_entries.size() - 1;
}

bool CommandRouter::Run(WindowCommand command, const std::function<void()>& action) {
  // Read once, so that the refusal names the same flags the guard judged.
  const unsigned busy = m_busy();
  if (!CommandAllowed(command, busy)) {
    m_sayRefusal(RefusalMessage(command, busy));
    return false;
  }
  if (action) action();
  return true;
}

const CommandRouter::Entry* CommandRouter::Find(WindowCommand command) const {
  for (const Entry& entry : m_entries)
    if (entry.command == command) return &entry;
  return nullptr;
}

bool CommandRouter::Run(WindowCommand command) {
  const Entry* entry = Find(command);
  // Unlike a refusal, a missing entry returns false without a message.
  if (!entry) return false;
  // Availability only greys: a command given anyway (a key, a test's event)
  // runs its handler, which says itself what is missing.
  return Run(command, entry->handler);
}

bool CommandRouter::Enabled(WindowCommand command) const {
  if (!CommandAllowed(command, m_busy())) return false;
  const Entry* entry = Find(command);
  // Without an entry or an availability test, the guard alone decides.
  return !entry || !entry->available || entry->available();
}

void CommandRouter::BindTo(wxEvtHandler& window) {
  for (const auto& [id, index] : m_byId) {
    (void)index;
    // The bindings hold `this`, so the router must outlive event delivery.
    window.Bind(wxEVT_MENU, &CommandRouter::OnCommandEvent, this, id);
    window.Bind(wxEVT_BUTTON, &CommandRouter::OnCommandEvent, this, id);
    window.Bind(wxEVT_UPDATE_UI, &CommandRouter::OnUpdateUi, this, id);
  }
}

void CommandRouter::OnCommandEvent(wxCommandEvent& event) {
  const auto found = m_byId.find(event.GetId());
  if (found == m_byId.end()) {
    event.Skip();
    return;
  }
  const Entry& entry = m_entries[found->second];
  // Availability only greys (see Run).
  Run(entry.command, entry.handler);
}

void CommandRouter::OnUpdateUi(wxUpdateUIEvent& event) {
  const auto found = m_byId.find(event.GetId());
  if (found == m_byId.end()) return;
  const Entry& entry = m_entries[found->second];
  // Judged by the id's own entry, since Enabled would consult only the command's first one.
  event.Enable(CommandAllowed(entry.command, m_busy()) && (!entry.available || entry.available()));
}

}  // namespace kivrel
