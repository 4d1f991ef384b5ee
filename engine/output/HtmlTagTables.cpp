/*
 * Answers two questions about an upper-cased tag name: which kind and context its HTMLTAG number
 * gets, and where an element copied whole ends. Both answers come from tables built once, at the
 * first lookup, and only read afterwards. A name missing from a table is no error: the first
 * lookup then says to copy the content too, and the second says to look for the element's own end
 * tag, so the two defaults together handle unknown elements.
 */
#include "engine/output/HtmlTagTables.h"

#include <initializer_list>
#include <unordered_map>

#include "engine/output/EncapsulateHtmlTag.h"

namespace TobrinxMIMEEngineCommon {

namespace {

// Tag kinds of the HTMLTAG number ([MS-OXRTFEX]).
const int kHtmlParameter = 0x10;
const int kHeadParameter = 0x20;
const int kBodyParameter = 0x30;
// A P start tag in the context InsideBody (0) thus has the number 0x40, and its end tag 0x40 |
// 0x08 = 0x48.
const int kParagraphParameter = 0x40;
const int kInlineParameter = 0x50;
const int kBlockParameter = 0x60;
const int kBreakParameter = 0x70;
const int kPreParameter = 0x80;
const int kFontParameter = 0x90;
const int kMetaParameter = 0xA0;
const int kTitleParameter = 0xB0;
const int kPlainParameter = 0xC0;

const int kNoContext = -1;

typedef std::unordered_map<std::string, HtmlTagInfo> TagTable;

// Replaces an entry that exists and clears its copiesContent, so the loop that sets this flag has
// to run after the last call.
void AddTags(TagTable& table, std::initializer_list<const char*> names, int parameter,
             int pushedContext = kNoContext) {
  for (const char* name : names) table[name] = HtmlTagInfo{parameter, pushedContext, false};
}

TagTable BuildTagTable() {
  TagTable table;
  AddTags(table, {"HTML"}, kHtmlParameter, InsideHtml);
  AddTags(table, {"HEAD"}, kHeadParameter, InsideHead);
  AddTags(table, {"BODY"}, kBodyParameter, InsideBody);
  AddTags(table, {"P", "LI", "TH", "TR", "H1", "H2", "H3", "H4", "H5", "H6"},
          kParagraphParameter, InsideParagraph);
  AddTags(table, {"SPAN", "A", "B", "I", "U", "CENTER", "SMALL", "STRONG", "EM", "SUB", "SUP",
                  "STRIKE", "IMG"},
          kInlineParameter);
  AddTags(table, {"UL", "OL", "TABLE", "THEAD", "TBODY", "DIV"}, kBlockParameter);
  AddTags(table, {"BR"}, kBreakParameter);
  AddTags(table, {"PRE"}, kPreParameter);
  AddTags(table, {"TD", "FONT"}, kFontParameter);
  AddTags(table, {"META"}, kMetaParameter);
  AddTags(table, {"TITLE"}, kTitleParameter);
  AddTags(table, {"PLAIN"}, kPlainParameter);
  // STYLE needs its entry before the loop below: table[name] would otherwise create one filled
  // with zeros, whose pushedContext 0 means InsideBody and not "no context".
  AddTags(table, {"STYLE", "S"}, kHtmlTagOtherParameter);
  // Their content is copied with them: style sheets, and tags that never
  // have an end tag of their own.
  for (const char* name : {"STYLE", "META", "IMG"}) table[name].copiesContent = true;
  return table;
}

typedef std::unordered_map<std::string, HtmlElementEnd> ElementEndTable;

ElementEndTable BuildElementEndTable() {
  ElementEndTable table;
  table["!--"] = HtmlElementEnd::Comment;
  for (const char* name : {"!", "AREA", "BASE", "BR", "COL", "EMBED", "HR", "IMG", "INPUT",
                           "KEYGEN", "LINK", "MENUITEM", "META", "PARAM", "SOURCE", "TRACK",
                           "WBR"}) {
    table[name] = HtmlElementEnd::Void;
  }
  return table;
}

}  // namespace

const HtmlTagInfo& LookUpHtmlTag(const std::string& key) {
  static const TagTable table = BuildTagTable();
  static const HtmlTagInfo unknown{kHtmlTagOtherParameter, kNoContext, true};
  const TagTable::const_iterator found = table.find(key);
  return found == table.end() ? unknown : found->second;
}

HtmlElementEnd LookUpHtmlElementEnd(const std::string& key) {
  static const ElementEndTable table = BuildElementEndTable();
  const ElementEndTable::const_iterator found = table.find(key);
  return found == table.end() ? HtmlElementEnd::Element : found->second;
}

std::string UpperCaseTagName(const std::string& name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace TobrinxMIMEEngineCommon
