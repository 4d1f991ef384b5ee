#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// The HTML body as RTF that encapsulates it ([MS-OXRTFEX]: \fromhtml1 and
// \*\htmltag groups), so a reader can show the RTF or rebuild the HTML.
// One forward pass over the text with a small stack of contexts; no tree is
// built. Text inside BODY or a paragraph becomes visible RTF text, everything
// else hidden \htmltag groups. The result is a string of single bytes (ASCII
// apart from code points up to 0x80 copied as they are) and is never empty.
std::string ConvertHtmlToRtf(const std::wstring& html);

}  // namespace TobrinxMIMEEngineCommon
