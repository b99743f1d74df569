// Text crosses the file boundary in the Japanese Windows code page (CP932);
// inside Kivrel it is UTF-8.
//
// The conversion is lossless in both directions for every byte string: bytes
// that CP932 does not define, and the few double-byte codes that are
// duplicates of another code (NEC and IBM extension rows) and would come back
// as that other code, are carried as one private code point per byte,
// U+10FF00 + byte. So a learner's file read and written again keeps its bytes
// even where its characters cannot be shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivrel {

// First of the 256 code points that stand for raw bytes.
constexpr char32_t kRawByteBase = 0x10FF00;

std::string Cp932ToUtf8(std::string_view cp932);

// Characters that CP932 cannot hold become "?", as the Windows conversion
// does; `unrepresentable` (if given) receives how many there were. Invalid
// UTF-8 bytes count as unrepresentable too.
std::string Utf8ToCp932(std::string_view utf8, size_t* unrepresentable = nullptr);

// The CP932 bytes of one character (a raw-byte code point gives its byte);
// false when CP932 cannot hold it.
bool EncodeCp932Char(char32_t cp, std::string* bytes);

// The next character of UTF-8 text at *pos, which moves past it; false (and
// one byte consumed) when the bytes there are not well-formed UTF-8.
bool NextUtf8Char(std::string_view utf8, size_t* pos, char32_t* cp);
void AppendUtf8Char(std::string& out, char32_t cp);

// True when Utf8ToCp932 would keep every character (lets an input dialog warn
// before text is lost at the next save).
bool IsCp932Representable(std::string_view utf8);

// The CP932 forms of characters that byte-level rules speak of.
inline constexpr std::string_view kCp932FullWidthSpace = "\x81\x40";  // U+3000
inline constexpr std::string_view kCp932Triangle = "\x81\xA3";        // U+25B2 "▲"

}  // namespace kivrel
