#pragma once

#include <cstdio>
#include <string>

namespace TobrinxMIMEEngineCommon {

// Appends a number as "%d" writes it (RTF parameters are decimal ASCII).
inline void AppendRtfNumber(std::string& rtf, long long number) {
  char digits[24];
  const int count = std::snprintf(digits, sizeof digits, "%lld", number);
  rtf.append(digits, static_cast<std::size_t>(count));
}

// Opens an [MS-OXRTFEX] HTMLTAG destination on a line of its own:
// CR LF "{\*\htmltag" N " ". The caller writes the content and the "}".
inline void AppendHtmlTagGroupStart(std::string& rtf, int number) {
  rtf += "\r\n{\\*\\htmltag";
  AppendRtfNumber(rtf, number);
  rtf += ' ';
}

}  // namespace TobrinxMIMEEngineCommon
