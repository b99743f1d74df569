/*
 * Turns typed times into sample positions, places a block around a sample, prints clock times and
 * fits a decibel range to a set of levels. The functions share no state and can be called in any
 * order. Text parsing runs in stages: trim, strip a seconds suffix, split at colons, check each
 * part, then decide between seconds and a sample count.
 */
#include "analysis/time_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kivrel {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A non-negative decimal number taking the whole of `text` ("7", "7.5").
bool ParseDecimal(const std::string& text, double* value) {
  if (text.empty() || text.size() > 32) return false;
  bool digit = false, dot = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  // Rejects a lone "."; signs, exponents and inner spaces have already failed in the loop.
  if (!digit) return false;
  *value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(*value);
}

}  // namespace

std::optional<long long> ParseJumpText(const std::string& raw, int sampleRate) {
  if (sampleRate <= 0) return std::nullopt;
  std::string text = Trimmed(raw);
  bool forcedSeconds = false;
  if (!text.empty() && (text.back() == 's' || text.back() == 'S')) {
    text.pop_back();
    text = Trimmed(text);
    forcedSeconds = true;
  }
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    // Empty pieces are kept, so "1:" and ":30" fail in ParseDecimal, as does an empty field.
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  double seconds = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    double value = 0;
    if (!ParseDecimal(parts[i], &value)) return std::nullopt;
    const bool last = i + 1 == parts.size();
    // Only the seconds may carry decimals, and minutes and seconds after a
    // colon stay below 60 ("1:75" is a typing slip, not 2:15).
    if (!last && parts[i].find('.') != std::string::npos) return std::nullopt;
    if (i > 0 && value >= 60) return std::nullopt;
    // Each further part shifts the sum by a factor of 60: "1:02:03" gives 1, then 62, then 3723.
    seconds = seconds * 60 + value;
  }
  const bool plainWhole = parts.size() == 1 && text.find('.') == std::string::npos && !forcedSeconds;
  // At 44100 Hz, "44100" is sample 44100 but "44099" is 44099 seconds; "44100s" and "44100.0" stay
  // seconds.
  if (plainWhole && seconds >= sampleRate) {
    // Keeps the cast within long long and below 2^53, where a double still holds whole numbers
    // exactly.
    if (seconds > 9e15) return std::nullopt;
    return static_cast<long long>(seconds);
  }
  const double samples = std::round(seconds * sampleRate);
  if (samples > 9e15) return std::nullopt;
  return static_cast<long long>(samples);
}

long long BlockStartAround(long long at, long long executionSize, long long totalSamples) {
  const long long last = totalSamples - executionSize - 1;
  if (last <= 0) return 0;
  return std::clamp(at - executionSize / 2, 0LL, last);
}

std::string ClockText(double seconds) {
  // The negated test also turns NaN into 0.
  if (!(seconds > 0)) seconds = 0;
  // Rounding before splitting lets the carry reach the minutes: 59.996 becomes 6000 hundredths and
  // prints 1:00.00.
  const long long hundredths = std::llround(seconds * 100);
  const long long whole = hundredths / 100;
  const int h = int(whole / 3600), m = int(whole / 60 % 60), s = int(whole % 60), c = int(hundredths % 100);
  char text[48];
  if (h > 0)
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", h, m, s, c);
  else
    std::snprintf(text, sizeof text, "%d:%02d.%02d", m, s, c);
  return text;
}

std::optional<LevelRange> FitLevelRange(const double* db, std::size_t n) {
  if (!db) return std::nullopt;
  std::vector<double> levels;
  levels.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::isfinite(db[i])) levels.push_back(db[i]);
  if (levels.empty()) return std::nullopt;
  // k is always a valid index: 40 levels give 2, and fewer than 20 give 0, the minimum.
  const size_t k = levels.size() / 20;
  std::nth_element(levels.begin(), levels.begin() + k, levels.end());
  LevelRange range;
  range.low = std::floor(levels[k]);
  range.high = std::ceil(*std::max_element(levels.begin(), levels.end()));
  // Widens downwards only, so the peak stays in range: -6 to -3 becomes -23 to -3.
  if (range.high - range.low < 20) range.low = range.high - 20;
  return range;
}

}  // namespace kivrel
