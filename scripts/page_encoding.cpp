/*
 * Converts a UTF-8 page to CP932 with iconv and fills in ASCII wherever iconv stops at a character
 * it cannot write. The whole page is checked first with the same decoder that later reads the
 * character iconv stopped at, so a stop in the conversion loop can be taken for a character
 * without a CP932 form, not for broken input. A page that fails the check gives no result, while
 * an empty page gives an empty string.
 */
#include "scripts/page_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace kivrel {

namespace {

// Decodes one UTF-8 sequence at p (n bytes left); its length, or 0 when the
// bytes there are not UTF-8 (overlong forms, surrogates and values beyond
// U+10FFFF included).
size_t DecodeUtf8(const unsigned char* p, size_t n, uint32_t* cp) {
  // Read before n is looked at, so the caller must have at least one byte left.
  const unsigned char b = p[0];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t len;
  uint32_t v, min;
  // The lead byte gives the length and the top bits, and min is the smallest value that needs that
  // length. For é, C3 A9: v starts as 3, then 3 << 6 | 0x29 makes 0xE9, which is above min 0x80.
  if ((b & 0xE0) == 0xC0) {
    len = 2, v = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, v = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, v = b & 0x07, min = 0x10000;
  } else {
    // A continuation byte with no lead before it, or a byte from F8 up.
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  // C0 80, for one, decodes to 0, below min 0x80, and is refused as overlong. On each refusal *cp
  // keeps the value the caller gave it.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t len = DecodeUtf8(p + i, text.size() - i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Latin-1 letters U+00C0..U+00FF without their marks ("" for × and ÷, which
// CP932 has).
const char* const kLatin1[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y"};

// Latin Extended-A U+0100..U+017F: mostly capital and small pairs.
const char* const kLatinExtA[128] = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s"};

// The nearest ASCII of a character CP932 lacks.
std::string Transliterate(uint32_t cp) {
  // The table starts at U+00C0: é, U+00E9, is entry 0x29, "e". Both ranges are tested before the
  // switch, which therefore lists only characters outside them.
  if (cp >= 0xC0 && cp <= 0xFF) return kLatin1[cp - 0xC0];
  if (cp >= 0x100 && cp <= 0x17F) return kLatinExtA[cp - 0x100];
  if (cp >= 0x300 && cp <= 0x36F) return "";  // combining marks: the letter stays
  switch (cp) {
    case 0xA0: case 0x2002: case 0x2003: case 0x2009: case 0x200A: case 0x202F: return " ";
    // Soft hyphens, zero-width characters and a byte order mark inside the text vanish, so the
    // word around them stays in one piece.
    case 0xAD: case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: return "";
    case 0xA1: return "!";
    case 0xA9: return "(C)";
    case 0xAB: return "<<";
    case 0xAE: return "(R)";
    case 0xB7: case 0x2022: return "*";
    case 0xBB: return ">>";
    case 0xBC: return "1/4";
    case 0xBD: return "1/2";
    case 0xBE: return "3/4";
    case 0xBF: return "?";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2212: return "-";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x201A: return ",";
    case 0x201E: return "\"";
    case 0x20AC: return "EUR";
    case 0x2122: return "(TM)";
    default: return "?";
  }
}

}  // namespace

std::optional<std::string> Utf8PageToCp932(std::string_view page) {
  // Has to come before the conversion, or the mark would reach it as a character of the text.
  if (page.substr(0, 3) == "\xEF\xBB\xBF") page.remove_prefix(3);
  if (!IsUtf8(page)) return std::nullopt;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(page.size());
  char buffer[16384];
  const auto* bytes = reinterpret_cast<const unsigned char*>(page.data());
  char* in = const_cast<char*>(page.data());
  size_t inLeft = page.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    // iconv moves the pointers and counts on even when it stops early, so what it converted up to
    // then is in the buffer and is appended in either case.
    const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, size_t(o - buffer));
    // Either the input is used up and the loop ends, or the buffer was full and the next round
    // goes on from the same place with an empty one.
    if (rc != size_t(-1) || errno == E2BIG) continue;
    // A character CP932 lacks (the page is valid UTF-8, so nothing else
    // stops the conversion): its ASCII stand-in, then on after it.
    const size_t at = page.size() - inLeft;
    // Should decoding fail, this value stays and comes out of Transliterate as "?"; the length of
    // 1 below then keeps the loop moving.
    uint32_t cp = '?';
    size_t len = DecodeUtf8(bytes + at, inLeft, &cp);
    if (len == 0) len = 1;
    out += Transliterate(cp);
    in += len;
    inLeft -= len;
  }
  char* o = buffer;
  size_t oLeft = sizeof buffer;
  // A call without input lets iconv write out anything it still holds before it is closed.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer, size_t(o - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace kivrel
