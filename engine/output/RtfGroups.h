#pragma once

#include <cstddef>
#include <string>

namespace TobrinxMIMEEngineCommon {

// Characters up to this one are copied as their low byte; later ones are
// written as RTF \uN words or as HTML character references.
const char32_t kLastByteCharacter = 0x80;

// A value beyond Unicode's last code point (a damaged wide string) as U+FFFD.
inline char32_t ValidCodePoint(char32_t c) { return c > 0x10FFFF ? 0xFFFD : c; }

// Appends a number as "%d" writes it (RTF parameters are decimal ASCII);
// by hand, as the pass writes one or more for almost every token.
inline void AppendRtfNumber(std::string& rtf, long long number) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  unsigned long long magnitude =
      number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--first = '-';
  rtf.append(first, end);
}

// Opens an [MS-OXRTFEX] HTMLTAG destination on a line of its own:
// CR LF "{\*\htmltag" N " ". The caller writes the content and the "}".
inline void AppendHtmlTagGroupStart(std::string& rtf, int number) {
  rtf += "\r\n{\\*\\htmltag";
  AppendRtfNumber(rtf, number);
  rtf += ' ';
}

// An HTML character reference, "&#" N ";", for a character of a tag or of
// copied element content, where \uN would not survive the rebuilt HTML.
inline void AppendHtmlCharacterReference(std::string& rtf, char32_t c) {
  rtf += "&#";
  AppendRtfNumber(rtf, static_cast<long long>(ValidCodePoint(c)));
  rtf += ';';
}

}  // namespace TobrinxMIMEEngineCommon
