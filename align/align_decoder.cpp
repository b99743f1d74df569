#include "align/align_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

#include <cstdlib>

#include "align/letter_sounds.h"

namespace kivrel {
namespace {

constexpr float kLanguageWeight = 6.5f;
// The decoder's beams: wide, as narrower ones lose the script's path on a
// misread word; wider for a forced look.
constexpr double kBeam = 1e-80, kWordBeam = 1e-60, kPhoneBeam = 1e-80, kForcedBeam = 1e-100;

void SetBeams(cmd_ln_t* config, double beam, double wordBeam, double phoneBeam) {
  cmd_ln_set_float_r(config, "-beam", beam);
  cmd_ln_set_float_r(config, "-wbeam", wordBeam);
  cmd_ln_set_float_r(config, "-pbeam", phoneBeam);
}

}  // namespace

std::unique_ptr<AlignDecoder> AlignDecoder::Make(const AlignModel& model, std::string& error) {
  std::unique_ptr<AlignDecoder> decoder(new AlignDecoder);
  // The decoder's own silence removal would drop frames and shift every later
  // word earlier; the cepstral mean is taken over each whole window. The
  // acoustic scores of every other frame are reused for the next.
  decoder->m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.hmmDir.c_str(), "-dict",
                                  model.dictPath.c_str(), "-remove_silence", "no", "-bestpath", "no", "-cmn", "batch",
                                  "-fsgusefiller", "no", "-samprate", "16000", "-maxhmmpf", "1500", "-ds", "2",
                                  "-logfn", "/dev/null", nullptr);
  if (!decoder->m_config) {
    error = "the PocketSphinx configuration was refused";
    return nullptr;
  }
  SetBeams(decoder->m_config, kBeam, kWordBeam, kPhoneBeam);
  decoder->m_ps = ps_init(decoder->m_config);
  if (!decoder->m_ps) {
    error = "the acoustic model in " + model.hmmDir + " could not be loaded";
    return nullptr;
  }
  for (const char* phone : kGarbagePhones) decoder->AddWord(std::string(kGarbagePrefix) + phone, phone);
  return decoder;
}

AlignDecoder::~AlignDecoder() {
  if (m_ps) ps_free(m_ps);
  if (m_config) cmd_ln_free_r(m_config);
}

bool AlignDecoder::Knows(const std::string& word) {
  char* phones = ps_lookup_word(m_ps, word.c_str());
  if (!phones) return false;
  std::free(phones);
  return true;
}

std::string AlignDecoder::Phones(const std::string& word) {
  char* phones = ps_lookup_word(m_ps, word.c_str());
  if (!phones) return std::string();
  std::string out = phones;
  std::free(phones);
  return out;
}

// A possessive from its stem, a short word without vowels letter by letter
// (gpl, yyyy), a compound from two known parts (sublicensing), else by rule.
std::string AlignDecoder::Guess(const std::string& word) {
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

void AlignDecoder::AddWord(const std::string& word, const std::string& phones) {
  ps_add_word(m_ps, word.c_str(), phones.c_str(), FALSE);
}

bool AlignDecoder::UseGrammar(const StretchGrammar& grammar, bool forced) {
  logmath_t* lmath = ps_get_logmath(m_ps);
  fsg_model_t* fsg = fsg_model_init("kivrel_align", lmath, kLanguageWeight, grammar.states);
  fsg->start_state = 0;
  fsg->final_state = grammar.states - 1;
  for (const GrammarArc& arc : grammar.arcs) {
    const int32 logProb = arc.prob >= 1 ? 0 : static_cast<int32>(logmath_log(lmath, arc.prob) * kLanguageWeight);
    fsg_model_trans_add(fsg, arc.from, arc.to, logProb, fsg_model_word_add(fsg, arc.word.c_str()));
  }
  const std::string searchName = "kivrel_align";
  // A search takes the beams it is made with. A forced look's are wider:
  // at the usual ones some word pairs (the model scores the first word's
  // last phone poorly before certain others, as in "you may") lose the
  // script's path altogether. Much wider, and the free phones' scores,
  // taken at the usual beams, no longer compare.
  if (forced) SetBeams(m_config, kForcedBeam, kForcedBeam, kForcedBeam);
  const bool set = ps_set_fsg(m_ps, searchName.c_str(), fsg) == 0 && ps_set_search(m_ps, searchName.c_str()) == 0;
  if (forced) SetBeams(m_config, kBeam, kWordBeam, kPhoneBeam);
  fsg_model_free(fsg);
  return set;
}

std::vector<PathSegment> AlignDecoder::Path() {
  std::vector<PathSegment> out;
  for (ps_seg_t* seg = ps_seg_iter(m_ps); seg; seg = ps_seg_next(seg)) {
    PathSegment s;
    s.word = ps_seg_word(seg);
    int32 language = 0, backoff = 0;
    ps_seg_prob(seg, &s.acoustic, &language, &backoff);
    const size_t paren = s.word.find('(');
    if (paren != std::string::npos) s.word.erase(paren);  // an alternative pronunciation
    ps_seg_frames(seg, &s.startFrame, &s.endFrame);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<PathSegment> AlignDecoder::Decode(const std::vector<int16_t>& samples, bool& reachedEnd) {
  ps_start_utt(m_ps);
  ps_process_raw(m_ps, samples.data(), samples.size(), FALSE, TRUE);
  std::vector<PathSegment> path = Path();
  ps_end_utt(m_ps);
  std::vector<PathSegment> finalPath = Path();
  reachedEnd = !finalPath.empty();
  if (reachedEnd) path = std::move(finalPath);
  return path;
}

}  // namespace kivrel
