/*
 * Runs a modeless window of podcast shows and their episodes, and prepares a chosen episode for
 * practice on a worker thread. User commands are handed to the owner through m_links.give, which
 * receives the action as a closure; the actions change the library and then rebuild the lists from
 * it. m_feed and m_statuses mirror the rows on display and are replaced together in ShowEpisodes.
 * The worker touches no widget: it stores progress in atomics and posts calls to the dialog, the
 * last of which joins the thread and reports the outcome.
 */
#include "app/podcast_dialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>

#include "app/ui_text.h"
#include "app/window_prompter.h"
#include "platform/file_util.h"
#include "platform/temp_file.h"

namespace kivrel {

namespace {

// The order matters: BindEvents binds the update handler to the id range from kIdAddShow to
// kIdOpenEpisode, so a new button belongs between them and the list ids stay after.
enum : int {
  kIdAddShow = 6101,
  kIdRefreshShow,
  kIdPrepare,
  kIdCancelPrepare,
  kIdOpenEpisode,
  kIdShowList,
  kIdEpisodeList,
};

// Titles, widths and the cells from EpisodeCells are matched by index, so a column is added or
// moved in all three places.
const char* const kColumns[] = {"タイトル", "日付", "長さ", "準備", "メモ", "録音", "最終練習"};
const int kColumnWidths[] = {330, 90, 70, 50, 50, 50, 130};

// Zero or negative times count as unknown and give a dash. The longest format used here fills 16
// characters, well within the buffer.
std::string DateText(std::int64_t t, const char* format, bool local) {
  if (t <= 0) return "—";
  const std::time_t time = std::time_t(t);
  std::tm tm{};
  if (local) localtime_r(&time, &tm);
  else gmtime_r(&time, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// From an hour up the hours are shown: 3725 gives 1:02:05, while 65 gives 1:05. Zero or less means
// the length is unknown.
std::string DurationText(long long s) {
  if (s <= 0) return "—";
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// The empty string after the switch covers a number that matches no stage, since ShowProgress
// casts a stored int back to the enum.
const char* StageText(PrepareStage stage) {
  switch (stage) {
    case PrepareStage::kDownload: return "音声をダウンロード中";
    case PrepareStage::kDecode: return "音声を変換中";
    case PrepareStage::kTranscript: return "トランスクリプトを取得中";
    case PrepareStage::kAlign: return "スクリプトを音声に合わせています";
    case PrepareStage::kMemos: return "メモを作成中";
  }
  return "";
}

// What the learner is told when a preparation ends.
std::string OutcomeText(const PreparedEpisode& done, const std::string& title) {
  const std::string episode = "「" + title + "」";
  // Tested before ok, so that a run the learner stopped is not reported as a failure.
  if (done.cancelled) return episode + "の準備を中止しました。もう一度「練習の準備」を押すと続きから始めます。";
  if (!done.ok) return episode + "の準備ができませんでした: " + done.error;
  if (done.memoSource == "kept") return episode + "の準備ができました (メモファイルはそのままです)。";
  if (done.memoSource == "none")
    return episode + "の音声の準備ができました。トランスクリプトもスクリプトも見つからないため、メモはありません。";
  // Any source other than "alignment", "kept" or "none" is worded as coming from the transcript.
  const char* how = done.memoSource == "alignment" ? "スクリプトを音声に合わせて" : "トランスクリプトから";
  return episode + "の準備ができました: メモ " + std::to_string(done.memoCount) + " 件 (" + how + "作成)。";
}

}  // namespace

// The library is absent when it could not be read; the window still opens, and libraryError is
// shown instead of a list. The controls must exist before ShowShows and Say, which write to them.
PodcastDialog::PodcastDialog(wxWindow* parent, std::optional<ShowLibrary> library, const std::string& libraryError,
                             PodcastWindowLinks links)
    : wxDialog(parent, wxID_ANY, U("ポッドキャスト"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "podcasts"),
      m_library(std::move(library)),
      m_links(std::move(links)) {
  BuildControls();
  BindEvents();
  ShowShows(0);
  if (!m_library) Say("番組の一覧を読めません: " + libraryError + " (ファイルはそのままにしてあります)");
  else if (m_library->Shows().empty()) Say("「番組を追加」でポッドキャストのフィードのアドレスを入力してください。");
}

// The worker uses this object's members, so it has to end before they go; destroying a joinable
// std::thread would also terminate the program. The join waits until PrepareEpisode returns.
PodcastDialog::~PodcastDialog() {
  m_cancel.store(true);
  if (m_worker.joinable()) m_worker.join();
}

// The parent window owns the button and the sizer only places it, so the returned pointer must not
// be deleted by the caller.
wxButton* PodcastDialog::AddButton(wxWindow* parent, wxSizer* row, int id, const char* name, const char* label,
                                   const char* tip) {
  auto* button = new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
  button->SetToolTip(U(tip));
  row->Add(button, 0, wxRIGHT, 6);
  return button;
}

void PodcastDialog::BuildControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  m_shows = new wxListBox(this, kIdShowList, wxDefaultPosition, wxSize(220, 320), 0, nullptr, wxLB_SINGLE, wxDefaultValidator,
                          "shows");
  m_episodes = new wxListCtrl(this, kIdEpisodeList, wxDefaultPosition, wxSize(780, 320),
                              wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "episodes");
  for (size_t i = 0; i < std::size(kColumns); ++i) m_episodes->AppendColumn(U(kColumns[i]), wxLIST_FORMAT_LEFT, kColumnWidths[i]);
  lists->Add(m_shows, 0, wxEXPAND | wxRIGHT, 6);
  lists->Add(m_episodes, 1, wxEXPAND);
  top->Add(lists, 1, wxEXPAND | wxALL, 8);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  AddButton(this, buttons, kIdAddShow, "add", "番組を追加(&A)...", "番組のフィードのアドレス (RSS/Atom) を入力して登録します");
  AddButton(this, buttons, kIdRefreshShow, "refresh", "更新(&U)", "選んだ番組のフィードを取り直します");
  AddButton(this, buttons, kIdPrepare, "prepare", "練習の準備(&P)",
            "選んだエピソードの音声をダウンロードして変換し、トランスクリプトからメモを作ります");
  AddButton(this, buttons, kIdCancelPrepare, "cancel", "中止(&C)", "準備を止めます (ダウンロードは次に続きから再開します)");
  AddButton(this, buttons, kIdOpenEpisode, "open", "開く(&O)", "準備のできたエピソードをメインウィンドウで開きます");
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_CLOSE, U("閉じる")), 0);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

  auto* progress = new wxBoxSizer(wxHORIZONTAL);
  m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(200, -1), wxGA_HORIZONTAL, wxDefaultValidator,
                        "progress");
  m_stage = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "stage");
  progress->Add(m_gauge, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  progress->Add(m_stage, 1, wxALIGN_CENTER_VERTICAL);
  top->Add(progress, 0, wxEXPAND | wxALL, 8);
  // Without auto-resizing the label keeps the width the layout gives it, which Say then uses as
  // the wrapping width.
  m_status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 40), wxST_NO_AUTORESIZE, "status");
  top->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
}

