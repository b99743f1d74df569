// Practice feedback in the window: the pace the model plays at, and how
// close the chosen take comes to the model's melody and rhythm.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>

#include "analysis/wav_para.h"
#include "analysis/work_memory.h"
#include "app/frame_ids.h"
#include "app/frame_sound.h"
#include "app/my_frame.h"
#include "app/ui_text.h"
#include "canvas/my_canvas_panel.h"
#include "practice/take_scoring.h"
#include "practice/time_stretch.h"
#include "sound/recording_model.h"

using namespace kivrel;

void MyFrame::AddFeedbackControls(wxWindow* p, wxSizer* playPanel, wxSizer* takeRow) {
  wxArrayString speeds;
  for (double s : kPlaySpeeds) speeds.Add(wxString::Format("%.1f", s));
  m_playSpeedChoice = new wxChoice(p, wxID_ANY, wxDefaultPosition, wxSize(100, -1), speeds);
  m_playSpeedChoice->SetSelection(0);
  m_playSpeedChoice->SetToolTip(U("見本を再生する速さ (声の高さは変わりません)"));
  playPanel->Add(m_playSpeedChoice, 0, wxEXPAND | wxLEFT, 4);
  m_playRepeat = new wxCheckBox(p, wxID_ANY, U("くり返し"));
  m_playRepeat->SetToolTip(U("選んだ範囲を止めるまでくり返し再生します"));
  playPanel->Add(m_playRepeat, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  m_takeScores = new wxStaticText(p, wxID_ANY, "", wxDefaultPosition, wxSize(190, -1));
  m_takeScores->SetToolTip(U("選んだ録音が見本にどれだけ近いか: イントネーションとタイミング (0〜100)"));
  takeRow->Add(m_takeScores, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  auto* plot = new wxPanel(p, wxID_ANY, wxDefaultPosition, wxSize(110, 30));
  plot->SetBackgroundStyle(wxBG_STYLE_PAINT);
  plot->SetToolTip(U("このメモの録音の点数 (録音した順): 橙がイントネーション、水色がタイミング"));
  plot->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintScorePlot(); });
  m_scorePlot = plot;
  takeRow->Add(plot, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
}

// Intonation (orange) and timing (sky blue) of the memo's takes, oldest on
// the left, 0 at the bottom and 100 at the top; the chosen take is ringed.
void MyFrame::PaintScorePlot() {
  wxAutoBufferedPaintDC dc(m_scorePlot);
  const wxSize size = m_scorePlot->GetClientSize();
  dc.SetBackground(wxBrush(wxColour(24, 24, 32)));
  dc.Clear();
  if (m_memoScores.empty()) return;
  const int n = int(m_memoScores.size());
  auto xOf = [&](int i) { return n == 1 ? size.x / 2 : 4 + i * (size.x - 8) / (n - 1); };
  auto yOf = [&](double score) { return int(size.y - 3 - std::clamp(score, 0.0, 100.0) * (size.y - 6) / 100.0); };
  const wxColour colours[2] = {wxColour(255, 127, 0), wxColour(135, 206, 250)};
  for (int which = 0; which < 2; ++which) {
    dc.SetPen(wxPen(colours[which], 1));
    dc.SetBrush(wxBrush(colours[which]));
    for (int i = 0; i < n; ++i) {
      const double v = which == 0 ? m_memoScores[size_t(i)].intonation : m_memoScores[size_t(i)].timing;
      if (i > 0) {
        const double u = which == 0 ? m_memoScores[size_t(i - 1)].intonation : m_memoScores[size_t(i - 1)].timing;
        dc.DrawLine(xOf(i - 1), yOf(u), xOf(i), yOf(v));
      }
      dc.DrawCircle(xOf(i), yOf(v), 2);
    }
  }
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (int i = 0; i < n; ++i)
    if (m_memoScores[size_t(i)].chosen) dc.DrawRectangle(xOf(i) - 4, 1, 9, size.y - 2);
}

double MyFrame::PlaySpeed() const {
  const int chosen = m_playSpeedChoice ? m_playSpeedChoice->GetSelection() : 0;
  constexpr int count = int(sizeof kPlaySpeeds / sizeof kPlaySpeeds[0]);
  return chosen >= 0 && chosen < count ? kPlaySpeeds[chosen] : 1.0;
}

void MyFrame::SetPlaySpeed(double speed) {
  if (!m_playSpeedChoice) return;
  constexpr int count = int(sizeof kPlaySpeeds / sizeof kPlaySpeeds[0]);
  for (int i = 0; i < count; ++i)
    if (std::abs(kPlaySpeeds[i] - speed) < 1e-6) m_playSpeedChoice->SetSelection(i);
}

void MyFrame::ScoreTake(const std::string& name, const std::string& takePath) {
  m_takeComparison = TakeComparison();
  if (m_takeScores) m_takeScores->SetLabel("");
  m_memoScores.clear();
  if (m_scorePlot) m_scorePlot->Refresh();
  if (m_canvasPanel) m_canvasPanel->SetMelodyOverlay({});
  if (!m_wavePara || !m_wavePara->IsLoaded() || !m_workPara || !m_workPara->HasArrays()) return;

  // The model is the stretch the take was recorded against: the selected
  // range of the sound's panel, or its whole span.
  const int spanLength = std::min<int>(m_workPara->m_spanLength, int(m_workPara->m_spanSamples.size()));
  PlayRange range = m_frameSound ? m_frameSound->SelectedRange(WavePanel::kSound) : PlayRange();
  if (range.length <= 0 || range.start < 0 || range.end() > spanLength) range = {0, spanLength};
  const ModelStretch model{(long long)m_wavePara->m_startPos + m_wavePara->m_spanOffset + range.start, range.length};

  const TakeScore score = ScoreTakeFiles(m_filePath, model, takePath);
  m_takeComparison = score.comparison;
  const TakeComparison& r = m_takeComparison;
  if (!score.ok()) {
    wxLogMessage("%s", U(name + " を採点できません: " + score.error));
    return;
  }
  // The melodies over the model's picture, placed by sample within the span.
  myCanvasPanel::MelodyOverlay overlay;
  const double rate = m_wavePara->m_sampleRate;
  auto across = [&](double seconds) { return (range.start + seconds * rate) / std::max(1, spanLength); };
  for (const AlignedPoint& p : r.aligned) {
    overlay.position.push_back(across(p.modelSeconds));
    overlay.model.push_back(p.modelSemitones);
    overlay.take.push_back(p.takeSemitones);
  }
  for (const auto& [from, to] : r.parted) overlay.parted.emplace_back(across(from), across(to));
  if (m_canvasPanel) m_canvasPanel->SetMelodyOverlay(std::move(overlay));

  char line[200];
  std::snprintf(line, sizeof line, "イントネーション %.0f  タイミング %.0f", r.intonation, r.timing);
  if (m_takeScores) m_takeScores->SetLabel(U(line));
  std::snprintf(line, sizeof line, "%s: イントネーション %.0f、タイミング %.0f (見本の有声 %.1f 秒のうち %.1f 秒を比較)",
                name.c_str(), r.intonation, r.timing, r.modelVoicedSeconds, r.comparedSeconds);
  wxLogMessage("%s", U(line));
  for (const auto& [from, to] : r.parted) {
    std::snprintf(line, sizeof line, "  %.2f〜%.2f 秒で旋律が見本から離れています", (range.start + from * rate) / rate,
                  (range.start + to * rate) / rate);
    wxLogMessage("%s", U(line));
  }
  if (r.intonation >= kPassingScore && r.timing >= kPassingScore && m_currentMemo != -1) {
    wxLogMessage("%s", U("  見本に近い録音です。「&合格」(F12) でこのメモの優先度を下げられます"));
    if (wxWindow* pass = FindWindow(kIdCheckOk)) pass->SetFocus();
  }

  // Every take of the memo in the list's (recording) order, scored against
  // the same model; those scored before come from the cache.
  const std::string rangeKey = "|" + std::to_string(model.firstFrame) + "|" + std::to_string(range.length);
  m_scoreCache[takePath + rangeKey] = {r.intonation, r.timing};
  for (unsigned i = 0; i < m_recordedChoice->GetCount(); ++i) {
    const std::string other = Utf8(m_recordedChoice->GetString(i));
    const std::string otherPath = TakePath(m_basePath, other);
    const std::string key = otherPath + rangeKey;
    auto found = m_scoreCache.find(key);
    if (found == m_scoreCache.end()) {
      const TakeScore scored = ScoreTakeFiles(m_filePath, model, otherPath);
      if (!scored.ok()) continue;
      found = m_scoreCache.emplace(key, std::make_pair(scored.comparison.intonation, scored.comparison.timing)).first;
    }
    m_memoScores.push_back({found->second.first, found->second.second, otherPath == takePath});
  }
  if (m_scorePlot) m_scorePlot->Refresh();
}
