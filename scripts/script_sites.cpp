/*
 * Keeps one fixed table of site rules, searched by tag to recognise an address line and by site to
 * get its chunk size and conversion rule.
 */
#include "script_sites.h"

namespace kivrel {

const std::array<ScriptSiteInfo, 8>& ScriptSites() {
  static const std::array<ScriptSiteInfo, 8> sites = {{
      {ScriptSite::kEsl, "[EslScript]=", "DownloadEslScript", "EslPodcast", 1000, true},
      {ScriptSite::kSt, "[StScript]=", "DownloadStScript", "weekly-st-online", 2000, false},
      {ScriptSite::kStorynory, "[StorynoryScript]=", "DownloadStorynoryScript", "storynory", 5000, true},
      {ScriptSite::kStd, "[StdScript]=", "DownloadStdScript", "std", 5000, true},
      {ScriptSite::kStd2, "[Std2Script]=", "DownloadStd2Script", "std", 5000, true},
      {ScriptSite::kStd3, "[Std3Script]=", "DownloadStd3Script", "std", 5000, true},
      {ScriptSite::kVoa, "[VoaScript]=", "DownloadVoaScript", "voa", 5000, true},
      {ScriptSite::kVoa2, "[Voa2Script]=", "DownloadVoa2Script", "voa2", 15000, true},
  }};
  return sites;
}

const ScriptSiteInfo& InfoOf(ScriptSite site) {
  for (const ScriptSiteInfo& info : ScriptSites())
    if (info.site == site) return info;
  // Reached only for a value without a row; the returned reference still has to name something.
  return ScriptSites().front();
}

// Position in the line does not matter: with "[VoaScript]=" first and "[EslScript]=" after it,
// kEsl wins because its row is earlier.
std::optional<ScriptSite> FindScriptSite(std::string_view line) {
  for (const ScriptSiteInfo& info : ScriptSites())
    if (line.find(info.tag) != std::string_view::npos) return info.site;
  return std::nullopt;
}

}  // namespace kivrel
