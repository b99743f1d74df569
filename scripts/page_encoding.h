// The downloaded script page to Shift_JIS (CP932), the encoding of the edited
// script: pages arrive as UTF-8, and English text on them carries letters and
// signs that CP932 lacks (é, ñ, –, €). Those are written as their nearest
// ASCII (Beyoncé → Beyonce, – → -, € → EUR) instead of being dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivrel {

// `page` in CP932, or nothing when it is not UTF-8 (a page already in
// Shift_JIS or in a one-byte Western encoding is better cut as it is). A
// leading byte order mark is dropped.
std::optional<std::string> Utf8PageToCp932(std::string_view page);

}  // namespace kivrel
