// Markup taken out of text from the web: a feed's HTML descriptions and the
// HTML transcripts of episodes. The HTML parser of libxml2 reads the markup
// (no network, no entity loading); scripts and styles are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

// One paragraph of text: blocks and line breaks become single spaces, runs of
// white space one space. Text without markup comes back trimmed.
std::string HtmlToPlainText(std::string_view html);

// The text lines of an HTML document or fragment: one per paragraph, list
// item, heading or <br>-separated line, empty ones left out.
std::vector<std::string> HtmlToLines(std::string_view html);

// True when the bytes look like markup rather than plain text.
bool LooksLikeHtml(std::string_view text);

}  // namespace kivrel
