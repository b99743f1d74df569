/*
 * Formats numbers with std::to_chars, whose output does not depend on the locale.
 */
#include "text_format.h"

#include <charconv>
#include <cmath>

namespace kivrel {

std::string FormatInteger(long long value) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars has room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 integer digits.
  char buffer[400];
  // With sign and point, up to 89 decimals still fit.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

}  // namespace kivrel
