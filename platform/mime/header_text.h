#pragma once

// Header values as the kit hands them out: unfolded, RFC 2047 encoded words
// decoded, in UTF-8. Raw 8-bit values are read as UTF-8 when they are valid,
// else as windows-1252.

#include <string>

namespace platform {
namespace mime {

// True for the fields that hold mailbox lists (From, To, Cc, Bcc, Sender,
// Reply-To and their Resent- forms), compared ignoring case.
bool IsAddressHeader(const std::string& name);

// Removes the line breaks of a folded value (the white space after them
// stays) and trims white space at both ends.
std::string UnfoldHeader(const std::string& raw);

// Decodes a raw header value. In an address header an encoded word that
// decodes to a text holding a comma, a quote or another address special is
// written back as a quoted string, so that "=?utf-8?Q?Doe=2C_John?= <jd@x>"
// stays one mailbox named "Doe, John".
std::string DecodeHeaderValue(const std::string& name, const std::string& raw);

}  // namespace mime
}  // namespace platform
