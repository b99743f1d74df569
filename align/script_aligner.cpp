#include "align/script_aligner.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <thread>
#include <unistd.h>

#include "align/frame_energy.h"
#include "align/letter_sounds.h"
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
constexpr double kSkipLineProb = 1e-6;     // leaving out a script line the sound lacks
constexpr double kGarbageProb = 1e-4;      // one phone of speech the script lacks
constexpr double kLeastSecondsPerWord = 0.25;  // below this a stretch between placed lines is suspect
constexpr double kForcedGarbageProb = 1e-14;  // on a last look at a stretch between placed lines
// How much better (a frame) the words of a line found on a last look must fit
// than free phones: heard among garbage, and forced onto the sound.
constexpr double kBetterThanPhonesHeard = 0;
constexpr double kBetterThanPhonesForced = 8;
constexpr double kEndGarbageProb = 1e-12;  // one phone after the window's last word
constexpr size_t kMaxSkip = 8;             // lines one jump of the path may pass over
constexpr float kLanguageWeight = 6.5f;
// The decoder's beams: wide, as narrower ones lose the script's path on a
// misread word; wider for a forced look.
constexpr double kBeam = 1e-80, kWordBeam = 1e-60, kPhoneBeam = 1e-80, kForcedBeam = 1e-100;
constexpr int kMovesToGiveUp = 3;  // moves on through the sound before a line is given up

void SetBeams(cmd_ln_t* config, double beam, double wordBeam, double phoneBeam) {
  cmd_ln_set_float_r(config, "-beam", beam);
  cmd_ln_set_float_r(config, "-wbeam", wordBeam);
  cmd_ln_set_float_r(config, "-pbeam", phoneBeam);
}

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
  // A pronunciation for a word the dictionary lacks: a possessive from its
  // stem, a short word without vowels letter by letter (gpl, yyyy), a
  // compound from two known parts (sublicensing), else by rule.
  std::string Guess(const std::string& word) {
    if (word.size() > 2 && word.compare(word.size() - 2, 2, "'s") == 0) {
      const std::string stem = Phones(word.substr(0, word.size() - 2));
      if (!stem.empty()) {
        const char last = stem.back();
        const bool voiceless = std::string("PTKF").find(last) != std::string::npos ||
                               (stem.size() >= 2 && stem.compare(stem.size() - 2, 2, "TH") == 0);
        return stem + (voiceless ? " S" : " Z");
      }
    }
    if (word.size() <= 4 && word.find_first_of("aeiou") == std::string::npos) {
      std::string spelled;
      for (char c : word) {
        const std::string letter = Phones(std::string(1, c));
        if (letter.empty()) {
          spelled.clear();
          break;
        }
        spelled += (spelled.empty() ? "" : " ") + letter;
      }
      if (!spelled.empty()) return spelled;
    }
    for (size_t cut = word.size() >= 6 ? word.size() - 3 : 0; cut >= 3; --cut) {
      const std::string head = Phones(word.substr(0, cut)), tail = Phones(word.substr(cut));
      if (!head.empty() && !tail.empty()) return head + " " + tail;
    }
    return PhonesByRule(word);
  }
};

namespace {

// One decoder over the model, with the garbage words added; null (and why in
// `error`) when the model cannot be loaded.
std::unique_ptr<ScriptAligner::Decoder> MakeDecoder(const AlignModel& model, std::string& error) {
  auto decoder = std::make_unique<ScriptAligner::Decoder>();
  // The decoder's own silence removal would drop frames and shift every later
  // word earlier; the cepstral mean is taken over each whole window. The
  // acoustic scores of every other frame are reused for the next.
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.hmmDir.c_str(), "-dict",
                                model.dictPath.c_str(), "-remove_silence", "no", "-bestpath", "no", "-cmn", "batch", "-fsgusefiller", "no",
                                "-samprate", "16000", "-maxhmmpf", "1500", "-ds", "2",
                                "-logfn", "/dev/null", nullptr);
  if (!decoder->config) {
    error = "the PocketSphinx configuration was refused";
    return nullptr;
  }
  SetBeams(decoder->config, kBeam, kWordBeam, kPhoneBeam);
  decoder->ps = ps_init(decoder->config);
  if (!decoder->ps) {
    error = "the acoustic model in " + model.hmmDir + " could not be loaded";
    return nullptr;
  }
  for (const char* phone : kPhones)
    ps_add_word(decoder->ps, (std::string(kGarbagePrefix) + phone).c_str(), phone, FALSE);
  return decoder;
}

}  // namespace

ScriptAligner::ScriptAligner(AlignModel model) : m_model(std::move(model)) {
  if (m_model.hmmDir.empty() || m_model.dictPath.empty()) {
    m_error = "the acoustic model and dictionary of PocketSphinx were not found (install pocketsphinx-en-us)";
    return;
  }
  err_set_logfp(nullptr);
  m_decoder = MakeDecoder(m_model, m_error);
}

ScriptAligner::~ScriptAligner() = default;

bool ScriptAligner::Ready() const { return m_decoder != nullptr; }

