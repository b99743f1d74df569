// Any bytes as a downloaded page of any site: the cutting ends, keeps its
// chunks, and the rules it is built from hold.
#include <cstdint>
#include <string>
#include <string_view>

#include "download/side_files.h"
#include "scripts/script_cutting.h"
#include "scripts/script_sites.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);
  const ScriptSite site = ScriptSites()[selector % ScriptSites().size()].site;
  const bool keepLinks = (selector & 0x80) != 0;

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

  // Tag removal leaves no tag of its kind behind, whether or not it closes.
  for (std::string_view tag : {"<span ", "<a href="}) {
    for (UnclosedTag unclosed : {UnclosedTag::kDropRestOfLine, UnclosedTag::kUpToLineBreak}) {
      std::string line(page.substr(0, 4000));
      RemoveTags(line, tag, unclosed);
      if (line.find(tag) != std::string::npos) __builtin_trap();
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
