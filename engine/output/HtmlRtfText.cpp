#include "engine/output/HtmlRtfText.h"

#include <cstdint>

#include "engine/output/RtfGroups.h"

namespace TobrinxMIMEEngineCommon {

namespace {

// \uN takes a signed 16-bit N: UTF-16 units from 0x8000 are written negative.
const char32_t kFirstNegativeUnit = 0x8000;

char32_t CodePointAt(const std::wstring& html, std::size_t pos) {
  return static_cast<char32_t>(static_cast<std::uint32_t>(html[pos]));
}

bool IsBlank(char32_t c) { return c == ' ' || c == '\t'; }

// The C library's space class in the "C" locale.
bool IsHtmlWhiteSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One UTF-16 unit as \uN followed by its delimiting space and the one
// fallback character (a space) that the header's \uc1 announces.
void AppendRtfUnicodeUnit(std::string& out, char32_t unit) {
  const long long value = static_cast<long long>(unit);
  const long long number = unit < kFirstNegativeUnit ? value : value - 0x10000;
  out += "\\u";
  AppendRtfNumber(out, number);
  out += "  ";
}

// A character beyond U+FFFF as its UTF-16 surrogate pair, a \uN word each.
void AppendRtfUnicode(std::string& out, char32_t c) {
  c = ValidCodePoint(c);
  if (c < 0x10000) {
    AppendRtfUnicodeUnit(out, c);
    return;
  }
  const char32_t offset = c - 0x10000;
  AppendRtfUnicodeUnit(out, 0xD800 + (offset >> 10));
  AppendRtfUnicodeUnit(out, 0xDC00 + (offset & 0x3FF));
}

}  // namespace

void ReadHtmlTagName(const std::wstring& html, std::string& name, std::size_t& pos,
                     std::size_t length) {
  if (pos < length && html[pos] == L'!') {
    name += '!';
    ++pos;
    if (pos + 2 < length && html[pos] == L'-' && html[pos + 1] == L'-') {
      name += "--";
      pos += 2;
    }
    return;
  }
  while (pos < length) {
    const char32_t c = CodePointAt(html, pos);
    if (IsHtmlWhiteSpace(c) || c == '<' || c == '>') break;
    name += static_cast<char>(c & 0xFF);
    ++pos;
  }
}

void SkipHtmlComment(const std::wstring& html, std::size_t& pos, std::size_t length) {
  for (std::size_t i = pos; i < length; ++i) {
    if (html[i] == L'>' && i >= 2 && html[i - 1] == L'-' && html[i - 2] == L'-') {
      pos = i + 1;
      return;
    }
  }
  pos = length;
}

void EscapeRtfWhiteSpace(const std::wstring& html, std::string& out, std::size_t& pos,
                         bool takeLineEnds) {
  const std::size_t length = html.size();
  while (pos < length) {
    const char32_t c = CodePointAt(html, pos);
    if (c == '\t') {
      out += "\\tab ";
    } else if (c == ' ') {
      out += ' ';
    } else if (takeLineEnds && (c == '\n' || c == '\r')) {
      out += "\\par ";
      if (c == '\r' && pos + 1 < length && html[pos + 1] == L'\n') ++pos;
    } else {
      break;
    }
    ++pos;
  }
}

void EscapeRtfText(const std::wstring& html, std::string& out, std::size_t& pos,
                   bool insideTag) {
  const std::size_t length = html.size();
  while (pos < length) {
    const char32_t c = CodePointAt(html, pos);
    if (c == '\t' || c == '\n' || c == '\r' || c == '<') break;
    if (c == ' ') {
      // Two blanks in a row are a run of white space, left to EscapeRtfWhiteSpace.
      if (pos + 1 < length && IsBlank(CodePointAt(html, pos + 1))) break;
      out += ' ';
    } else if (c == '>') {
      if (insideTag) break;
      out += '>';
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c <= kLastByteCharacter) {
      out += static_cast<char>(c);
    } else if (insideTag) {
      AppendHtmlCharacterReference(out, c);
    } else {
      AppendRtfUnicode(out, c);
    }
    ++pos;
  }
}

}  // namespace TobrinxMIMEEngineCommon
