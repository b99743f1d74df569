/*
 * Cuts the script out of a downloaded page, by rules that depend on the site. CutScriptPage
 * normalises the line ends, splits the page into pieces of limited length and hands them to the
 * site's cutter. Some cutters clean every piece; the others carry an inBody flag from piece to
 * piece, switched on by a start marker and off by an end marker, and write what lies between.
 * Cleaning rests on ReplaceAll and RemoveTags, and its steps are ordered, since some turn tags
 * into line breaks while others take line breaks out.
 */
#include "script_cutting.h"

#include <algorithm>

namespace kivrel {

namespace {

// Markers are matched byte for byte, so letter case and the kind of quote marks count.
constexpr std::string_view kPrinterHead = "<h2 class=\"PrinterFriendlyHead\">";
constexpr std::string_view kPrinterBody = "<p class=\"PrinterFriendlyP\">";
constexpr std::string_view kStoryBody = "<div class='story'>";
constexpr std::string_view kStoryEnd = "<h4>";
constexpr std::string_view kEslBody = "podcast_table_home";
constexpr std::string_view kEslEnd = "Script by";

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// Header lines of the printer-friendly pages: the episode's title, written on
// a line of its own wherever it turns up.
void AppendPrinterHeader(const std::string& line, std::string& out) {
  // Works on a copy, as the caller still needs the line with its markup to look for the body
  // marker. A line that ends in its own line break gets a second one, which leaves a blank line
  // after the title.
  if (!Contains(line, kPrinterHead)) return;
  std::string head = line;
  ReplaceAll(head, kPrinterHead, "");
  ReplaceAll(head, "</h2>", "");
  ReplaceAll(head, "<br>", "\n");
  out += head;
  out += '\n';
}

// The start marker is taken out but the text after it stays, so the first body line keeps its
// words. Without keepLinks a link loses its tags and keeps its text.
void CleanStLine(std::string& line, bool keepLinks) {
  ReplaceAll(line, kPrinterBody, "");
  if (!keepLinks) {
    RemoveTags(line, "<a href=");
    ReplaceAll(line, "</a>", " ");
  }
  ReplaceAll(line, "<br>", "\n");
}

void CleanStorynoryLine(std::string& line) {
  RemoveTags(line, "<span class=");
  ReplaceAll(line, "</span>", " ");
  ReplaceAll(line, "<br>", "\n");
}

void CleanVoa2Line(std::string& line) {
  CleanPageLine(line, {false, true});
  // The page's own line breaks become spaces before the tags below become line breaks; in the
  // other order the new breaks would be lost as well.
  ReplaceAll(line, "\n", " ");
  ReplaceAll(line, "<br>", "\n");
  ReplaceAll(line, "<br />", "\n");
  ReplaceAll(line, "</p>", "</p>\n");
  ReplaceAll(line, "</P>", "</P>\n");
}

// The printer-friendly pages: a body from its start marker to "<h4>", the
// start line written too.
std::string CutPrinterFriendly(const std::vector<std::string>& lines, std::string_view bodyStart,
                               void (*clean)(std::string&, bool), bool keepLinks) {
  std::string out;
  bool inBody = false;
  for (std::string line : lines) {
    AppendPrinterHeader(line, out);
    if (!inBody) {
      if (!Contains(line, bodyStart)) continue;
      inBody = true;
    }
    clean(line, keepLinks);
    out += line;
    // The line with the end marker has been written by now. A later start marker opens the body
    // again.
    if (Contains(line, kStoryEnd)) inBody = false;
  }
  return out;
}

// Pieces keep their own line break and get another, so "a\nb" comes out as "a\n\nb\n"; a line
// longer than a chunk is also broken at each chunk's edge.
std::string CutEveryLine(const std::vector<std::string>& lines, PageLineOptions options) {
  std::string out;
  for (std::string line : lines) {
    CleanPageLine(line, options);
    out += line;
    out += '\n';
  }
  return out;
}

std::string CutVoa(const std::vector<std::string>& lines) {
  std::string out;
  bool inBody = false;
  const auto isEnd = [](std::string_view line) { return ContainsInOrder(line, {"sectionHeader", "Comments"}); };
  for (std::string line : lines) {
    if (!inBody) {
      if (!ContainsInOrder(line, {"sectionHeader", "Related", "Articles"})) continue;
      // The start line is not written, and one that holds the end words too opens no body.
      inBody = !isEnd(line);
      continue;
    }
    CleanPageLine(line);
    ReplaceAll(line, "<br />", "\n");
    out += line;
    out += '\n';
    if (isEnd(line)) inBody = false;
  }
  return out;
}

std::string CutVoa2(const std::vector<std::string>& lines) {
  std::string out;
  bool inBody = false;
  const auto isEnd = [](std::string_view line) { return ContainsInOrder(line, {"Article", "End"}); };
  for (std::string line : lines) {
    if (!inBody) {
      if (!ContainsInOrder(line, {"Article", "Goes", "Here"})) continue;
      inBody = !isEnd(line);
      continue;
    }
    CleanVoa2Line(line);
    // No line break is added: CleanVoa2Line leaves only those made from tags, so the page's lines
    // run together into paragraphs.
    out += line;
    if (isEnd(line)) inBody = false;
  }
  return out;
}

std::string CutEsl(const std::vector<std::string>& lines) {
  std::string out;
  bool inBody = false;
  for (std::string line : lines) {
    // The title is written wherever it is, so inside the body it comes twice.
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"<title>", "</title>"},
                                      std::pair<std::string_view, std::string_view>{"<TITLE>", "</TITLE>"}}) {
      if (!ContainsInOrder(line, {open, close})) continue;
      std::string title = line;
      // Takes out the line break but not the title tags, so the next text written follows directly
      // after the closing tag.
      StripTableMarkup(title);
      out += title;
    }
    if (!inBody) {
      if (!Contains(line, kEslBody)) continue;
      inBody = !Contains(line, kEslEnd);
      continue;
    }
    StripTableMarkup(line);
    out += line;
    if (Contains(line, kEslEnd)) inBody = false;
  }
  return out;
}

}  // namespace

