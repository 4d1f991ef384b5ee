#include "engine/output/ConvertHtmlToRtf.h"

#include <vector>

#include "engine/output/EncapsulateHtmlTag.h"
#include "engine/output/HtmlRtfText.h"
#include "engine/output/HtmlTagTables.h"
#include "engine/output/RtfGroups.h"

namespace TobrinxMIMEEngineCommon {

namespace {

// The document's start, up to where the body's RTF begins: \fromhtml1 marks
// RTF that encapsulates HTML; \uc1 says one fallback character follows each \uN.
const char kRtfHeader[] =
    "{\\rtf1\\ansi\\ansicpg0\\fromhtml1\\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
    "{\\f1\\fmodern\\fcharset0 Courier New;}\r\n"
    "{\\f2\\fnil\\fcharset0 Symbol;}\r\n"
    "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24";
const char kRtfTrailer[] = "}";

// Written after a token that no white space follows.
const char kNoBlanksMarker[] = "{\\*\\htmltag64}";
// HTMLTAG numbers of a run of blanks inside a paragraph and elsewhere.
const int kParagraphBlanksNumber = 84;
const int kOtherBlanksNumber = 240;

bool ShowsText(int context) { return context == InsideBody || context == InsideParagraph; }

}  // namespace

std::string ConvertHtmlToRtf(const std::wstring& html) {
  const std::size_t length = html.size();
  std::string rtf;
  rtf.reserve(sizeof kRtfHeader + 2 * length + sizeof kRtfTrailer);
  rtf += kRtfHeader;
  std::string hiddenText, blanks;  // reused by every token
  std::vector<int> contexts{OutsideHtml};
  std::size_t pos = 0;
  while (pos < length) {
    const wchar_t c = html[pos];
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && pos + 1 < length && html[pos + 1] == L'\n') ++pos;
      ++pos;
      AppendHtmlTagGroupStart(rtf, contexts.back());
      rtf += "\\par }";
      continue;
    }
    if (c == L'<') {
      EncapsulateHtmlTag(html, rtf, pos, contexts);
    } else if (c != L' ' && c != L'\t') {
      const int context = contexts.back();
      if (ShowsText(context)) {
        EscapeRtfText(html, rtf, pos, false);
      } else {
        hiddenText.clear();
        EscapeRtfText(html, hiddenText, pos, false);
        AppendHtmlTagGroupStart(rtf, context | kHtmlTagOtherParameter);
        rtf += hiddenText;
        rtf += '}';
      }
    }
    const int context = contexts.back();
    blanks.clear();
    EscapeRtfWhiteSpace(html, blanks, pos, false);
    if (blanks.empty()) {
      rtf += kNoBlanksMarker;
    } else {
      AppendHtmlTagGroupStart(
          rtf, context == InsideParagraph ? kParagraphBlanksNumber : kOtherBlanksNumber);
      rtf += blanks;
      rtf += '}';
    }
  }
  rtf += kRtfTrailer;
  return rtf;
}

}  // namespace TobrinxMIMEEngineCommon