namespace {

// Which frames of the sound are kept when its long pauses are taken out. The
// decoder has no usable silence model in a grammar of this shape, so long
// pauses would be stretched onto words; cutting them here (unlike the
// decoder's own silence removal) keeps every time exact.
std::vector<long long> FramesWithoutLongPauses(const FrameEnergy& energy) {
  constexpr int kLongPause = 30, kKeep = 10;  // frames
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
  std::vector<long long> kept;
  for (size_t f = 0; f < frames; ++f)
    if (keep[f]) kept.push_back(static_cast<long long>(f));
  return kept;
}

// The first kept frame, from `from` on, that ends a pause of a fifth of a
// second or more (or the end).
long long NextPause(const FrameEnergy& energy, const std::vector<long long>& kept, long long from) {
  int quiet = 0;
  for (long long f = from; f < static_cast<long long>(kept.size()); ++f) {
    quiet = energy.dB[static_cast<size_t>(kept[static_cast<size_t>(f)])] < energy.threshold ? quiet + 1 : 0;
    if (quiet >= 20) return f;
  }
  return static_cast<long long>(kept.size());
}

struct DecodedWord {
  int index;  // into the window's words
  int startFrame, endFrame;
  int acoustic;  // the decoder's acoustic score (log)
};

// One word (or garbage phone) of a decoded path.
struct Segment {
  std::string word;
  int startFrame, endFrame;
  int acoustic;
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
  const std::function<void(const std::string&)>& log = this->log;

