/*
 * Turns script text into the words a reader says, and separately judges whether a script is too
 * long for its sound. SpokenWords reduces the text to ASCII, cuts it at blanks and hands each
 * token to TokenWords, which tries abbreviations, then figures, then dotted initials, and leaves
 * the rest to PlainWords. Figures from either place are read by NumberWords. The helpers append to
 * one output list, so word order follows the text. ScriptOutOfProportion stays off this path and
 * counts raw blank-separated words.
 */
#include "align/script_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

namespace kivrel {
namespace {

const char* const kOnes[] = {"zero",    "one",     "two",       "three",    "four",     "five",    "six",
                             "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; the first two stay blank because numbers below 20 come from kOnes.
const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Reads 342 as "three hundred forty two". Expects n below 1000, as n / 100 indexes kOnes directly.
// Zero gives "zero", so NumberWords skips empty groups rather than pass them here.
void BelowThousand(unsigned n, std::vector<std::string>& out) {
  if (n >= 100) {
    out.push_back(kOnes[n / 100]);
    out.push_back("hundred");
    n %= 100;
    if (n == 0) return;
  }
  if (n < 20) {
    out.push_back(kOnes[n]);
    return;
  }
  out.push_back(kTens[n / 10]);
  if (n % 10) out.push_back(kOnes[n % 10]);
}

// Abbreviations as they are read aloud (keys in lower case, with their dot).
const std::map<std::string, std::vector<std::string>>& Abbreviations() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"mr.", {"mister"}},       {"mrs.", {"missus"}},     {"ms.", {"miz"}},
      {"dr.", {"doctor"}},       {"prof.", {"professor"}}, {"st.", {"saint"}},
      {"jr.", {"junior"}},       {"sr.", {"senior"}},      {"vs.", {"versus"}},
      {"etc.", {"etcetera"}},    {"e.g.", {"for", "example"}}, {"i.e.", {"that", "is"}},
      {"a.m.", {"a", "m"}},      {"p.m.", {"p", "m"}},     {"no.", {"number"}},
      {"&", {"and"}},            {"+", {"plus"}},          {"=", {"equals"}},
  };
  return table;
}

