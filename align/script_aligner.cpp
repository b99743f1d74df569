#include "align/script_aligner.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>

#include "align/script_words.h"
#include "align/sound_input.h"
#include "platform/file_util.h"

namespace kivrel {
namespace {

constexpr int kFramesPerSecond = 100;
constexpr const char* kGarbagePrefix = "kivrel_garbage_";
// The context-independent phones of the en-us model, one garbage word each.
const char* const kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
                               "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
                               "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};

// Grammar weights (probabilities before the language weight).
constexpr double kSkipLineProb = 1e-6;   // leaving out a script line the sound lacks   // leaving out a script line the sound lacks   // leaving out a script line the sound lacks   // leaving out a script line the sound lacks   // leaving out a script line the sound lacks   // leaving out a script line the sound lacks
constexpr double kGarbageProb = 1e-4;     // one phone of speech the script lacks
constexpr float kLanguageWeight = 6.5f;
constexpr int kLinesToGiveUp = 2;  // in a row, before the sound is searched further on

bool IsDirectory(const std::string& path) { return access((path + "/mdef").c_str(), R_OK) == 0; }

}  // namespace

AlignModel FindAlignModel() {
  AlignModel model;
  const char* hmm = std::getenv("KIVREL_ALIGN_HMM");
  const char* dict = std::getenv("KIVREL_ALIGN_DICT");
  const std::string hmmCandidates[] = {hmm ? hmm : "", "/usr/share/pocketsphinx/model/en-us/en-us",
                                       "/usr/local/share/pocketsphinx/model/en-us/en-us"};
  for (const std::string& c : hmmCandidates)
    if (!c.empty() && IsDirectory(c)) {
      model.hmmDir = c;
      break;
    }
  const std::string dictCandidates[] = {dict ? dict : "", "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict",
                                        "/usr/local/share/pocketsphinx/model/en-us/cmudict-en-us.dict"};
  for (const std::string& c : dictCandidates)
    if (!c.empty() && CanOpenForReading(c)) {
      model.dictPath = c;
      break;
    }
  return model;
}

struct ScriptAligner::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  int searchCount = 0;
  ~Decoder() {
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
  bool Knows(const std::string& word) {
    char* phones = ps_lookup_word(ps, word.c_str());
    if (!phones) return false;
    std::free(phones);
    return true;
  }
  std::string Phones(const std::string& word) {
    char* phones = ps_lookup_word(ps, word.c_str());
    if (!phones) return std::string();
    std::string out = phones;
    std::free(phones);
    return out;
  }
};

ScriptAligner::ScriptAligner(AlignModel model) {
  if (model.hmmDir.empty() || model.dictPath.empty()) {
    m_error = "the acoustic model and dictionary of PocketSphinx were not found (install pocketsphinx-en-us)";
    return;
  }
  const bool debug = std::getenv("KIVREL_ALIGN_DEBUG") != nullptr;
  if (!debug) err_set_logfp(nullptr);
  auto decoder = std::make_unique<Decoder>();
  // The decoder's own silence removal would drop frames and shift every later
  // word earlier; the cepstral mean is taken over each whole window.
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.hmmDir.c_str(), "-dict",
                                model.dictPath.c_str(), "-remove_silence", "no", "-bestpath", "no", "-cmn", "batch", "-fsgusefiller", "no",
                                "-samprate", "16000", "-beam", "1e-80", "-wbeam", "1e-60", "-pbeam", "1e-80", "-maxhmmpf", "3000", "-logfn", debug ? "/dev/stderr" : "/dev/null", nullptr);
  if (!decoder->config) {
    m_error = "the PocketSphinx configuration was refused";
    return;
  }
  decoder->ps = ps_init(decoder->config);
  if (!decoder->ps) {
    m_error = "the acoustic model in " + model.hmmDir + " could not be loaded";
    return;
  }
  for (const char* phone : kPhones)
    ps_add_word(decoder->ps, (std::string(kGarbagePrefix) + phone).c_str(), phone, FALSE);
  m_decoder = std::move(decoder);
}

ScriptAligner::~ScriptAligner() = default;

bool ScriptAligner::Ready() const { return m_decoder != nullptr; }

