/*
 * Reduces HTML to readable text, either as one paragraph or as separate lines. ParseToLines has
 * libxml2 build a tree, and Collect walks it, starting a new line around each block element. The
 * two public converters then pass the result through Squeezed, which folds the white space;
 * HtmlToPlainText skips the parser when there is no markup character at all.
 */
#include "feeds/html_text.h"

#include <libxml/HTMLparser.h>

#include <cctype>
#include <cstring>
#include <limits>

namespace kivrel {

namespace {

bool IsBlock(const char* name) {
  static const char* kBlocks[] = {"p",  "br", "div", "li", "h1", "h2", "h3", "h4",      "h5",    "h6",
                                  "tr", "dt", "dd",  "blockquote", "pre", "section", "article", "hr", "ul", "ol", "table"};
  for (const char* b : kBlocks)
    if (!std::strcmp(name, b)) return true;
  return false;
}

// Appends to the last line, so `lines` must not be empty on entry; ParseToLines starts it with
// one. A block opens a line before and after itself: "a<br>b" gives "a", "", "b", and the callers
// drop or fold the empty one. The depth limit bounds the recursion on deeply nested markup.
void Collect(xmlNode* node, std::vector<std::string>& lines, int depth) {
  if (depth > 256) return;
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (n->content) lines.back() += reinterpret_cast<const char*>(n->content);
    } else if (n->type == XML_ELEMENT_NODE) {
      const char* name = reinterpret_cast<const char*>(n->name);
      if (!std::strcmp(name, "script") || !std::strcmp(name, "style") || !std::strcmp(name, "head")) continue;
      const bool block = IsBlock(name);
      if (block) lines.emplace_back();
      Collect(n->children, lines, depth + 1);
      if (block) lines.emplace_back();
    }
  }
}

// White space of any kind (no-break spaces included) folded into one space.
std::string Squeezed(const std::string& text) {
  std::string out;
  bool space = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A no-break space is the two bytes C2 A0 in UTF-8, so the second byte has to be skipped as
    // well.
    const bool nbsp = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0;
    if (std::isspace(c) || nbsp) {
      if (nbsp) ++i;
      space = true;
      continue;
    }
    // A space is written only once a later character arrives, which trims both ends: "  a \n b "
    // becomes "a b".
    if (space && !out.empty()) out += ' ';
    space = false;
    out += char(c);
  }
  return out;
}

std::vector<std::string> ParseToLines(std::string_view html) {
  std::vector<std::string> lines(1);
  if (html.empty() || html.size() > size_t(std::numeric_limits<int>::max())) return lines;
  // The wrapper gives a bare fragment a single root element for Collect to start from.
  const std::string wrapped = "<html><body>" + std::string(html) + "</body></html>";
  htmlDocPtr doc = htmlReadMemory(wrapped.data(), int(wrapped.size()), nullptr, "UTF-8",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                      HTML_PARSE_NOIMPLIED);
  if (!doc) return lines;
  Collect(xmlDocGetRootElement(doc), lines, 0);
  xmlFreeDoc(doc);
  return lines;
}

}  // namespace

// Tags are matched by their opening characters, so attributes do not matter and "<p" also finds
// "<pre". A lone "<" or "&", as in "a < b", does not count.
bool LooksLikeHtml(std::string_view text) {
  for (const char* tag : {"<p", "<br", "<div", "<html", "<body", "<span", "<a ", "<li", "<h1", "<h2", "<!DOCTYPE",
                          "<P", "<BR", "<DIV", "<HTML", "&amp;", "&nbsp;", "&#"})
    if (text.find(tag) != std::string_view::npos) return true;
  return false;
}

std::string HtmlToPlainText(std::string_view html) {
  if (!LooksLikeHtml(html) && html.find('<') == std::string_view::npos && html.find('&') == std::string_view::npos)
    return Squeezed(std::string(html));
  std::string all;
  // The added space keeps neighbouring blocks apart: "<p>a</p><p>b</p>" gives "a b", not "ab".
  for (const std::string& line : ParseToLines(html)) all += line + " ";
  return Squeezed(all);
}

std::vector<std::string> HtmlToLines(std::string_view html) {
  std::vector<std::string> out;
  for (const std::string& line : ParseToLines(html)) {
    std::string s = Squeezed(line);
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

}  // namespace kivrel
