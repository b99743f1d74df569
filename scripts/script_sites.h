// The podcast sites whose pages Kivrel can cut a script out of. The learner
// names the site with a tag in front of the page address in the sound's
// "-ScriptUrl.txt".
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kivrel {

enum class ScriptSite { kEsl, kSt, kStorynory, kStd, kStd2, kStd3, kVoa, kVoa2 };

struct ScriptSiteInfo {
  ScriptSite site;
  std::string_view tag;
  std::string_view extractor;  // the function that handles it
  std::string_view siteName;
  size_t chunk_bytes;           // longest piece of a line read at once
  bool convertsWithNkf;         // the page is turned into Shift_JIS before cutting
};

// In the order the tags are tested.
const std::array<ScriptSiteInfo, 8>& ScriptSites();
const ScriptSiteInfo& InfoOf(ScriptSite site);

// The first site, in the table's order, whose tag occurs anywhere in the line.
std::optional<ScriptSite> FindScriptSite(std::string_view line);

}  // namespace kivrel
