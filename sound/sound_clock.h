// The wall clock and the waits of playback and recording, behind an interface
// so that tests decide what time it is and do not really wait.
#pragma once

#include <string>

namespace kivrel {

struct LocalDateTime {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
  // Blocks the calling thread.
  virtual void SleepMs(int milliseconds) const = 0;
};

// Local time of the machine and real sleeping.
const Clock& SystemClock();

// A take's time-stamp name: "%04d%02d%02d-%02d%02d%02d.wav".
std::string TimeStampName(const LocalDateTime& t);

}  // namespace kivrel
