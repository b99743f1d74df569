// The words of a script as a speaker reads them: each line of the edited
// script cut into lower-case dictionary words, numbers and common
// abbreviations spelled out ("1998" -> "nineteen ninety eight", "Mr." ->
// "mister"), punctuation dropped.
#pragma once

#include <string>
#include <vector>

namespace kivrel {

struct ScriptWord {
  std::string word;  // lower case, as the pronouncing dictionary spells it
  int line = 0;      // index of the script line (0-based)
};

// The spoken words of one line of text (UTF-8).
std::vector<std::string> SpokenWords(const std::string& text);

// The spoken words of every line, in order.
std::vector<ScriptWord> ScriptWords(const std::vector<std::string>& lines);

// Why the script lines cannot be what `soundSeconds` of sound say, for the
// learner; empty when they can. A script with more words than anyone speaks
// in that time, or a line longer than any line of a script (a page pasted as
// one line), is refused before aligning, which would take minutes and
// gigabytes over it. Counts blank-separated words, in time linear in the text.
std::string ScriptOutOfProportion(const std::vector<std::string>& lines, double soundSeconds);

// A whole number read out ("123" -> "one hundred twenty three"); years
// between 1100 and 2099 (not 2000..2009) are read in pairs when `asYear`.
std::vector<std::string> NumberWords(unsigned long long n, bool asYear = false);

}  // namespace kivrel