  // The grammar's words: those the dictionary knows, the rest pronounced
  // from their parts or by rule, each with a note.
  std::set<std::string> noted;
  std::set<std::string> guessed;  // pronounced by rule
  for (ScriptWord& w : ScriptWords(lines)) {
    if (!m_decoder->Knows(w.word)) {
      const std::string phones = m_decoder->Guess(w.word);
      if (!phones.empty()) {
        ps_add_word(ps, w.word.c_str(), phones.c_str(), FALSE);
        guessed.insert(w.word);
      }
      if (noted.insert(w.word).second)
        result.notes.push_back((phones.empty() ? "not in the pronouncing dictionary, left out: "
                                                : "not in the pronouncing dictionary, pronounced as " + phones + ": ") +
                               w.word + " (line " + std::to_string(w.line + 1) + ")");
    }
    AlignedWord aligned;
    aligned.word = std::move(w.word);
    aligned.line = w.line;
    result.words.push_back(std::move(aligned));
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
  // Window frames count the kept frames only; `original` maps them back.
  const std::vector<long long> kept = FramesWithoutLongPauses(energy);
  auto original = [&kept](long long frame) {
    if (kept.empty()) return frame;
    return kept[static_cast<size_t>(std::clamp<long long>(frame, 0, static_cast<long long>(kept.size()) - 1))];
  };
  const long long totalFrames = static_cast<long long>(kept.size());
  const size_t hop = kAlignRate_Hz / kFramesPerSecond;
  const int windowFrames = static_cast<int>(windowSeconds * kFramesPerSecond);
  const int tailFrames = static_cast<int>(tailSeconds * kFramesPerSecond);

  // One stretch of the script and sound aligned on its own decoder: the
  // first on the calling thread, any others alongside it.
  struct Part {
    Decoder* decoder = nullptr;
    std::vector<int16_t> windowSamples;
    bool refused = false;
    bool failed = false;                // the part's thread stopped on an exception
    bool direct = false;                // logs as it goes, else keeps its lines for later
    std::vector<std::string> logLines;
    std::vector<Segment> lastPath;     // of the last stretch decoded, garbage included
    std::atomic<long long> framesDone{0};
    void Log(const std::function<void(const std::string&)>& sink, const std::string& text) {
      if (!sink) return;
      if (direct)
        sink(text);
      else
        logLines.push_back(text);
    }
  };

  // Decodes the kept frames [fromFrame, toFrame) against `n` grammar words
  // from `first`: the words heard, in order, with frames from fromFrame. With
  // `freeEntry` the path may begin at any line's first word, for a window
  // whose place in the script is only guessed.
  auto decodeStretch = [&](Part& part, size_t first, int n, long long fromFrame, long long toFrame, bool relaxedEnd,
                           bool freeEntry, double garbageProb, bool& reachedEnd) {
    std::vector<DecodedWord> decoded;
    const bool forced = garbageProb <= kForcedGarbageProb;
    ps_decoder_t* ps = part.decoder->ps;
    logmath_t* lmath = ps_get_logmath(ps);
    auto logProb = [&](double p) { return static_cast<int32>(logmath_log(lmath, p) * kLanguageWeight); };
    // State i lies before word i; the last state is final. The grammar has
    // no null transitions and no silence words: with either of them the
    // decoder loses its path to the final state. Other ways through are
    // word transitions of their own: the window may end after any word,
    // lines the sound lacks are jumped over by entering a later line's first
    // word, and speech the script lacks loops on garbage phones before a
    // line. Pauses were cut out of the sound beforehand. The last window too
    // may end early: a script can run on past the end of its sound. A forced
    // look (garbage at its dearest) ends only at a line's end, or its last
    // word would take the rest of a line it could not follow.
    fsg_model_t* fsg = fsg_model_init("kivrel_align", lmath, kLanguageWeight, n + 1);
    fsg->start_state = 0;
    fsg->final_state = n;
    std::vector<int> lineStarts;
    for (int i = 0; i < n; ++i) {
      const AlignedWord& w = result.words[grammar[first + i]];
      if (i == 0 || w.line != result.words[grammar[first + i - 1]].line) lineStarts.push_back(i);
      const int32 word = fsg_model_word_add(fsg, w.word.c_str());
      fsg_model_trans_add(fsg, i, i + 1, 0, word);
      const bool lineEnds = i + 1 < n && result.words[grammar[first + i + 1]].line != w.line;
      if (i + 1 < n && (!forced || lineEnds)) fsg_model_trans_add(fsg, i, n, 0, word);
    }
    lineStarts.push_back(n);
    // A line the sound lacks is passed over by entering a later line's first
    // word; from any line start, so a path that lost its place finds it again.
    for (size_t k = freeEntry ? 1 : 0; k + 2 < lineStarts.size(); ++k)
      for (size_t m = k + 1; m + 1 < lineStarts.size() && m <= k + kMaxSkip; ++m) {
        const int next = lineStarts[m];
        fsg_model_trans_add(fsg, lineStarts[k], next + 1, logProb(std::pow(kSkipLineProb, double(m - k))),
                            fsg_model_word_add(fsg, result.words[grammar[first + next]].word.c_str()));
      }
    if (freeEntry)
      for (size_t m = 1; m + 1 < lineStarts.size(); ++m)
        fsg_model_trans_add(fsg, 0, lineStarts[m] + 1, logProb(kSkipLineProb),
                            fsg_model_word_add(fsg, result.words[grammar[first + lineStarts[m]]].word.c_str()));
    // Garbage before each line (speech the script lacks) and in place of a
    // word the dictionary lacks; at the end, where the window cuts a word
    // short, dearer, or the path would end the window early.
    std::vector<int> garbageStates(lineStarts.begin(), lineStarts.end());
    for (int i = 0; i < n; ++i)
      if (afterGap[first + i] && !std::binary_search(lineStarts.begin(), lineStarts.end(), i))
        garbageStates.push_back(i);
    for (int state : garbageStates)
      for (const char* phone : kPhones)
        fsg_model_trans_add(fsg, state, state, logProb(state == n && !relaxedEnd ? kEndGarbageProb : garbageProb),
                            fsg_model_word_add(fsg, (std::string(kGarbagePrefix) + phone).c_str()));

    const std::string searchName = "kivrel_align";
    // A search takes the beams it is made with. A forced look's are wider:
    // at the usual ones some word pairs (the model scores the first word's
    // last phone poorly before certain others, as in "you may") lose the
    // script's path altogether. Much wider, and the free phones' scores,
    // taken at the usual beams, no longer compare.
    if (forced) SetBeams(part.decoder->config, kForcedBeam, kForcedBeam, kForcedBeam);
    const bool set = ps_set_fsg(ps, searchName.c_str(), fsg) == 0 && ps_set_search(ps, searchName.c_str()) == 0;
    if (forced) SetBeams(part.decoder->config, kBeam, kWordBeam, kPhoneBeam);
    fsg_model_free(fsg);
    if (!set) {
      part.refused = true;
      return decoded;
    }
    std::vector<int16_t>& windowSamples = part.windowSamples;
    windowSamples.clear();
    for (long long f = fromFrame; f < toFrame; ++f) {
      const auto from = samples.begin() + static_cast<long>(static_cast<size_t>(kept[static_cast<size_t>(f)]) * hop);
      windowSamples.insert(windowSamples.end(), from, from + static_cast<long>(hop));
    }
    // The best path to the grammar's end; when none reached it (its paths
    // were pruned in favour of garbage), the best path at the window's last
    // frame, taken before the utterance ends.
    auto segments = [ps] {
      std::vector<Segment> out;
      for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        Segment s{ps_seg_word(seg), 0, 0, 0};
        int32 language = 0, backoff = 0;
        ps_seg_prob(seg, &s.acoustic, &language, &backoff);
        const size_t paren = s.word.find('(');
        if (paren != std::string::npos) s.word.erase(paren);  // an alternative pronunciation
        ps_seg_frames(seg, &s.startFrame, &s.endFrame);
        out.push_back(std::move(s));
      }
      return out;
    };
    ps_start_utt(ps);
    ps_process_raw(ps, windowSamples.data(), windowSamples.size(), FALSE, TRUE);
    std::vector<Segment> path = segments();
    ps_end_utt(ps);
    std::vector<Segment> finalPath = segments();
    reachedEnd = !finalPath.empty();
    if (reachedEnd) path = std::move(finalPath);
    part.lastPath = path;

    // Match the decoded words back to the grammar's words, in order.
    int cursor = 0;
    for (const Segment& seg : path) {
      const std::string& word = seg.word;
      const int sf = seg.startFrame, ef = seg.endFrame;
      // The path skips words only as whole lines: a match after a gap must
      // begin a line, and the gap too.
      const bool gapAllowed = std::binary_search(lineStarts.begin(), lineStarts.end(), cursor);
      for (int i = cursor; i < n; ++i)
        if (result.words[grammar[first + i]].word == word &&
            (i == cursor || (gapAllowed && std::binary_search(lineStarts.begin(), lineStarts.end(), i)))) {
          decoded.push_back({i, sf, ef, seg.acoustic});
          cursor = i + 1;
          break;
        }
    }
    return decoded;
  };
  // A decoded word's times, trimmed to where it sounds.
  auto place = [&](size_t grammarIndex, long long fromFrame, const DecodedWord& d) {
    AlignedWord& w = result.words[grammar[grammarIndex]];
    w.placed = true;
    long long firstFrame = original(fromFrame + d.startFrame);
    long long lastFrame = original(fromFrame + d.endFrame);
    const size_t index = static_cast<size_t>(grammar[grammarIndex]);
    const bool firstOfLine = index == 0 || result.words[index - 1].line != w.line;
    const bool lastOfLine = index + 1 == result.words.size() || result.words[index + 1].line != w.line;
    TrimToSound(energy, firstOfLine, lastOfLine, firstFrame, lastFrame);
    w.start_s = static_cast<double>(firstFrame) / kFramesPerSecond;
    w.end_s = static_cast<double>(lastFrame + 1) / kFramesPerSecond;
  };