std::string ToTextMode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Only a pair loses its '\r'; one standing alone is kept, and "\r\r\n" becomes "\r\n".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

std::vector<std::string> ReadLines(std::string_view text, size_t chunk_bytes) {
  // A chunk of no bytes would never move pos on.
  if (chunk_bytes == 0) chunk_bytes = 1;
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // The line break is looked for within the chunk only: searching the rest
    // of the text for every chunk made a page without line breaks quadratic.
    const size_t limit = std::min(text.size(), pos + chunk_bytes);
    const size_t nl = text.substr(pos, limit - pos).find('\n');
    // A piece keeps its line break, so the pieces joined give the text again. With chunks of 4,
    // "ab\ncdefg" splits into "ab\n", "cdef" and "g".
    const size_t end = nl == std::string_view::npos ? limit : pos + nl + 1;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// One pass from left to right into a new string; what was put in is not searched again, so "aaa"
// with "aa" replaced by "a" gives "aa". Returns the number of replacements and leaves the text
// untouched when there are none.
size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return 0;
  size_t count = 0;
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    if (count++ == 0) out.reserve(text.size());
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  if (count == 0) return 0;
  out.append(text, pos, std::string::npos);
  text.swap(out);
  return count;
}

bool ContainsInOrder(std::string_view line, std::initializer_list<std::string_view> words) {
  size_t previous = 0;
  bool first = true;
  for (std::string_view word : words) {
    // Looks at the first occurrence of each word only: "B A B" fails for A then B, because the
    // first B stands before the A. An empty list counts as found.
    const size_t at = line.find(word);
    if (at == std::string_view::npos) return false;
    if (!first && at <= previous) return false;
    previous = at;
    first = false;
  }
  return true;
}

// Puts a space for each tag that starts with tagBegin, up to its '>'. That space can complete a
// new tag with the text before it: "<a<a href=x>href=y>" becomes "<a href=y>", which the next
// round finds because the search steps back by the length of tagBegin less one.
void RemoveTags(std::string& line, std::string_view tagBegin, UnclosedTag unclosed) {
  if (tagBegin.empty()) return;
  // Every round replaces at least the tag's beginning by one character or
  // less, so the line shrinks and the loop ends.
  // The line before the first tag is left as it is, so each search starts
  // where a new tag could have been formed: just before the last replacement.
  for (size_t at, from = 0; (at = line.find(tagBegin, from)) != std::string::npos;
       from = at >= tagBegin.size() ? at - tagBegin.size() + 1 : 0) {
    const size_t close = line.find('>', at);
    if (close != std::string::npos) {
      // Every copy of this tag lies at or after its first one.
      const std::string tag = line.substr(at, close - at + 1);
      // Identical copies go in one pass; a tag with other attributes takes a round of its own.
      std::string rest = line.substr(at);
      ReplaceAll(rest, tag, " ");
      line.replace(at, std::string::npos, rest);
      continue;
    }
    // No '>' follows, so the tag is open to the end of the line. This choice takes the line break
    // along and leaves a space; the other drops the rest but keeps a final line break, so "see <a
    // href=x\n" becomes "see \n".
    if (unclosed == UnclosedTag::kUpToLineBreak) {
      const size_t nl = line.find('\n', at);
      const size_t end = nl == std::string::npos ? line.size() : nl + 1;
      line.replace(at, end - at, " ");
    } else {
      size_t end = line.size();
      if (end > at && line[end - 1] == '\n') --end;
      line.erase(at, end - at);
    }
  }
}

