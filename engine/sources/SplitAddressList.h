#pragma once

#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// Cuts the value of an address header into its mailboxes: appends to `pieces`
// every non-empty piece between commas, in order, untrimmed. A comma counts
// only outside double quotes, parenthesised comments and angle brackets, so
// "Doe, John" <jd@example.com> stays one piece; a backslash makes the next
// character literal. A group ("Team: a@x, b@y;") gives its members and
// nothing of its name, an empty one ("undisclosed-recipients:;") nothing;
// a ";" ends a piece as a comma does. Where a quote, comment or angle
// bracket is never closed, the text from its opening on is cut at every
// comma.
void SplitAddressList(const std::wstring& text, std::vector<std::wstring>& pieces);

}  // namespace TobrinxMIMEEngineCommon