void PodcastDialog::BindEvents() {
  using W = WindowCommand;
  // Turns a method into a button handler that passes the command and a closure to the owner. The
  // handler captures by value because it outlives this function.
  const auto give = [this](W command, void (PodcastDialog::*action)()) {
    return [this, command, action](wxCommandEvent&) { m_links.give(command, [this, action] { (this->*action)(); }); };
  };
  Bind(wxEVT_BUTTON, give(W::kAddShow, &PodcastDialog::AskAndAddShow), kIdAddShow);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_links.give(W::kRefreshShows, [this] {
      // m_show is read when the closure runs, not at the click. The test keeps -1, no show, from
      // becoming a huge index.
      if (m_show >= 0) RefreshShow(size_t(m_show));
    });
  }, kIdRefreshShow);
  Bind(wxEVT_BUTTON, give(W::kPrepareEpisode, &PodcastDialog::StartPreparing), kIdPrepare);
  // Cancelling does not go through m_links.give; it only has to set a flag for the worker.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelPreparation(); }, kIdCancelPrepare);
  Bind(wxEVT_BUTTON, give(W::kOpen, &PodcastDialog::OpenChosenEpisode), kIdOpenEpisode);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, wxID_CLOSE);
  Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    // With nothing selected GetSelection gives -1, the same value m_show uses for no show.
    m_show = m_shows->GetSelection();
    ShowEpisodes();
  }, kIdShowList);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    m_links.give(W::kOpen, [this] { OpenChosenEpisode(); });
  }, kIdEpisodeList);
  // Closing hides: a preparation under way goes on, and the list is kept.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed is passed on to the default handling instead of being turned
    // into a hide.
    if (!event.CanVeto()) return event.Skip();
    event.Veto();
    Hide();
  });
  Bind(wxEVT_UPDATE_UI, &PodcastDialog::OnUpdateButtons, this, kIdAddShow, kIdOpenEpisode);
}

