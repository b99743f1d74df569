// libsndfile on the learner's sound files, regular files only: the file is
// opened without blocking (a FIFO or a device named like a sound is refused at
// once, errno EINVAL) and its descriptor handed to libsndfile, which closes it
// with the handle, and also when it cannot read the file.
#pragma once

#include <sndfile.h>

#include <cstring>
#include <string>

#include "platform/file_util.h"

namespace kivrel {

// Null with errno set when the file is not a regular file or cannot be
// opened; null with sf_strerror(nullptr) saying why when libsndfile cannot
// read it.
inline SNDFILE* OpenRegularSoundFile(const std::string& path, SF_INFO* info) {
  std::memset(info, 0, sizeof *info);
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return nullptr;
  errno = 0;
  return sf_open_fd(fd, SFM_READ, info, SF_TRUE);
}

// Why OpenRegularSoundFile gave null, for a message.
inline std::string SoundOpenProblem() {
  if (errno == EINVAL) return "not a regular file";
  if (errno != 0) return std::strerror(errno);
  return sf_strerror(nullptr);
}

}  // namespace kivrel