  // Aligns the grammar words [wordFrom, wordTo) to the kept frames
  // [frameFrom, frameTo), window by window. False when cancelled or refused.
  std::atomic<bool> cancel{false};
  auto alignRange = [&](Part& part, size_t wordFrom, size_t wordTo, long long frameFrom, long long frameTo,
                        const std::function<bool()>& report) {
    long long startFrame = frameFrom;
    size_t nextWord = wordFrom;  // into `grammar`
    int failures = 0;            // windows in a row that placed nothing
    bool relaxed = false;        // this window's end takes garbage as cheaply as a line start
    while (nextWord < wordTo && startFrame < frameTo) {
      part.framesDone = startFrame - frameFrom;
      if (cancel || (report && !report())) {
        cancel = true;
        return false;
      }
      const long long endFrame = std::min(frameTo, startFrame + windowFrames);
      const bool lastWindow = endFrame >= frameTo;
      // Words enough for a fast speaker over the whole window, to the end of a line.
      size_t last = std::min(wordTo, nextWord + static_cast<size_t>(windowSeconds * 6));
      while (last < wordTo && result.words[grammar[last]].line == result.words[grammar[last - 1]].line) ++last;
      const int n = static_cast<int>(last - nextWord);

      bool reachedEnd = false;
      const std::vector<DecodedWord> decoded =
          decodeStretch(part, nextWord, n, startFrame, endFrame, relaxed, false, kGarbageProb, reachedEnd);
      if (part.refused) return false;

      // The anchor: the last word, ending before the window's tail, that closes
      // a run of three words decoded one after the other; a line's last word
      // if there is one, so that the next window starts in the pause before a
      // line rather than inside a word.
      auto endsLine = [&](int index) {
        return nextWord + static_cast<size_t>(index) + 1 >= wordTo ||
               result.words[grammar[nextWord + index]].line != result.words[grammar[nextWord + index + 1]].line;
      };
      int anchor = -1, lineAnchor = -1;
      for (size_t d = decoded.size(); d-- > 2 && lineAnchor < 0;) {
        if (decoded[d].endFrame >= endFrame - startFrame - tailFrames) continue;
        if (decoded[d].index == decoded[d - 1].index + 1 && decoded[d - 1].index == decoded[d - 2].index + 1) {
          if (anchor < 0) anchor = static_cast<int>(d);
          if (endsLine(decoded[d].index)) lineAnchor = static_cast<int>(d);
        }
      }
      if (lineAnchor >= 0) anchor = lineAnchor;
      // The last window ends the work when its path held the script to its
      // end; one that stopped short goes on from its anchor.
      const bool lastHeld = lastWindow && reachedEnd && decoded.size() >= 3 && decoded.back().index == n - 1;
      const int keepUpTo = lastHeld ? static_cast<int>(decoded.size()) - 1 : anchor;
      for (int d = 0; d <= keepUpTo; ++d) place(nextWord + decoded[d].index, startFrame, decoded[d]);
      if (log) {
        char text[160];
        std::snprintf(text, sizeof text, "window %.2f-%.2f s%s: words %zu to %zu, %zu heard, %s",
                      static_cast<double>(original(startFrame)) / kFramesPerSecond,
                      static_cast<double>(original(endFrame - 1) + 1) / kFramesPerSecond, relaxed ? " (again)" : "",
                      nextWord, nextWord + static_cast<size_t>(n), decoded.size(),
                      anchor >= 0 ? ("held to word " + std::to_string(nextWord + decoded[anchor].index)).c_str()
                                  : "nothing held");
        part.Log(log, text);
      }
      if (lastHeld) break;
      if (anchor < 0 && !relaxed && !lastHeld) {
        relaxed = true;
        continue;
      }
      relaxed = false;
      if (anchor >= 0) {
        failures = 0;
        startFrame += decoded[anchor].endFrame + 1;
        nextWord += decoded[anchor].index + 1;
      } else {
        // Nothing held here, most often because the window starts inside a
        // line read otherwise than written (figures, dashes) or inside speech
        // the script lacks. The rest of a line begun is given up (reported,
        // not timed) and the next line looked for from the next pause; at a
        // line's start the sound moves on to its next pause, and after a few
        // such moves without a hold that line too is given up.
        const int line = result.words[grammar[nextWord]].line;
        const bool midLine = nextWord > wordFrom && result.words[grammar[nextWord - 1]].line == line;
        if (midLine || ++failures > kMovesToGiveUp) {
          while (nextWord < wordTo && result.words[grammar[nextWord]].line == line) ++nextWord;
          failures = 0;
          if (midLine) startFrame = NextPause(energy, kept, startFrame);
        } else {
          startFrame = NextPause(energy, kept, startFrame + kFramesPerSecond);
        }
      }
    }
    part.framesDone = frameTo - frameFrom;
    return true;
  };

