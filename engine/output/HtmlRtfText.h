#pragma once

#include <cstddef>
#include <string>

namespace TobrinxMIMEEngineCommon {

// The scanning and escaping steps of ConvertHtmlToRtf. Each copying function
// stops with `pos` at the first character it does not take; one that takes
// nothing leaves `pos` unchanged. None reads at or past the end of `html`
// (or `length`, where given; REQUIRES: length <= html.size()).

// Appends the tag name at `pos` as bytes (the low byte of each character) and
// moves past it: "!" or "!--" for a declaration or comment, otherwise the run
// up to white space, '<' or '>'.
void ReadHtmlTagName(const std::wstring& html, std::string& name, std::size_t& pos,
                     std::size_t length);

// Moves `pos` just past the first '>' at or after it that follows "--"
// (those two may lie before `pos`), or to `length` when there is none.
void SkipHtmlComment(const std::wstring& html, std::size_t& pos, std::size_t length);

// Copies a run of tabs and spaces (and line ends when `takeLineEnds`) as RTF.
void EscapeRtfWhiteSpace(const std::wstring& html, std::string& out, std::size_t& pos,
                         bool takeLineEnds);

// Copies a run of text up to a tab, line end, '<', two blanks in a row, or
// (`insideTag`) a '>'. RTF's special characters get a backslash; characters
// from U+0081 become \uN with one fallback space, or "&#N;" inside a tag.
void EscapeRtfText(const std::wstring& html, std::string& out, std::size_t& pos,
                   bool insideTag);

}  // namespace TobrinxMIMEEngineCommon
