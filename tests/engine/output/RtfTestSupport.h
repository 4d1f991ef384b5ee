#pragma once

#include <string>

namespace rtf_test {

// The document start that every converted body gets, up to its body.
extern const char kRtfHeader[];

// An expected RTF text written readably: '|' stands for CR LF.
std::string Rtf(const std::string& readable);

// The body of a converted text: between the fixed header and the closing
// '}', which the test checks are there.
std::string ConvertedBody(const std::wstring& html);

// Structural check of an RTF text: braces balance without the outer group
// closing early, and no byte is above 0x80. Empty when sound, else why not.
std::string RtfStructureFault(const std::string& rtf);

// The HTML that an [MS-OXRTFEX] reader rebuilds from encapsulating RTF: the
// content of \htmltag groups and the visible text, with \par as CR LF,
// \tab as a tab, \uN as its character (one fallback skipped) and escaped
// characters as themselves; the font table and other control words dropped.
std::wstring RebuildHtml(const std::string& rtf);

}  // namespace rtf_test
