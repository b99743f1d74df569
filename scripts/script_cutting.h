// Cutting the spoken text out of a podcast page. Everything here works on
// bytes in memory, so each site's rules are tested on small pages and fuzzed
// without a network or a file.
//
// A page is read as a C program reads a text file in chunks: CR LF is one line
// feed, and a line longer than the site's chunk size arrives in several
// pieces, each tested and cleaned on its own.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "scripts/script_sites.h"

namespace kivrel {

std::string ToTextMode(std::string_view bytes);

// The pieces of `text` as read with at most `chunk_bytes` per read; each piece
// keeps its line feed. A chunk size of 0 counts as 1.
std::vector<std::string> ReadLines(std::string_view text, size_t chunk_bytes);

// Replaces every occurrence, left to right, never looking into what it put in.
// Returns how many it replaced.
size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// Whether every word occurs and their first occurrences come in this order.
bool ContainsInOrder(std::string_view line, std::initializer_list<std::string_view> words);

// How an opening tag whose ">" never comes on its line is dealt with.
enum class UnclosedTag {
  kDropRestOfLine,   // the tag and the rest of the line go; the line feed stays
  kUpToLineBreak,    // the tag and the rest of the line, line feed included, become one space
};

// Removes every tag that begins with `tagBegin` (for example "<span class="):
// each tag up to and including its first ">" becomes one space, every
// occurrence of the same tag text at once.
void RemoveTags(std::string& line, std::string_view tagBegin, UnclosedTag unclosed = UnclosedTag::kDropRestOfLine);

struct PageLineOptions {
  bool quotToSpace = false;  // "&quot;" becomes a space (one of the std pages)
  bool voa2 = false;         // the voa2 pages: other unclosed-tag rule, "<br>" left for later
};
void CleanPageLine(std::string& line, PageLineOptions options = {});
void StripTableMarkup(std::string& line);

// The dated weekly-st-online pages whose links are part of the text: the link
// tags stay when the edited script's path holds one of their dates.
bool StDateRuleApplies(std::string_view editedScriptPath);

// The edited script cut out of a downloaded page (as its bytes were saved).
// The std site keeps the page as it is.
std::string CutScriptPage(ScriptSite site, std::string_view page, bool keepLinks = false);

}  // namespace kivrel
