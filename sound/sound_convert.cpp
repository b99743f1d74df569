/*
 * Decides whether a sound file needs a 16-bit WAV copy, proposes a free name for it and writes it.
 * The conversion reads blocks of float samples through libsndfile, rounds them to 16 bits and
 * writes them to a temporary file beside the target. That file takes the target's name only after
 * it has been written and closed without error, so a failed conversion leaves no half-written copy
 * there. Failures are described in the returned outcome.
 */
#include "sound/sound_convert.h"

#include <fcntl.h>
#include <sndfile.h>

#include "platform/regular_sound_file.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/temp_file.h"

namespace kivrel {

namespace {

// The format query needs no open file, hence the null handle. The bracketed part of a name is
// dropped, so "WAV (Microsoft)" becomes "WAV".
std::string MajorName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
    std::string name = info.name;
    const size_t paren = name.find(" (");
    return paren == std::string::npos ? name : name.substr(0, paren);
  }
  return "unknown container";
}

std::string SubtypeName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: return "8-bit PCM";
    case SF_FORMAT_PCM_U8: return "8-bit unsigned PCM";
    case SF_FORMAT_PCM_16: return "16-bit PCM";
    case SF_FORMAT_PCM_24: return "24-bit PCM";
    case SF_FORMAT_PCM_32: return "32-bit PCM";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_ULAW: return "u-law";
    case SF_FORMAT_ALAW: return "A-law";
    case SF_FORMAT_IMA_ADPCM: return "IMA ADPCM";
    case SF_FORMAT_MS_ADPCM: return "Microsoft ADPCM";
    case SF_FORMAT_VORBIS: return "Vorbis";
    case SF_FORMAT_OPUS: return "Opus";
    default: return "compressed";
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is missing still counts as an
  // existing name.
  return ::lstat(path.c_str(), &st) == 0;
}

// Cuts whatever extension there is, not just .wav: "song.flac" gives "song". A dot before the last
// slash belongs to a folder, so "/a.b/song" stays whole.
std::string WithoutWavSuffix(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Closes the handle on every way out of a function; code that closes it earlier must set file to
// null.
struct SndFile {
  SNDFILE* file = nullptr;
  ~SndFile() {
    if (file) sf_close(file);
  }
};

}  // namespace

