// The forms in which feeds write dates and durations: RFC 822 dates with or
// without a weekday, seconds or zone, named zones and two-digit years; ISO
// 8601 / RFC 3339 dates; durations as HH:MM:SS, MM:SS or plain seconds.
#pragma once

#include <cstdint>
#include <string_view>

namespace kivrel {

// Unix seconds; 0 when the text is not a date Kivrel can read.
std::int64_t ParseFeedDate(std::string_view text);

// Whole seconds; 0 when the text is not a duration.
long long ParseFeedDuration(std::string_view text);

}  // namespace kivrel
