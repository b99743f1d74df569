// JSON as every Kivrel command writes it: nlohmann-json objects that keep
// their keys in the order given, written on one line with UTF-8 kept as it
// is. Keys are snake_case everywhere (one word keys read the same in any
// style); each document carries "format_version", raised when a key changes
// meaning or goes away (new keys may appear without it).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace kivrel {

using Json = nlohmann::ordered_json;

constexpr int kJsonFormatVersion = 1;

// One line; bytes that are not UTF-8 become U+FFFD instead of an exception.
inline std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A 32-bit float as it was read: the shortest decimal that reads back as the
// same float (0.4125f is 0.4125, not 0.41249999403953552). JSON has no NaN
// or infinity: null.
inline Json JsonFloat(float value) {
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text - 1, value);
  *written.ptr = '\0';
  return std::strtod(text, nullptr);
}

// A double; null for NaN or infinity.
inline Json JsonReal(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace kivrel
