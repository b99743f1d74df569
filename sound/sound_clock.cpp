/*
 * Supplies the machine's local time and real sleeping through one shared clock object, and formats
 * a time as a take's file name.
 */
#include "sound/sound_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace kivrel {

namespace {

class MachineClock : public Clock {
 public:
  LocalDateTime Now() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, while LocalDateTime holds the calendar values.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  }
  void SleepMs(int milliseconds) const override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace

const Clock& SystemClock() {
  static const MachineClock clock;
  return clock;
}

// Zero padding makes names sort by time: 7 March 2024, 9:05:02 gives 20240307-090502.wav, a form
// IsTakeFileName accepts.
std::string TimeStampName(const LocalDateTime& t) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.wav", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return name;
}

}  // namespace kivrel