namespace {

// Log energy of each 10 ms frame, and the level between the sound's quiet
// and its speech above which a frame counts as sounding.
struct FrameEnergy {
  std::vector<float> dB;
  float threshold = 0;
};

FrameEnergy MeasureFrames(const std::vector<int16_t>& samples) {
  FrameEnergy energy;
  const size_t hop = kAlignRate_Hz / kFramesPerSecond;
  for (size_t start = 0; start + hop <= samples.size(); start += hop) {
    double sum = 0;
    for (size_t i = start; i < start + hop; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    energy.dB.push_back(static_cast<float>(10 * std::log10(sum / hop + 1.0)));
  }
  if (energy.dB.empty()) return energy;
  std::vector<float> sorted = energy.dB;
  std::sort(sorted.begin(), sorted.end());
  const float quiet = sorted[sorted.size() / 10], loud = sorted[sorted.size() * 9 / 10];
  energy.threshold = quiet + 0.35f * (loud - quiet);
  return energy;
}

// A word the decoder stretched over a pause before or after it is trimmed to
// where it sounds; never by more than leaves it three frames.
void TrimToSound(const FrameEnergy& energy, long long& first, long long& last) {
  const long long frames = static_cast<long long>(energy.dB.size());
  auto sounding = [&](long long f) { return f >= frames || energy.dB[static_cast<size_t>(f)] >= energy.threshold; };
  while (last - first > 3 && !sounding(first)) ++first;
  while (last - first > 3 && !sounding(last)) --last;
}

// The sound with its long pauses taken out, and where each of its frames was
// in the original. The decoder has no usable silence model in a grammar of
// this shape, so long pauses would be stretched onto words; cutting them
// here (unlike the decoder's own silence removal) keeps every time exact.
struct PausesCut {
  std::vector<int16_t> samples;
  std::vector<long long> originalFrame;  // per frame of `samples`
};

PausesCut CutLongPauses(const std::vector<int16_t>& samples, const FrameEnergy& energy) {
  constexpr int kLongPause = 30, kKeep = 10;  // frames
  const size_t hop = kAlignRate_Hz / kFramesPerSecond;
  const size_t frames = energy.dB.size();
  std::vector<bool> keep(frames, true);
  for (size_t f = 0; f < frames;) {
    if (energy.dB[f] >= energy.threshold) {
      ++f;
      continue;
    }
    size_t end = f;
    while (end < frames && energy.dB[end] < energy.threshold) ++end;
    if (end - f > kLongPause)
      for (size_t k = f + kKeep; k + kKeep < end; ++k) keep[k] = false;
    f = end;
  }
  PausesCut cut;
  cut.samples.reserve(samples.size());
  for (size_t f = 0; f < frames; ++f) {
    if (!keep[f]) continue;
    cut.samples.insert(cut.samples.end(), samples.begin() + static_cast<long>(f * hop),
                       samples.begin() + static_cast<long>((f + 1) * hop));
    cut.originalFrame.push_back(static_cast<long long>(f));
  }
  return cut;
}

struct DecodedWord {
  int index;  // into the window's words
  int startFrame, endFrame;
};

}  // namespace

Alignment ScriptAligner::Align(const std::vector<std::string>& lines, const std::vector<int16_t>& samples,
                               const AlignProgress& progress) {
  Alignment result;
  if (!Ready()) {
    result.error = m_error;
    return result;
  }
  ps_decoder_t* ps = m_decoder->ps;

  // The grammar's words: those the dictionary knows, possessives made from
  // their stem, the rest left out with a note.
  std::set<std::string> noted;
  for (ScriptWord& w : ScriptWords(lines)) {
    std::string word = w.word;
    if (!m_decoder->Knows(word)) {
      std::string stemPhones;
      if (word.size() > 2 && word.compare(word.size() - 2, 2, "'s") == 0)
        stemPhones = m_decoder->Phones(word.substr(0, word.size() - 2));
      if (!stemPhones.empty()) {
        const char last = stemPhones.back();
        const bool voiceless = std::string("PTKF").find(last) != std::string::npos ||
                               (stemPhones.size() >= 2 && stemPhones.compare(stemPhones.size() - 2, 2, "TH") == 0);
        ps_add_word(ps, word.c_str(), (stemPhones + (voiceless ? " S" : " Z")).c_str(), FALSE);
      } else {
        if (noted.insert(word).second)
          result.notes.push_back("not in the pronouncing dictionary, left out: " + word + " (line " +
                                 std::to_string(w.line + 1) + ")");
        AlignedWord skipped;
        skipped.word = word;
        skipped.line = w.line;
        result.words.push_back(skipped);
        continue;
      }
    }
    AlignedWord aligned;
    aligned.word = word;
    aligned.line = w.line;
    result.words.push_back(aligned);
  }
  std::vector<int> grammar;  // indexes into result.words that the decoder hears
  std::vector<bool> afterGap;  // a word left out comes just before this one
  bool gap = false;
  for (size_t i = 0; i < result.words.size(); ++i) {
    if (!m_decoder->Knows(result.words[i].word)) {
      gap = true;
      continue;
    }
    grammar.push_back(static_cast<int>(i));
    afterGap.push_back(gap);
    gap = false;
  }

  const FrameEnergy energy = MeasureFrames(samples);
  const PausesCut cut = CutLongPauses(samples, energy);
  auto original = [&](long long frame) {
    if (cut.originalFrame.empty()) return frame;
    return cut.originalFrame[static_cast<size_t>(std::clamp<long long>(frame, 0, cut.originalFrame.size() - 1))];
  };  const long long totalFrames = static_cast<long long>(cut.originalFrame.size());
  const int windowFrames = static_cast<int>(windowSeconds * kFramesPerSecond);
  const int tailFrames = static_cast<int>(tailSeconds * kFramesPerSecond);
  logmath_t* lmath = ps_get_logmath(ps);

  auto logProb = [&](double p) { return static_cast<int32>(logmath_log(lmath, p) * kLanguageWeight); };

  long long startFrame = 0;
  size_t nextWord = 0;  // into `grammar`
  int failures = 0;     // windows in a row that placed nothing
  while (nextWord < grammar.size() && startFrame < totalFrames) {
    if (progress && !progress(static_cast<double>(startFrame) / std::max(1LL, totalFrames))) {
      result.cancelled = true;
      return result;
    }
    const long long endFrame = std::min(totalFrames, startFrame + windowFrames);
    const bool lastWindow = endFrame >= totalFrames;
    // Words enough for a fast speaker over the whole window, to the end of a line.
    size_t last = std::min(grammar.size(), nextWord + static_cast<size_t>(windowSeconds * 6));
    while (last < grammar.size() && result.words[grammar[last]].line == result.words[grammar[last - 1]].line) ++last;
    const int n = static_cast<int>(last - nextWord);

    // State i lies before word i; the last state is final. The grammar has
    // no null transitions and no silence words: with either of them the
    // decoder loses its path to the final state. Other ways through are
    // word transitions of their own: the window may end after any word, a
    // line the sound lacks is jumped over by entering the next line's first
    // word, and speech the script lacks loops on garbage phones before a
    // line. Pauses were cut out of the sound beforehand. The last window too
    // may end early: a script can run on past the end of its sound.
    fsg_model_t* fsg = fsg_model_init("kivrel_align", lmath, kLanguageWeight, n + 1);
    fsg->start_state = 0;
    fsg->final_state = n;
    std::vector<int> lineStarts;
    for (int i = 0; i < n; ++i) {
      const AlignedWord& w = result.words[grammar[nextWord + i]];
      if (i == 0 || w.line != result.words[grammar[nextWord + i - 1]].line) lineStarts.push_back(i);
      const int32 word = fsg_model_word_add(fsg, w.word.c_str());
      fsg_model_trans_add(fsg, i, i + 1, 0, word);
      if (i + 1 < n) fsg_model_trans_add(fsg, i, n, 0, word);
    }
    lineStarts.push_back(n);
    for (size_t k = 0; k + 2 < lineStarts.size(); ++k) {
      const int next = lineStarts[k + 1];
      fsg_model_trans_add(fsg, lineStarts[k], next + 1, logProb(kSkipLineProb),
                          fsg_model_word_add(fsg, result.words[grammar[nextWord + next]].word.c_str()));
    }
    // Garbage also at the end, where a window cuts a word short.
    std::vector<int> garbageStates(lineStarts.begin(), lineStarts.end());
    for (int i = 0; i < n; ++i)  // in place of a word the dictionary lacks
      if (afterGap[nextWord + i] && !std::binary_search(lineStarts.begin(), lineStarts.end(), i))
        garbageStates.push_back(i);
    for (int state : garbageStates)
      for (const char* phone : kPhones)
        fsg_model_trans_add(fsg, state, state, logProb(kGarbageProb),
                            fsg_model_word_add(fsg, (std::string(kGarbagePrefix) + phone).c_str()));

    const std::string searchName = "kivrel_align";
    const bool set = ps_set_fsg(ps, searchName.c_str(), fsg) == 0 && ps_set_search(ps, searchName.c_str()) == 0;
    fsg_model_free(fsg);
    if (!set) {
      result.error = "the decoder refused the script's grammar";
      return result;
    }
    const size_t first = static_cast<size_t>(startFrame) * kAlignRate_Hz / kFramesPerSecond;
    const size_t count = static_cast<size_t>(endFrame - startFrame) * kAlignRate_Hz / kFramesPerSecond;
    ps_start_utt(ps);
    ps_process_raw(ps, cut.samples.data() + first, std::min(count, cut.samples.size() - first), FALSE, TRUE);
    ps_end_utt(ps);

    // Match the decoded words back to the grammar's words, in order.
    std::vector<DecodedWord> decoded;
    int cursor = 0;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
      std::string word = ps_seg_word(seg);
      const size_t paren = word.find('(');
      if (paren != std::string::npos) word.erase(paren);  // an alternative pronunciation
      int sf = 0, ef = 0;
      ps_seg_frames(seg, &sf, &ef);
      // The path skips words only as whole lines: a match after a gap must
      // begin a line, and the gap too.
      const bool gapAllowed = std::binary_search(lineStarts.begin(), lineStarts.end(), cursor);
      for (int i = cursor; i < n; ++i)
        if (result.words[grammar[nextWord + i]].word == word &&
            (i == cursor || (gapAllowed && std::binary_search(lineStarts.begin(), lineStarts.end(), i)))) {
          decoded.push_back({i, sf, ef});
          cursor = i + 1;
          break;
        }
    }

    // The anchor: the last word, ending before the window's tail, that closes
    // a run of three words decoded one after the other.
    int anchor = -1;
    for (size_t d = decoded.size(); d-- > 2;) {
      if (!lastWindow && decoded[d].endFrame >= endFrame - startFrame - tailFrames) continue;
      if (decoded[d].index == decoded[d - 1].index + 1 && decoded[d - 1].index == decoded[d - 2].index + 1) {
        anchor = static_cast<int>(d);
        break;
      }
    }
    // The last window ends the work when it held the script to its end or
    // the sound to its end; one that stopped short goes on from its anchor.
    const bool lastHeld = lastWindow && decoded.size() >= 3 &&
                          (decoded.back().index == n - 1 ||
                           decoded.back().endFrame >= endFrame - startFrame - tailFrames);
    const int keepUpTo = lastHeld ? static_cast<int>(decoded.size()) - 1 : anchor;
    for (int d = 0; d <= keepUpTo; ++d) {
      AlignedWord& w = result.words[grammar[nextWord + decoded[d].index]];
      w.placed = true;
      long long firstFrame = original(startFrame + decoded[d].startFrame);
      long long lastFrame = original(startFrame + decoded[d].endFrame);
      TrimToSound(energy, firstFrame, lastFrame);
      w.start_s = static_cast<double>(firstFrame) / kFramesPerSecond;
      w.end_s = static_cast<double>(lastFrame + 1) / kFramesPerSecond;
    }
    if (std::getenv("KIVREL_ALIGN_TRACE"))
      std::fprintf(stderr, "window %lld-%lld words %zu+%d decoded %zu anchor %d\n", startFrame, endFrame, nextWord, n,
                   decoded.size(), anchor >= 0 ? decoded[anchor].index : -1);
    if (lastHeld) break;
    if (anchor >= 0) {
      failures = 0;
      startFrame += decoded[anchor].endFrame + 1;
      nextWord += decoded[anchor].index + 1;
    } else if (++failures <= kLinesToGiveUp) {
      // Nothing held here: most often a line read otherwise than written
      // (figures, dashes, a word the dictionary lacks). That line is given up
      // (reported, not timed) and the next one is looked for from the same
      // place; the garbage loop before it takes the given-up speech.
      const int line = result.words[grammar[nextWord]].line;
      while (nextWord < grammar.size() && result.words[grammar[nextWord]].line == line) ++nextWord;
    } else {
      // Still nothing (music, an advertisement, speech the script lacks):
      // move on through the sound and look for the same words again.
      startFrame += windowFrames - tailFrames;
      failures = 0;
    }
  }
  if (progress) progress(1.0);

  // A line's stretch runs from its first placed word to its last.
  for (const AlignedWord& w : result.words) {
    if (result.lines.empty() || result.lines.back().line != w.line) {
      AlignedLine line;
      line.line = w.line;
      result.lines.push_back(line);
    }
    AlignedLine& line = result.lines.back();
    ++line.wordCount;
    if (!w.placed) continue;
    if (!line.placed) line.start_s = w.start_s;
    line.placed = true;
    line.end_s = w.end_s;
    ++line.placedWords;
  }
  result.ok = true;
  return result;
}

}  // namespace kivrel