  // Where the parts begin: a pause near each share of the sound, and the line
  // of the script heard there, found by a window whose path may enter the
  // script at any line near the share of its words. A part begins only after
  // a whole line heard word for word; where none is, the part before runs on.
  struct Cut {
    size_t word;
    long long frame;
  };
  std::vector<Cut> cuts{{0, 0}};
  Part first;
  first.decoder = m_decoder.get();
  first.direct = true;
  const unsigned cores = threads > 0 ? static_cast<unsigned>(threads) : std::max(1u, std::thread::hardware_concurrency());
  const long long minPartFrames = std::max<long long>(windowFrames, std::llround(minPartSeconds * kFramesPerSecond));
  const long long wanted = std::min<long long>({static_cast<long long>(cores), totalFrames / std::max(1LL, minPartFrames), 8});
  while (static_cast<long long>(m_helpers.size()) + 1 < wanted) {
    std::string error;
    std::unique_ptr<Decoder> helper = MakeDecoder(m_model, error);
    if (!helper) break;
    m_helpers.push_back(std::move(helper));
  }
  const long long partCount = std::min<long long>(wanted, static_cast<long long>(m_helpers.size()) + 1);
  if (partCount > 1) {
    std::vector<long long> sounding(static_cast<size_t>(totalFrames) + 1, 0);  // sounding frames before each
    for (long long f = 0; f < totalFrames; ++f)
      sounding[static_cast<size_t>(f) + 1] =
          sounding[static_cast<size_t>(f)] + (energy.dB[static_cast<size_t>(kept[static_cast<size_t>(f)])] >= energy.threshold);
    const size_t reach = static_cast<size_t>(windowSeconds * 4);  // words either side of the guess
    for (long long k = 1; k < partCount; ++k) {
      if (progress && !progress(0.0)) {
        result.cancelled = true;
        return result;
      }
      const long long at = NextPause(energy, kept, totalFrames * k / partCount);
      if (at + windowFrames >= totalFrames) break;
      const size_t guess = static_cast<size_t>(
          static_cast<double>(grammar.size()) * static_cast<double>(sounding[static_cast<size_t>(at)]) /
          static_cast<double>(std::max(1LL, sounding.back())));
      size_t from = std::max(cuts.back().word, guess > reach ? guess - reach : 0);
      while (from > cuts.back().word && result.words[grammar[from]].line == result.words[grammar[from - 1]].line) --from;
      const size_t to = std::min(grammar.size(), guess + reach);
      if (to <= from + 3) break;
      const long long endFrame = std::min(totalFrames, at + windowFrames);
      bool reachedEnd = false;
      const std::vector<DecodedWord> decoded =
          decodeStretch(first, from, static_cast<int>(to - from), at, endFrame, false, true, kGarbageProb, reachedEnd);
      if (first.refused) {
        result.error = "the decoder refused the script's grammar";
        return result;
      }
      // The last line, ending before the window's tail, heard whole and word
      // for word after the one before it.
      int held = -1;
      for (size_t d = decoded.size(); d-- > 0 && held < 0;) {
        const size_t word = from + static_cast<size_t>(decoded[d].index);
        if (decoded[d].endFrame >= endFrame - at - tailFrames) continue;
        if (word + 1 < grammar.size() && result.words[grammar[word + 1]].line == result.words[grammar[word]].line)
          continue;
        size_t e = d;
        while (e > 0 && decoded[e - 1].index + 1 == decoded[e].index &&
               result.words[grammar[from + static_cast<size_t>(decoded[e - 1].index)]].line ==
                   result.words[grammar[word]].line)
          --e;
        const size_t lineFirst = from + static_cast<size_t>(decoded[e].index);
        const bool whole = lineFirst == from || result.words[grammar[lineFirst - 1]].line != result.words[grammar[word]].line;
        if (whole && d - e >= 2) held = static_cast<int>(d);
      }
      if (log) {
        char text[160];
        std::snprintf(text, sizeof text, "part %lld looked for at %.2f s among words %zu to %zu: %s", k + 1,
                      static_cast<double>(original(at)) / kFramesPerSecond, from, to,
                      held >= 0 ? ("begins after word " + std::to_string(from + decoded[held].index)).c_str()
                                : "no whole line heard, the part before runs on");
        log(text);
      }
      if (held < 0) continue;
      const Cut cut{from + static_cast<size_t>(decoded[held].index) + 1, at + decoded[held].endFrame + 1};
      if (cut.word > cuts.back().word && cut.frame > cuts.back().frame + windowFrames) cuts.push_back(cut);
    }
  }
  cuts.push_back({grammar.size(), totalFrames});

