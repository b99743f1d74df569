// The parameter block: the plain-text form of the analysis parameters that the
// window shows in its parameter text, that memo files embed, and that a learner
// edits and applies.
#pragma once

#include <string>
#include <vector>

namespace kivrel {

class CWavPara;
class CWorkMemory;

enum SenseMode : int { kSenseNormal = 0, kSenseFine = 1 };

// The memory form: two banner lines, then items "[Key]=value " (line breaks "\n").
std::string WriteParameterBlock(const CWavPara& wave, const CWorkMemory& work, int senseMode);
// " %ld - %0.03lf[s] " plus " ": the span's first sample in the file and its time.
std::string PositionText(const CWavPara& wave);

// Memo files keep the block on one line, with "&#xD;" for each line break.
std::string BlockToMemoFileForm(const std::string& block);
std::string BlockFromMemoFileForm(const std::string& stored);

// Reading values: the text after the key up to the next "[", trimmed.
bool FindParameterValue(const std::string& block, const std::string& key, std::string* value);
// Ranges: "[low,high]" after the key; low and high trimmed.
bool FindParameterRange(const std::string& block, const std::string& key, std::string* low, std::string* high);
// Whole-string conversions (surrounding white space already trimmed).
bool ParseLong(const std::string& text, long* value);
bool ParseReal(const std::string& text, double* value);

// The keys that are read back.
extern const char* const kKeySenseMode;
extern const char* const kKeySsftSize;
extern const char* const kKeyInterval;
extern const char* const kKeyRepeatTimes;
extern const char* const kKeyNoiseParameter;
extern const char* const kKeyFreqRange;
extern const char* const kKeyDbRange;

struct ParameterValues {
  int senseMode = kSenseNormal;
  int ssftSize = 0;
  int interval = 0;
  int repeatTimes = 0;
  double noise = 0;
  int freqLow = 0, freqHigh = 0;
  double dbLow = 0, dbHigh = 0;
};

// What validating an edited block did.
struct ValidationOutcome {
  enum Kind {
    kIgnored,             // nothing was done (a recording runs)
    kRejected,            // the previous block is back, nothing applied
    kAccepted,            // applied without a new geometry
    kAcceptedNewGeometry  // new geometry: span copied, single frame to analyse, old result gone
  };
  Kind kind = kRejected;
  std::vector<std::string> messages;  // log lines, in order
  std::string block;                  // the parameter text afterwards
  ParameterValues values;             // what was read (valid for the accepted kinds)
  bool rangesChanged = false;         // accepted with other display ranges
  bool allocationFailed = false;      // new geometry could not be allocated: work memory empty
};

// Validates `text` item by item and applies it to the pair. On rejection the
// previous block comes back. For the new-geometry outcome the span has been
// copied; the caller runs the single-frame analysis and redraws.
ValidationOutcome ValidateParameters(const std::string& text, const std::string& previousBlock, CWavPara& wave,
                                     CWorkMemory& work);

}  // namespace kivrel
