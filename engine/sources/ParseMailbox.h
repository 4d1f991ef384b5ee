#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// Takes one mailbox of an address header apart: appends its display name to
// `name` and its address to `address` (callers pass empty strings). Reads a
// quoted name, a phrase, an address in angle brackets or a bare address (a
// phrase of several words before a bare address is its name: "Big Bug
// bb@bug.com" is Big Bug and bb@bug.com); comments are dropped; a backslash
// makes the next character literal. It validates nothing, decodes nothing and
// never fails.
void ParseMailbox(const std::wstring& text, std::wstring& name, std::wstring& address);

}  // namespace TobrinxMIMEEngineCommon