// Takes only the last word of a number: for 21st, "twenty" stays and "one" becomes "first". A
// final y turns to -ieth, as in twentieth.
std::string Ordinal(std::string word) {
  static const std::map<std::string, std::string> irregular = {
      {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  auto it = irregular.find(word);
  if (it != irregular.end()) return it->second;
  if (!word.empty() && word.back() == 'y') return word.substr(0, word.size() - 1) + "ieth";
  return word + "th";
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Typographic apostrophes and quotes become ASCII; other non-ASCII characters
// separate words (a script's Japanese notes are not read).
std::string Simplify(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the length of the UTF-8 sequence. A stray continuation byte counts as
    // one, and substr shortens a sequence cut off by the end of the text, so the loop still moves
    // on.
    size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    const std::string ch = text.substr(i, len);
    if (ch == "\xE2\x80\x99" || ch == "\xE2\x80\x98") out += '\'';   // ’ ‘
    else if (ch == "\xE2\x80\x94" || ch == "\xE2\x80\x93") out += ' ';  // — –
    else if (ch == "\xC3\xA9") out += 'e';                            // é (café)
    else out += ' ';
    i += len;
  }
  return out;
}

// Splits a run of letters, digits and apostrophes off the rest; hyphens,
// slashes and other marks separate words.
void PlainWords(const std::string& token, std::vector<std::string>& out) {
  std::string word;
  // Ends the current word. Apostrophes at its edges go, those inside stay ("don't"), and an empty
  // word adds nothing, so several marks in a row are harmless.
  auto flush = [&] {
    while (!word.empty() && word.front() == '\'') word.erase(word.begin());
    while (!word.empty() && word.back() == '\'') word.pop_back();
    if (!word.empty()) {
      if (AllDigits(word)) {
        // At most 15 digits reach stoull, which would throw on a value too large for it. Four
        // digits are offered as a year.
        for (const std::string& w : NumberWords(std::stoull(word.substr(0, 15)), word.size() == 4)) out.push_back(w);
      } else {
        out.push_back(word);
      }
    }
    word.clear();
  };
  for (char c : token) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Figures and letters run together are read apart: 6b, mp3.
    if (!word.empty() && std::isalnum(u) &&
        (std::isdigit(u) != 0) != (std::isdigit(static_cast<unsigned char>(word.back())) != 0) && word.back() != '\'')
      flush();
    if (std::isalnum(u) || c == '\'') word += static_cast<char>(std::tolower(u));
    else flush();
  }
  flush();
}

// One blank-separated token of the script.
void TokenWords(std::string token, std::vector<std::string>& out) {
  std::string lower;
  for (char c : token) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Quotes and brackets around a token do not change how it is read.
  while (!lower.empty() && std::strchr("\"'([{", lower.front())) lower.erase(lower.begin());
  while (!lower.empty() && std::strchr("\"')]},;:!?", lower.back())) lower.pop_back();
  if (lower.empty()) return;

  // Has to come before the final dots are dropped below, or "mr." would no longer match its key.
  const auto& abbreviations = Abbreviations();
  auto abbreviation = abbreviations.find(lower);
  if (abbreviation != abbreviations.end()) {
    out.insert(out.end(), abbreviation->second.begin(), abbreviation->second.end());
    return;
  }
  // A sentence's full stop after an ordinary word.
  std::string bare = lower;
  while (!bare.empty() && bare.back() == '.') bare.pop_back();

  // The sign is written before the amount but spoken after it: $5 gives "five dollars".
  bool dollars = false;
  if (!bare.empty() && bare.front() == '$') {
    dollars = true;
    bare.erase(bare.begin());
  }
  bool percent = false;
  if (!bare.empty() && bare.back() == '%') {
    percent = true;
    bare.pop_back();
  }
  // 1,000,000 and 3.5
  std::string digits;
  size_t i = 0;
  // Gathers the figures without their commas; i stops at the first character that is not part of
  // the number. A comma passes only after a digit.
  while (i < bare.size() && (std::isdigit(static_cast<unsigned char>(bare[i])) ||
                             (bare[i] == ',' && i > 0 && i + 3 < bare.size() + 1 && !digits.empty())))
    if (bare[i++] != ',') digits += bare[i - 1];
  if (!digits.empty() && digits.size() <= 15) {
    const std::string rest = bare.substr(i);
    // A comma marks a quantity, not a year: 1,998 is "one thousand nine hundred ninety eight",
    // 1998 "nineteen ninety eight". Dollar amounts are not read as years either.
    const bool hadComma = bare.find(',') < i;
    if (rest.empty() || rest[0] == '.' || rest == "st" || rest == "nd" || rest == "rd" || rest == "th" || rest == "s") {
      std::vector<std::string> words = NumberWords(std::stoull(digits), !hadComma && digits.size() == 4 && !dollars);
      if (rest == "st" || rest == "nd" || rest == "rd" || rest == "th") {
        words.back() = Ordinal(words.back());
      } else if (rest == "s") {  // the 1990s
        std::string& last = words.back();
        last = last.back() == 'y' ? last.substr(0, last.size() - 1) + "ies" : last + "s";
      } else if (rest.size() > 1 && AllDigits(rest.substr(1))) {
        words.push_back("point");
        // Decimals are read digit by digit: 3.14 gives "three point one four". The AllDigits test
        // keeps the index within 0 to 9.
        for (char d : rest.substr(1)) words.push_back(kOnes[d - '0']);
      }
      out.insert(out.end(), words.begin(), words.end());
      if (dollars) out.push_back(digits == "1" ? "dollar" : "dollars");
      if (percent) out.push_back("percent");
      return;
    }
  }
  // U.S.A. and other dotted initials: their letters.
  if (bare.size() >= 3 && bare.size() % 2 == 1) {
    // The last dot is already gone, so "u.s.a" has an odd length, with letters at even positions
    // and dots at odd ones.
    bool initials = true;
    for (size_t k = 0; k < bare.size(); ++k)
      initials = initials && (k % 2 ? bare[k] == '.' : std::isalpha(static_cast<unsigned char>(bare[k])) != 0);
    if (initials) {
      for (size_t k = 0; k < bare.size(); k += 2) out.push_back(std::string(1, bare[k]));
      return;
    }
  }
  // Reached by what is not a plain figure: "12-15%" loses its sign above, is turned down for the
  // "-15" after its 12, and reads "twelve fifteen percent".
  if (dollars) out.push_back("dollars");
  PlainWords(bare, out);
  if (percent) out.push_back("percent");
}

}  // namespace

