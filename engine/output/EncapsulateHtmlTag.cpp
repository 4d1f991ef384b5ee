#include "engine/output/EncapsulateHtmlTag.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/output/HtmlRtfText.h"
#include "engine/output/HtmlTagTables.h"
#include "engine/output/RtfGroups.h"

namespace TobrinxMIMEEngineCommon {

namespace {

struct ElementExtent {
  std::size_t end;  // where the copied content stops
  bool complete;    // false: the element's end tag (or the end of the text) follows
};

// The context written into a tag's HTMLTAG number, with the stack changed as
// the tag table says. A start tag is numbered in the context around it; an
// end tag that closes the context on top, in the one it returns to.
int TakeTagContext(const HtmlTagInfo& tag, bool endTag, std::vector<int>& contexts) {
  const int top = contexts.back();
  if (tag.pushedContext < 0) return top;
  if (!endTag) {
    contexts.push_back(tag.pushedContext);
    return top;
  }
  int context = top;
  if (top == tag.pushedContext && contexts.size() > 1) {
    contexts.pop_back();
    context = contexts.back();
  }
  // A HEAD end tag is numbered one context in (HEAD, where it stands, when it
  // closes a HEAD inside HTML); never below BODY, whose number is the lowest.
  if (tag.pushedContext == InsideHead) context = std::max(context - 1, 0);
  return context;
}

// The tag from its '<' to its '>' as written, attributes included. A '<'
// before any '>' ends it and is left for the next tag.
void WriteTagAsWritten(const std::wstring& html, std::string& rtf, std::size_t start,
                       std::size_t& pos) {
  const std::size_t length = html.size();
  pos = start + 1;
  while (pos < length && html[pos] != L'>' && html[pos] != L'<') {
    EscapeRtfWhiteSpace(html, rtf, pos, true);
    EscapeRtfText(html, rtf, pos, true);
  }
  if (pos < length && html[pos] == L'>') {
    rtf += '>';
    ++pos;
  }
  rtf += '}';
}

bool StartsComment(const std::wstring& html, std::size_t pos) {
  return pos + 3 < html.size() && html[pos + 1] == L'!' && html[pos + 2] == L'-' &&
         html[pos + 3] == L'-';
}

// Reads ahead from `pos` (just past the element's name) to the end of its content.
ElementExtent FindElementEnd(const std::wstring& html, std::size_t pos, const std::string& key) {
  const std::size_t length = html.size();
  const HtmlElementEnd kind = LookUpHtmlElementEnd(key);
  std::size_t q = pos;
  if (kind == HtmlElementEnd::Comment) {
    SkipHtmlComment(html, q, length);
    return ElementExtent{q, true};
  }
  bool metClosingBracket = false;
  while (q < length) {
    const wchar_t c = html[q];
    if (c == L'>') {
      if (kind == HtmlElementEnd::Void) return ElementExtent{q + 1, true};
      if (!metClosingBracket && q > 0 && html[q - 1] == L'/') return ElementExtent{q + 1, true};
      metClosingBracket = true;
      ++q;
    } else if (c == L'<' && StartsComment(html, q)) {
      SkipHtmlComment(html, q, length);
    } else if (c == L'<' && kind == HtmlElementEnd::Element && q + 1 < length &&
               html[q + 1] == L'/') {
      std::size_t afterName = q + 2;
      std::string endName;
      ReadHtmlTagName(html, endName, afterName, length);
      if (UpperCaseTagName(endName) == key) return ElementExtent{q, false};
      q = std::min(afterName + 1, length);
    } else {
      ++q;
    }
  }
  return ElementExtent{length, kind == HtmlElementEnd::Void};
}

void AppendHexadecimal(std::string& rtf, char32_t c) {
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(ValidCodePoint(c)));
  rtf.append(digits, static_cast<std::size_t>(count));
}

// Copies html[from, to) into the group: line ends and tabs as RTF control
// words, RTF's special characters escaped, characters from U+0081 as CSS
// escapes inside a style sheet and as HTML character references elsewhere.
void CopyElementText(const std::wstring& html, std::string& rtf, std::size_t from,
                     std::size_t to, bool styleSheet) {
  for (std::size_t i = from; i < to; ++i) {
    const char32_t c = static_cast<char32_t>(static_cast<std::uint32_t>(html[i]));
    if (c == '\t') {
      rtf += "\\tab ";
    } else if (c == '\n') {
      rtf += "\\par ";
    } else if (c == '\r') {
      rtf += "\\par ";
      if (i + 1 < to && html[i + 1] == L'\n') ++i;
    } else if (c == '\\' || c == '{' || c == '}') {
      rtf += '\\';
      rtf += static_cast<char>(c);
    } else if (c > kLastByteCharacter && styleSheet) {
      rtf += "\\\\";
      AppendHexadecimal(rtf, c);
      rtf += ' ';
    } else if (c > kLastByteCharacter) {
      AppendHtmlCharacterReference(rtf, c);
    } else {
      rtf += static_cast<char>(c);
    }
  }
}

// An element copied whole: its name and content in the tag's group, then,
// unless it closed itself, a group for its end tag, which is skipped in the text.
void WriteElement(const std::wstring& html, std::string& rtf, std::size_t nameStart,
                  std::size_t& pos, const std::string& key, int number) {
  const std::size_t nameEnd = pos;
  const bool styleSheet = key == "STYLE";
  CopyElementText(html, rtf, nameStart, nameEnd, styleSheet);
  const ElementExtent extent = FindElementEnd(html, pos, key);
  CopyElementText(html, rtf, pos, extent.end, styleSheet);
  pos = extent.end;
  rtf += '}';
  if (extent.complete) return;
  AppendHtmlTagGroupStart(rtf, number | kHtmlTagEndFlag);
  rtf += "</";
  CopyElementText(html, rtf, nameStart, nameEnd, styleSheet);
  rtf += ">}";
  const std::size_t closing = html.find(L'>', pos);
  pos = closing == std::wstring::npos ? html.size() : closing + 1;
}

}  // namespace

void EncapsulateHtmlTag(const std::wstring& html, std::string& rtf, std::size_t& pos,
                        std::vector<int>& contexts) {
  const std::size_t length = html.size();
  const std::size_t start = pos;
  const bool endTag = start + 1 < length && html[start + 1] == L'/';
  const std::size_t nameStart = start + (endTag ? 2 : 1);
  pos = nameStart;
  std::string name;
  ReadHtmlTagName(html, name, pos, length);
  const std::string key = UpperCaseTagName(name);
  const HtmlTagInfo& tag = LookUpHtmlTag(key);
  const int context = TakeTagContext(tag, endTag, contexts);
  const int number = tag.parameter | (endTag ? kHtmlTagEndFlag : 0) | context;
  AppendHtmlTagGroupStart(rtf, number);
  rtf += '<';
  // An end tag is written as it stands, also for an element copied whole
  // (a stray one, or the outer of two nested alike): its content was never opened.
  if (endTag || !tag.copiesContent) {
    WriteTagAsWritten(html, rtf, start, pos);
  } else {
    WriteElement(html, rtf, nameStart, pos, key, number);
  }
}

}  // namespace TobrinxMIMEEngineCommon