void PodcastDialog::OnUpdateButtons(wxUpdateUIEvent& event) {
  using W = WindowCommand;
  const bool library = m_library.has_value();
  const FeedEpisode* episode = ChosenEpisode();
  switch (event.GetId()) {
    case kIdAddShow: event.Enable(library && m_links.enabled(W::kAddShow)); break;
    case kIdRefreshShow: event.Enable(library && m_show >= 0 && m_links.enabled(W::kRefreshShows)); break;
    case kIdPrepare:
      event.Enable(library && episode && episode->audio && !Preparing() && m_links.enabled(W::kPrepareEpisode));
      break;
    case kIdCancelPrepare: event.Enable(Preparing()); break;
    case kIdOpenEpisode: {
      const int row = ChosenEpisodeRow();
      // A non-null episode proves that row is not negative, so the cast is valid. The readiness is
      // the one stored when the list was filled; OpenChosenEpisode asks the library again.
      event.Enable(episode && size_t(row) < m_statuses.size() && m_statuses[size_t(row)].ready && m_links.enabled(W::kOpen));
      break;
    }
    default: break;
  }
}

// The text is kept apart from the label because Wrap puts line breaks into the label; StatusText
// returns it unbroken.
void PodcastDialog::Say(const std::string& text) {
  m_statusText = text;
  m_status->SetLabel(U(text));
  // The lower bound of 200 keeps the text from being broken into slivers while the label is still
  // narrow.
  m_status->Wrap(std::max(200, m_status->GetSize().x));
  if (m_links.log) m_links.log(text);
}

std::string PodcastDialog::StatusText() const { return m_statusText; }

void PodcastDialog::Present() {
  // Takes recorded since the list was shown count now.
  if (!IsShown()) ShowEpisodes();
  Show();
  Raise();
}

// Gate for commands that need the library. The window is brought up first, so the refusal, or the
// command's result, can be seen.
bool PodcastDialog::LibraryReady() {
  Present();
  if (m_library) return true;
  Say("番組の一覧を読めないため、この操作はできません。");
  return false;
}

// ---- what is shown

void PodcastDialog::ShowShows(int choose) {
  m_shows->Clear();
  if (m_library)
    for (const kivrel::Show& show : m_library->Shows()) m_shows->Append(U(show.title));
  const int count = int(m_shows->GetCount());
  // An out-of-range choice moves to the nearest show: with 3 shows, -1 gives 0 and 5 gives 2. An
  // empty list gives -1.
  m_show = count == 0 ? -1 : std::clamp(choose, 0, count - 1);
  // SetSelection sends no list event, so the episodes have to be refreshed by the explicit call
  // below.
  if (m_show >= 0) m_shows->SetSelection(m_show);
  ShowEpisodes();
}

// One string per column, in the order of kColumns. The publication date is given in UTC, the last
// practice in local time with the hour.
std::vector<std::string> PodcastDialog::EpisodeCells(const FeedEpisode& e, const EpisodeStatus& status) const {
  const std::string title = e.title.empty() ? "(題名なし)" : e.title;
  return {e.audio ? title : title + " (音声なし)",
          DateText(e.published, "%Y-%m-%d", false),
          DurationText(e.duration_s),
          status.ready ? "済" : "—",
          std::to_string(status.memoCount),
          std::to_string(status.takeCount),
          DateText(status.lastPractised, "%Y-%m-%d %H:%M", true)};
}

