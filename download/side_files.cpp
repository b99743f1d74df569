/*
 * Cuts an address out of a small text file: ReadFirstLine supplies the raw line, AddressAfterTag
 * takes what follows the tag in it.
 */
#include "side_files.h"

#include <cerrno>
#include <cstdio>

#include "platform/file_util.h"

namespace kivrel {

FirstLine ReadFirstLine(const std::string& path, size_t limit) {
  FirstLine line;
  std::FILE* f = FopenRegularForReading(path);
  if (!f) {
    // A FIFO, a device or a folder by that name is there but is no side file.
    if (errno == EINVAL) line.status = FirstLineStatus::kUnreadable;
    return line;
  }
  std::string bytes(limit, '\0');
  const size_t got = std::fread(bytes.data(), 1, limit, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || got == 0) {
    line.status = FirstLineStatus::kUnreadable;
    return line;
  }
  bytes.resize(got);
  const size_t nl = bytes.find('\n');
  // A line longer than `limit` comes back cut, still as kOk and without a break.
  if (nl != std::string::npos) bytes.resize(nl + 1);
  line.status = FirstLineStatus::kOk;
  line.text = std::move(bytes);
  return line;
}

std::string TrimTrailingSpace(std::string_view text) {
  // "a b \r\n" has 6 characters and ends at 3: the inner blank stays.
  size_t end = text.size();
  while (end > 0) {
    const char c = text[end - 1];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') break;
    --end;
  }
  return std::string(text.substr(0, end));
}

bool AddressAfterTag(std::string_view line, std::string_view tag, std::string* address) {
  const size_t at = line.find(tag);
  // `*address` keeps its old value here.
  if (at == std::string_view::npos) return false;
  *address = TrimTrailingSpace(line.substr(at + tag.size()));
  // A tag with nothing behind it still gives true, with an empty address; blanks before the
  // address stay.
  return true;
}

}  // namespace kivrel