  std::vector<std::unique_ptr<Part>> helpers;
  std::vector<std::thread> running;
  std::atomic<int> finished{0};
  for (size_t k = 1; k + 1 < cuts.size(); ++k) {
    auto part = std::make_unique<Part>();
    part->decoder = m_helpers[k - 1].get();
    for (int index : grammar)
      if (!part->decoder->Knows(result.words[static_cast<size_t>(index)].word))
        ps_add_word(part->decoder->ps, result.words[static_cast<size_t>(index)].word.c_str(),
                    m_decoder->Phones(result.words[static_cast<size_t>(index)].word).c_str(), FALSE);
    helpers.push_back(std::move(part));
  }
  for (size_t k = 1; k + 1 < cuts.size(); ++k) {
    Part* part = helpers[k - 1].get();
    const Cut from = cuts[k], to = cuts[k + 1];
    running.emplace_back([&alignRange, &finished, part, from, to] {
      try {
        alignRange(*part, from.word, to.word, from.frame, to.frame, {});
      } catch (const std::exception&) {
        part->failed = true;  // out of memory: reported like a refused grammar, never a crash
      }
      ++finished;
    });
  }
  // Progress over every part, reported from this thread only.
  auto report = [&] {
    if (!progress) return true;
    long long done = first.framesDone;
    for (const auto& part : helpers) done += part->framesDone;
    return progress(static_cast<double>(done) / static_cast<double>(std::max(1LL, totalFrames)));
  };
  try {
    alignRange(first, cuts[0].word, cuts[1].word, cuts[0].frame, cuts[1].frame, report);
  } catch (const std::exception&) {
    first.failed = true;
    cancel = true;  // the other parts stop too
  }
  while (finished < static_cast<int>(running.size())) {
    if (!cancel && !report()) cancel = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& t : running) t.join();
  for (const auto& part : helpers) {
    for (const std::string& line : part->logLines) log(line);
    first.refused = first.refused || part->refused;
    if (part->failed) result.error = "the alignment ran out of memory";
  }
  if (first.failed) result.error = "the alignment ran out of memory";
  if (!result.error.empty()) return result;
  if (cancel) {
    result.cancelled = true;
    return result;
  }
  if (first.refused) {
    result.error = "the decoder refused the script's grammar";
    return result;
  }

