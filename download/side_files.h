// Side files that the learner writes next to a sound to say where its script
// page or its MP3 lives: the first line holds a tag and an address.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivrel {

// Only this much of a side file's first line is read.
inline constexpr size_t kSideFileLineLimit = 1000;

enum class FirstLineStatus { kOk, kMissing, kUnreadable };

struct FirstLine {
  FirstLineStatus status = FirstLineStatus::kMissing;
  std::string text;  // with its line break when it had one
};

// kMissing when the file cannot be opened, kUnreadable when it is empty, a
// read fails or it is not a regular file (never waiting on a FIFO).
FirstLine ReadFirstLine(const std::string& path, size_t limit = kSideFileLineLimit);

// Removes trailing blanks, tabs and line ends.
std::string TrimTrailingSpace(std::string_view text);

// The address after the first occurrence of `tag`, trimmed of trailing white
// space; false when the tag is not in the line.
bool AddressAfterTag(std::string_view line, std::string_view tag, std::string* address);

}  // namespace kivrel
