/*
 * Converts text between CP932 and UTF-8 through tables that hold only codes surviving the round
 * trip. The tables are filled from iconv at the first conversion that needs them and are read-only
 * afterwards. Decoding turns each byte or pair without a table entry into raw-byte code points,
 * and encoding turns those back into the same bytes. Characters missing from the tables get one
 * more try through iconv before they count as lost. NextUtf8 is the single gate for UTF-8 input,
 * so malformed sequences are judged alike everywhere.
 */
#include "encoding.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kivrel {

namespace {

// Lies above the last code point, 0x10FFFF, so it cannot be mistaken for a character; it also
// marks the empty table entries.
constexpr uint32_t kNone = 0xFFFFFFFFu;

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[*pos]; kNone (and one byte consumed) when
// it is not well-formed.
uint32_t NextUtf8(std::string_view text, size_t* pos) {
  // The caller must ensure *pos < text.size(), since the first byte is read unchecked.
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  const uint8_t b0 = byte(*pos);
  if (b0 < 0x80) {
    ++*pos;
    return b0;
  }
  int extra;
  uint32_t cp, minimum;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    ++*pos;
    return kNone;
  }
  // The sequence needs extra + 1 bytes. With two bytes left and extra = 2, 2 <= 2 holds and the
  // sequence is refused as cut short.
  if (text.size() - *pos <= size_t(extra)) {
    ++*pos;
    return kNone;
  }
  for (int i = 1; i <= extra; ++i) {
    const uint8_t b = byte(*pos + size_t(i));
    if ((b & 0xC0) != 0x80) {
      ++*pos;
      return kNone;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, values past Unicode and surrogates. C0 80 decodes to 0, below the
  // minimum 0x80 for two bytes. Moving on by one byte only lets the caller pick up a valid
  // character that starts right after.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*pos;
    return kNone;
  }
  *pos += size_t(extra) + 1;
  return cp;
}

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (Valid()) iconv_close(m_cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool Valid() const { return m_cd != iconv_t(-1); }

  // Converts the whole input or fails; no partial results.
  bool Convert(std::string_view in, std::string* out) {
    // One handle serves thousands of conversions, some of which fail midway, so each starts by
    // returning it to the initial state.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    // Room for a single character, which is what the callers pass; output that does not fit makes
    // iconv fail, and so Convert.
    char buffer[16];
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0) return false;
    // Flush any shift state so a conversion never ends half-way.
    if (iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1)) return false;
    out->assign(buffer, sizeof buffer - outLeft);
    return true;
  }

 private:
  iconv_t m_cd;
};

// The code point of a one-character UTF-8 string, kNone if it is not exactly one.
uint32_t SoleCodePoint(const std::string& utf8) {
  if (utf8.empty()) return kNone;
  size_t pos = 0;
  const uint32_t cp = NextUtf8(utf8, &pos);
  return pos == utf8.size() ? cp : kNone;
}

// CP932 <-> Unicode tables built once from the system's converter, keeping
// only the codes that convert back to themselves.
struct Cp932Tables {
  // Lead bytes stay kNone here, since they mean nothing alone.
  std::array<uint32_t, 256> single{};
  std::vector<uint32_t> pair;     // [lead << 8 | trail]
  std::vector<uint32_t> encode;   // [BMP code point] -> byte or lead << 8 | trail

  Cp932Tables() : pair(65536, kNone), encode(65536, kNone) {
    single.fill(kNone);
    IconvHandle toUtf8("UTF-8", "CP932");
    IconvHandle toCp932("CP932", "UTF-8");
    if (!toUtf8.Valid() || !toCp932.Valid()) {
      // Without a converter only ASCII is known; everything else travels as raw bytes.
      for (uint32_t b = 0; b < 0x80; ++b) Register(b, b, 1);
      return;
    }
    std::string utf8, back;
    for (uint32_t b = 0; b < 256; ++b) {
      const char in[1] = {char(b)};
      if (IsLeadByte(uint8_t(b))) continue;
      if (!toUtf8.Convert(std::string_view(in, 1), &utf8)) continue;
      const uint32_t cp = SoleCodePoint(utf8);
      // `encode` has 65536 entries, so a code point from 0x10000 up would index past its end.
      if (cp == kNone || cp >= 0x10000) continue;
      // Of two codes for the same character only the one iconv converts back to is kept. The other
      // stays kNone, so decoding carries it as raw bytes and does not change it into its twin.
      if (toCp932.Convert(utf8, &back) && back == std::string_view(in, 1)) Register(b, cp, 1);
    }
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(uint8_t(lead))) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsTrailByte(uint8_t(trail))) continue;
        const char in[2] = {char(lead), char(trail)};
        if (!toUtf8.Convert(std::string_view(in, 2), &utf8)) continue;
        const uint32_t cp = SoleCodePoint(utf8);
        if (cp == kNone || cp >= 0x10000) continue;
        if (toCp932.Convert(utf8, &back) && back == std::string_view(in, 2)) Register(lead << 8 | trail, cp, 2);
      }
    }
  }

  void Register(uint32_t code, uint32_t cp, int bytes) {
    if (bytes == 1)
      single[code] = cp;
    else
      pair[code] = cp;
    encode[cp] = code;
  }
};

