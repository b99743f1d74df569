// The podcast window: the learner's shows on the left, the chosen show's
// episodes on the right (date, length, whether ready, memos, takes, last
// practised), and the buttons that add a show, refresh it, prepare an episode
// (with progress and cancel) and open it in the main window. What is kept,
// where and how an episode is prepared is the feeds library's business
// (feeds/show_library.h, feeds/episode_prepare.h); this shows its answers and
// routes the learner's commands through the main window's command table.
//
// Threading: one preparation at a time on a worker thread of its own; its
// progress and result come back as events queued on this dialog. Closing the
// dialog only hides it (a preparation goes on); destroying it cancels the
// preparation and waits for the worker.
#pragma once

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feeds/episode_prepare.h"
#include "feeds/show_library.h"
#include "session/command_guard.h"

class wxButton;
class wxGauge;
class wxListBox;
class wxListCtrl;
class wxStaticText;

namespace kivrel {

class WindowPrompter;

// What the dialog needs of the main window.
struct PodcastWindowLinks {
  // The learner's command through the window's guard: false (and the
  // refusal said) when refused.
  std::function<bool(WindowCommand, const std::function<void()>&)> give;
  // Whether the command would run now (greys the buttons).
  std::function<bool(WindowCommand)> enabled;
  // Opens a sound as the window's "読込" does, guard included.
  std::function<void(const std::string& path)> openSound;
  // A line in the window's log.
  std::function<void(const std::string& line)> log;
  // The window's questions (tests answer them).
  std::function<WindowPrompter&()> prompter;
};

class PodcastDialog : public wxDialog {
 public:
  // `library` is the learner's (nullopt with `libraryError` when it could not
  // be read: then the dialog says so and changes nothing).
  PodcastDialog(wxWindow* parent, std::optional<ShowLibrary> library, const std::string& libraryError,
                PodcastWindowLinks links);
  ~PodcastDialog() override;

  // The podcast menu's commands (the guard already passed); each shows the
  // dialog, where its outcome is said.
  void Present();
  void AskAndAddShow();
  void RefreshAllShows();
  void ImportOpml();
  void ExportOpml();

  // What the dialog shows, for tests and screen checks.
  bool Preparing() const { return m_worker.joinable(); }
  std::string StatusText() const;
  int ChosenShow() const { return m_show; }

 private:
  void BuildControls();
  void BindEvents();
  wxButton* AddButton(wxWindow* parent, wxSizer* row, int id, const char* name, const char* label, const char* tip);
  // Said in the dialog's status line and in the window's log.
  void Say(const std::string& text);
  bool LibraryReady();

  void ShowShows(int choose);
  void ShowEpisodes();
  std::vector<std::string> EpisodeCells(const FeedEpisode& episode, const EpisodeStatus& status) const;
  const FeedEpisode* ChosenEpisode() const;
  int ChosenEpisodeRow() const;
  void ChooseEpisodeRow(int row);

  void RefreshShow(size_t index);
  void StartPreparing();
  bool ChooseEpisodesFolderOnce();
  void RunPreparation(FeedEpisode episode, std::string folder);
  void ShowProgress();
  void PreparationEnded(const PreparedEpisode& done, const std::string& title, const std::string& guid);
  void CancelPreparation();
  void OpenChosenEpisode();
  void OnUpdateButtons(wxUpdateUIEvent& event);

  std::optional<ShowLibrary> m_library;
  PodcastWindowLinks m_links;
  // The chosen show's feed as last fetched, and its index (-1 for none).
  std::optional<Feed> m_feed;
  int m_show = -1;
  // What each listed episode had become when the list was last shown.
  std::vector<EpisodeStatus> m_statuses;

  wxListBox* m_shows = nullptr;
  wxListCtrl* m_episodes = nullptr;
  wxGauge* m_gauge = nullptr;
  wxStaticText* m_stage = nullptr;
  wxStaticText* m_status = nullptr;
  std::string m_statusText;  // as said, before the label was wrapped to fit

  // The preparation: the worker, its cancel flag and its latest progress
  // (stage and percentage, -1 when unknown), posted when none is on its way.
  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<int> m_stageLatest{0};
  std::atomic<int> m_percentLatest{-1};
  std::atomic<bool> m_progressPending{false};
};

}  // namespace kivrel
