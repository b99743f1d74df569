// PocketSphinx for the aligner: one decoder over the acoustic model with a
// garbage word for each phone, pronunciations for the script's words the
// dictionary lacks, and the decode of a stretch of sound against a grammar.
//
// Threading: one decoder per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "align/script_aligner.h"
#include "align/stretch_grammar.h"

struct cmd_ln_s;
struct ps_decoder_s;

namespace kivrel {

class AlignDecoder {
 public:
  // Null (and why in `error`) when the model cannot be loaded.
  static std::unique_ptr<AlignDecoder> Make(const AlignModel& model, std::string& error);
  ~AlignDecoder();
  AlignDecoder(const AlignDecoder&) = delete;
  AlignDecoder& operator=(const AlignDecoder&) = delete;

  bool Knows(const std::string& word);
  // The word's phones, empty when the dictionary lacks it.
  std::string Phones(const std::string& word);
  // A pronunciation for a word the dictionary lacks.
  std::string Guess(const std::string& word);
  void AddWord(const std::string& word, const std::string& phones);

  // Makes `grammar` the search, with wider beams for a forced look; false
  // when the decoder refuses it.
  bool UseGrammar(const StretchGrammar& grammar, bool forced);
  // The best path to the grammar's end (`reachedEnd`); when none reached it
  // (its paths were pruned in favour of garbage), the best path at the last
  // frame, taken before the utterance ends.
  std::vector<PathSegment> Decode(const std::vector<int16_t>& samples, bool& reachedEnd);

 private:
  AlignDecoder() = default;
  std::vector<PathSegment> Path();
  cmd_ln_s* m_config = nullptr;
  ps_decoder_s* m_ps = nullptr;
};

}  // namespace kivrel
