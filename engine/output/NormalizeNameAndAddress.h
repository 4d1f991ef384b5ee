#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// Removes white space (space, tab, line feed, vertical tab, form feed,
// carriage return) at both ends; white space only becomes empty.
void TrimWhiteSpace(std::wstring& text);

// Trims both, then fills the gaps so that no empty name or address reaches a
// PST: a missing name becomes the address, or "-" when that is missing too;
// a missing address becomes "-@-".
void NormalizeNameAndAddress(std::wstring& name, std::wstring& address);

}  // namespace TobrinxMIMEEngineCommon
