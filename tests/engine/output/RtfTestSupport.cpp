#include "tests/engine/output/RtfTestSupport.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/output/ConvertHtmlToRtf.h"

namespace rtf_test {

// The outer group opened here stays open; its closing brace is the last character of the converted
// text.
const char kRtfHeader[] =
    "{\\rtf1\\ansi\\ansicpg0\\fromhtml1\\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
    "{\\f1\\fmodern\\fcharset0 Courier New;}\r\n"
    "{\\f2\\fnil\\fcharset0 Symbol;}\r\n"
    "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24";

std::string Rtf(const std::string& readable) {
  std::string rtf;
  for (char c : readable) {
    if (c == '|') {
      rtf += "\r\n";
    } else {
      rtf += c;
    }
  }
  return rtf;
}

std::string ConvertedBody(const std::wstring& html) {
  const std::string rtf = TobrinxMIMEEngineCommon::ConvertHtmlToRtf(html);
  const std::string header(kRtfHeader);
  // The size test keeps the length passed to substr from wrapping below zero. The header followed
  // by just '}' gives an empty body.
  if (rtf.compare(0, header.size(), header) != 0 || rtf.size() < header.size() + 1 ||
      rtf.back() != '}') {
    ADD_FAILURE() << "not framed by the RTF header and a closing brace: " << rtf;
    return std::string();
  }
  return rtf.substr(header.size(), rtf.size() - header.size() - 1);
}

std::string RtfStructureFault(const std::string& rtf) {
  long depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (c > 0x80) return "byte above 0x80 at " + std::to_string(i);
    if (c == '\\') {
      ++i;  // an escaped character, or the first letter of a control word
      continue;
    }
    if (c == '{') ++depth;
    // The decrement runs only for '}'. In "{a}b" depth reaches 0 at index 2 while the size is 4,
    // so text after the outer group is reported.
    if (c == '}' && --depth == 0 && i + 1 != rtf.size()) {
      return "outer group closed at " + std::to_string(i);
    }
    if (depth < 0) return "unbalanced '}' at " + std::to_string(i);
  }
  if (depth != 0) return "groups left open: " + std::to_string(depth);
  return std::string();
}

namespace {

struct Group {
  bool fontTable = false;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::wstring RebuildHtml(const std::string& rtf) {
  std::wstring html;
  std::vector<Group> groups;
  bool skipFallback = false;
  std::size_t i = 0;
  // The flag sits on the group that holds \fonttbl, but font names sit in groups nested in it, so
  // the whole stack is searched.
  auto inFontTable = [&groups]() {
    for (const Group& g : groups) {
      if (g.fontTable) return true;
    }
    return false;
  };
  // Braces and raw line ends do not come through here, so they leave a pending fallback pending.
  auto emit = [&](wchar_t c) {
    if (skipFallback) {
      skipFallback = false;
      return;
    }
    if (!inFontTable()) html += c;
  };
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (c == '{') {
      groups.push_back(Group());
      ++i;
    } else if (c == '}') {
      if (!groups.empty()) groups.pop_back();
      ++i;
    } else if (c == '\r' || c == '\n') {
      ++i;  // line ends of the RTF text itself carry nothing
    } else if (c == '\\' && i + 1 < rtf.size() && IsLetter(rtf[i + 1])) {
      std::size_t j = i + 1;
      while (j < rtf.size() && IsLetter(rtf[j])) ++j;
      const std::string word = rtf.substr(i + 1, j - i - 1);
      std::size_t k = j;
      if (k < rtf.size() && (rtf[k] == '-' || (rtf[k] >= '0' && rtf[k] <= '9'))) {
        ++k;
        while (k < rtf.size() && rtf[k] >= '0' && rtf[k] <= '9') ++k;
      }
      const std::string parameter = rtf.substr(j, k - j);
      if (k < rtf.size() && rtf[k] == ' ') ++k;  // the delimiter belongs to the word
      i = k;
      if (word == "fonttbl" && !groups.empty()) groups.back().fontTable = true;
      if (word == "par") {
        emit(L'\r');
        emit(L'\n');
      }
      if (word == "tab") emit(L'\t');
      if (word == "u") {
        long unit = std::strtol(parameter.c_str(), nullptr, 10);
        if (unit < 0) unit += 0x10000;
        const wchar_t ch = static_cast<wchar_t>(unit);
        // A surrogate pair of \u words stands for one character.
        if (!html.empty() && ch >= 0xDC00 && ch <= 0xDFFF && html.back() >= 0xD800 &&
            html.back() <= 0xDBFF) {
          // 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which needs a
          // wchar_t wider than 16 bits.
          html.back() = 0x10000 + ((html.back() - 0xD800) << 10) + (ch - 0xDC00);
        } else {
          emit(ch);
        }
        // Set after emit, which would otherwise drop the character itself as the fallback.
        skipFallback = true;
      }
    } else if (c == '\\' && i + 1 < rtf.size() && rtf[i + 1] == '*') {
      // Only the mark is dropped and the group's content stays: {\*\htmltag84 x} gives x.
      i += 2;
    } else if (c == '\\' && i + 1 < rtf.size()) {
      emit(static_cast<unsigned char>(rtf[i + 1]));
      i += 2;
    } else {
      emit(static_cast<unsigned char>(c));
      ++i;
    }
  }
  return html;
}

}  // namespace rtf_test
