// Number formats of the stored files, independent of the C library's locale
// (a decimal comma must never reach a memo file).
#pragma once

#include <string>

namespace kivrel {

// "%ld"
std::string FormatInteger(long long value);
// "%.Nf" ("%f" and "%lf" are six decimals): correctly rounded, "nan"/"inf" as the C library writes them.
std::string FormatFixed(double value, int decimals = 6);

}  // namespace kivrel
