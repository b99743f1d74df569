/*
 * Reads the dates and durations of feeds into plain numbers, with 0 standing for text that cannot
 * be read. ParseFeedDate trims the text and sends it by its shape to the ISO reader or to a looser
 * word-by-word reader; both fill a DateParts, which ToUnix checks and turns into UTC seconds. The
 * computer's time zone plays no part, since days are counted by arithmetic alone. Durations go
 * their own way and share just the trimming.
 */
#include "feeds/feed_dates.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kivrel {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Empty text gives false, so what passes has at least one digit to convert.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
  // 719468 is 0.
  return era * 146097 + doe - 719468;
}

// What a reader has found so far. The starting year of -1 and month of 0 fail the range test in
// ToUnix, so an unfilled date comes out as 0. The zone counts minutes east of UTC.
struct DateParts {
  int year = -1, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int zone_minutes = 0;
};

std::int64_t ToUnix(const DateParts& p) {
  if (p.year < 1970 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 24 ||
      p.minute > 59 || p.second > 60)
    return 0;
  // Local time minus the zone gives UTC: 04:00 at +02:00 is 02:00. A result at or before the epoch
  // becomes 0, the same as unknown.
  const std::int64_t t = DaysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second -
                         std::int64_t(p.zone_minutes) * 60;
  return t > 0 ? t : 0;
}

// Looks at the first three letters, so "jun", "june" and "sept" are found; the word must already
// be in lower case.
int MonthOf(const std::string& word) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (word.compare(0, 3, kMonths[i]) == 0) return i + 1;
  return 0;
}

// "+0200", "-05:00", "GMT", "EST", "Z"; false when the word is no zone.
bool ZoneOf(const std::string& word, int* minutes) {
  // "-0530" gives -(5 * 60 + 30) = -330 and "+02" gives 120. *minutes is written only on success,
  // so an unknown word leaves the caller's value alone.
  if ((word[0] == '+' || word[0] == '-') && word.size() >= 3) {
    std::string digits;
    for (size_t i = 1; i < word.size(); ++i)
      if (word[i] != ':') digits += word[i];
    if (!AllDigits(digits) || (digits.size() != 4 && digits.size() != 2)) return false;
    const int h = std::atoi(digits.substr(0, 2).c_str());
    const int m = digits.size() == 4 ? std::atoi(digits.substr(2).c_str()) : 0;
    *minutes = (word[0] == '-' ? -1 : 1) * (h * 60 + m);
    return true;
  }
  static const struct {
    const char* name;
    int hours;
  } kZones[] = {{"gmt", 0}, {"ut", 0},  {"utc", 0}, {"z", 0},   {"est", -5}, {"edt", -4}, {"cst", -6},
                {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}, {"bst", 1}, {"cet", 1},
                {"cest", 2}, {"jst", 9},  {"aest", 10}};
  for (const auto& z : kZones)
    if (word == z.name) {
      *minutes = z.hours * 60;
      return true;
    }
  return false;
}

// "hh:mm[:ss[.fff]]" into the parts.
bool TimeOf(const std::string& word, DateParts* p) {
  int h = 0, m = 0;
  double s = 0;
  char extra = 0;
  // The final %c catches text left after the seconds: "04:00:00x" yields four fields and is
  // refused, while "04:00" yields two and leaves the seconds at 0.
  const int got = std::sscanf(word.c_str(), "%d:%d:%lf%c", &h, &m, &s, &extra);
  if (got < 2 || got > 3) return false;
  p->hour = h;
  p->minute = m;
  // The fraction is cut off, not rounded, so 59.9 stays within its minute.
  p->second = int(s);
  return true;
}

