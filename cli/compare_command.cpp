// kivrel-cli compare: how close a take's intonation and timing come to a model.
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/parameter_block.h"
#include "cli_options.h"
#include "commands.h"
#include "platform/json_text.h"
#include "practice/sound_data.h"
#include "practice/take_comparison.h"
#include "practice/take_scoring.h"

using namespace kivrel;

using namespace kivrel_cli;

namespace {

const char kUsage[] =
    "usage: kivrel-cli compare MODEL.wav TAKE.wav [--model-start S --model-end S] [--json] [--csv OUT.csv]\n\n"
    "Aligns the take on the model (or on the model's stretch from --model-start to --model-end\n"
    "seconds) and prints two scores from 0 to 100: intonation (how closely the take's melody\n"
    "follows the model's, each in semitones about its own speaker's median) and timing (how\n"
    "evenly the take keeps the model's rhythm). --json prints them as an object; --csv writes\n"
    "the aligned tracks (model time, model semitones, take time, take semitones).\n";

// Returns the usage exit code, so that a caller can report and leave in one statement.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "kivrel-cli compare: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// NaN becomes an empty string rather than "nan". `format` must hold exactly one conversion for a
// double; the result is cut at 63 characters.
std::string Number(double v, const char* format) {
  if (std::isnan(v)) return "";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string AlignedCsv(const TakeComparison& r) {
  std::string out = "model_time_s,model_semitones,take_time_s,take_semitones\n";
  for (const AlignedPoint& p : r.aligned)
    out += Number(p.modelSeconds, "%.3f") + "," + Number(p.modelSemitones, "%.3f") + "," +
           Number(p.takeSeconds, "%.3f") + "," + Number(p.takeSemitones, "%.3f") + "\n";
  return out;
}

}  // namespace

// Checks the command line before touching any sound, so that a usage error is reported without
// first reading standard input to its end. The one exception is a start past the model's end,
// which needs the model's length. After scoring, the CSV is written first and the scores are
// printed last.
int RunCompareCommand(int argc, char** argv) {
  std::string modelPath, takePath, csv;
  // -1 means not given. Parsed values are never negative, so `>= 0` serves below as the test for a
  // given option, and 0 itself is a valid start.
  double start = -1, end = -1;
  bool json = false;
  std::vector<Argument> args;
  std::string parseError;
  if (!SplitArguments(argc, argv, {{"--json", false}, {"--model-start", true}, {"--model-end", true}, {"--csv", true}},
                      &args, &parseError))
    return UsageError(parseError);
  // Arguments are taken in order, so --help wins over a missing sound but not over a bad value
  // that stands before it.
  for (const Argument& arg : args) {
    if (arg.name == "--help" || arg.name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.name == "--json") {
      json = true;
    } else if (arg.name == "--csv") {
      csv = arg.value;
    } else if (arg.isOption) {
      // `!(seconds >= 0)` also turns away NaN, for which every comparison is false; infinity is
      // caught by isfinite.
      double seconds = 0;
      if (!ParseReal(arg.value, &seconds) || !(seconds >= 0) || !std::isfinite(seconds))
        return UsageError("bad value for " + arg.name + ": " + arg.value + " (seconds, 0 or more)");
      (arg.name == "--model-start" ? start : end) = seconds;
    } else if (modelPath.empty()) {
      modelPath = arg.value;
    } else if (takePath.empty()) {
      takePath = arg.value;
    } else {
      return UsageError("more than two sounds given");
    }
  }
  if (modelPath.empty() || takePath.empty()) return UsageError("MODEL.wav and TAKE.wav are needed");
  // The two tests differ exactly when one of the options is given without the other.
  if ((start >= 0) != (end >= 0)) return UsageError("--model-start and --model-end go together");
  // Equal times are refused too, since they would leave no stretch to compare.
  if (start >= 0 && end <= start) return UsageError("--model-end must come after --model-start");

  // Standard input can be read only once: the first copy would take it to its end and leave
  // nothing for the second.
  if (modelPath == "-" && takePath == "-") return UsageError("only one sound can come from standard input (-)");
  // These own the temporary copies of standard input, so they have to outlive the scoring below.
  const InputPath modelInput(modelPath, ".wav"), takeInput(takePath, ".wav");
  for (const InputPath* input : {&modelInput, &takeInput})
    if (input->Path().empty()) {
      FileError("-", "cannot read the sound", input->Error());
      return 1;
    }
  if (!csv.empty() && !IsStdout(csv)) RemoveStaleTemporariesBeside(csv);
  ModelStretch stretch;
  std::string error;
  // The model's header is read here only for a stretch, to turn seconds into frames. Otherwise
  // `stretch` keeps its defaults.
  if (start >= 0) {
    SoundFileInfo info;
    if (!ReadSoundInfo(modelInput.Path(), &info, &error)) {
      FileError(modelPath, "cannot read the model", error);
      return 1;
    }
    if (start >= info.seconds())
      return UsageError("--model-start is past the end of the model (" + Number(info.seconds(), "%.3f") + " s)");
    // Both ends are rounded to frames and the count is their difference, so the last frame follows
    // from the end time and not from a rounded length. At 44100 Hz, 0.5 to 1.25 s gives first
    // frame 22050 and 55125 - 22050 = 33075 frames.
    stretch.firstFrame = std::llround(start * info.sampleRate);
    stretch.frameCount = std::llround(end * info.sampleRate) - stretch.firstFrame;
  }
  const TakeScore score = ScoreTakeFiles(modelInput.Path(), stretch, takeInput.Path());
  // Messages name the paths as typed, so a sound from standard input appears as "-" and not as its
  // temporary copy.
  switch (score.failure) {
    case ScoreFailure::kNone: break;
    case ScoreFailure::kModelUnreadable: FileError(modelPath, "cannot read the model", score.error); return 1;
    case ScoreFailure::kTakeUnreadable: FileError(takePath, "cannot read the take", score.error); return 1;
    case ScoreFailure::kNotComparable:
      FileError(takePath, "cannot compare it with " + modelPath, score.error);
      return 1;
  }
  const TakeComparison& r = score.comparison;
  std::string reason;
  // Written before the scores are printed: if it fails, the command ends with 1 and prints no
  // scores. With "-" the rows come out on standard output ahead of them.
  if (!csv.empty() && !WriteOutput(csv, AlignedCsv(r), &reason)) {
    FileError(csv, "cannot write the aligned tracks", reason);
    return 1;
  }
  // Shifts the parted stretches by the chosen start: with --model-start 2, one from 0.40 to 0.90
  // is reported as 2.40 to 2.90.
  const double offset = start >= 0 ? start : 0;
  if (json) {
    // Each parted stretch becomes an inner [from, to] pair; with none, the array stays empty but
    // the key is still printed.
    Json parted = Json::array();
    for (const auto& [from, to] : r.parted) parted.push_back({JsonReal(from + offset), JsonReal(to + offset)});
    const Json out{{"format_version", kJsonFormatVersion},
                   {"intonation", JsonReal(r.intonation)},
                   {"timing", JsonReal(r.timing)},
                   {"voiced_seconds", JsonReal(r.comparedSeconds)},
                   {"model_voiced_seconds", JsonReal(r.modelVoicedSeconds)},
                   {"melody_distance_semitones", JsonReal(r.melodyDistance)},
                   {"rhythm_deviation_seconds", JsonReal(r.rhythmDeviation)},
                   {"pace_ratio", JsonReal(r.paceRatio)},
                   {"parted", parted}};
    std::printf("%s\n", JsonText(out).c_str());
    return 0;
  }
  std::printf("intonation %.0f  timing %.0f\n", r.intonation, r.timing);
  std::printf("compared %.2f s of the model's %.2f voiced s; melodies %.2f semitones apart (RMS); "
              "take at %.2f x the model's length, straying %.3f s from an even pace\n",
              r.comparedSeconds, r.modelVoicedSeconds, r.melodyDistance, r.paceRatio, r.rhythmDeviation);
  for (const auto& [a, b] : r.parted) std::printf("melodies part at %.2f-%.2f s\n", a + offset, b + offset);
  return 0;
}