  // Words left unplaced between placed ones (a line the windows lost, the
  // end of the script) are looked for once more, each run in the stretch of
  // sound between its placed neighbours; a word is kept only within a run of
  // three heard one after the other.
  size_t lookAgainAt = grammar.size();  // a stretch looked at again, with the line after it
  std::vector<std::pair<size_t, AlignedWord>> firstLook;  // what its first look placed
  for (size_t g = 0; g < grammar.size();) {
    if (result.words[grammar[g]].placed) {
      ++g;
      continue;
    }
    const bool again = lookAgainAt == g;
    size_t h = g;
    while (h < grammar.size() && !result.words[grammar[h]].placed) ++h;
    const size_t stretchEnd = h;
    const double from_s = g > 0 ? result.words[grammar[g - 1]].end_s : 0.0;
    double to_s = h < grammar.size() ? result.words[grammar[h]].start_s : 1e300;
    // A stretch far too short for its words: the lines after it were most
    // likely placed early, into the speech of the words missing. Up to two
    // of them are taken back and looked for with it; a line not found again
    // keeps its place.
    // So is the line after a stretch whose first look left a line unplaced:
    // it may have been placed early, onto the missing line's last words.
    std::vector<std::pair<size_t, AlignedWord>> takenBack;
    for (int taken = 0; taken < 2 && h < grammar.size() &&
                        ((g > 0 && to_s - from_s < kLeastSecondsPerWord * double(h - g)) || (again && taken == 0));
         ++taken) {
      const int line = result.words[grammar[h]].line;
      while (h < grammar.size() && (result.words[grammar[h]].line == line || !result.words[grammar[h]].placed)) {
        if (result.words[grammar[h]].placed) takenBack.emplace_back(h, result.words[grammar[h]]);
        result.words[grammar[h]].placed = false;
        ++h;
      }
      to_s = h < grammar.size() ? result.words[grammar[h]].start_s : 1e300;
    }
    const long long fromFrame =
        std::lower_bound(kept.begin(), kept.end(), static_cast<long long>(std::llround(from_s * kFramesPerSecond))) -
        kept.begin();
    const long long toFrame =
        std::lower_bound(kept.begin(), kept.end(),
                         static_cast<long long>(std::min(to_s * kFramesPerSecond, 9e15))) -
        kept.begin();
    const bool looked = h - g >= 3 && toFrame - fromFrame >= kFramesPerSecond && toFrame - fromFrame <= 2 * windowFrames;
    if (looked) {
      if (progress && !progress(1.0)) {
        result.cancelled = true;
        return result;
      }
      bool reachedEnd = false;
      const std::vector<DecodedWord> decoded =
          decodeStretch(first, g, static_cast<int>(h - g), fromFrame, toFrame, false, false, kGarbageProb, reachedEnd);
      if (first.refused) {
        result.error = "the decoder refused the script's grammar";
        return result;
      }
      // The same stretch heard as free phones, against which each line's
      // words must fit clearly better before they are kept: speech the script
      // lacks fits a line's words worse than free phones, a line heard fits
      // them better (its phones in their context).
      bool loopEnd = false;
      decodeStretch(first, g, 0, fromFrame, toFrame, true, false, kGarbageProb, loopEnd);
      const std::vector<Segment> loop = first.lastPath;
      // Over the words the dictionary knows: one pronounced by rule may be
      // read otherwise, and would count against a line heard.
      auto betterThanPhones = [&](const std::vector<DecodedWord>& path, size_t d, size_t e) {
        double words = 0, phones = 0, frames = 0;
        for (size_t k = d; k <= e; ++k) {
          if (guessed.count(result.words[grammar[g + static_cast<size_t>(path[k].index)]].word)) continue;
          const int sf = path[k].startFrame, ef = path[k].endFrame;
          words += path[k].acoustic;
          frames += ef - sf + 1;
          for (const Segment& seg : loop) {
            const int overlap = std::min(ef, seg.endFrame) - std::max(sf, seg.startFrame) + 1;
            if (overlap > 0) phones += seg.acoustic * double(overlap) / double(seg.endFrame - seg.startFrame + 1);
          }
        }
        return frames > 0 ? (words - phones) / frames : 0.0;
      };
      size_t kept3 = 0;
      std::vector<bool> inRun(decoded.size(), false);
      for (size_t d = 0; d < decoded.size(); ++d) {
        const bool before = d > 0 && decoded[d].index == decoded[d - 1].index + 1;
        const bool after = d + 1 < decoded.size() && decoded[d + 1].index == decoded[d].index + 1;
        inRun[d] = (before && (after || (d > 1 && decoded[d - 1].index == decoded[d - 2].index + 1))) ||
                   (after && d + 2 < decoded.size() && decoded[d + 2].index == decoded[d + 1].index + 1);
      }
      // Runs of one line, one after the other, checked and kept together.
      for (size_t d = 0; d < decoded.size();) {
        if (!inRun[d]) {
          ++d;
          continue;
        }
        const int line = result.words[grammar[g + static_cast<size_t>(decoded[d].index)]].line;
        size_t e = d;
        while (e + 1 < decoded.size() && inRun[e + 1] && decoded[e + 1].index == decoded[e].index + 1 &&
               result.words[grammar[g + static_cast<size_t>(decoded[e + 1].index)]].line == line)
          ++e;
        const double better = betterThanPhones(decoded, d, e);
        if (better >= kBetterThanPhonesHeard) {
          for (size_t k = d; k <= e; ++k) place(g + static_cast<size_t>(decoded[k].index), fromFrame, decoded[k]);
          kept3 += e - d + 1;
        } else if (log) {
          log("line " + std::to_string(line + 1) + ": words heard fit " + std::to_string(better) +
              " a frame better than free phones, not kept");
        }
        d = e + 1;
      }
      // Lines still wholly unplaced: the stretch is decoded once more with
      // garbage so dear that the script's words take the sound, and a line
      // heard whole there is kept only when its words fit clearly better than
      // free phones. (A voice the model hears poorly loses to garbage at the
      // usual price.)
      bool lineLeft = false;
      for (size_t k = g; k < h && !lineLeft; ++k)
        lineLeft = (k == g || result.words[grammar[k]].line != result.words[grammar[k - 1]].line) &&
                   !result.words[grammar[k]].placed;
      if (lineLeft) {
        // From the first sounding frame to the last, or the first word would
        // take the pause before it.
        auto sounds = [&](long long f) {
          return energy.dB[static_cast<size_t>(kept[static_cast<size_t>(f)])] >= energy.threshold;
        };
        long long soundFrom = fromFrame, soundTo = toFrame;
        while (soundFrom + 1 < soundTo && !sounds(soundFrom)) ++soundFrom;
        while (soundTo - 1 > soundFrom && !sounds(soundTo - 1)) --soundTo;
        bool forcedEnd = false;
        std::vector<DecodedWord> forced = decodeStretch(first, g, static_cast<int>(h - g), soundFrom, soundTo, false,
                                                        false, kForcedGarbageProb, forcedEnd);
        // Frames from the stretch's start, like the free phones'.
        for (DecodedWord& d : forced) {
          d.startFrame += static_cast<int>(soundFrom - fromFrame);
          d.endFrame += static_cast<int>(soundFrom - fromFrame);
        }
        if (first.refused) {
          result.error = "the decoder refused the script's grammar";
          return result;
        }
        for (size_t d = 0; d < forced.size();) {
          const size_t word = g + static_cast<size_t>(forced[d].index);
          const int line = result.words[grammar[word]].line;
          size_t e = d;
          while (e + 1 < forced.size() && forced[e + 1].index == forced[e].index + 1 &&
                 result.words[grammar[g + static_cast<size_t>(forced[e + 1].index)]].line == line)
            ++e;
          const size_t lastWord = g + static_cast<size_t>(forced[e].index);
          const bool whole = (word == 0 || result.words[grammar[word - 1]].line != line) &&
                             (lastWord + 1 >= grammar.size() || result.words[grammar[lastWord + 1]].line != line);
          bool unplaced = true;
          for (size_t k = word; k <= lastWord; ++k) unplaced = unplaced && !result.words[grammar[k]].placed;
          if (whole && unplaced && e >= d + 2) {
            const double better = betterThanPhones(forced, d, e);
            const bool fits = better >= kBetterThanPhonesForced;
            if (fits) {
              for (size_t k = d; k <= e; ++k) place(g + static_cast<size_t>(forced[k].index), fromFrame, forced[k]);
              kept3 += e - d + 1;
            }
            if (log)
              log("line " + std::to_string(line + 1) + " heard whole when forced, fits " + std::to_string(better) +
                  " a frame better than free phones: " + (fits ? "kept" : "not kept"));
          }
          d = e + 1;
        }
      }
      if (log)
        log("between " + std::to_string(from_s) + " and " + (h < grammar.size() ? std::to_string(to_s) : "the end") +
            " s: words " + std::to_string(g) + " to " + std::to_string(h) + ", " + std::to_string(kept3) +
            " placed");
    }
    bool lineLeft = false;
    for (size_t k = g; k < stretchEnd && !lineLeft; ++k)
      lineLeft = (k == g || result.words[grammar[k]].line != result.words[grammar[k - 1]].line) &&
                 !result.words[grammar[k]].placed;
    if (looked && lineLeft && !again && takenBack.empty() && h < grammar.size()) {
      // Looked at again from the start, the line after the stretch taken back.
      firstLook.clear();
      for (size_t k = g; k < h; ++k)
        if (result.words[grammar[k]].placed) {
          firstLook.emplace_back(k, result.words[grammar[k]]);
          result.words[grammar[k]].placed = false;
        }
      lookAgainAt = g;
      continue;
    }
    if (again) {
      // What the first look placed and the second did not keeps its place.
      takenBack.insert(takenBack.end(), firstLook.begin(), firstLook.end());
      firstLook.clear();
      lookAgainAt = grammar.size();
    }
    // Lines taken back and not found again keep their earlier place.
    for (size_t k = 0; k < takenBack.size();) {
      const int line = result.words[grammar[takenBack[k].first]].line;
      size_t e = k;
      bool found = false;
      for (; e < takenBack.size() && result.words[grammar[takenBack[e].first]].line == line; ++e)
        if (result.words[grammar[takenBack[e].first]].placed) found = true;
      if (!found)
        for (; k < e; ++k) result.words[grammar[takenBack[k].first]] = takenBack[k].second;
      k = e;
    }
    g = h;
  }
  if (progress) progress(1.0);

