/*
 * Turns a word's spelling into phones with fixed tables. PhonesByRule strips the word to its
 * letters, peels beginnings off by calling itself on the rest, then takes off at most one ending
 * and gives the stem to Spelled. Spelled reads left to right, trying letter groups before single
 * letters. Nothing is kept between calls; where several entries of a table fit, the first one
 * wins.
 */
#include "align/letter_sounds.h"

#include <cstring>

namespace kivrel {
namespace {

// Null phones, used for "ed" alone, mean that the sound depends on the letter before.
struct Rule {
  const char* letters;
  const char* phones;
};

// Longest groups first; tried in this order at each place.
const Rule kGroups[] = {
    {"tion", "SH AH N"}, {"sion", "ZH AH N"}, {"ture", "CH ER"}, {"ough", "AO"}, {"augh", "AO"}, {"eigh", "EY"},
    {"igh", "AY"},       {"tch", "CH"},       {"dge", "JH"},     {"sch", "S K"}, {"ous", "AH S"}, {"th", "TH"},
    {"sh", "SH"},        {"ch", "CH"},        {"ph", "F"},       {"wh", "W"},    {"ck", "K"},     {"ng", "NG"},
    {"qu", "K W"},       {"gh", "G"},         {"ee", "IY"},      {"ea", "IY"},   {"oo", "UW"},    {"ai", "EY"},
    {"ay", "EY"},        {"oa", "OW"},        {"ou", "AW"},      {"ow", "OW"},   {"oi", "OY"},    {"oy", "OY"},
    {"au", "AO"},        {"aw", "AO"},        {"ei", "EY"},      {"ey", "IY"},   {"ie", "IY"},    {"ue", "UW"},
    {"ew", "UW"},        {"er", "ER"},        {"ir", "ER"},      {"ur", "ER"},   {"ar", "AA R"},  {"or", "AO R"},
    {"ll", "L"},         {"ss", "S"},         {"ff", "F"},       {"tt", "T"},    {"pp", "P"},     {"mm", "M"},
    {"nn", "N"},         {"rr", "R"},         {"bb", "B"},       {"dd", "D"},    {"gg", "G"},     {"zz", "Z"},
    {"cc", "K"},
};

const char* const kLetters[26] = {"AE", "B", "K", "D", "EH", "F", "G", "HH", "IH", "JH", "K", "L", "M",
                                  "N",  "AA", "P", "K", "R", "S", "T", "AH", "V", "W", "K S", "Y", "Z"};
// A vowel made long by a silent e after one consonant (make, time, hope).
const char* const kLong[26] = {"EY", nullptr, nullptr, nullptr, "IY", nullptr, nullptr, nullptr, "AY",
                               nullptr, nullptr, nullptr, nullptr, nullptr, "OW", nullptr, nullptr, nullptr,
                               nullptr, nullptr, "UW", nullptr, nullptr, nullptr, nullptr, nullptr};

// strchr also finds the string's terminator, hence the test for a null character; y does not count
// as a vowel.
bool IsVowel(char c) { return c && std::strchr("aeiou", c) != nullptr; }

// Common endings, read apart from the stem before them (modified, named,
// kindness); "ed" is read after the stem's last letter.
const Rule kEndings[] = {
    {"fied", "F AY D"}, {"fies", "F AY Z"}, {"fy", "F AY"},      {"ness", "N AH S"}, {"ment", "M AH N T"},
    {"less", "L AH S"}, {"ful", "F AH L"},  {"able", "AH B AH L"}, {"ing", "IH NG"},   {"ly", "L IY"},
    {"ed", nullptr},
};
// Common beginnings before a consonant (unmodified, rewrite, preview).
const Rule kBeginnings[] = {{"un", "AH N"},    {"non", "N AA N"}, {"dis", "D IH S"},
                            {"mis", "M IH S"}, {"pre", "P R IY"}, {"re", "R IY"}};

// Counts runs of vowels, a rough count of syllables: "need" has one, "name" two, its silent e
// included.
int VowelGroups(const std::string& word) {
  int groups = 0;
  for (size_t i = 0; i < word.size(); ++i)
    if (IsVowel(word[i]) && (i == 0 || !IsVowel(word[i - 1]))) ++groups;
  return groups;
}

std::string Spelled(const std::string& word);

std::string Join(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " " + b; }

}  // namespace

std::string PhonesByRule(const std::string& raw) {
  std::string word;
  for (char c : raw)
    if (c >= 'a' && c <= 'z') word += c;
  // At least four letters must follow, the first of them no vowel, so "under" stays whole.
  // "rewrite" gives R IY and then the phones of "write", R AY T. The rest is always shorter, so
  // the recursion ends.
  for (const Rule& rule : kBeginnings) {
    const size_t len = std::strlen(rule.letters);
    if (word.size() >= len + 4 && word.compare(0, len, rule.letters) == 0 && !IsVowel(word[len]) &&
        VowelGroups(word.substr(len)) >= 1)
      return Join(rule.phones, PhonesByRule(word.substr(len)));
  }
  // "fied" has to stand before "ed", which would fit the same words. A stem without a vowel is
  // refused: "string" keeps its "ing" and is spelled as a whole.
  for (const Rule& rule : kEndings) {
    const size_t len = std::strlen(rule.letters);
    if (word.size() < len + 3 || word.compare(word.size() - len, len, rule.letters) != 0) continue;
    std::string stem = word.substr(0, word.size() - len);
    if (VowelGroups(stem) == 0) continue;
    // A one-syllable stem that lost its silent e to the ending (named, timing).
    const size_t m = stem.size();
    // "named" leaves "nam", which becomes "name" and gets its long vowel back: N EY M D. Two
    // vowels ("need") or a doubled consonant ("stopp") rule out a lost e. A final y is left alone,
    // or "played" would be read from "playe" with an IY too many.
    if (VowelGroups(stem) == 1 && m >= 2 && !IsVowel(stem[m - 1]) && stem[m - 1] != 'y' && IsVowel(stem[m - 2]) &&
        (m < 3 || !IsVowel(stem[m - 3])) && (len == 2 || rule.letters[0] == 'i' || rule.letters[0] == 'a'))
      stem += 'e';
    const std::string stemPhones = Spelled(stem);
    if (rule.phones) return Join(stemPhones, rule.phones);
    // The letter before "ed" as written, not an e put back above: "wanted" ends in IH D, "hoped"
    // in T, "named" in D.
    const char last = word[word.size() - 3];
    if (last == 't' || last == 'd') return Join(stemPhones, "IH D");
    if (std::strchr("pkfsxh", last)) return Join(stemPhones, "T");
    return Join(stemPhones, "D");
  }
  return Spelled(word);
}

namespace {

std::string Spelled(const std::string& word) {
  const size_t n = word.size();
  // A final e after a consonant is silent, and lengthens a lone vowel before it.
  size_t end = n;
  size_t longVowel = std::string::npos;
  // In "make" the reading stops before the e, and the a at index 1 is marked long. In "please" two
  // vowels stand together, so none is marked and the group "ea" gives the sound.
  if (n >= 3 && word[n - 1] == 'e' && !IsVowel(word[n - 2])) {
    end = n - 1;
    if (IsVowel(word[n - 3]) && (n < 4 || !IsVowel(word[n - 4]))) longVowel = n - 3;
  }
  std::string out;
  auto add = [&out](const char* phones) {
    if (!out.empty()) out += ' ';
    out += phones;
  };
  for (size_t i = 0; i < end;) {
    if (i == 0 && end >= 3 && (word.compare(0, 2, "kn") == 0 || word.compare(0, 2, "wr") == 0)) {
      ++i;  // the k of knot, the w of write
      continue;
    }
    // Asked before the groups, or "fire" would match "ir" and come out as F ER instead of F AY R.
    if (i == longVowel && kLong[word[i] - 'a']) {
      add(kLong[word[i] - 'a']);
      ++i;
      continue;
    }
    bool matched = false;
    for (const Rule& rule : kGroups) {
      const size_t len = std::strlen(rule.letters);
      if (i + len <= end && word.compare(i, len, rule.letters) == 0) {
        add(rule.phones);
        i += len;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const char c = word[i];
    const char next = i + 1 < end ? word[i + 1] : 0;
    const bool soft = next == 'e' || next == 'i' || next == 'y';
    if (c == 'c') {
      add(soft ? "S" : "K");
    } else if (c == 'g') {
      add(soft ? "JH" : "G");
    } else if (c == 'y') {
      // Y at the start (yes), IY at the end (city), IH between (system).
      add(i == 0 ? "Y" : (i + 1 == end ? "IY" : "IH"));
    } else if (c == 'e' && i + 1 == end && i > 0) {
      add("IY");  // be, he: a final e of a short word is sounded
    } else {
      add(kLetters[c - 'a']);
    }
    ++i;
  }
  return out;
}

}  // namespace
}  // namespace kivrel