std::vector<std::string> NumberWords(unsigned long long n, bool asYear) {
  std::vector<std::string> out;
  // Read in pairs, 1905 is "nineteen oh five", 1900 "nineteen hundred" and 2010 "twenty ten"; 2005
  // takes the general way below, "two thousand five".
  if (asYear && n >= 1100 && n <= 2099 && !(n >= 2000 && n <= 2009)) {
    const unsigned high = static_cast<unsigned>(n / 100), low = static_cast<unsigned>(n % 100);
    BelowThousand(high, out);
    if (low == 0) {
      out.push_back("hundred");
    } else {
      if (low < 10) out.push_back("oh");
      BelowThousand(low, out);
    }
    return out;
  }
  // The loop below makes no group for zero, and TokenWords relies on the result having a last
  // word.
  if (n == 0) return {"zero"};
  static const char* const kScales[] = {"", "thousand", "million", "billion", "trillion"};
  // Groups of three digits, lowest first, so they are read out backwards. 1,000,005 gives 5, 0, 1
  // and reads "one million five", its zero group skipped.
  std::vector<unsigned> groups;
  while (n > 0) {
    groups.push_back(static_cast<unsigned>(n % 1000));
    n /= 1000;
  }
  for (size_t g = groups.size(); g-- > 0;) {
    if (groups[g] == 0) continue;
    BelowThousand(groups[g], out);
    if (g > 0) out.push_back(kScales[g < 5 ? g : 4]);
  }
  return out;
}

std::vector<std::string> SpokenWords(const std::string& text) {
  std::vector<std::string> out;
  const std::string simple = Simplify(text);
  std::string token;
  // The added blank closes the last token, so nothing is left over after the loop.
  for (char c : simple + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!token.empty()) TokenWords(token, out);
      token.clear();
    } else {
      token += c;
    }
  }
  return out;
}

std::vector<ScriptWord> ScriptWords(const std::vector<std::string>& lines) {
  std::vector<ScriptWord> words;
  // A line without words adds nothing but still counts, so the stored numbers match positions in
  // `lines`.
  for (size_t line = 0; line < lines.size(); ++line)
    for (std::string& w : SpokenWords(lines[line])) words.push_back({std::move(w), static_cast<int>(line)});
  return words;
}

namespace {

constexpr double kMostWordsPerSecond = 6;  // 360 a minute: faster than anyone reads aloud
constexpr long long kWordsAlwaysAllowed = 100;
constexpr long long kMostWordsInALine = 2000;

// Counts the steps from blank to non-blank. "1998" is one word here, though it is spoken as three.
long long CountWords(const std::string& text) {
  long long words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

}  // namespace

std::string ScriptOutOfProportion(const std::vector<std::string>& lines, double soundSeconds) {
  long long total = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const long long words = CountWords(lines[i]);
    if (words > kMostWordsInALine)
      return "line " + std::to_string(i + 1) + " of the script has " + std::to_string(words) +
             " words, more than a line of a script holds (at most " + std::to_string(kMostWordsInALine) +
             "): break it into sentences or paragraphs, one a line";
    total += words;
  }
  // 10.5 s allows 100 + 63 = 163 words. A negative length counts as zero, leaving only the fixed
  // allowance.
  const long long most = kWordsAlwaysAllowed + (long long)(std::max(0.0, soundSeconds) * kMostWordsPerSecond);
  if (total > most) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", soundSeconds);
    return "the script has " + std::to_string(total) + " words, more than " + seconds +
           " s of sound can hold (at most " + std::to_string(most) + "): is it the script of this sound?";
  }
  return std::string();
}

}  // namespace kivrel
