#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// Bits of an [MS-OXRTFEX] HTMLTAG number: parameter (tag kind, high nibble of
// the low byte) OR end-tag flag OR context (HtmlContext).
const int kHtmlTagEndFlag = 0x08;
// The parameter of a name that is not in the tag table, and of hidden text.
const int kHtmlTagOtherParameter = 0xF0;

// What the tag table knows of an upper-cased tag name.
struct HtmlTagInfo {
  int parameter;      // kind of tag in the HTMLTAG number
  int pushedContext;  // context its start tag pushes (its end tag pops), or -1
  bool copiesContent; // written with its content as one element (STYLE, META, IMG, unknown)
};

// The entry for `key` (the name upper-cased byte by byte); names not in the
// table, the empty name included, get parameter 0xF0 and copy their content.
const HtmlTagInfo& LookUpHtmlTag(const std::string& key);

// How the content of an element that is copied whole ends.
enum class HtmlElementEnd {
  Comment,  // "!--": after the next "-->"
  Void,     // after the first '>'
  Element,  // before its own end tag, or after a first '>' that follows '/'
};

HtmlElementEnd LookUpHtmlElementEnd(const std::string& key);

// `name` upper-cased byte by byte as the C library's toupper does in the "C" locale.
std::string UpperCaseTagName(const std::string& name);

}  // namespace TobrinxMIMEEngineCommon