// Rebuilds the rows, m_feed and m_statuses so that one index serves all three. Pointers obtained
// from ChosenEpisode are invalid afterwards.
void PodcastDialog::ShowEpisodes() {
  // Read before the rows are deleted, since the selection goes with them.
  const int row = ChosenEpisodeRow();
  m_episodes->DeleteAllItems();
  m_feed.reset();
  m_statuses.clear();
  if (!m_library || m_show < 0) return;
  m_feed = m_library->CachedFeed(size_t(m_show));
  if (!m_feed) {
    // This row is only a notice: m_feed is empty here, so ChosenEpisode returns null even when the
    // row is selected.
    m_episodes->InsertItem(0, U("(エピソードはまだ取得していません。「更新」を押してください)"));
    return;
  }
  for (size_t i = 0; i < m_feed->episodes.size(); ++i) {
    const FeedEpisode& e = m_feed->episodes[i];
    m_statuses.push_back(m_library->StatusOf(size_t(m_show), e));
    const std::vector<std::string> cells = EpisodeCells(e, m_statuses.back());
    const long item = m_episodes->InsertItem(long(i), U(cells[0]));
    for (size_t c = 1; c < cells.size(); ++c) m_episodes->SetItem(item, int(c), U(cells[c]));
  }
  // The row number is kept, not the episode. No earlier choice selects the first row; row 7 in a
  // list that now has 3 episodes selects nothing.
  ChooseEpisodeRow(row < 0 ? 0 : row);
}