// Built at the first call, which costs up to 60 lead bytes times 188 trail bytes, 11280 pairs,
// each tried in both directions. Initialization of a local static is thread-safe.
const Cp932Tables& Tables() {
  static const Cp932Tables tables;
  return tables;
}

// Byte 0x81 becomes U+10FF81, four bytes in UTF-8: F4 8F BE 81.
void AppendRawByte(std::string& out, uint8_t b) { AppendUtf8(out, kRawByteBase + b); }

// CP932 bytes for a character the tables do not hold, if the system converter
// knows a one-way mapping for it (for example U+301C to the wave dash).
bool EncodeRare(uint32_t cp, std::string* bytes) {
  // Opens a converter for each call, so callers ask the table first. On failure `bytes` keeps what
  // it held.
  std::string utf8;
  AppendUtf8(utf8, char32_t(cp));
  IconvHandle toCp932("CP932", "UTF-8");
  return toCp932.Valid() && toCp932.Convert(utf8, bytes) && !bytes->empty();
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  const Cp932Tables& t = Tables();
  std::string out;
  // A guess of three UTF-8 bytes for each double-byte character; the string still grows when that
  // falls short.
  out.reserve(cp932.size() + cp932.size() / 2);
  for (size_t i = 0; i < cp932.size();) {
    const uint8_t b = uint8_t(cp932[i]);
    if (b < 0x80 && t.single[b] == b) {
      out += char(b);
      ++i;
      continue;
    }
    // A lead byte at the end of the text, or before a byte that cannot trail, falls through and is
    // carried alone, so the byte after it is still read on its own merits.
    if (IsLeadByte(b) && i + 1 < cp932.size() && IsTrailByte(uint8_t(cp932[i + 1]))) {
      const uint8_t trail = uint8_t(cp932[i + 1]);
      const uint32_t cp = t.pair[uint32_t(b) << 8 | trail];
      if (cp != kNone) {
        AppendUtf8(out, char32_t(cp));
      } else {
        // One undefined or duplicate character: keep both bytes together.
        AppendRawByte(out, b);
        AppendRawByte(out, trail);
      }
      i += 2;
      continue;
    }
    const uint32_t cp = IsLeadByte(b) ? kNone : t.single[b];
    if (cp != kNone)
      AppendUtf8(out, char32_t(cp));
    else
      AppendRawByte(out, b);
    ++i;
  }
  return out;
}

std::string Utf8ToCp932(std::string_view utf8, size_t* unrepresentable) {
  const Cp932Tables& t = Tables();
  std::string out;
  out.reserve(utf8.size());
  size_t lost = 0;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    if (b < 0x80 && t.encode[b] == b) {
      out += char(b);
      ++i;
      continue;
    }
    // NextUtf8 moves i past the character, or past one bad byte, so the branches below must not
    // advance it again.
    const uint32_t cp = NextUtf8(utf8, &i);
    if (cp == kNone) {
      out += '?';
      ++lost;
      continue;
    }
    // No upper bound is needed: NextUtf8 yields nothing above 0x10FFFF, so the difference is at
    // most 0xFF.
    if (cp >= kRawByteBase) {
      out += char(cp - kRawByteBase);
      continue;
    }
    const uint32_t code = cp < 0x10000 ? t.encode[cp] : kNone;
    if (code != kNone) {
      // U+3000 has the code 0x8140 and is written as 81 then 40; a code up to 0xFF is a single
      // byte.
      if (code > 0xFF) out += char(code >> 8);
      out += char(code & 0xFF);
      continue;
    }
    std::string bytes;
    if (EncodeRare(cp, &bytes)) {
      out += bytes;
    } else {
      out += '?';
      ++lost;
    }
  }
  if (unrepresentable) *unrepresentable = lost;
  return out;
}

bool EncodeCp932Char(char32_t cp, std::string* bytes) {
  bytes->clear();
  // Unlike in Utf8ToCp932, cp comes straight from the caller and may exceed 0x10FFFF, hence the
  // upper bound.
  if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) {
    *bytes += char(cp - kRawByteBase);
    return true;
  }
  const uint32_t code = cp < 0x10000 ? Tables().encode[cp] : kNone;
  if (code != kNone) {
    if (code > 0xFF) *bytes += char(code >> 8);
    *bytes += char(code & 0xFF);
    return true;
  }
  return EncodeRare(cp, bytes);
}

bool NextUtf8Char(std::string_view utf8, size_t* pos, char32_t* cp) {
  const uint32_t decoded = NextUtf8(utf8, pos);
  // *cp keeps its old value on failure, while *pos has still moved one byte, so a caller's loop
  // goes forward.
  if (decoded == kNone) return false;
  *cp = char32_t(decoded);
  return true;
}

void AppendUtf8Char(std::string& out, char32_t cp) { AppendUtf8(out, cp); }

// Runs the real conversion and discards its text, so the answer cannot differ from what a save
// would do.
bool IsCp932Representable(std::string_view utf8) {
  size_t lost = 0;
  Utf8ToCp932(utf8, &lost);
  return lost == 0;
}

}  // namespace kivrel
