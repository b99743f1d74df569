// Any bytes as a downloaded page of any site: the cutting ends, keeps its
// chunks, and the rules it is built from hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/side_files.h"
#include "scripts/page_encoding.h"
#include "scripts/script_cutting.h"
#include "scripts/script_sites.h"

using namespace kivrel;

namespace {

// The rules as written, without the shortcuts the real code takes: every
// search from the start of the line or of the rest of the text.
std::vector<std::string> PlainReadLines(std::string_view text, size_t chunk) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const size_t nl = text.find('\n', pos);
    const size_t lineEnd = nl == std::string_view::npos ? text.size() : nl + 1;
    const size_t end = lineEnd - pos > chunk ? pos + chunk : lineEnd;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

void PlainRemoveClosedTags(std::string& line, std::string_view tagBegin) {
  for (size_t at; (at = line.find(tagBegin)) != std::string::npos;) {
    const size_t close = line.find('>', at);
    if (close == std::string::npos) return;
    ReplaceAll(line, line.substr(at, close - at + 1), " ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);
  const ScriptSite site = ScriptSites()[selector % ScriptSites().size()].site;
  const bool keepLinks = (selector & 0x80) != 0;

  // The page conversion takes any bytes; ASCII comes through unchanged.
  const std::optional<std::string> converted = Utf8PageToCp932(page);
  bool ascii = true;
  for (unsigned char c : page) ascii = ascii && c < 0x80;
  if (ascii && (!converted || *converted != page)) __builtin_trap();

  const std::string cut = CutScriptPage(site, page, keepLinks);
  if (site == ScriptSite::kStd && cut != page) __builtin_trap();

  // Reading in chunks neither loses nor invents a byte.
  const std::string text = ToTextMode(page);
  const size_t chunk = 1 + selector % 64;
  std::string joined;
  for (const std::string& piece : ReadLines(text, chunk)) {
    if (piece.empty() || piece.size() > chunk) __builtin_trap();
    joined += piece;
  }
  if (joined != text) __builtin_trap();
  if (ReadLines(text, chunk) != PlainReadLines(text, chunk)) __builtin_trap();

  // Tag removal leaves no tag of its kind behind, whether or not it closes.
  for (std::string_view tag : {"<span ", "<a href="}) {
    for (UnclosedTag unclosed : {UnclosedTag::kDropRestOfLine, UnclosedTag::kUpToLineBreak}) {
      std::string line(page.substr(0, 4000));
      std::string plain = line;
      RemoveTags(line, tag, unclosed);
      if (line.find(tag) != std::string::npos) __builtin_trap();
      // Where every tag closes, the result is that of the rule as written.
      PlainRemoveClosedTags(plain, tag);
      if (plain.find(tag) == std::string::npos && plain != line) __builtin_trap();
    }
  }

  // The side file's first line: whatever the tag, the address has no trailing space.
  const std::string_view firstLine = page.substr(0, page.find('\n'));
  if (const auto found = FindScriptSite(firstLine)) {
    std::string address;
    if (!AddressAfterTag(firstLine, InfoOf(*found).tag, &address)) __builtin_trap();
    if (!address.empty() && TrimTrailingSpace(address) != address) __builtin_trap();
  }
  return 0;
}