void CleanPageLine(std::string& line, PageLineOptions options) {
  const UnclosedTag unclosed = options.voa2 ? UnclosedTag::kUpToLineBreak : UnclosedTag::kDropRestOfLine;
  // Tags give way to spaces, not to nothing, so that words on either side do not join. Capital
  // forms such as "<FONT " are not matched.
  RemoveTags(line, "<a href=", unclosed);
  ReplaceAll(line, "</a>", " ");
  RemoveTags(line, "<font ", unclosed);
  ReplaceAll(line, "</font>", " ");
  RemoveTags(line, "<span ", unclosed);
  for (std::string_view tag : {"</span>", "<span>", "<em>", "</em>", "<u>", "</u>", "<sup>", "</sup>", "<strong>",
                               "</strong>"})
    ReplaceAll(line, tag, " ");
  if (options.quotToSpace) ReplaceAll(line, "&quot;", " ");
  ReplaceAll(line, "&nbsp;", " ");
  ReplaceAll(line, "&lsquo;", "'");
  ReplaceAll(line, "&rsquo;", "'");
  ReplaceAll(line, "&ldquo;", "\"");
  ReplaceAll(line, "&rdquo;", "\"");
  ReplaceAll(line, "&mdash;", " - ");
  // With voa2 set, "<br>" is left to the caller, as CleanVoa2Line must first turn the page's own
  // line breaks into spaces.
  if (!options.voa2) ReplaceAll(line, "<br>", "\n");
}

// Unlike CleanPageLine this leaves no space behind, so the text of neighbouring cells runs
// together. The line breaks go first, so those made from "<br>" afterwards survive.
void StripTableMarkup(std::string& line) {
  for (std::string_view gone : {"\n", "\t", "</span>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<b>", "</b>",
                                "<span class=\"pod_body\">", "<span class=\"pod_body \">"})
    ReplaceAll(line, gone, "");
  ReplaceAll(line, "<br>", "\n");
  // A Windows-1252 right single quotation mark (0x92) in a contraction.
  for (char letter : {'t', 'v', 's', 'm', 'r', 'd', 'l', 'a'}) {
    // The byte is replaced only before one of these letters, as in don't; before a space or full
    // stop it stays. The arrays have no closing zero, hence the explicit lengths.
    const char pair[2] = {'\x92', letter};
    const char apostrophe[2] = {'\'', letter};
    ReplaceAll(line, std::string_view(pair, 2), std::string_view(apostrophe, 2));
  }
}

// The date may stand anywhere in the path, folder names included.
bool StDateRuleApplies(std::string_view editedScriptPath) {
  for (std::string_view date : {"20100514", "20100521", "20100528", "20100604", "20100611"})
    if (Contains(editedScriptPath, date)) return true;
  return false;
}

std::string CutScriptPage(ScriptSite site, std::string_view page, bool keepLinks) {
  // Returned before ToTextMode, so this site's page keeps its "\r\n" line ends.
  if (site == ScriptSite::kStd) return std::string(page);
  const std::vector<std::string> lines = ReadLines(ToTextMode(page), InfoOf(site).chunk_bytes);
  switch (site) {
    case ScriptSite::kSt:
      // The only cutter that heeds keepLinks.
      return CutPrinterFriendly(lines, kPrinterBody, CleanStLine, keepLinks);
    case ScriptSite::kStorynory:
      return CutPrinterFriendly(
          lines, kStoryBody, [](std::string& line, bool) { CleanStorynoryLine(line); }, false);
    case ScriptSite::kStd2:
      return CutEveryLine(lines, {});
    case ScriptSite::kStd3:
      return CutEveryLine(lines, {true, false});
    case ScriptSite::kVoa:
      return CutVoa(lines);
    case ScriptSite::kVoa2:
      return CutVoa2(lines);
    case ScriptSite::kEsl:
      return CutEsl(lines);
    case ScriptSite::kStd:
      break;
  }
  return std::string(page);
}

}  // namespace kivrel
