// The podcast window of the main window: made the first time a podcast
// command is given, then kept (closing it hides it) until the window goes.
#include "app/my_frame.h"
#include "app/podcast_dialog.h"
#include "app/ui_text.h"
#include "app/window_prompter.h"

namespace kivrel {

PodcastDialog& MyFrame::Podcasts() {
  if (m_podcasts) return *m_podcasts;
  std::string error;
  std::optional<ShowLibrary> library = ShowLibrary::OpenDefault(&error);
  PodcastWindowLinks links;
  links.give = [this](WindowCommand command, const std::function<void()>& action) { return Give(command, action); };
  links.enabled = [this](WindowCommand command) { return CommandEnabled(command); };
  links.openSound = [this](const std::string& path) { OpenPath(path); };
  links.log = [](const std::string& line) { LogLine(line); };
  links.prompter = [this]() -> WindowPrompter& { return *m_prompter; };
  m_podcasts = new PodcastDialog(this, std::move(library), error, std::move(links));
  return *m_podcasts;
}

// Before the window goes: a preparation under way is cancelled and waited
// for, so that nothing it posts can reach a window that is gone.
void MyFrame::ClosePodcasts() {
  delete m_podcasts;
  m_podcasts = nullptr;
}

}  // namespace kivrel