  // Words found on different looks may overlap: a line found on the last
  // look lies in the sound that the next line's first words had taken when
  // that line was not heard. Such a word begins where its predecessor ends,
  // at the next sound.
  double before_s = 0;
  for (size_t i = 0; i < result.words.size(); ++i) {
    AlignedWord& w = result.words[i];
    if (!w.placed) continue;
    if (w.start_s < before_s) {
      // From the next sound, past the word's own end if it lay wholly inside.
      long long firstFrame = std::llround(before_s * kFramesPerSecond), sound = firstFrame;
      while (sound < static_cast<long long>(energy.dB.size()) && energy.dB[static_cast<size_t>(sound)] < energy.threshold)
        ++sound;
      if (sound < static_cast<long long>(energy.dB.size())) firstFrame = sound;
      long long lastFrame = std::max(firstFrame + 2, std::llround(w.end_s * kFramesPerSecond) - 1);
      const bool firstOfLine = i == 0 || result.words[i - 1].line != w.line;
      const bool lastOfLine = i + 1 == result.words.size() || result.words[i + 1].line != w.line;
      TrimToSound(energy, firstOfLine, lastOfLine, firstFrame, lastFrame);
      w.start_s = static_cast<double>(firstFrame) / kFramesPerSecond;
      w.end_s = static_cast<double>(lastFrame + 1) / kFramesPerSecond;
    }
    before_s = w.end_s;
  }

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