bool SixteenBitCopyWouldHelp(const std::string& path, std::string* description) {
  SF_INFO info{};
  SndFile in;
  in.file = OpenRegularSoundFile(path, &info);
  // A file without frames gives false because there is nothing to copy. The description is then
  // left untouched.
  if (!in.file || info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) return false;
  // For the log: "FLAC, 24-bit PCM, 2 ch, 48000 Hz".
  if (description)
    *description = MajorName(info.format) + ", " + SubtypeName(info.format) + ", " + std::to_string(info.channels) +
                   " ch, " + std::to_string(info.samplerate) + " Hz";
  // Only a plain WAV with 16-bit PCM and one or two channels needs no copy. libsndfile reports the
  // extensible WAV header as a type of its own, so such a file gets a copy even at 16 bits.
  const bool sixteenBitWav = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                             (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && info.channels <= 2;
  return !sixteenBitWav;
}

// For "song.flac" the names tried are song-16bit.wav, song-16bit-2.wav and so on up to -999. That
// last one is returned without a test, and a name can be taken after the test, so
// ConvertTo16BitWav checks again unless told to overwrite.
std::string SixteenBitCopyPath(const std::string& path) {
  const std::string base = WithoutWavSuffix(path) + "-16bit";
  std::string candidate = base + ".wav";
  for (int n = 2; Exists(candidate) && n < 1000; ++n) candidate = base + "-" + std::to_string(n) + ".wav";
  return candidate;
}

ConvertOutcome ConvertTo16BitWav(const std::string& inPath, const std::string& outPath, bool overwrite) {
  ConvertOutcome outcome;
  // Checked early to spare the work of converting; kKeepExisting below covers a file that appears
  // in the meantime.
  if (!overwrite && Exists(outPath)) {
    outcome.Fail(outPath, "exists already", outPath + " exists already");
    return outcome;
  }
  SF_INFO inInfo{};
  SndFile in;
  in.file = OpenRegularSoundFile(inPath, &inInfo);
  if (!in.file) {
    const std::string why = SoundOpenProblem();
    outcome.Fail(inPath, "cannot read it as sound: " + why, "cannot read " + inPath + " as sound: " + why);
    return outcome;
  }
  if (inInfo.channels <= 0 || inInfo.samplerate <= 0) {
    outcome.Fail(inPath, "has no channels or no sample rate", inPath + " has no channels or no sample rate");
    return outcome;
  }
  // Mono and stereo keep their channels; anything with more is mixed down to one.
  const int outChannels = inInfo.channels <= 2 ? inInfo.channels : 1;

  std::string temp;
  const int fd = CreateTemporaryBeside(outPath, "convert", &temp);
  if (fd < 0) {
    outcome.Fail(outPath, std::string("cannot create a file beside it: ") + std::strerror(errno),
                 "cannot create a file beside " + outPath + ": " + std::strerror(errno));
    return outcome;
  }
  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = outChannels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SndFile out;
  // SF_TRUE hands the descriptor over to libsndfile, so sf_close below closes it too.
  out.file = sf_open_fd(fd, SFM_WRITE, &outInfo, SF_TRUE);
  if (!out.file) {
    ::close(fd);
    ::unlink(temp.c_str());
    outcome.Fail(outPath, std::string("cannot write a WAV file: ") + sf_strerror(nullptr));
    return outcome;
  }

  // Read as float (libsndfile scales every subtype to [-1, 1)) and round to
  // 16 bits ourselves, so that out-of-range float samples clip instead of
  // wrapping.
  constexpr sf_count_t kFrames = 16384;
  std::vector<float> block(size_t(kFrames) * size_t(inInfo.channels));
  std::vector<int16_t> pcm(size_t(kFrames) * size_t(outChannels));
  bool failed = false;
  for (;;) {
    const sf_count_t got = sf_readf_float(in.file, block.data(), kFrames);
    // Zero means the end of the file or a read error; sf_error after the loop tells them apart.
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      const float* frame = block.data() + size_t(f) * size_t(inInfo.channels);
      for (int c = 0; c < outChannels; ++c) {
        double v;
        if (outChannels == inInfo.channels) {
          v = frame[c];
        } else {
          // The mean rather than the sum keeps the mix in range: six channels with one at 0.6 and
          // the others silent give 0.1.
          v = 0;
          for (int k = 0; k < inInfo.channels; ++k) v += frame[k];
          v /= inInfo.channels;
        }
        // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 gives 32768 and is clipped to
        // 32767. NaN is turned into silence first, because clamp would let it through and its
        // conversion to an integer is undefined.
        const double scaled = std::nearbyint(v * 32768.0);
        pcm[size_t(f) * size_t(outChannels) + size_t(c)] =
            int16_t(std::clamp(std::isnan(scaled) ? 0.0 : scaled, -32768.0, 32767.0));
      }
    }
    // Fewer frames written than asked for, as on a full disk, ends the conversion.
    if (sf_writef_short(out.file, pcm.data(), got) != got) {
      failed = true;
      outcome.Fail(outPath, std::string("cannot write the copy: ") + sf_strerror(out.file));
      break;
    }
    outcome.frames += got;
  }
  if (!failed && sf_error(in.file) != SF_ERR_NO_ERROR) {
    failed = true;
    outcome.Fail(inPath, std::string("cannot read it: ") + sf_strerror(in.file),
                 std::string("cannot read ") + inPath + ": " + sf_strerror(in.file));
  }
  if (!failed && outcome.frames == 0) {
    failed = true;
    outcome.Fail(inPath, "holds no samples", inPath + " holds no samples");
  }
  // The samples are sent to the disk before the file gets its final name.
  if (!failed) sf_write_sync(out.file);
  // Closing completes the WAV header, so its result counts as part of the writing. The handle is
  // cleared so that the destructor does not close it again.
  const int closed = sf_close(out.file);
  out.file = nullptr;
  if (!failed && closed != 0) {
    failed = true;
    outcome.Fail(outPath, "cannot finish the copy");
  }
  if (!failed) {
    // Without overwrite, an existing target is kept and the placing fails, which discards the new
    // copy.
    const bool placed = PlaceTemporary(temp, outPath, overwrite ? Placement::kReplace : Placement::kKeepExisting);
    if (!placed) {
      failed = true;
      outcome.Fail(outPath, std::string("cannot put the copy in place: ") + std::strerror(errno),
                   "cannot put the copy in place as " + outPath + ": " + std::strerror(errno));
    }
  }
  if (failed) {
    ::unlink(temp.c_str());
    return outcome;
  }
  // Set only once the copy is in place. The frame count was summed in the loop, so after a failure
  // it can be above zero while ok is not set.
  outcome.ok = true;
  outcome.channels = outChannels;
  outcome.sampleRate = inInfo.samplerate;
  return outcome;
}

}  // namespace kivrel