int PodcastDialog::ChosenEpisodeRow() const {
  return int(m_episodes->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void PodcastDialog::ChooseEpisodeRow(int row) {
  if (!m_feed || row < 0 || size_t(row) >= m_feed->episodes.size()) return;
  m_episodes->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  m_episodes->EnsureVisible(row);
}

// The pointer leads into m_feed and holds only until the next ShowEpisodes. Null when no row is
// selected or the row has no episode behind it.
const FeedEpisode* PodcastDialog::ChosenEpisode() const {
  const int row = ChosenEpisodeRow();
  if (!m_feed || row < 0 || size_t(row) >= m_feed->episodes.size()) return nullptr;
  return &m_feed->episodes[size_t(row)];
}

// ---- shows

void PodcastDialog::AskAndAddShow() {
  if (!LibraryReady()) return;
  const std::optional<std::string> typed = m_links.prompter().AskText(
      "番組を追加", "ポッドキャストのフィードのアドレス (RSS または Atom) を入力してください:", "");
  if (!typed) return;
  // Trim() cuts the right end and Trim(false) the left; an address of blanks alone is then treated
  // like a cancelled prompt.
  const std::string address = std::string(wxString(U(*typed)).Trim().Trim(false).utf8_str());
  if (address.empty()) return;
  wxBusyCursor busy;
  const LibraryChange change = m_library->AddShow(address);
  if (!change.ok) {
    Say("番組を追加できませんでした (" + address + "): " + change.error);
    return;
  }
  // Must come before the message: it selects the show and loads its feed into m_feed, whose
  // episodes the message counts.
  ShowShows(int(change.index));
  Say("番組「" + m_library->Shows()[change.index].title + "」を追加しました (エピソード " +
      std::to_string(m_feed ? m_feed->episodes.size() : 0) + " 件)。");
}

void PodcastDialog::RefreshShow(size_t index) {
  // A copy, because the refresh may change the stored title; the success message reads the title
  // anew.
  const std::string title = m_library->Shows()[index].title;
  wxBusyCursor busy;
  const LibraryChange change = m_library->Refresh(index);
  ShowShows(m_show);
  if (!change.ok) Say("「" + title + "」を更新できませんでした: " + change.error);
  else if (change.notModified) Say("「" + title + "」に新しいエピソードはありません。");
  else Say("「" + m_library->Shows()[index].title + "」を更新しました。");
}

void PodcastDialog::RefreshAllShows() {
  if (!LibraryReady()) return;
  const size_t count = m_library->Shows().size();
  if (count == 0) {
    Say("更新する番組がありません。「番組を追加」で登録してください。");
    return;
  }
  std::vector<std::string> failed;
  wxBusyCursor busy;
  for (size_t i = 0; i < count; ++i) {
    const LibraryChange change = m_library->Refresh(i);
    // A failure is noted and the loop goes on, so one unreachable feed does not hold up the rest.
    // Unmodified feeds count as updated.
    if (!change.ok) failed.push_back("「" + m_library->Shows()[i].title + "」(" + change.error + ")");
  }
  ShowShows(m_show);
  if (failed.empty()) {
    Say(std::to_string(count) + " 件の番組を更新しました。");
    return;
  }
  std::string list;
  for (const std::string& f : failed) list += (list.empty() ? "" : "、") + f;
  Say(std::to_string(count - failed.size()) + " / " + std::to_string(count) + " 件の番組を更新しました。更新できなかった番組: " + list);
}

void PodcastDialog::ImportOpml() {
  if (!LibraryReady()) return;
  const std::optional<std::string> path =
      m_links.prompter().AskOpenFile("OPML から読み込む", "OPML (*.opml;*.xml)|*.opml;*.xml|すべてのファイル (*)|*");
  if (!path) return;
  std::string bytes, error;
  if (!ReadWholeFile(*path, &bytes)) {
    Say(*path + " を読めません。");
    return;
  }
  const int added = m_library->ImportOpml(bytes, &error);
  if (added < 0) {
    Say(*path + " から番組を読み込めませんでした: " + error);
    return;
  }
  // If no show was selected before, m_show is -1 and the clamp in ShowShows selects the first
  // imported one.
  ShowShows(m_show);
  Say(*path + " から " + std::to_string(added) + " 件の番組を読み込みました" +
      (added > 0 ? " (エピソードは「更新」で取得します)。" : " (すべて登録済みでした)。"));
}

void PodcastDialog::ExportOpml() {
  if (!LibraryReady()) return;
  const std::optional<std::string> path =
      m_links.prompter().AskSaveFile("OPML へ書き出す", "OPML (*.opml)|*.opml", "kivrel-podcasts.opml");
  if (!path) return;
  if (!WriteThroughTemporary(*path, m_library->ExportOpml())) {
    Say(*path + " に書き出せませんでした。");
    return;
  }
  Say(std::to_string(m_library->Shows().size()) + " 件の番組を " + *path + " に書き出しました。");
}

// ---- preparing and opening an episode

// The first preparation asks where the shows' folders go, starting from the
// library's default; the answer is kept with the subscriptions.
bool PodcastDialog::ChooseEpisodesFolderOnce() {
  if (m_library->EpisodesRootChosen()) return true;
  const std::optional<std::string> folder =
      m_links.prompter().AskFolder("エピソードを保存するフォルダを選んでください", m_library->EpisodesRoot());
  // Declining records nothing and stops the preparation, so the next attempt asks again.
  if (!folder || folder->empty()) return false;
  m_library->SetEpisodesRoot(*folder);
  std::string error;
  // A failed save is reported but does not stop the preparation.
  if (!m_library->Save(&error)) Say("エピソードのフォルダを記録できませんでした: " + error);
  return true;
}

void PodcastDialog::StartPreparing() {
  const FeedEpisode* episode = ChosenEpisode();
  // The Preparing() test also protects the assignment to m_worker below: assigning to a
  // std::thread that is still joinable terminates the program.
  if (!m_library || !episode || Preparing()) return;
  if (!episode->audio) {
    Say("「" + episode->title + "」には音声がありません。");
    return;
  }
  if (!ChooseEpisodesFolderOnce()) return;
  // The flags are reset before the thread starts; a cancel left from an earlier run would stop
  // this one at its first progress report.
  m_cancel.store(false);
  m_stageLatest.store(int(PrepareStage::kDownload));
  m_percentLatest.store(-1);
  m_progressPending.store(false);
  m_gauge->SetValue(0);
  m_stage->SetLabel(U(StageText(PrepareStage::kDownload)));
  Say("「" + episode->title + "」の準備を始めます。");
  // The thread gets its own copy of the episode and a folder worked out here, so the worker needs
  // neither m_feed nor the library, which may change meanwhile.
  m_worker = std::thread(&PodcastDialog::RunPreparation, this, *episode, m_library->ShowFolder(size_t(m_show)));
}

// On the worker: the model prepares; progress and log lines are posted to
// the dialog, the result last.
void PodcastDialog::RunPreparation(FeedEpisode episode, std::string folder) {
  PrepareOptions options;
  options.folder = std::move(folder);
  options.log = [this](LogLevel, const std::string& line) {
    CallAfter([this, line] {
      if (m_links.log) m_links.log(line);
    });
  };
  options.progress = [this](PrepareStage stage, double fraction) {
    m_stageLatest.store(int(stage));
    // A negative fraction means the extent is unknown and is stored as -1; otherwise 0.426 becomes
    // 42.
    m_percentLatest.store(fraction < 0 ? -1 : int(fraction * 100));
    // At most one ShowProgress call waits in the queue; further reports only overwrite the stored
    // values, so quick progress cannot flood the event loop.
    if (!m_progressPending.exchange(true)) CallAfter(&PodcastDialog::ShowProgress);
    // Returning false asks the preparation to stop, so a cancel takes effect at a progress report.
    return !m_cancel.load();
  };
  const PreparedEpisode done = PrepareEpisode(episode, options);
  // Posted after the log and progress calls, and posted calls run in order, so the outcome is
  // shown last. The values are copied because this function returns at once.
  CallAfter([this, done, title = episode.title, guid = episode.guid] { PreparationEnded(done, title, guid); });
}

void PodcastDialog::ShowProgress() {
  // Cleared before the values are read: a report stored after the reading then posts a new call.
  // Clearing it afterwards could lose the last update.
  m_progressPending.store(false);
  if (!Preparing()) return;
  const int percent = m_percentLatest.load();
  // Without a known fraction the gauge only shows activity, and the text below carries no
  // percentage.
  if (percent < 0) m_gauge->Pulse();
  else m_gauge->SetValue(std::clamp(percent, 0, 100));
  std::string text = StageText(PrepareStage(m_stageLatest.load()));
  if (percent >= 0) text += " " + std::to_string(percent) + "%";
  m_stage->SetLabel(U(text));
}

void PodcastDialog::PreparationEnded(const PreparedEpisode& done, const std::string& title, const std::string& guid) {
  // The worker has nothing left to do after posting this call, so the wait is short. Joining also
  // leaves m_worker free for the next preparation.
  if (m_worker.joinable()) m_worker.join();
  m_gauge->SetValue(done.ok ? 100 : 0);
  m_stage->SetLabel(done.ok ? U("完了") : wxString());
  // The list again, the prepared episode chosen (the list may have changed).
  ShowEpisodes();
  // Searched by guid because row numbers may have shifted, or another show may be on display.
  // Without a match the row ShowEpisodes chose stays.
  if (m_feed)
    for (size_t i = 0; i < m_feed->episodes.size(); ++i)
      if (m_feed->episodes[i].guid == guid) ChooseEpisodeRow(int(i));
  Say(OutcomeText(done, title));
}

// Only requests the stop. The worker is not waited for here, and the final message comes from
// PreparationEnded.
void PodcastDialog::CancelPreparation() {
  if (!Preparing()) return;
  m_cancel.store(true);
  m_stage->SetLabel(U("中止しています..."));
}

void PodcastDialog::OpenChosenEpisode() {
  const FeedEpisode* episode = ChosenEpisode();
  if (!m_library || !episode) return;
  // Asked anew because double-clicking a row also leads here, without passing the enabled state of
  // the open button.
  const EpisodeStatus status = m_library->StatusOf(size_t(m_show), *episode);
  if (!status.ready) {
    Say("「" + episode->title + "」はまだ準備ができていません。「練習の準備」を押してください。");
    return;
  }
  Hide();
  m_links.openSound(status.soundPath);
}

}  // namespace kivrel