// "Tue, 10 Jun 2003 04:00:00 GMT" and its many relatives: tokens in any
// order, told apart by their shape.
std::int64_t ParseRfc822Like(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if ((c == '+' || c == '-') && !word.empty() && word.find(':') != std::string::npos) {
      // A sign starts a new word only after a word with a colon, so a zone glued to the time is
      // split off while "10-Jun-2003" stays whole.
      words.push_back(word);  // "04:00:00+0000"
      word = std::string(1, c);
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  DateParts p;
  std::vector<int> numbers;
  bool haveTime = false;
  for (const std::string& w : words) {
    std::string lw = Lower(w);
    if (!lw.empty() && lw.back() == '.') lw.pop_back();
    if (lw.empty()) continue;
    // The digit test keeps a zone such as "-05:00" from being read as the time.
    if (!haveTime && lw.find(':') != std::string::npos && std::isdigit(static_cast<unsigned char>(lw[0]))) {
      haveTime = TimeOf(lw, &p);
    } else if (AllDigits(lw)) {
      numbers.push_back(std::atoi(lw.c_str()));
    } else if (int month = MonthOf(lw); month && p.month == 0 && std::isalpha(static_cast<unsigned char>(lw[0]))) {
      p.month = month;
    } else if (lw.find('-') != std::string::npos && lw[0] != '-' && lw.size() >= 8) {
      // "10-Jun-2003"
      int d = 0, y = 0;
      char mon[16] = "";
      // The word is in lower case here, which %15[a-z] relies on; 15 letters and the closing zero
      // just fill mon.
      if (std::sscanf(lw.c_str(), "%d-%15[a-z]-%d", &d, mon, &y) == 3 && MonthOf(mon)) {
        p.month = MonthOf(mon);
        numbers.push_back(d);
        numbers.push_back(y);
      }
    } else {
      ZoneOf(lw, &p.zone_minutes);  // weekdays and unknown words are passed over
    }
  }
  if (p.month == 0 || numbers.size() < 2) return 0;
  // Day before year ("10 Jun 2003") or year last after the day ("Jun 10 2003").
  int day = numbers[0], year = numbers[1];
  // A number above 31 cannot be a day, so "2003 Jun 10" is turned round.
  if (day > 31) std::swap(day, year);
  // Two-digit years split at 70: 69 becomes 2069 and 70 becomes 1970.
  if (year < 100) year += year < 70 ? 2000 : 1900;
  p.day = day;
  p.year = year;
  return ToUnix(p);
}

// "2003-06-10", "2003-06-10T04:00:00Z", "2003-06-10 04:00:00.123+02:00".
std::int64_t ParseIso8601(const std::string& text) {
  DateParts p;
  int consumed = 0;
  // %n stores how many characters were read and does not count in the result, hence 3.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &p.year, &p.month, &p.day, &consumed) != 3) return 0;
  std::string rest = text.substr(size_t(consumed));
  if (rest.empty()) return ToUnix(p);
  if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') return 0;
  rest = rest.substr(1);
  // The date's hyphens are already cut off, so a '-' found here is the sign of a zone.
  size_t zoneAt = rest.find_first_of("Zz+-");
  std::string timePart = rest.substr(0, zoneAt);
  while (!timePart.empty() && timePart.back() == ' ') timePart.pop_back();
  if (!TimeOf(timePart, &p)) return 0;
  if (zoneAt != std::string::npos) {
    std::string zone = Lower(rest.substr(zoneAt));
    while (!zone.empty() && zone.back() == ' ') zone.pop_back();
    // Stricter than the word reader: an unknown zone refuses the whole date. Without a zone the
    // time is taken as UTC.
    if (!ZoneOf(zone, &p.zone_minutes)) return 0;
  }
  return ToUnix(p);
}

std::string Trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

}  // namespace

std::int64_t ParseFeedDate(std::string_view raw) {
  const std::string text = Trimmed(raw);
  if (text.size() < 8 || text.size() > 100) return 0;
  if (std::isdigit(static_cast<unsigned char>(text[0])) && text.size() >= 10 && text[4] == '-' && text[7] == '-')
    return ParseIso8601(text);
  return ParseRfc822Like(text);
}

long long ParseFeedDuration(std::string_view raw) {
  const std::string text = Trimmed(raw);
  if (text.empty() || text.size() > 32) return 0;
  // Fields from the right: seconds (maybe with a fraction), minutes, hours.
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The end of the text closes the last field as a colon would, so "12:" has an empty second
    // field and is refused below.
    if (i == text.size() || text[i] == ':') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (fields.size() > 3) return 0;
  double total = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    const bool last = i + 1 == fields.size();
    if (f.empty()) return 0;
    char* end = nullptr;
    const double value = last ? std::strtod(f.c_str(), &end) : double(std::strtol(f.c_str(), &end, 10));
    // The digit test refuses signs, blanks and words such as "inf", which strtod would accept.
    if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(f[0])) || !std::isfinite(value)) return 0;
    // "1:02:03" runs through 1, 62 and 3723; a single number stays as it is.
    total = total * 60 + value;
  }
  if (total > 1e9) return 0;
  return static_cast<long long>(std::llround(total));
}

}  // namespace kivrel
