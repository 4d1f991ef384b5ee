#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// The contexts of [MS-OXRTFEX] HTMLTAG numbers, kept on a stack while the
// HTML is read. The first entry (OutsideHtml) is never removed.
enum HtmlContext {
  InsideBody = 0,
  InsideHead = 1,
  InsideHtml = 2,
  OutsideHtml = 3,
  InsideParagraph = 4,
};

// Writes the tag that starts at html[pos] (a '<') as \htmltag groups appended
// to `rtf`: an ordinary tag as written, or an element whose content is copied
// with it (STYLE, META, IMG, comments and names we do not know). Pushes or
// pops `contexts` for HTML, HEAD, BODY and paragraph-like tags. Leaves `pos`
// after what it wrote, always further than on entry.
// REQUIRES: pos < html.size(), html[pos] == '<', contexts not empty.
void EncapsulateHtmlTag(const std::wstring& html, std::string& rtf, std::size_t& pos,
                        std::vector<int>& contexts);

}  // namespace TobrinxMIMEEngineCommon
